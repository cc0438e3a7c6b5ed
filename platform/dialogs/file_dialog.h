#pragma once

// What a file dialog is asked, what it answers, and the back-ends that show
// one (the desktop's dialog, our own window, a script in tests).

#include <string>
#include <vector>

namespace iplug::igraphics {

enum class EFileAction { Open = 0, Save = 1 };

struct FileDialogRequest {
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    std::string folder;    // where it starts; empty: the system chooses
    std::string fileName;  // the name offered by a save dialog
    std::string extension; // one type ("fxp") or several ("fxp fxb"); empty: any file
};

struct FileDialogResult {
    enum class Status { Chosen, Cancelled, Unavailable };
    Status status = Status::Cancelled;
    std::string path; // the file or folder chosen
};

class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    // Shows the dialog and returns when the user has answered. Unavailable
    // when this back-end cannot show one here (its helper is missing).
    virtual FileDialogResult run(const FileDialogRequest& request) = 0;
};

// The editor's message box, as the window side shows it: types 0 OK and
// 4 Yes/No; answers 6 Yes and 7 No.
class MessageBoxPresenter {
public:
    enum { OK = 0, YesNo = 4 };
    enum { Yes = 6, No = 7 };
    virtual ~MessageBoxPresenter() = default;
    virtual int ShowMessageBox(const char* text, const char* caption, int type) = 0;
};

// The types of an extension text, without dots or blanks: "fxp .fxb " gives fxp, fxb.
std::vector<std::string> extensionList(const std::string& extension);
// A dialog's filter: blank-separated glob patterns, each type in lower and
// upper case ("*.fxp *.FXP"); empty for any file.
std::string filterPatterns(const std::string& extension);
// True when the name ends in "." and one of the types, in any case, or
// when there are no types.
bool hasType(const std::string& name, const std::vector<std::string>& types);

} // namespace iplug::igraphics
