#pragma once

// The message box: a dialog window of our own, transient for the host's
// top-level window and centred over the editor, with the caption as its
// title, the text wrapped and one or two buttons. Enter takes the first
// button, Escape (or closing the window) answers No, or OK when OK is all
// there is. Only the X11 window's code includes this.

#include "platform/graphics/x11_dialog_frame.h"
#include "platform/graphics/x11_modal.h"
#include "platform/graphics/x11_popup_surface.h"

#include <string>
#include <vector>

namespace iplug::igraphics {

class X11MessageBox final : public X11Modal {
public:
    enum { OK = 1, Yes = 6, No = 7 };

    // type 4: Yes and No; anything else: OK.
    X11MessageBox(const X11Place& place, const char* text, const char* caption, int type);
    ~X11MessageBox() override;

    bool handle(XEvent& event) override;
    bool finished() const override { return answer != 0; }
    void release() override;
    // 1 OK, 6 Yes or 7 No once finished.
    int result() const { return answer ? answer : refusal(); }

    // The lines a text breaks into at the width, at the box's font.
    static std::vector<std::string> wrap(const std::string& utf8, double width);

private:
    struct Button {
        DialogButton shape;
        int answer;
    };
    int refusal() const { return buttons.size() == 1 ? OK : No; }
    void paint();
    int buttonAt(int x, int y) const;
    void answerWith(int value);

    X11Place place;
    X11PopupSurface surface;
    std::vector<std::string> lines;
    std::vector<Button> buttons;
    int focused = 0;
    int pressed = -1;
    int answer = 0;
    Atom deleteWindow = 0;
};

} // namespace iplug::igraphics
