/*
 * Sizes the button to one frame of its bitmap and draws frame 2 while the value is above 0.5,
 * frame 1 otherwise.
 */
#include "platform/graphics/ibbutton_control.h"

#include "platform/graphics/igraphics.h"

namespace iplug::igraphics {

IBButtonControl::IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action)
    : IButtonControlBase(IRECT::MakeXYWH(x, y, float(bitmap.FW()), float(bitmap.FH())), std::move(action)),
      mBitmap(bitmap)
{
}

void IBButtonControl::Draw(IGraphics& g)
{
    g.DrawBitmap(mBitmap, rect, value > 0.5 ? 2 : 1);
}

} // namespace iplug::igraphics
