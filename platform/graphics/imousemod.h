#pragma once

namespace iplug::igraphics {

// The buttons held and the modifier keys of a mouse event.
struct IMouseMod {
    bool L = false, R = false, S = false, C = false, A = false;

    IMouseMod() = default;
    IMouseMod(bool l, bool r, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
};

} // namespace iplug::igraphics
