#pragma once

#include "platform/graphics/ibitmap_control.h"

namespace iplug::igraphics {

enum class EDirection { Vertical, Horizontal };

// A knob drawn as the frame of a strip that its value selects. A vertical
// drag moves the value by the travel over the knob's height divided by the
// gearing (ten times finer with Shift or Control); a stepped parameter takes
// the nearest step of the value the drag has reached. A right click asks for
// the value as text.
class IBKnobControl : public IBitmapControl {
public:
    IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction = EDirection::Vertical,
                  double gearing = 4.0);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

    double GetGearing() const { return gearing; }
    void SetHideCursorOnDrag(bool hide) { hideCursorOnDrag = hide; }
    bool GetHideCursorOnDrag() const { return hideCursorOnDrag; }

protected:
    EDirection direction;
    double gearing;
    double dragValue = 0.0;
    bool hideCursorOnDrag = true;
};

} // namespace iplug::igraphics
