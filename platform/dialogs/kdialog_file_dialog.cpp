#include "platform/dialogs/kdialog_file_dialog.h"

namespace iplug::igraphics {

std::vector<std::string> KdialogFileDialog::arguments(const FileDialogRequest& request) const
{
    using Kind = FileDialogRequest::Kind;
    // kdialog takes the start place before the filter; ":morvax" lets KDE
    // pick (and remember) the folder when the caller gives none.
    std::string start = request.folder.empty() ? ":morvax" : request.folder;
    if (request.kind == Kind::Save && !request.folder.empty()) {
        if (start.back() != '/')
            start += '/';
        start += request.fileName;
    }
    if (request.kind == Kind::Folder)
        return {"kdialog", "--getexistingdirectory", start};
    std::string filter = filterPatterns(request.extension);
    std::vector<std::string> args = {"kdialog", request.kind == Kind::Save ? "--getsavefilename" : "--getopenfilename",
                                     start};
    if (!filter.empty())
        args.push_back(filter);
    return args;
}

} // namespace iplug::igraphics
