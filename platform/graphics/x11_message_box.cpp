#include "platform/graphics/x11_message_box.h"

#include "platform/graphics/font_face.h"
#include "platform/graphics/x11_dialog_frame.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 20;
constexpr int kLineHeight = 18;
constexpr int kButtonW = 84, kButtonH = 28, kButtonGap = 10;
constexpr long kBoxEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;

} // namespace

std::vector<std::string> X11MessageBox::wrap(const std::string& utf8, double width)
{
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    setPopupFont(cr, kPopupFontPixels);
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= utf8.size()) {
        const size_t newline = std::min(utf8.find('\n', start), utf8.size());
        std::string line;
        size_t i = start;
        while (i < newline) {
            // The next word with the blank before it; a word wider than the
            // box breaks between characters.
            size_t end = utf8.find(' ', i + 1);
            end = std::min(end == std::string::npos ? newline : end, newline);
            const std::string candidate = line + utf8.substr(i, end - i);
            if (textWidth(cr, candidate.c_str()) <= width) {
                line = candidate;
                i = end;
                continue;
            }
            if (!line.empty()) {
                out.push_back(line);
                line.clear();
                if (utf8[i] == ' ')
                    ++i;
                continue;
            }
            size_t cut = nextCharacter(utf8, i);
            while (cut < end && textWidth(cr, utf8.substr(i, nextCharacter(utf8, cut) - i).c_str()) <= width)
                cut = nextCharacter(utf8, cut);
            out.push_back(utf8.substr(i, cut - i));
            i = cut;
        }
        out.push_back(line);
        start = newline + 1;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return out;
}

X11MessageBox::X11MessageBox(const X11Place& place, const char* text, const char* caption, int type) : place(place)
{
    lines = wrap(validUtf8(text ? text : ""), kWidth - 2 * kMargin);
    const int textBottom = kMargin + int(lines.size()) * kLineHeight;
    const int height = textBottom + kMargin + kButtonH + kMargin;
    if (type == 4)
        buttons = {{{"Yes", 0, 0, 0, 0}, Yes}, {{"No", 0, 0, 0, 0}, No}};
    else
        buttons = {{{"OK", 0, 0, 0, 0}, OK}};
    int x = kWidth - kMargin - int(buttons.size()) * (kButtonW + kButtonGap) + kButtonGap;
    for (Button& b : buttons) {
        b.shape = {b.shape.label, x, height - kMargin - kButtonH, kButtonW, kButtonH};
        x += kButtonW + kButtonGap;
    }
    deleteWindow = openDialog(place, surface, validUtf8(caption ? caption : ""), kWidth, height, kBoxEvents);
    XMapRaised(place.display, surface.id());
    XFlush(place.display);
}

X11MessageBox::~X11MessageBox()
{
    release();
}

void X11MessageBox::release()
{
    surface.destroy();
    if (!answer)
        answer = refusal();
}

bool X11MessageBox::handle(XEvent& e)
{
    if (answer || e.xany.window != surface.id())
        return false;
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            paint();
        break;
    case MapNotify:
        XSetInputFocus(place.display, surface.id(), RevertToParent, CurrentTime);
        break;
    case ClientMessage:
        if (isCloseRequest(e, deleteWindow))
            answerWith(refusal());
        break;
    case KeyPress: {
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space)
            answerWith(buttons[size_t(focused)].answer);
        else if (sym == XK_Escape)
            answerWith(refusal());
        else if (buttons.size() == 2 && (sym == XK_y || sym == XK_n))
            answerWith(sym == XK_y ? Yes : No);
        else if (sym == XK_Tab || sym == XK_Left || sym == XK_Right) {
            focused = (focused + 1) % int(buttons.size());
            paint();
        }
        break;
    }
    case ButtonPress:
        if (e.xbutton.button == 1)
            pressed = buttonAt(e.xbutton.x, e.xbutton.y);
        break;
    case ButtonRelease:
        if (e.xbutton.button == 1 && pressed >= 0 && buttonAt(e.xbutton.x, e.xbutton.y) == pressed)
            answerWith(buttons[size_t(pressed)].answer);
        pressed = -1;
        break;
    default:
        break;
    }
    return true;
}

int X11MessageBox::buttonAt(int x, int y) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].shape.contains(x, y))
            return int(i);
    return -1;
}

void X11MessageBox::answerWith(int value)
{
    answer = value;
    surface.destroy();
}

void X11MessageBox::paint()
{
    if (!surface.exists())
        return;
    cairo_t* cr = beginDialogPaint(surface);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    for (size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, kMargin, kMargin + double(i) * kLineHeight + fe.ascent);
        cairo_show_text(cr, lines[i].c_str());
    }
    for (size_t i = 0; i < buttons.size(); ++i)
        drawButton(cr, buttons[i].shape, int(i) == focused);
    surface.endPaint(cr);
}

} // namespace iplug::igraphics
