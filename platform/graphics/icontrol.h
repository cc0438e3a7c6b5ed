#pragma once

#include "platform/graphics/editor_window.h"
#include "platform/graphics/imousemod.h"
#include "platform/graphics/irect.h"
#include "platform/graphics/itext.h"

#include <functional>
#include <string>

namespace iplug {
class IEditorDelegate;
class IParam;
} // namespace iplug

namespace iplug::igraphics {

class IGraphics;
class IControl;
class IPopupMenu;

using IActionFunction = std::function<void(IControl*)>;
inline constexpr int kNoParameter = -1;

// An opacity for a drawing call; none draws opaque.
struct IBlend {
    float mWeight = 1.f;
};

// A control of the editor: a rectangle in layout units, an optional
// parameter (a negative index names none; the panel's ids are kept there
// negated), a normalised value, and the hooks the graphics context calls.
// Edits reach the plug-in through SetDirty(true), as parts of the gesture
// that the press on the control began.
class IControl {
public:
    explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
    virtual ~IControl() = default;
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    // Mouse hooks, in layout units.
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    // Returns a parameter control to its default.
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
    virtual void OnMouseOut();
    // False: the key is not used.
    virtual bool OnKeyDown(float x, float y, const KeyEvent& key);
    virtual bool OnKeyUp(float x, float y, const KeyEvent& key);
    // A parameter control takes the value the text stands for.
    virtual void OnTextEntryCompletion(const char* str, int valIdx);
    // The choice from a menu this control popped up: the menu that holds the
    // chosen item, or none when the menu was dismissed. A stepped parameter
    // takes the chosen item's position as its value.
    virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
    // The draw scale changed.
    virtual void OnRescale() {}
    // Attached: delegate and graphics context are set.
    virtual void OnInit() {}
    virtual void Draw(IGraphics& g) = 0;

    // Parameter and value.
    int GetParamIdx() const { return paramIdx; }
    // The parameter, or none for a negative index or one past the table.
    const IParam* GetParam() const;
    double GetValue() const { return value; }
    // Clamped to 0..1.
    void SetValue(double normalized);
    // A value the plug-in sends: shown, not sent back.
    virtual void SetValueFromDelegate(double normalized);
    // A value the user chose: shown and sent to the plug-in.
    void SetValueFromUserInput(double normalized);
    void SetValueToDefault();
    // Opens a text entry over the control with the parameter's value text.
    void PromptUserInput();
    // Marks the control for drawing; with triggerAction the value goes to
    // the plug-in (when there is a parameter) and the action runs.
    void SetDirty(bool triggerAction = true);
    bool IsDirty() const { return dirty; }
    void ClearDirty() { dirty = false; }

    const IRECT& GetRECT() const { return rect; }
    void SetRECT(const IRECT& r) { rect = r; }
    void SetTargetAndDrawRECTs(const IRECT& r) { rect = r; }
    // Hidden: neither drawn nor given events.
    virtual void Hide(bool hide);
    bool IsHidden() const { return hidden; }
    void SetDisabled(bool disable) { disabled = disable; }
    bool IsDisabled() const { return disabled; }
    bool GetMouseIsOver() const { return mouseIsOver; }
    // A double click arrives as a second press.
    void SetDblAsSingleClick(bool single) { dblAsSingleClick = single; }
    bool GetDblAsSingleClick() const { return dblAsSingleClick; }

    const IText& GetText() const { return text; }
    void SetText(const IText& t) { text = t; }
    void SetTextEntryLength(int length) { textEntryLength = length; }
    int GetTextEntryLength() const { return textEntryLength; }
    void SetTooltip(const char* tip) { tooltip = tip ? tip : ""; }
    const std::string& GetTooltip() const { return tooltip; }
    void SetActionFunction(IActionFunction f) { action = std::move(f); }

    IEditorDelegate* GetDelegate() const { return delegate; }
    IGraphics* GetUI() const { return ui; }
    int GetTag() const { return tag; }
    const std::string& GetGroup() const { return group; }

    // The graphics context's side: attaching, and the gesture of a press.
    void attachTo(IGraphics& graphics, IEditorDelegate& dlg, int controlTag, const char* controlGroup);
    void beginPress() { pressHeld = true; }
    void endPress();

protected:
    // A normalised value moved to the nearest step of a stepped parameter.
    double snapToStep(double normalized) const;
    // A drag moves its value (kept in 0..1) by the pointer's travel over the
    // length, divided by the gearing, ten times finer with Shift or Control;
    // the control takes the value's nearest step when that is a change.
    void dragBy(double& dragValue, double travel, double length, double gearing, const IMouseMod& mod);

    IRECT rect;
    IText text;
    int paramIdx;
    double value = 0.0;

private:
    void sendValue();

    IActionFunction action;
    IEditorDelegate* delegate = nullptr;
    IGraphics* ui = nullptr;
    int tag = -1;
    std::string group;
    std::string tooltip;
    int textEntryLength = 1024;
    bool dirty = true;
    bool hidden = false;
    bool disabled = false;
    bool mouseIsOver = false;
    bool dblAsSingleClick = false;
    bool pressHeld = false;
    bool gestureBegun = false;
};

} // namespace iplug::igraphics
