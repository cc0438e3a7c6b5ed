#pragma once

#include "platform/graphics/ibitmap.h"
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/icontrol.h"

namespace iplug::igraphics {

// A slider: a handle bitmap travelling along a track bitmap. A parameter
// that is not stepped follows the pointer; a stepped one moves by the
// travel of the pointer over the track's length from the stored drag value.
class IBSliderControl : public IControl {
public:
    IBSliderControl(float x, float y, float length, const IBitmap& handle, const IBitmap& track, int paramIdx,
                    EDirection direction = EDirection::Vertical, double gearing = 1.0);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
    void Draw(IGraphics& g) override;

    // The track: the track bitmap's frame centred in the control, or
    // without one a strip of the handle's width over the whole height.
    IRECT GetTrackRECT() const;
    // Where the handle lies for a value.
    IRECT GetHandleRECT(double normalized) const;
    void SetMouseDragValue(double v) { dragValue = v; }
    double GetMouseDragValue() const { return dragValue; }
    void SetHideCursorOnDrag(bool hide) { hideCursorOnDrag = hide; }

protected:
    void followPointer(float x, float y);

    IBitmap mHandleBitmap;
    IBitmap mTrackBitmap;
    EDirection direction;
    double gearing;
    double dragValue = 0.0;
    bool hideCursorOnDrag = true;
};

} // namespace iplug::igraphics
