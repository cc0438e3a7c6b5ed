#pragma once

#include "platform/graphics/ibitmap.h"
#include "platform/graphics/ibutton_control_base.h"

namespace iplug::igraphics {

// A push button drawn from a two-frame bitmap: frame 1 up, frame 2 down.
class IBButtonControl : public IButtonControlBase {
public:
    IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action = nullptr);

    void Draw(IGraphics& g) override;

protected:
    IBitmap mBitmap;
};

} // namespace iplug::igraphics
