/*
 * Keeps the line as UTF-32 characters with a cursor index and one selected flag, so that erasing,
 * moving and the length limit work on whole characters. UTF-8 is converted only on the way in and
 * out, and incoming text passes validUtf8 first because decode does not check it. key maps a
 * keysym to an edit or a cursor move, hands other text to type, and reports through Outcome what
 * the caller has to react to. The cursor stays between 0 and chars.size().
 */
#include "platform/graphics/edit_line.h"

#include "platform/graphics/font_face.h"
#include "platform/graphics/keysym_text.h"

#include <X11/keysym.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

// Decodes text already made valid UTF-8.
std::u32string decode(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes and the mask for its own bits: for
        // C3 A9 extra is 1, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        out += c;
        i += size_t(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& chars, size_t to)
{
    std::string out;
    for (size_t i = 0; i < to && i < chars.size(); ++i)
        out += utf8Of(uint32_t(chars[i]));
    return out;
}

} // namespace

EditLine::EditLine(const std::string& utf8, int maxLength) : maxLength(maxLength)
{
    set(utf8);
}

void EditLine::set(const std::string& utf8)
{
    chars = decode(validUtf8(utf8.c_str()));
    if (maxLength > 0 && chars.size() > size_t(maxLength))
        chars.resize(size_t(maxLength));
    cursor = chars.size();
    selected = true;
}

std::string EditLine::text() const
{
    return encode(chars, chars.size());
}

std::string EditLine::beforeCursor() const
{
    return encode(chars, cursor);
}

void EditLine::unselect()
{
    // The cursor moves to the end only when the flag was set; a later call leaves it where it is.
    if (selected)
        cursor = chars.size();
    selected = false;
}

EditLine::Outcome EditLine::key(uint32_t sym, const std::string& typed, bool control)
{
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return Outcome::Commit;
    case XK_Escape:
        return Outcome::Cancel;
    case XK_BackSpace:
    case XK_Delete:
    case XK_KP_Delete:
        if (allSelected()) {
            chars.clear();
            cursor = 0;
        } else if (sym == XK_BackSpace && cursor > 0) {
            chars.erase(--cursor, 1);
        } else if (sym != XK_BackSpace && cursor < chars.size()) {
            chars.erase(cursor, 1);
        }
        break;
    case XK_Left:
    case XK_KP_Left:
        // The cursor is unsigned, so the comparison subtracts 1, or 0 at the start, and it cannot
        // wrap.
        cursor = allSelected() ? 0 : cursor - (cursor > 0);
        break;
    case XK_Right:
    case XK_KP_Right:
        cursor = allSelected() ? chars.size() : std::min(chars.size(), cursor + 1);
        break;
    case XK_Home:
    case XK_KP_Home:
        cursor = 0;
        break;
    case XK_End:
    case XK_KP_End:
        cursor = chars.size();
        break;
    default:
        if (control && (sym == XK_a || sym == XK_A)) {
            // Returns early, as the common exit below clears the flag.
            selected = true;
            return Outcome::Changed;
        }
        if (control || typed.empty())
            return Outcome::Ignored;
        type(typed);
        return Outcome::Changed;
    }
    selected = false;
    return Outcome::Changed;
}

void EditLine::type(const std::string& utf8)
{
    if (allSelected()) {
        chars.clear();
        cursor = 0;
    }
    // Cleared for an empty line too: otherwise allSelected() would turn true with the first
    // character, and the next typing would replace it.
    selected = false;
    for (char32_t c : decode(validUtf8(utf8.c_str()))) {
        if (c < 0x20 || c == 0x7F || (maxLength > 0 && chars.size() >= size_t(maxLength)))
            continue;
        chars.insert(cursor++, 1, c);
    }
}

} // namespace iplug::igraphics
