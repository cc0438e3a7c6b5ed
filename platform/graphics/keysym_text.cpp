/*
 * Converts between X keysyms, code points and UTF-8. A key's typed text comes from
 * characterOfKeysym and then utf8Of; 0 must be caught in between, since utf8Of turns it into a
 * one-byte string holding NUL.
 */
#include "platform/graphics/keysym_text.h"

#include <X11/keysym.h>

namespace iplug::igraphics {

uint32_t characterOfKeysym(uint32_t sym)
{
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return sym;
    // For example 0x010020AC gives 0x20AC, the euro sign.
    if (sym >= 0x01000100 && sym <= 0x0110FFFF)
        return sym - 0x01000000;
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return '0' + (sym - XK_KP_0);
    switch (sym) {
    case XK_KP_Space: return ' ';
    case XK_KP_Decimal: return '.';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Multiply: return '*';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    default: return 0;
    }
}

uint32_t keysymOfCharacter(uint32_t c)
{
    // Keypad keys do not round-trip: XK_KP_0 types '0', which maps back to the main key's 0x30.
    return c <= 0xFF ? c : 0x01000000u + c;
}

std::string utf8Of(uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // 0xE9 becomes the bytes C3 A9.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    // Still empty for values above 0x10FFFF.
    return out;
}

} // namespace iplug::igraphics
