#pragma once

#include "platform/graphics/ibitmap.h"
#include "platform/graphics/icontrol.h"

namespace iplug::igraphics {

// A bitmap that shows the frame its value selects (a picture of one frame
// shows that frame).
class IBitmapControl : public IControl {
public:
    IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter, IBlend blend = {});
    IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter, IBlend blend = {});

    void Draw(IGraphics& g) override;

protected:
    // Frame 1 + round(value x (frames - 1)), inside the strip.
    int frameForValue() const;

    IBitmap mBitmap;
    IBlend mBlend;
};

} // namespace iplug::igraphics
