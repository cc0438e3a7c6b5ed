/*
 * Builds the zenity command line that HelperFileDialog::run starts.
 */
#include "platform/dialogs/zenity_file_dialog.h"

namespace iplug::igraphics {

std::vector<std::string> ZenityFileDialog::arguments(const FileDialogRequest& request) const
{
    using Kind = FileDialogRequest::Kind;
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.kind == Kind::Save)
        args.push_back("--save");
    if (request.kind == Kind::Folder)
        args.push_back("--directory");
    // A name ending in "/" only picks the folder the dialog starts in.
    std::string start = request.folder;
    // Folder "/home/u" with the name "a.fxp" gives "/home/u/a.fxp" for a save and "/home/u/" for
    // an open. Without a folder, a save passes the bare name.
    if (!start.empty() && start.back() != '/')
        start += '/';
    if (request.kind == Kind::Save)
        start += request.fileName;
    if (!start.empty())
        args.push_back("--filename=" + start);
    std::string patterns = filterPatterns(request.extension);
    if (!patterns.empty())
        args.push_back("--file-filter=" + patterns);
    return args;
}

} // namespace iplug::igraphics
