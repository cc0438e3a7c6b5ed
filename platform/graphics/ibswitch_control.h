#pragma once

#include "platform/graphics/ibitmap_control.h"

namespace iplug::igraphics {

// A switch that steps through its frames: each press moves the value on by
// one frame and back to the first after the last.
class IBSwitchControl : public IBitmapControl {
public:
    IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

} // namespace iplug::igraphics
