#pragma once

// A popup menu drawn by us: one override-redirect window per open level
// (the menu and the cascade of submenus), with the pointer and keyboard
// grabbed while it is open. The choice is kept as a position (the item's
// index in each level), never as a pointer into the menu. Only the X11
// window's code includes this.

#include "platform/graphics/irect.h"
#include "platform/graphics/x11_modal.h"
#include "platform/graphics/x11_popup_surface.h"

#include <memory>
#include <vector>

namespace iplug::igraphics {

class IPopupMenu;

class X11PopupMenu final : public X11Modal {
public:
    // Opens the menu under the anchor (editor pixels).
    X11PopupMenu(const X11Place& place, IPopupMenu& menu, const IRECT& anchor);
    ~X11PopupMenu() override;

    bool handle(XEvent& event) override;
    bool finished() const override { return done; }
    void release() override;
    // Item indices from the top menu down to the chosen item; empty when dismissed.
    const std::vector<int>& choice() const { return chosenPath; }
    // The menu holding the item at the path, its chosen index set; none when
    // the path no longer leads to an item that can be chosen.
    static IPopupMenu* resolve(IPopupMenu& root, const std::vector<int>& path);

private:
    struct Row {
        int item; // -1: the title
        int top, height;
    };
    struct Level {
        IPopupMenu* menu = nullptr;
        std::vector<Row> rows;
        int highlighted = -1; // a row
        int openRow = -1;     // the row whose submenu is the next level
        X11PopupSurface surface;
        int x = 0, y = 0;
    };

    void openLevel(IPopupMenu& menu, int x, int y, int flipX, int flipY);
    void closeLevelsAfter(size_t level);
    void paint(Level& level);
    void grab();
    void pointerAt(int rootX, int rootY);
    void key(XKeyEvent& event);
    void moveHighlight(int step);
    void enter(size_t level, int row);
    void choose(size_t level, int row);
    void dismiss();
    bool selectable(const Level& level, int row) const;
    IPopupMenu* submenuAt(const Level& level, int row) const;
    int levelAt(int rootX, int rootY) const;
    int rowAt(const Level& level, int y) const;
    bool ours(Window window) const;

    X11Place place;
    std::vector<std::unique_ptr<Level>> levels;
    std::vector<int> chosenPath;
    bool done = false;
    bool grabbed = false;
    bool pressedInside = false;
};

} // namespace iplug::igraphics
