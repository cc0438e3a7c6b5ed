#pragma once

#include <cstddef>

namespace iplug {

// How many of the first `maxBytes` bytes of `text` to keep so that no UTF-8
// character is cut in two: a character the cut would split is left out
// whole. Bytes that start no well-formed sequence (old Latin-1 names) count
// as one character each.
inline size_t utf8CutLength(const char* text, size_t maxBytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t kept = 0;
    while (kept < maxBytes && s[kept]) {
        const unsigned char b = s[kept];
        size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        for (size_t k = 1; k < length; ++k)
            if ((s[kept + k] & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        if (kept + length > maxBytes)
            break;
        kept += length;
    }
    return kept;
}

} // namespace iplug
