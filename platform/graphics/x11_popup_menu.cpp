#include "platform/graphics/x11_popup_menu.h"

#include "platform/graphics/font_face.h"
#include "platform/graphics/ipopup_menu.h"

#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <string>

namespace iplug::igraphics {

namespace {

constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kTextLeft = 24;  // room for the check mark
constexpr int kTextRight = 28; // room for the submenu's arrow
constexpr int kMinWidth = 120;
constexpr long kMenuEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                             KeyReleaseMask | EnterWindowMask | LeaveWindowMask;

// An item's text as shown: with the menu's number prefix (1 "1: ",
// 2 "1. ", 3 "1 "), counted from one.
std::string labelOf(const IPopupMenu& menu, int index)
{
    static const char* const kAfterNumber[] = {"", ": ", ". ", " "};
    const int prefix = menu.GetPrefix();
    std::string label;
    if (prefix >= 1 && prefix <= 3)
        label = std::to_string(index + 1) + kAfterNumber[prefix];
    return label + validUtf8(menu.GetItem(index)->GetText());
}

double measureWidest(const IPopupMenu& menu, bool withTitle)
{
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    setPopupFont(cr, kPopupFontPixels);
    double widest = withTitle ? textWidth(cr, validUtf8(menu.GetTitle()).c_str()) : 0.0;
    for (int i = 0; i < menu.NItems(); ++i)
        widest = std::max(widest, textWidth(cr, labelOf(menu, i).c_str()));
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return widest;
}

void setRGB(cairo_t* cr, unsigned rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

} // namespace

X11PopupMenu::X11PopupMenu(const X11Place& place, IPopupMenu& menu, const IRECT& anchor) : place(place)
{
    int ox = 0, oy = 0;
    editorOrigin(place, ox, oy);
    openLevel(menu, ox + int(anchor.L), oy + int(anchor.B), -1, oy + int(anchor.T));
    grab();
}

X11PopupMenu::~X11PopupMenu()
{
    release();
}

void X11PopupMenu::release()
{
    if (grabbed && place.display) {
        XUngrabPointer(place.display, CurrentTime);
        XUngrabKeyboard(place.display, CurrentTime);
        XFlush(place.display);
    }
    grabbed = false;
    levels.clear();
    done = true;
}

// flipX and flipY: where the level goes instead when it would leave the
// screen (left of its parent, above the anchor); negative: pushed back in.
void X11PopupMenu::openLevel(IPopupMenu& menu, int x, int y, int flipX, int flipY)
{
    auto level = std::make_unique<Level>();
    level->menu = &menu;
    const bool withTitle = levels.empty() && *menu.GetTitle();
    int top = 2;
    if (withTitle) {
        level->rows.push_back({-1, top, kRowHeight + kSeparatorHeight});
        top += kRowHeight + kSeparatorHeight;
    }
    for (int i = 0; i < menu.NItems(); ++i) {
        const int height = menu.GetItem(i)->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
        level->rows.push_back({i, top, height});
        top += height;
    }
    const int width = std::max(kMinWidth, int(measureWidest(menu, withTitle)) + kTextLeft + kTextRight);
    const int height = std::max(top + 2, kRowHeight);
    const int screenW = DisplayWidth(place.display, place.screen);
    const int screenH = DisplayHeight(place.display, place.screen);
    if (x + width > screenW)
        x = flipX >= 0 && flipX - width >= 0 ? flipX - width : screenW - width;
    if (y + height > screenH)
        y = flipY >= 0 && flipY - height >= 0 ? flipY - height : screenH - height;
    level->x = std::max(0, x);
    level->y = std::max(0, y);
    level->surface.create(place, X11PopupSurface::Kind::Overlay, level->x, level->y, width, height, kMenuEvents);
    XMapRaised(place.display, level->surface.id());
    XFlush(place.display);
    levels.push_back(std::move(level));
}

void X11PopupMenu::grab()
{
    if (grabbed || levels.empty())
        return;
    const Window w = levels.front()->surface.id();
    XSync(place.display, False);
    const int pointer = XGrabPointer(place.display, w, True,
                                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                         LeaveWindowMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(place.display, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    grabbed = pointer == GrabSuccess && keyboard == GrabSuccess;
}

void X11PopupMenu::closeLevelsAfter(size_t level)
{
    while (levels.size() > level + 1)
        levels.pop_back();
    levels[level]->openRow = -1;
}

bool X11PopupMenu::ours(Window window) const
{
    return std::any_of(levels.begin(), levels.end(), [window](const auto& l) { return l->surface.id() == window; });
}

bool X11PopupMenu::handle(XEvent& e)
{
    if (done)
        return false;
    if (e.type == Expose) {
        for (const auto& level : levels)
            if (level->surface.id() == e.xexpose.window && e.xexpose.count == 0)
                paint(*level);
        return ours(e.xexpose.window);
    }
    if (!isInputEvent(e.type))
        return ours(e.xany.window);
    grab(); // a button still held at opening may have kept the grab from us
    switch (e.type) {
    case MotionNotify:
        pointerAt(e.xmotion.x_root, e.xmotion.y_root);
        break;
    case ButtonPress:
        if (levelAt(e.xbutton.x_root, e.xbutton.y_root) < 0)
            dismiss();
        else
            pressedInside = true;
        break;
    case ButtonRelease: {
        const int l = levelAt(e.xbutton.x_root, e.xbutton.y_root);
        if (pressedInside && l >= 0) {
            const Level& level = *levels[size_t(l)];
            const int row = rowAt(level, e.xbutton.y_root - level.y);
            if (selectable(level, row) && !submenuAt(level, row))
                choose(size_t(l), row);
        }
        break;
    }
    case KeyPress:
        key(e.xkey);
        break;
    default:
        break;
    }
    return true;
}

int X11PopupMenu::levelAt(int rootX, int rootY) const
{
    for (size_t i = levels.size(); i-- > 0;) {
        const Level& l = *levels[i];
        if (rootX >= l.x && rootX < l.x + l.surface.width() + 2 && rootY >= l.y && rootY < l.y + l.surface.height() + 2)
            return int(i);
    }
    return -1;
}

int X11PopupMenu::rowAt(const Level& level, int y) const
{
    for (size_t r = 0; r < level.rows.size(); ++r)
        if (y >= level.rows[r].top && y < level.rows[r].top + level.rows[r].height)
            return int(r);
    return -1;
}

bool X11PopupMenu::selectable(const Level& level, int row) const
{
    if (row < 0 || row >= int(level.rows.size()) || level.rows[size_t(row)].item < 0)
        return false;
    const IPopupMenu::Item* item = level.menu->GetItem(level.rows[size_t(row)].item);
    return item && item->GetEnabled() && !item->GetIsSeparator();
}

// Of a row that can be chosen.
IPopupMenu* X11PopupMenu::submenuAt(const Level& level, int row) const
{
    return level.menu->GetItem(level.rows[size_t(row)].item)->GetSubmenu();
}

// Hovering an item highlights it; an item with a submenu opens it.
void X11PopupMenu::pointerAt(int rootX, int rootY)
{
    const int l = levelAt(rootX, rootY);
    if (l < 0)
        return;
    Level& level = *levels[size_t(l)];
    const int row = rowAt(level, rootY - level.y);
    if (!selectable(level, row)) {
        if (level.highlighted != -1 && size_t(l) + 1 == levels.size()) {
            level.highlighted = -1;
            paint(level);
        }
        return;
    }
    const bool hasSubmenu = submenuAt(level, row) != nullptr;
    if (level.highlighted == row && (!hasSubmenu || level.openRow == row))
        return;
    if (level.openRow != row)
        closeLevelsAfter(size_t(l));
    level.highlighted = row;
    paint(level);
    if (hasSubmenu && level.openRow != row)
        enter(size_t(l), row);
}

void X11PopupMenu::key(XKeyEvent& event)
{
    const KeySym sym = XLookupKeysym(&event, 0);
    Level& level = *levels.back();
    switch (sym) {
    case XK_Escape:
        dismiss();
        break;
    case XK_Up:
    case XK_KP_Up:
        moveHighlight(-1);
        break;
    case XK_Down:
    case XK_KP_Down:
        moveHighlight(+1);
        break;
    case XK_Left:
    case XK_KP_Left:
        if (levels.size() > 1)
            closeLevelsAfter(levels.size() - 2);
        break;
    case XK_Right:
    case XK_KP_Right:
        if (selectable(level, level.highlighted) && submenuAt(level, level.highlighted))
            enter(levels.size() - 1, level.highlighted);
        break;
    case XK_Return:
    case XK_KP_Enter:
    case XK_space:
        if (!selectable(level, level.highlighted))
            break;
        if (submenuAt(level, level.highlighted))
            enter(levels.size() - 1, level.highlighted);
        else
            choose(levels.size() - 1, level.highlighted);
        break;
    default:
        break;
    }
}

// The next item that can be chosen in the deepest level, wrapping round.
void X11PopupMenu::moveHighlight(int step)
{
    Level& level = *levels.back();
    const int n = int(level.rows.size());
    int row = level.highlighted;
    for (int tries = 0; tries < n; ++tries) {
        row = row < 0 ? (step > 0 ? 0 : n - 1) : (row + step + n) % n;
        if (selectable(level, row)) {
            level.highlighted = row;
            paint(level);
            return;
        }
    }
}

// Opens the submenu of a row, beside it.
void X11PopupMenu::enter(size_t l, int row)
{
    Level& level = *levels[l];
    closeLevelsAfter(l);
    IPopupMenu* sub = submenuAt(level, row);
    level.openRow = row;
    openLevel(*sub, level.x + level.surface.width(), level.y + level.rows[size_t(row)].top - 2, level.x, -1);
}

void X11PopupMenu::choose(size_t l, int row)
{
    chosenPath.clear();
    for (size_t i = 0; i < l; ++i)
        chosenPath.push_back(levels[i]->rows[size_t(levels[i]->openRow)].item);
    chosenPath.push_back(levels[l]->rows[size_t(row)].item);
    release();
}

void X11PopupMenu::dismiss()
{
    chosenPath.clear();
    release();
}

IPopupMenu* X11PopupMenu::resolve(IPopupMenu& root, const std::vector<int>& path)
{
    IPopupMenu* menu = &root;
    for (size_t i = 0; i < path.size(); ++i) {
        const IPopupMenu::Item* item = menu->GetItem(path[i]);
        if (!item || item->GetIsSeparator())
            return nullptr;
        if (i + 1 == path.size()) {
            if (!item->GetEnabled() || item->GetSubmenu())
                return nullptr;
            menu->SetChosenItemIdx(path[i]);
            return menu;
        }
        menu = item->GetSubmenu();
        if (!menu)
            return nullptr;
    }
    return nullptr;
}

void X11PopupMenu::paint(Level& level)
{
    cairo_t* cr = level.surface.beginPaint(kPopupFontPixels);
    const int w = level.surface.width();
    setRGB(cr, 0xF2F2F2);
    cairo_paint(cr);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    for (size_t r = 0; r < level.rows.size(); ++r) {
        const Row& row = level.rows[r];
        const double baseline = row.top + (kRowHeight + fe.ascent - fe.descent) / 2;
        if (row.item < 0) {
            setRGB(cr, 0x777777);
            cairo_move_to(cr, kTextLeft, baseline);
            cairo_show_text(cr, validUtf8(level.menu->GetTitle()).c_str());
            setRGB(cr, 0xC8C8C8);
            cairo_rectangle(cr, 4, row.top + kRowHeight + kSeparatorHeight / 2, w - 8, 1);
            cairo_fill(cr);
            continue;
        }
        const IPopupMenu::Item& item = *level.menu->GetItem(row.item);
        if (item.GetIsSeparator()) {
            setRGB(cr, 0xC8C8C8);
            cairo_rectangle(cr, 4, row.top + row.height / 2, w - 8, 1);
            cairo_fill(cr);
            continue;
        }
        const bool lit = int(r) == level.highlighted || int(r) == level.openRow;
        if (lit) {
            setRGB(cr, 0x3874D8);
            cairo_rectangle(cr, 1, row.top, w - 2, row.height);
            cairo_fill(cr);
        }
        const unsigned ink = !item.GetEnabled() ? 0xA0A0A0 : lit ? 0xFFFFFF : 0x202020;
        setRGB(cr, ink);
        if (item.GetChecked()) {
            cairo_set_line_width(cr, 2.0);
            cairo_move_to(cr, 7, row.top + 11);
            cairo_line_to(cr, 10.5, row.top + 15);
            cairo_line_to(cr, 17, row.top + 7);
            cairo_stroke(cr);
        }
        if (item.GetSubmenu()) {
            cairo_move_to(cr, w - 14, row.top + 7);
            cairo_line_to(cr, w - 9, row.top + 11);
            cairo_line_to(cr, w - 14, row.top + 15);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_move_to(cr, kTextLeft, baseline);
        cairo_show_text(cr, labelOf(*level.menu, row.item).c_str());
    }
    level.surface.endPaint(cr);
}

} // namespace iplug::igraphics
