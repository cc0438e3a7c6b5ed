#pragma once

// The instrument's own controls of the editor. None keeps panel state: each
// asks the instrument what to show when it draws and tells it when clicked.

#include "platform/graphics/ibbutton_control.h"
#include "platform/graphics/ibitmap.h"
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/ibslider_control.h"
#include "platform/graphics/ibswitch_control.h"
#include "platform/graphics/icorner_resizer_control.h"
#include "platform/graphics/icontrol.h"
#include "platform/graphics/ipopup_menu.h"

#include <array>
#include <string>

class Morvax;

namespace iplug::igraphics {

// Clickable controls of our own: the hand cursor over them, the arrow when
// the pointer leaves.
class IBWPointerControl : public IControl {
public:
    IBWPointerControl(const IRECT& bounds, int paramIdx, IActionFunction action = nullptr);
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;
};

// An invisible hot spot over a button painted into the background: a press
// is a press of the panel button whose id it carries. A double click is a
// second press, so quick presses are never lost.
class IBWUtilityKick : public IBWPointerControl {
public:
    IBWUtilityKick(const IRECT& bounds, int id);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnInit() override;
    void Draw(IGraphics&) override {}

private:
    Morvax* instrument = nullptr;
};

// The panel's push button: frame 2 while held, from the on or the off
// picture as the button's lamp says. Minus and plus repeat while held in
// parameter mode; a double click is a second press.
class IBWButtonKick : public IBButtonControl {
public:
    IBWButtonKick(float x, float y, int id, const IBitmap& off, const IBitmap& on);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnInit() override;
    void Draw(IGraphics& g) override;
    // A hidden button hears no release: it lets go here.
    void Hide(bool hide) override;

    // One repeat step: the press again while still held.
    void update();
    void initTimer(int ticks);
    int GetId() const { return id; }
    bool IsPressed() const { return pressed; }

protected:
    Morvax* instrument = nullptr;

private:
    IBitmap bitmapOff, bitmapOn;
    int id;
    bool pressed = false;
    bool alt = false;
};

// The program menu: all 64 programs in eight banks, the current one checked.
class IBWPresetMenu : public IBWButtonKick {
public:
    IBWPresetMenu(float x, float y, int id, const IBitmap& off, const IBitmap& on);
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override;

private:
    IPopupMenu menu;
};

// A two-glyph LED display.
class IBWNumberDisplay : public IControl {
public:
    IBWNumberDisplay(const IRECT& bounds, const IBitmap& digits, int id);
    void OnInit() override;
    void Draw(IGraphics& g) override;

private:
    Morvax* instrument = nullptr;
    IBitmap digits;
    std::array<IRECT, 2> cells;
};

// The Voices display and chooser.
class IBWVoicesControl : public IBWPointerControl {
public:
    IBWVoicesControl(const IRECT& bounds, const IBitmap& digits, int paramIdx);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
    void OnInit() override;
    void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override;
    void Draw(IGraphics& g) override;

private:
    Morvax* instrument = nullptr;
    IPopupMenu menu;
    // The first setting the menu offered when it was built.
    int menuFirst = 0;
    IBitmap digits;
    std::array<IRECT, 4> cells;
};

// A lamp: frame 1 while lit; the MIDI-learn lamp shows frame 2 for an unlearn.
class IBWBitmapControl : public IControl {
public:
    IBWBitmapControl(float x, float y, int id, const IBitmap& bitmap);
    void OnInit() override;
    void Draw(IGraphics& g) override;

private:
    IBitmap bitmap;
    Morvax* instrument = nullptr;
};

// The current program's name; a click renames it.
class IBWPresetName : public IBWPointerControl {
public:
    static constexpr int kEntryLength = 28;
    static constexpr int kShownLength = 30;

    IBWPresetName(const IRECT& bounds, int id);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;
    void Draw(IGraphics& g) override;

private:
    std::string nameText;
};

// A bitmap knob; a continuous one shows its value while hovered.
class IBWKnobControl : public IBKnobControl {
public:
    IBWKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, double gearing);
    void Draw(IGraphics& g) override;

private:
    IRECT bubbleRect;
};

// A slider of the first view: invisible unless hovered or all parameters are
// shown; a click selects its parameter for the LED displays.
class IBWParamPanelControl : public IBSliderControl {
public:
    static constexpr float kLength = 184.f;

    IBWParamPanelControl(float x, float y, const IBitmap& handle, const IBitmap& track, int paramIdx);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;
};

// A two-valued switch showing the parameter's value text.
class IBWTextToggle : public IBWPointerControl {
public:
    IBWTextToggle(const IRECT& bounds, int paramIdx);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;
};

// A bitmap switch; without a parameter, the browser's load-mode switch.
class IBWSwitchControl : public IBSwitchControl {
public:
    using IBSwitchControl::IBSwitchControl;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;
};

// The area under every control: a right click pops up the window sizes.
class IBWSizeContextControl : public IControl {
public:
    static constexpr int kSaveItem = 7;

    IBWSizeContextControl(const IRECT& bounds, int id);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnInit() override;
    void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override;
    void Draw(IGraphics&) override {}

private:
    IPopupMenu sizeMenu;
};

// The corner resizer, a translucent yellow triangle.
class IBWCornerResizer : public ICornerResizerControl {
public:
    IBWCornerResizer(const IRECT& graphicsBounds, float size);
};

// The option menu's button: the menu is built anew at each click, so its
// checks and disabled items show the settings of that moment.
class IBWOptionMenu : public IBWPointerControl {
public:
    IBWOptionMenu(float x, float y, const IBitmap& bitmap, int id);
    IBWOptionMenu(const IRECT& rect, int id);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override;
    void Draw(IGraphics& g) override;

    // The command of the last choice, -1 before one; the commands
    // themselves come later.
    int GetLastCommand() const { return lastCommand; }

private:
    void build(const Morvax& instrument);

    IPopupMenu menu;
    IBitmap bitmap;
    int lastCommand = -1;
};

} // namespace iplug::igraphics

using iplug::igraphics::IBWButtonKick;
