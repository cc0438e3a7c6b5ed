#pragma once

// The text entry field: a child of the editor's window over the control's
// rectangle, in the text style's entry colours, holding the keyboard and
// the pointer until Enter commits or Escape or a click outside cancels. It
// types through the X input method when one is there, else through the
// keyboard map's symbols. Only the X11 window's code includes this.

#include "platform/graphics/edit_line.h"
#include "platform/graphics/irect.h"
#include "platform/graphics/itext.h"
#include "platform/graphics/x11_modal.h"
#include "platform/graphics/x11_popup_surface.h"

#include <cstdint>
#include <string>

namespace iplug::igraphics {

class X11TextEntry final : public X11Modal {
public:
    // maxLength counts characters; 0 or less: no limit.
    X11TextEntry(const X11Place& place, XIM inputMethod, const IText& style, const IRECT& bounds,
                 const std::string& initial, int maxLength);
    ~X11TextEntry() override;

    bool handle(XEvent& event) override;
    bool finished() const override { return done; }
    void release() override;
    // A key from elsewhere (the host's key calls), as X names it.
    void key(uint32_t keysym, const std::string& typed, bool control);
    bool committed() const { return accepted; }
    std::string text() const { return line.text(); }

private:
    void finish(bool commit);
    void paint();

    X11Place place;
    IText style;
    X11PopupSurface surface;
    XIC context = nullptr;
    int rootX = 0, rootY = 0;
    EditLine line;
    bool done = false, accepted = false;
};

} // namespace iplug::igraphics
