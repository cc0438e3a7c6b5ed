#include "platform/graphics/x11_file_dialog.h"

#include "platform/graphics/font_face.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// Xlib's Status macro would hide the file dialog's own Status.
#undef Status

namespace iplug::igraphics {

namespace {

constexpr int kWidth = 520, kHeight = 450;
constexpr int kMargin = 12, kLabelW = 52, kFieldH = 24;
constexpr int kPathY = 12;
constexpr int kListY = 46, kRowH = 20, kListH = 300;
constexpr int kNameY = kListY + kListH + 10;
constexpr int kButtonY = kHeight - kMargin - 28;
constexpr long kDialogEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               StructureNotifyMask | FocusChangeMask;
constexpr unsigned long kDoubleClickMs = 400;

const IColor kFieldBG(255, 255, 255, 255), kInk(255, 25, 25, 25);

std::string startFolder(const std::string& asked)
{
    if (!asked.empty() && isFolder(asked))
        return normalFolder(asked);
    const char* home = std::getenv("HOME");
    if (home && isFolder(home))
        return normalFolder(home);
    return "/";
}

const char* titleOf(FileDialogRequest::Kind kind)
{
    switch (kind) {
    case FileDialogRequest::Kind::Save: return "Save File";
    case FileDialogRequest::Kind::Folder: return "Choose Folder";
    default: return "Open File";
    }
}

} // namespace

X11FileDialog::X11FileDialog(const X11Place& place, XIM inputMethod, const FileDialogRequest& request)
    : place(place), request(request), name(request.kind == FileDialogRequest::Kind::Save ? request.fileName : "")
{
    focus = asksFolder() ? Field::Path : Field::Name;
    accept = {request.kind == FileDialogRequest::Kind::Save ? "Save"
              : asksFolder()                                 ? "Choose"
                                                             : "Open",
              kWidth - kMargin - 84, kButtonY, 84, 28};
    cancel = {"Cancel", accept.x - 94, kButtonY, 84, 28};
    deleteWindow = openDialog(place, surface, titleOf(request.kind), kWidth, kHeight, kDialogEvents);
    context = createInputContext(inputMethod, surface.id());
    enterFolder(startFolder(request.folder));
    XMapRaised(place.display, surface.id());
    XFlush(place.display);
}

X11FileDialog::~X11FileDialog()
{
    release();
}

void X11FileDialog::release()
{
    if (context)
        XDestroyIC(context);
    context = nullptr;
    surface.destroy();
    done = true;
}

void X11FileDialog::enterFolder(const std::string& next)
{
    std::vector<FolderEntry> listed;
    if (!listFolder(next, request.extension, asksFolder(), listed))
        return; // unreadable: stay where we are
    folder = normalFolder(next);
    entries = std::move(listed);
    path.set(folder);
    selected = -1;
    scroll = 0;
    paint();
}

int X11FileDialog::visibleRows() const
{
    return kListH / kRowH;
}

bool X11FileDialog::handle(XEvent& e)
{
    if (done || e.xany.window != surface.id())
        return false;
    if (context && XFilterEvent(&e, None))
        return true;
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            paint();
        break;
    case MapNotify:
        XSetInputFocus(place.display, surface.id(), RevertToParent, CurrentTime);
        if (context)
            XSetICFocus(context);
        break;
    case ClientMessage:
        if (isCloseRequest(e, deleteWindow))
            finish();
        break;
    case KeyPress:
        key(e.xkey);
        break;
    case ButtonPress:
        if (e.xbutton.button == 4 || e.xbutton.button == 5) {
            const int most = std::max(0, int(entries.size()) - visibleRows());
            scroll = std::clamp(scroll + (e.xbutton.button == 4 ? -3 : 3), 0, most);
            paint();
        } else if (e.xbutton.button == 1) {
            click(e.xbutton.x, e.xbutton.y, e.xbutton.time);
        }
        break;
    default:
        break;
    }
    return true;
}

void X11FileDialog::key(XKeyEvent& event)
{
    uint32_t sym = 0;
    std::string typed;
    bool control = false;
    lookupKey(event, context, sym, typed, control);
    switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:
        if (!asksFolder())
            focus = focus == Field::Path ? Field::Name : Field::Path;
        paint();
        return;
    case XK_Up:
    case XK_Down:
    case XK_Page_Up:
    case XK_Page_Down: {
        const int step = sym == XK_Up ? -1 : sym == XK_Down ? 1 : sym == XK_Page_Up ? -visibleRows() : visibleRows();
        if (!entries.empty())
            select(std::clamp(selected < 0 ? 0 : selected + step, 0, int(entries.size()) - 1));
        return;
    }
    default:
        break;
    }
    EditLine& line = focus == Field::Path ? path : name;
    switch (line.key(sym, typed, control)) {
    case EditLine::Outcome::Commit:
        activate();
        break;
    case EditLine::Outcome::Cancel:
        finish();
        break;
    case EditLine::Outcome::Changed:
        paint();
        break;
    case EditLine::Outcome::Ignored:
        break;
    }
}

void X11FileDialog::click(int x, int y, unsigned long time)
{
    if (accept.contains(x, y)) {
        focus = asksFolder() ? Field::Path : Field::Name;
        activate();
        return;
    }
    if (cancel.contains(x, y)) {
        finish();
        return;
    }
    if (y >= kPathY && y < kPathY + kFieldH) {
        focus = Field::Path;
        path.unselect();
    } else if (!asksFolder() && y >= kNameY && y < kNameY + kFieldH) {
        focus = Field::Name;
        name.unselect();
    } else if (y >= kListY && y < kListY + kListH) {
        const int row = scroll + (y - kListY) / kRowH;
        if (row >= int(entries.size()))
            return;
        const bool twice = row == lastClickRow && time - lastClickTime < kDoubleClickMs;
        lastClickRow = twice ? -1 : row;
        lastClickTime = time;
        select(row);
        if (!twice)
            return;
        if (entries[size_t(row)].isFolder)
            enterFolder(joinPath(folder, entries[size_t(row)].name));
        else
            take(joinPath(folder, entries[size_t(row)].name));
        return;
    }
    paint();
}

// A file's name goes into the name field; choosing a folder names it.
void X11FileDialog::select(int row)
{
    selected = row;
    scroll = std::clamp(scroll, std::max(0, row - visibleRows() + 1), row);
    const FolderEntry& entry = entries[size_t(row)];
    if (!entry.isFolder)
        name.set(entry.name);
    else if (request.kind == FileDialogRequest::Kind::Open)
        name.set("");
    paint();
}

// Enter: a path typed goes there; a name is taken, or entered when it
// names a folder; with no name, the selected folder is entered. Asked for a
// folder, the selected one (else the one shown) is taken.
void X11FileDialog::activate()
{
    const bool folderSelected = selected >= 0 && entries[size_t(selected)].isFolder;
    if (focus == Field::Path) {
        const std::string typed = path.text();
        if (isFolder(typed) && normalFolder(typed) != folder)
            enterFolder(typed);
        else if (asksFolder())
            take(folderSelected && entries[size_t(selected)].name != ".."
                     ? joinPath(folder, entries[size_t(selected)].name)
                     : folder);
        else if (request.kind == FileDialogRequest::Kind::Open && isRegularFile(typed))
            take(typed);
        return;
    }
    // A listed name that is no valid UTF-8 is taken as it is on disk.
    std::string typed = name.text();
    if (selected >= 0 && !entries[size_t(selected)].isFolder &&
        typed == validUtf8(entries[size_t(selected)].name.c_str()))
        typed = entries[size_t(selected)].name;
    if (typed.empty()) {
        if (folderSelected)
            enterFolder(joinPath(folder, entries[size_t(selected)].name));
        return;
    }
    const std::string full = typed[0] == '/' ? typed : joinPath(folder, typed);
    if (isFolder(full))
        enterFolder(full);
    else if (request.kind == FileDialogRequest::Kind::Save || isRegularFile(full))
        take(full);
}

void X11FileDialog::take(const std::string& chosen)
{
    outcome = {FileDialogResult::Status::Chosen, chosen};
    release();
}

void X11FileDialog::finish()
{
    outcome = {FileDialogResult::Status::Cancelled, {}};
    release();
}

void X11FileDialog::paint()
{
    if (!surface.exists())
        return;
    cairo_t* cr = beginDialogPaint(surface);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    auto label = [&](const char* text, int y) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, kMargin, y + (kFieldH + fe.ascent - fe.descent) / 2);
        cairo_show_text(cr, text);
    };
    const int fieldX = kMargin + kLabelW, fieldW = kWidth - fieldX - kMargin;
    label("Folder", kPathY);
    drawEditLine(cr, path, fieldX, kPathY, fieldW, kFieldH, kFieldBG, kInk, focus == Field::Path);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, kMargin, kListY, kWidth - 2 * kMargin, kListH);
    cairo_fill(cr);
    for (int r = 0; r < visibleRows() && scroll + r < int(entries.size()); ++r) {
        const FolderEntry& entry = entries[size_t(scroll + r)];
        const int y = kListY + r * kRowH;
        const bool lit = scroll + r == selected;
        if (lit) {
            cairo_set_source_rgb(cr, 0.22, 0.45, 0.85);
            cairo_rectangle(cr, kMargin, y, kWidth - 2 * kMargin, kRowH);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, lit ? 1.0 : 0.1, lit ? 1.0 : 0.1, lit ? 1.0 : 0.1);
        cairo_move_to(cr, kMargin + 6, y + (kRowH + fe.ascent - fe.descent) / 2);
        const std::string shown = validUtf8(entry.name.c_str()) + (entry.isFolder ? "/" : "");
        cairo_show_text(cr, shown.c_str());
    }
    if (!asksFolder()) {
        label("Name", kNameY);
        drawEditLine(cr, name, fieldX, kNameY, fieldW, kFieldH, kFieldBG, kInk, focus == Field::Name);
    }
    drawButton(cr, cancel, false);
    drawButton(cr, accept, true);
    surface.endPaint(cr);
}

} // namespace iplug::igraphics
