/*
 * A press adds 1/(frames - 1) to the value and sends the result as a user edit.
 */
#include "platform/graphics/ibswitch_control.h"

namespace iplug::igraphics {

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(x, y, bitmap, paramIdx)
{
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
    const int frames = mBitmap.N();
    double next = value + (frames > 1 ? 1.0 / (frames - 1) : 1.0);
    // With three frames 0.5 goes on to 1, and 1.5 wraps to 0; the margin absorbs rounding.
    if (next > 1.001)
        next = 0.0;
    SetValueFromUserInput(next);
}

} // namespace iplug::igraphics
