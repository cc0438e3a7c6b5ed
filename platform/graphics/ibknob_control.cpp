/*
 * Turns drags and wheel turns into values for a bitmap knob; dragValue carries the drag's position
 * from the press on, apart from the value shown.
 */
#include "platform/graphics/ibknob_control.h"

namespace iplug::igraphics {

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
    : IBitmapControl(x, y, bitmap, paramIdx), direction(direction), gearing(gearing > 0.0 ? gearing : 1.0)
{
}

void IBKnobControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    dragValue = value;
    if (mod.R)
        PromptUserInput();
}

void IBKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
    // Window y grows downwards, so the sign is turned to make an upward drag raise the value.
    const double travel = direction == EDirection::Vertical ? -dY : dX;
    const double length = direction == EDirection::Vertical ? rect.H() : rect.W();
    if (length <= 0.0 || travel == 0.0)
        return;
    dragBy(dragValue, travel, length, gearing, mod);
}

void IBKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
    // Either modifier makes the wheel ten times finer.
    const double step = mod.S || mod.C ? 0.001 : 0.01;
    dragValue = snapToStep(value + d * step);
    SetValueFromUserInput(dragValue);
}

} // namespace iplug::igraphics
