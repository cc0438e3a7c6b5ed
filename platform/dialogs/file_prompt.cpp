/*
 * Runs one file prompt from the caller's strings to the chosen path. The request is built first,
 * then shown by the back-ends in order, and the answer is checked before either string is written.
 * A save that would replace a file asks through the message box, and a refusal loops back to the
 * dialog with the request changed to the refused path. A cancel leaves the folder as it came and
 * the file name empty.
 */
#include "platform/dialogs/file_prompt.h"

#include <sys/stat.h>

namespace iplug::igraphics {

namespace {

const char* const kFolderFormName = "[file name is ignored]";

// "/a/b.fxp" gives "/a/", "/b.fxp" gives "/", "b.fxp" gives "".
std::string folderWithSlash(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null and "" are not blank: they mean any file, while one or more spaces mark the folder form.
bool isBlank(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text)
        if (*text != ' ')
            return false;
    return true;
}

bool exists(const std::string& path)
{
    // lstat does not follow links, so a dangling link at the path also counts as existing and is
    // asked about.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

FileDialogRequest FilePrompt::requestFor(const WDL_String& fileName, const WDL_String& folder, EFileAction action,
                                         const char* extension)
{
    FileDialogRequest request;
    request.folder = folder.str();
    request.fileName = fileName.str();
    if (action == EFileAction::Save && request.fileName == kFolderFormName && isBlank(extension)) {
        request.kind = FileDialogRequest::Kind::Folder;
        return request;
    }
    request.kind = action == EFileAction::Save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
    // An open dialog is offered no name; only the save and folder forms carry one.
    if (request.kind == FileDialogRequest::Kind::Open)
        request.fileName.clear();
    // The text is rebuilt from its parsed types, so ".fxp  fxb" becomes "fxp fxb".
    for (const std::string& type : extensionList(extension ? extension : ""))
        request.extension += (request.extension.empty() ? "" : " ") + type;
    return request;
}

void FilePrompt::PromptForFile(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension)
{
    FileDialogRequest request = requestFor(fileName, folder, action, extension);
    // Cleared only after the request has copied the offered name, so that each early return below
    // reports a cancel.
    fileName.Clear();
    for (;;) {
        FileDialogResult result = show(request);
        std::string path = result.path;
        if (result.status != FileDialogResult::Status::Chosen || path.empty())
            return;
        if (request.kind == FileDialogRequest::Kind::Folder) {
            // The caller takes the folder from the path, as from a file's.
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            // "/home/u/" is trimmed to "/home/u" and gives the folder "/home/u/"; the root keeps
            // its single slash.
            std::string inside = path == "/" ? path : path + "/";
            fileName.Set((inside + request.fileName).c_str());
            folder.Set(inside.c_str());
            return;
        }
        // A path ending in "/" names no file and counts as a cancel.
        if (baseName(path).empty())
            return;
        if (request.kind == FileDialogRequest::Kind::Save && !confirmSave(path, request)) {
            // Not replaced: the dialog opens again where the user was.
            request.folder = folderWithSlash(path);
            // confirmSave may have added the extension to the path, so the dialog reopens with the
            // full name.
            request.fileName = baseName(path);
            continue;
        }
        fileName.Set(path.c_str());
        folder.Set(folderWithSlash(path).c_str());
        return;
    }
}

FileDialogResult FilePrompt::show(const FileDialogRequest& request)
{
    for (FileDialogBackend* backend : backends) {
        FileDialogResult result = backend->run(request);
        // Only Unavailable passes the request on; a cancel is an answer and must not open a second
        // dialog.
        if (result.status != FileDialogResult::Status::Unavailable)
            return result;
    }
    return {};
}

bool FilePrompt::confirmSave(std::string& path, const FileDialogRequest& request)
{
    const std::vector<std::string> types = extensionList(request.extension);
    // front() needs a type to exist: with an empty list hasType is true, so this line is not
    // reached.
    if (!hasType(baseName(path), types))
        path += "." + types.front();
    if (!exists(path))
        return true;
    std::string text = "The file\n" + path + "\nalready exists.\n\nDo you want to replace it?";
    return boxes.ShowMessageBox(text.c_str(), "Replace File", MessageBoxPresenter::YesNo) ==
           MessageBoxPresenter::Yes;
}

} // namespace iplug::igraphics
