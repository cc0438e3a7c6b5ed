/*
 * The press runs the action through SetValueFromUserInput; the release resets the value with
 * SetDirty(false), so the action does not run again.
 */
#include "platform/graphics/ibutton_control_base.h"

namespace iplug::igraphics {

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction action)
    : IControl(bounds, kNoParameter, std::move(action))
{
    // Otherwise the second press of a double click would go to OnMouseDblClick, which does nothing
    // without a parameter.
    SetDblAsSingleClick(true);
}

void IButtonControlBase::OnMouseDown(float, float, const IMouseMod&)
{
    SetValueFromUserInput(1.0);
}

void IButtonControlBase::OnMouseUp(float, float, const IMouseMod&)
{
    SetValue(0.0);
    SetDirty(false);
}

} // namespace iplug::igraphics
