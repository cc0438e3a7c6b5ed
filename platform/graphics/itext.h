#pragma once

#include "platform/graphics/icolor.h"

#include <string>

namespace iplug::igraphics {

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// How a text is drawn: the font by its id as loaded, the size in layout
// units, colour, alignment inside its rectangle, and the colours of a text
// entry opened with this style.
struct IText {
    float mSize = 14.f;
    IColor mFGColor = COLOR_BLACK;
    std::string mFont = "Roboto-Regular.ttf";
    EAlign mAlign = EAlign::Center;
    EVAlign mVAlign = EVAlign::Middle;
    float mAngle = 0.f;
    IColor mTextEntryBGColor = COLOR_WHITE;
    IColor mTextEntryFGColor = COLOR_BLACK;

    IText() = default;
    IText(float size, const IColor& color, const char* font = nullptr, EAlign align = EAlign::Center,
          EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& entryBG = COLOR_WHITE,
          const IColor& entryFG = COLOR_BLACK)
        : mSize(size), mFGColor(color), mFont(font ? font : "Roboto-Regular.ttf"), mAlign(align), mVAlign(valign),
          mAngle(angle), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG)
    {
    }
};

} // namespace iplug::igraphics
