#pragma once

#include <cstdint>

// The LED glyphs of the front panel's displays: a 4-bit code per glyph, drawn
// as frame code + 1 of a 12-frame digit strip. A two-glyph display code holds
// the left glyph in its high four bits; the Voices display holds four glyphs,
// the leftmost highest.
namespace Glyph {

constexpr int kDash = 10;
constexpr int kBlank = 11;
// The frames of a digit strip; a code past them has no picture.
constexpr int kFrames = 12;

constexpr uint8_t pair(int left, int right)
{
    return uint8_t((left & 0xF) << 4 | (right & 0xF));
}

// 0 to 99 as two glyphs: blank and the digit below 10, else both digits.
constexpr uint8_t number(int n)
{
    return n < 10 ? pair(kBlank, n) : pair(n / 10 % 10, n % 10);
}

// The frame that shows a glyph, 0 for a code without one.
constexpr int frameOf(int code)
{
    return code >= 0 && code < kFrames ? code + 1 : 0;
}

} // namespace Glyph
