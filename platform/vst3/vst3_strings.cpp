/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. toUtf16 decodes with
 * nextCodePoint into the caller's fixed field and stops before the first character that no longer
 * fits; fromUtf16 joins surrogate pairs and lets appendUtf8 grow a string.
 */
#include "platform/vst3/vst3_strings.h"

namespace vst3 {

namespace {

// The next code point of a UTF-8 text; an invalid byte stands for itself.
char32_t nextCodePoint(const unsigned char*& p)
{
    const unsigned char c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    // Stops at the first byte that is no continuation, the terminating zero included, so a
    // sequence cut short never reads past the end of the text.
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
        cp = cp << 6 | (*p++ & 0x3F);
    return extra == 0 ? cp : char32_t(c);
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

void toUtf16(const char* text, TChar* out, int capacity)
{
    if (capacity <= 0)
        return;
    int n = 0;
    for (auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
        const char32_t cp = nextCodePoint(p);
        const int units = cp >= 0x10000 ? 2 : 1;
        // One unit stays free for the terminator, and a pair goes in whole or not at all: with
        // capacity 4 and n at 2, a two-unit character is left out.
        if (n + units > capacity - 1)
            break;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits give 0xD83D, its lower ten
            // 0xDE00.
            out[n++] = TChar(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = TChar(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = TChar(cp);
        }
    }
    out[n] = 0;
}

std::string fromUtf16(const TChar* text, int capacity)
{
    std::string out;
    for (int i = 0; text && i < capacity && text[i]; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace vst3
