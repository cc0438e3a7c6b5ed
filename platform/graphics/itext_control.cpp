/*
 * Shows one string in a fixed rectangle, filling the background first unless its colour is fully
 * transparent.
 */
#include "platform/graphics/itext_control.h"

#include "platform/graphics/igraphics.h"

namespace iplug::igraphics {

ITextControl::ITextControl(const IRECT& bounds, const char* s, const IText& style, const IColor& bg, bool fitToText)
    : IControl(bounds), str(s ? s : ""), bgColor(bg)
{
    (void)fitToText; // the rectangle stays as given
    // An inherited member, so it cannot go in the initialiser list.
    text = style;
}

void ITextControl::SetStr(const char* s)
{
    const std::string next = s ? s : "";
    // Setting an unchanged text does not mark the control dirty.
    if (next != str) {
        str = next;
        SetDirty(false);
    }
}

void ITextControl::Draw(IGraphics& g)
{
    if (bgColor.A > 0)
        g.FillRect(bgColor, rect);
    g.DrawText(text, str.c_str(), rect);
}

} // namespace iplug::igraphics
