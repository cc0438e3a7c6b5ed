#pragma once

// Our own file dialog, for desktops with neither zenity nor kdialog: a
// dialog window with the folder's path (typed to go elsewhere), the list of
// its folders and files of the wanted types, and the file's name. Enter or
// the first button takes the name (a folder's name goes into it), a double
// click takes a file or enters a folder; Escape, Cancel or closing the
// window cancels. Only the X11 window's code includes this.

#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/folder_listing.h"
#include "platform/graphics/edit_line.h"
#include "platform/graphics/x11_dialog_frame.h"
#include "platform/graphics/x11_modal.h"
#include "platform/graphics/x11_popup_surface.h"

#include <string>
#include <vector>

namespace iplug::igraphics {

class X11FileDialog final : public X11Modal {
public:
    X11FileDialog(const X11Place& place, XIM inputMethod, const FileDialogRequest& request);
    ~X11FileDialog() override;

    bool handle(XEvent& event) override;
    bool finished() const override { return done; }
    void release() override;
    // Cancelled until a path is taken.
    const FileDialogResult& result() const { return outcome; }

private:
    enum class Field { Path, Name };

    void enterFolder(const std::string& folder);
    void key(XKeyEvent& event);
    void click(int x, int y, unsigned long time);
    void select(int row);
    void activate();
    void take(const std::string& path);
    void finish();
    void paint();
    int visibleRows() const;
    bool asksFolder() const { return request.kind == FileDialogRequest::Kind::Folder; }

    X11Place place;
    FileDialogRequest request;
    X11PopupSurface surface;
    XIC context = nullptr;
    Atom deleteWindow = 0;
    std::string folder;
    std::vector<FolderEntry> entries;
    EditLine path, name;
    Field focus = Field::Name;
    int selected = -1;
    int scroll = 0;
    int lastClickRow = -1;
    unsigned long lastClickTime = 0;
    DialogButton accept, cancel;
    FileDialogResult outcome;
    bool done = false;
};

} // namespace iplug::igraphics
