/*
 * Holds a control's normalised value and carries edits to the plug-in. Text entries, menu choices,
 * drags and resets meet in SetValueFromUserInput, which clamps the value, marks the control dirty
 * and sends it through sendValue. Values from the delegate end in SetDirty(false) instead, so they
 * are not echoed back. The graphics context brackets a press with beginPress and endPress, and the
 * values sent between them share one host gesture. Before attachTo there is no delegate, so
 * GetParam finds nothing and no value is sent.
 */
#include "platform/graphics/icontrol.h"

#include "platform/graphics/igraphics.h"
#include "platform/graphics/ipopup_menu.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/iplug/iparam.h"

#include <algorithm>

namespace iplug::igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : rect(bounds), paramIdx(paramIdx), action(std::move(action))
{
}

void IControl::attachTo(IGraphics& graphics, IEditorDelegate& dlg, int controlTag, const char* controlGroup)
{
    ui = &graphics;
    delegate = &dlg;
    tag = controlTag;
    group = controlGroup ? controlGroup : "";
    if (const IParam* p = GetParam())
        value = std::clamp(p->GetNormalized(), 0.0, 1.0);
}

const IParam* IControl::GetParam() const
{
    return delegate ? delegate->GetParam(paramIdx) : nullptr;
}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
bool IControl::OnKeyDown(float, float, const KeyEvent&) { return false; }
bool IControl::OnKeyUp(float, float, const KeyEvent&) { return false; }
void IControl::OnTextEntryCompletion(const char* str, int)
{
    const IParam* p = GetParam();
    double plain = 0.0;
    if (p && str && p->StringToValue(str, plain))
        SetValueFromUserInput(p->ToNormalized(plain));
}

void IControl::PromptUserInput()
{
    const IParam* p = GetParam();
    if (!p || !ui)
        return;
    WDL_String shown;
    p->GetDisplay(shown);
    ui->CreateTextEntry(*this, text, rect, shown.Get());
}

void IControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
    const IParam* p = GetParam();
    // A dismissed menu arrives as null or with index -1 and changes nothing. With a minimum of 1,
    // item 2 stands for the plain value 3.
    if (!menu || !p || !p->Stepped() || menu->GetChosenItemIdx() < 0)
        return;
    SetValueFromUserInput(p->ToNormalized(p->GetMin() + menu->GetChosenItemIdx()));
}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
    if (GetParam())
        SetValueToDefault();
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
    // The hook runs on each pointer move, so the flag limits the redraw to the moment of entry.
    if (!mouseIsOver) {
        mouseIsOver = true;
        SetDirty(false);
    }
}

void IControl::OnMouseOut()
{
    if (mouseIsOver) {
        mouseIsOver = false;
        SetDirty(false);
    }
}

void IControl::SetValue(double normalized)
{
    value = std::clamp(normalized, 0.0, 1.0);
}

double IControl::snapToStep(double normalized) const
{
    const IParam* p = GetParam();
    normalized = std::clamp(normalized, 0.0, 1.0);
    return p && p->Stepped() ? std::clamp(p->ToNormalized(p->FromNormalized(normalized)), 0.0, 1.0) : normalized;
}

void IControl::dragBy(double& dragValue, double travel, double length, double gearing, const IMouseMod& mod)
{
    // Over a length of 100 with gearing 1, a travel of 10 adds 0.1, or 0.01 with Shift or Control.
    const double fine = mod.S || mod.C ? 10.0 : 1.0;
    dragValue = std::clamp(dragValue + travel / (length * gearing * fine), 0.0, 1.0);
    // dragValue stays unsnapped, so small moves add up until they reach the next step; storing the
    // snapped value would lose them.
    const double next = snapToStep(dragValue);
    if (next != value)
        SetValueFromUserInput(next);
}

void IControl::SetValueFromDelegate(double normalized)
{
    // The comparison comes after the clamp, so a repeated value causes no redraw.
    const double before = value;
    SetValue(normalized);
    if (value != before)
        SetDirty(false);
}

void IControl::SetValueFromUserInput(double normalized)
{
    SetValue(normalized);
    SetDirty(true);
}

void IControl::SetValueToDefault()
{
    if (const IParam* p = GetParam())
        SetValueFromUserInput(p->GetDefault(true));
}

void IControl::SetDirty(bool triggerAction)
{
    dirty = true;
    if (!triggerAction)
        return;
    if (GetParam())
        sendValue();
    if (action)
        action(this);
}

// Within a press the first value opens the gesture that the release ends;
// a value outside a press (a menu choice) is a gesture of its own.
void IControl::sendValue()
{
    // The delegate is not null here, because SetDirty calls this after GetParam has found a
    // parameter.
    if (!pressHeld) {
        delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
        delegate->SendParameterValueFromUI(paramIdx, value);
        delegate->EndInformHostOfParamChangeFromUI(paramIdx);
        return;
    }
    if (!gestureBegun) {
        delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
        gestureBegun = true;
    }
    delegate->SendParameterValueFromUI(paramIdx, value);
}

void IControl::endPress()
{
    pressHeld = false;
    // A press that sent no value opened no gesture, so there is none to close.
    if (gestureBegun) {
        gestureBegun = false;
        delegate->EndInformHostOfParamChangeFromUI(paramIdx);
    }
}

void IControl::Hide(bool hide)
{
    if (hide == hidden)
        return;
    hidden = hide;
    // controlHidden drops the hover without calling OnMouseOut, so the flag has to be cleared
    // here.
    mouseIsOver = false;
    dirty = true;
    if (hide && ui)
        ui->controlHidden(*this);
}

} // namespace iplug::igraphics
