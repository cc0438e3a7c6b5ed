/*
 * Draws one frame of a strip, chosen anew from the control's value at each Draw.
 */
#include "platform/graphics/ibitmap_control.h"

#include "platform/graphics/igraphics.h"

namespace iplug::igraphics {

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, IBlend blend)
    : IBitmapControl(IRECT::MakeXYWH(x, y, float(bitmap.FW()), float(bitmap.FH())), bitmap, paramIdx, blend)
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, IBlend blend)
    : IControl(bounds, paramIdx), mBitmap(bitmap), mBlend(blend)
{
}

int IBitmapControl::frameForValue() const
{
    // Adding 0.5 before the cut to int rounds to nearest: with 5 frames, value 0.6 gives int(2.9)
    // = 2, so frame 3.
    return mBitmap.ClampFrame(1 + int(0.5 + value * (mBitmap.N() - 1)));
}

void IBitmapControl::Draw(IGraphics& g)
{
    g.DrawBitmap(mBitmap, rect, frameForValue(), &mBlend);
}

} // namespace iplug::igraphics
