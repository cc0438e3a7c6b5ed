/*
 * Turns mouse events on the instrument's panel into calls on Morvax or parameter edits, and draws
 * by asking Morvax or the parameter for the present state. Some controls keep the Morvax pointer
 * found in OnInit, others look it up at each event, and both kinds do without it when it is null.
 * Hot spots, lamps and a few special controls carry a negated panel id where a parameter index
 * would stand. Popup menus work in two steps: a mouse handler fills and opens a menu, then
 * OnPopupMenuSelection turns the chosen position into a program, setting, size or command, so both
 * steps must agree on the item order.
 */
#include "editor/morvax.controls.h"

#include "core/morvax.h"
#include "editor/morvax.commands.h"
#include "editor/morvax.controller.h"
#include "editor/panel_ids.h"
#include "platform/graphics/igraphics.h"
#include "platform/iplug/iparam.h"
#include "update/http.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace iplug::igraphics {

namespace {

constexpr const char* kFont = "Roboto-Regular.ttf";

// Null when the delegate is not a Morvax, so callers test the result before use.
Morvax* instrumentOf(const IControl& c)
{
    return dynamic_cast<Morvax*>(c.GetDelegate());
}

// The first `n` characters of a UTF-8 text, never cutting one in two.
std::string firstCharacters(const char* text, int n)
{
    // A null text counts as empty; building a std::string from a null pointer would be undefined.
    const std::string s = text ? text : "";
    size_t end = 0;
    // Each round takes one lead byte and then the continuation bytes (10xxxxxx) after it, so n
    // counts code points, not bytes. With the bytes C3 A9 31 and n = 1, end moves to 1, passes A9
    // to 2 and stops at 31: the two-byte letter stays whole.
    for (int count = 0; end < s.size() && count < n; ++count)
        do
            ++end;
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80);
    return s.substr(0, end);
}

// A digit strip's glyph; a code with no frame in the strip draws nothing.
void drawGlyph(IGraphics& g, const IBitmap& strip, const IRECT& cell, int code)
{
    // Code 11 gives frame 12, the last one; codes 12 to 15 fit in four bits but give 0 and are
    // skipped. The test against N() also covers a strip with fewer frames than the glyph codes
    // need.
    const int frame = Glyph::frameOf(code);
    if (frame > 0 && frame <= strip.N())
        g.DrawBitmap(strip, cell, frame);
}

// The window sizes of both size menus, in the order of the size numbers.
constexpr const char* kWindowSizes[] = {"50%", "75%", "100%", "200%", "400%", "800%"};

// Sized to one frame of the bitmap, not to the whole strip, so a multi-frame picture takes up just
// the room it is drawn in.
IRECT frameRect(float x, float y, const IBitmap& b)
{
    return IRECT::MakeXYWH(x, y, float(b.FW()), float(b.FH()));
}

std::string displayText(const IParam& p, double plain)
{
    WDL_String text;
    // The false says that the value is in the parameter's own units, not normalized; the true lets
    // the parameter's display texts replace the number.
    p.GetDisplay(plain, false, text, true);
    return text.Get();
}

} // namespace

// --- Pointer base and hot spots ---------------------------------------------

IBWPointerControl::IBWPointerControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : IControl(bounds, paramIdx, std::move(action))
{
}

void IBWPointerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    // The base call keeps the hover state that GetMouseIsOver() reports; IBWOptionMenu::Draw picks
    // its frame by it.
    IControl::OnMouseOver(x, y, mod);
    GetUI()->SetMouseCursor(HAND);
}

void IBWPointerControl::OnMouseOut()
{
    IControl::OnMouseOut();
    GetUI()->SetMouseCursor(ARROW);
}

IBWUtilityKick::IBWUtilityKick(const IRECT& bounds, int id) : IBWPointerControl(bounds, id)
{
    // Without this the second click of a quick pair would arrive as a double click and not reach
    // OnMouseDown.
    SetDblAsSingleClick(true);
}

// The lookup waits for OnInit because a control has no delegate yet while it is being constructed.
void IBWUtilityKick::OnInit()
{
    instrument = instrumentOf(*this);
}

void IBWUtilityKick::OnMouseDown(float, float, const IMouseMod& mod)
{
    // The index is the negated button id: a hot spot made with -5 presses button 5. The second
    // argument is true for a click without the left button, the same alternate press that
    // IBWButtonKick sends.
    if (instrument)
        instrument->onButtonPressed(-GetParamIdx(), !mod.L);
}

// --- Panel buttons and the program menu ---------------------------------------

IBWButtonKick::IBWButtonKick(float x, float y, int id, const IBitmap& off, const IBitmap& on)
    : IBButtonControl(x, y, off), bitmapOff(off), bitmapOn(on), id(std::abs(id))
{
    SetDblAsSingleClick(true);
}

void IBWButtonKick::OnInit()
{
    instrument = instrumentOf(*this);
}

void IBWButtonKick::Draw(IGraphics& g)
{
    // The lamp picks the picture and the hold picks the frame, so a button can be lit and held at
    // once. The lamp is asked at each draw and not remembered here.
    const bool lamp = instrument && instrument->getButtonState(id);
    g.DrawBitmap(lamp ? bitmapOn : bitmapOff, rect, pressed ? 2 : 1);
}

void IBWButtonKick::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    IButtonControlBase::OnMouseDown(x, y, mod);
    // Kept for the repeats, so that update() sends the same kind of press as the first one.
    alt = !mod.L;
    // The instrument decides whether the button counts as held. If it returns false, the button is
    // drawn released and update() does nothing.
    pressed = instrument && instrument->onButtonPressed(id, alt);
    SetValue(pressed ? 1.0 : 0.0);
    // True for kPanelDown and the id after it: a lower id makes the difference negative, which as
    // unsigned is a huge number. The first repeat waits 750 ticks, the later ones 100 (see
    // update()), so a short click gives a single step.
    if (unsigned(id - kPanelDown) <= 1u && instrument && instrument->getButtonState(kPanelParamMode))
        initTimer(750);
    // False asks for a redraw without sending a value to the delegate; the press has already gone
    // to the instrument directly.
    SetDirty(false);
}

// Every release ends the repeat, also a release the platform makes when the
// pointer's capture is lost or the window closes.
void IBWButtonKick::OnMouseUp(float, float, const IMouseMod&)
{
    initTimer(-1);
    pressed = false;
    SetDirty(false);
}

void IBWButtonKick::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver(x, y, mod);
    GetUI()->SetMouseCursor(HAND);
}

void IBWButtonKick::OnMouseOut()
{
    IControl::OnMouseOut();
    GetUI()->SetMouseCursor(ARROW);
}

void IBWButtonKick::Hide(bool hide)
{
    // The countdown is shared by the buttons, so an idle button being hidden must leave it alone
    // or it would stop the repeat of another one still held.
    if (hide && pressed) {
        pressed = false;
        initTimer(-1);
    }
    IBButtonControl::Hide(hide);
}

void IBWButtonKick::update()
{
    // A countdown that runs out after the release ends here; as it is not started again, the
    // repeat stops.
    if (!pressed || !instrument)
        return;
    // The result is not looked at: once accepted, a press stays held until the release or Hide().
    instrument->onButtonPressed(id, alt);
    initTimer(100);
    SetDirty(false);
}

// The countdown lives in the instrument, one for all buttons, so a new start replaces the one that
// is running. A value of -1 stops it.
void IBWButtonKick::initTimer(int ticks)
{
    if (instrument)
        instrument->repeatCountdown.store(ticks);
}

IBWPresetMenu::IBWPresetMenu(float x, float y, int id, const IBitmap& off, const IBitmap& on)
    : IBWButtonKick(x, y, id, off, on)
{
}

void IBWPresetMenu::OnMouseUp(float x, float y, const IMouseMod& mod)
{
    // The base ends the hold first, so the button is not left drawn as pressed while the menu is
    // open.
    IBWButtonKick::OnMouseUp(x, y, mod);
    if (!instrument)
        return;
    // Built anew at each release, since names and the current program may have changed. Clearing
    // also frees the old bank submenus, which the menu owns.
    menu.Clear();
    menu.SetPrefix(0);
    menu.SetMultiCheck(false);
    const int current = instrument->GetCurrentPresetIdx();
    for (int b = 1; b <= 8; ++b) {
        char title[32];
        // The digits 1 and 8 are literal text after the bank number: bank 3 gives "31 - 38".
        std::snprintf(title, sizeof title, "%1u1 - %1u8", unsigned(b), unsigned(b));
        auto* bank = new IPopupMenu();
        for (int n = 1; n <= 8; ++n) {
            // Programs count from 0, banks and places from 1: b = 3, n = 5 gives 8 * 2 + 4 = 20,
            // shown as "35: " and the name.
            const int p = 8 * (b - 1) + (n - 1);
            const std::string item = std::to_string(b) + std::to_string(n) + ": " +
                                     firstCharacters(instrument->GetPresetName(p), 28);
            bank->AddItem(item.c_str(), -1, p == current ? IPopupMenu::Item::kChecked : 0);
        }
        menu.AddItem(title, bank);
    }
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y), 0);
}

void IBWPresetMenu::OnPopupMenuSelection(IPopupMenu* chosen, int valIdx)
{
    IControl::OnPopupMenuSelection(chosen, valIdx);
    // A bank's title holds no program.
    if (!chosen || chosen == &menu || !instrument || chosen->GetChosenItemIdx() < 0)
        return;
    // Stays 0 when none of the submenus 1 to 7 is the chosen one, which leaves the first bank. The
    // pointers can be compared because the menu is not rebuilt before the next release.
    int bank = 0;
    for (int k = 1; k < 8; ++k)
        if (menu.GetItem(k) && menu.GetItem(k)->GetSubmenu() == chosen)
            bank = k;
    // Reverses the numbering of OnMouseUp: the third submenu (bank = 2) and its fifth item (4)
    // give program 20.
    instrument->changePreset(8 * bank + chosen->GetChosenItemIdx());
}

// --- LED displays, lamps and the voices chooser ---------------------------------

IBWNumberDisplay::IBWNumberDisplay(const IRECT& bounds, const IBitmap& digits, int id)
    : IControl(bounds, id), digits(digits)
{
}

void IBWNumberDisplay::OnInit()
{
    instrument = instrumentOf(*this);
    const float w = float(digits.FW()), h = float(digits.FH());
    cells = {IRECT::MakeXYWH(rect.L + 14, rect.T + 12, w, h), IRECT::MakeXYWH(rect.L + 80, rect.T + 12, w, h)};
}

void IBWNumberDisplay::Draw(IGraphics& g)
{
    if (!instrument)
        return;
    // The id goes to getDigits as it stands, not negated as for buttons and lamps. A code 0xB7
    // splits into 11, the blank, on the left and 7 on the right.
    const uint8_t c = instrument->getDigits(GetParamIdx());
    drawGlyph(g, digits, cells[0], c >> 4);
    drawGlyph(g, digits, cells[1], c & 0xF);
}

IBWVoicesControl::IBWVoicesControl(const IRECT& bounds, const IBitmap& digits, int paramIdx)
    : IBWPointerControl(bounds, paramIdx), digits(digits)
{
}

void IBWVoicesControl::OnInit()
{
    instrument = instrumentOf(*this);
    const float w = float(digits.FW()), h = float(digits.FH());
    // The left edges lie at 21, 46, 71 and 96 from the control's own left edge.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = IRECT::MakeXYWH(rect.L + 21 + 25 * float(i), rect.T + 20, w, h);
}

void IBWVoicesControl::Draw(IGraphics& g)
{
    if (!instrument)
        return;
    const uint16_t c = instrument->getVoicesDigits();
    // The shifts are 12, 8, 4 and 0, so the highest four bits land in the leftmost cell: 0xBB16
    // draws two blanks, 1 and 6.
    for (size_t i = 0; i < cells.size(); ++i)
        drawGlyph(g, digits, cells[i], c >> (12 - 4 * i) & 0xF);
}

// The settings the play mode offers; the first one is kept with the menu, so
// that a choice counts from the menu it was made in.
void IBWVoicesControl::OnMouseDown(float x, float y, const IMouseMod&)
{
    const IParam* p = GetParam();
    if (!instrument || !p)
        return;
    // Play mode, range and checked setting are read from one local copy, so the menu agrees with
    // itself even if the allocation changes meanwhile.
    const Morvax::Allocation a = instrument->publishedAllocation();
    const bool chord = a.playMode == Properties::Chord;
    // Chord mode offers the settings from 2 up to its own maximum, the other modes 0 to 7.
    menuFirst = chord ? 2 : 0;
    const int last = chord ? a.maxChordSetting() : 7;
    menu.Clear();
    menu.SetPrefix(0);
    menu.SetMultiCheck(false);
    for (int v = menuFirst; v <= last; ++v)
        menu.AddItem(displayText(*p, v).c_str(), -1, v == a.voicesIndex ? IPopupMenu::Item::kChecked : 0);
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y), 0);
}

// The checked item too: the same value goes again as an edit.
void IBWVoicesControl::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    const IParam* p = GetParam();
    if (!chosen || !p || chosen->GetChosenItemIdx() < 0)
        return;
    // Undoes the shift of the first item: in a chord menu, which starts at 2, the third item
    // (index 2) is setting 4.
    const int v = chosen->GetChosenItemIdx() + menuFirst;
    if (v > 7)
        return;
    // Controls hold normalized values, so the setting is converted first; SetDirty(true) then
    // sends it on as a parameter edit.
    SetValue(p->ToNormalized(v));
    SetDirty(true);
}

// From the parameter's own value, which an edit made elsewhere may have
// changed since the control last heard of it.
void IBWVoicesControl::OnMouseWheel(float, float, const IMouseMod&, float d)
{
    const IParam* p = GetParam();
    if (!p || d == 0.f)
        return;
    // Just the sign of d is used below, so a wheel event moves one step however large it is. A
    // parameter with no step of its own moves by 1.
    const double step = p->GetStep() > 0 ? p->GetStep() : 1.0;
    SetValue(p->ToNormalized(p->Value() + (d > 0 ? step : -step)));
    SetDirty(true);
}

IBWBitmapControl::IBWBitmapControl(float x, float y, int id, const IBitmap& bitmap)
    : IControl(frameRect(x, y, bitmap), id), bitmap(bitmap)
{
}

void IBWBitmapControl::OnInit()
{
    instrument = instrumentOf(*this);
}

void IBWBitmapControl::Draw(IGraphics& g)
{
    if (!instrument)
        return;
    // The MIDI-learn lamp is no button lamp: its state comes from two flags of the instrument, and
    // it is not drawn while learning is off.
    if (GetParamIdx() == -kPanelMidiLearnLed) {
        if (instrument->midiLearnActive.load())
            g.DrawBitmap(bitmap, rect, instrument->midiUnlearn.load() ? 2 : 1);
        return;
    }
    // An unlit lamp draws nothing and lets the background show through.
    if (instrument->getButtonState(-GetParamIdx()))
        g.DrawBitmap(bitmap, rect, 1);
}

// --- The program name -------------------------------------------------------------

IBWPresetName::IBWPresetName(const IRECT& bounds, int id) : IBWPointerControl(bounds, id)
{
    SetTextEntryLength(kEntryLength);
    SetText(IText(bounds.H() >= 42 ? 40.f : 32.f, IColor(192, 84, 192, 84), kFont));
}

void IBWPresetName::Draw(IGraphics& g)
{
    const Morvax* m = instrumentOf(*this);
    // Read at each draw, so the name follows a program change. The name is cut by characters,
    // never inside a UTF-8 sequence.
    nameText = m ? firstCharacters(m->GetPresetName(m->GetCurrentPresetIdx()), kShownLength) : "";
    g.DrawText(text, nameText.c_str(), rect);
}

void IBWPresetName::OnMouseDown(float, float, const IMouseMod&)
{
    const Morvax* m = instrumentOf(*this);
    if (m)
        GetUI()->CreateTextEntry(*this, text, rect, m->GetPresetName(m->GetCurrentPresetIdx()), 0);
}

// The current sound is stored under the new name; an empty entry keeps the
// old name.
void IBWPresetName::OnTextEntryCompletion(const char* text, int)
{
    Morvax* m = instrumentOf(*this);
    if (!m)
        return;
    // Here text is the typed string and hides the control's text style of the same name. A null
    // one becomes an empty name.
    const std::string name = firstCharacters(text, kEntryLength);
    // This must come before RestorePreset: restoring first would bring back the stored sound and
    // lose the edits made since.
    m->ModifyCurrentPreset(name.empty() ? nullptr : name.c_str());
    m->RestorePreset(m->GetCurrentPresetIdx());
    SetDirty(false);
}

// --- Parameter controls -------------------------------------------------------------

IBWKnobControl::IBWKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, double gearing)
    : IBKnobControl(x, y, bitmap, paramIdx, EDirection::Vertical, gearing)
{
    SetHideCursorOnDrag(false);
    // The padding is the same on opposite sides, so the bubble has the knob's centre and the
    // value, drawn into rect, sits in its middle.
    bubbleRect = rect.GetPadded(8, 24, 8, 24);
    SetText(IText(28.f, IColor(255, 64, 255, 64), kFont));
}

void IBWKnobControl::Draw(IGraphics& g)
{
    IBKnobControl::Draw(g);
    const IParam* p = GetParam();
    // A gearing above 1 marks the continuous knobs; a stepped one shows no bubble. The knob is
    // drawn before this test, so the bubble lies over it.
    if (!(gearing > 1.0) || !GetMouseIsOver() || !p)
        return;
    const std::string shown = displayText(*p, p->Value());
    g.FillRoundRect(IColor(160, 64, 64, 64), bubbleRect, 16.f);
    g.DrawText(text, shown.c_str(), rect);
}

IBWParamPanelControl::IBWParamPanelControl(float x, float y, const IBitmap& handle, const IBitmap& track,
                                           int paramIdx)
    : IBSliderControl(x, y, kLength, handle, track, paramIdx, EDirection::Vertical, 1.0)
{
    SetHideCursorOnDrag(false);
    SetMouseDragValue(0.5);
    SetText(IText(30.f, IColor(255, 224, 208, 192), kFont));
}

void IBWParamPanelControl::OnMouseDown(float, float, const IMouseMod&)
{
    // The base handler is not called, so this click picks the parameter without setting a value
    // from the pointer's position.
    if (Morvax* m = instrumentOf(*this))
        m->setCurrentParameter(GetParamIdx());
}

void IBWParamPanelControl::Draw(IGraphics& g)
{
    const Morvax* m = instrumentOf(*this);
    const IParam* p = GetParam();
    // Without an instrument the slider still appears while hovered.
    if ((!m || !m->showParameters.load()) && !GetMouseIsOver()) {
        g.FillRect(COLOR_TRANSPARENT, rect);
        return;
    }
    if (mTrackBitmap.IsValid())
        g.DrawBitmap(mTrackBitmap, GetTrackRECT(), 1);
    // Position and text both come from the parameter, so they agree even when the control's own
    // value lags behind; that value serves only when there is no parameter.
    const double d = p ? p->GetNormalized() : value;
    const IRECT handle = GetHandleRECT(d);
    g.DrawBitmap(mHandleBitmap, handle, 1);
    if (p)
        g.DrawText(text, displayText(*p, p->Value()).c_str(), handle);
}

IBWTextToggle::IBWTextToggle(const IRECT& bounds, int paramIdx) : IBWPointerControl(bounds, paramIdx)
{
    SetText(IText(20.f, IColor(192, 192, 96, 96), kFont));
}

void IBWTextToggle::OnMouseDown(float, float, const IMouseMod&)
{
    // Swaps the two ends of the normalized range, 0 and 1; a value between them would be mirrored,
    // not switched.
    SetValue(1.0 - value);
    SetDirty(true);
}

void IBWTextToggle::Draw(IGraphics& g)
{
    const IParam* p = GetParam();
    if (!p)
        return;
    const std::string shown = displayText(*p, p->Value());
    g.DrawText(text, shown.c_str(), rect);
    // The second copy, one pixel to the right, makes the strokes look bolder.
    g.DrawText(text, shown.c_str(), rect.GetTranslated(1, 0));
}

void IBWSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // The base handler changes the value first; loadMode is then taken from the new one. Value 0
    // means load mode is on, the inverse of the flag, and Draw must use the same mapping.
    IBSwitchControl::OnMouseDown(x, y, mod);
    if (GetParamIdx() == -kPanelLoadMode)
        if (Morvax* m = instrumentOf(*this))
            m->loadMode = value < 0.5;
}

void IBWSwitchControl::Draw(IGraphics& g)
{
    // The flag may change without this switch being clicked, so the value is fetched again before
    // the base picks the frame.
    if (GetParamIdx() == -kPanelLoadMode)
        if (const Morvax* m = instrumentOf(*this))
            SetValue(m->loadMode ? 0.0 : 1.0);
    IBSwitchControl::Draw(g);
}

// --- Window size ------------------------------------------------------------------

IBWSizeContextControl::IBWSizeContextControl(const IRECT& bounds, int id) : IControl(bounds, id) {}

void IBWSizeContextControl::OnInit()
{
    // The six sizes take positions 0 to 5 and the separator 6, which puts the save item at 7, the
    // value of kSaveItem. A new size would move it.
    for (const char* size : kWindowSizes)
        sizeMenu.AddItem((std::string("Set Windows Size to ") + size).c_str());
    sizeMenu.AddSeparator();
    sizeMenu.AddItem("Save Window Size");
}

void IBWSizeContextControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (!mod.R || GetParamIdx() != -kPanelSizeMenu)
        return;
    GetUI()->CreatePopupMenu(*this, sizeMenu, IRECT(x, y, x, y), 0);
    SetDirty(true);
}

// The size is saved only when the INI file took it; the user hears which.
void IBWSizeContextControl::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    Morvax* m = instrumentOf(*this);
    if (!chosen || !m || GetParamIdx() != -kPanelSizeMenu)
        return;
    const int p = chosen->GetChosenItemIdx();
    // The position itself becomes the GUISize, so the order of kWindowSizes must match that enum.
    // The separator fits neither branch.
    if (p >= GUI::Size50 && p <= GUI::Size800) {
        m->resizeUI(GUI::GUISize(p));
    } else if (p == kSaveItem) {
        char message[1024];
        // Saving happens inside the condition, so the message reports the result of this very
        // attempt. A path too long for the buffer is cut, not overrun.
        if (m->saveConfig(File::CmdSaveWindowSize))
            std::snprintf(message, sizeof message,
                          "The current window size was saved to the INI configuration file:\n%s", m->iniPath.Get());
        else
            std::snprintf(message, sizeof message,
                          "The window size could not be saved to the INI configuration file:\n%s", m->iniPath.Get());
        GetUI()->ShowMessageBox(message, "Save Window Size", IGraphics::kMB_OK);
    }
}

// Pointed at and dragged alike it is brighter.
IBWCornerResizer::IBWCornerResizer(const IRECT& graphicsBounds, float size)
    : ICornerResizerControl(graphicsBounds, size, IColor(32, 255, 255, 0), IColor(128, 255, 255, 0),
                            IColor(128, 255, 255, 0))
{
}

// --- The option menu ---------------------------------------------------------------

namespace {

// The submenus' items in position order; none is a separator.
constexpr const char* kLoadProgram[] = {"Load Program", nullptr, "Restore Kavor-9 Factory Program",
                                        "Restore Brasswick's Factory Program", "Restore Solvane's Factory Program"};
constexpr const char* kLoadBank[] = {"Load FXB Bank File", nullptr, "Restore Kavor-9 Factory Sounds",
                                     "Restore Brasswick's Factory Sounds", "Restore Solvane's Factory Sounds"};
constexpr const char* kMidiSettings[] = {"MIDI Thru", "Ignore Program Change"};

// Positions count separators too and must match the order in build(): an item added above this one
// shifts this number and those in kOffsets.
constexpr int kWindowSizeMenu = 20;
// The main menu's submenus of commands: their position and the command of
// their first item.
constexpr int kOffsets[][2] = {{4, 28}, {6, 33}, {14, 24}, {23, 26}};

// The second item of the online submenu: its offset 26 plus position 1.
constexpr int kCmdOpenWebSite = 27;

// Takes the array by reference so that its length is known. A null entry becomes a separator,
// which still uses up a position and so a command number. The new menu passes to the parent it is
// added to.
template <size_t N>
IPopupMenu* submenu(const char* const (&items)[N])
{
    auto* m = new IPopupMenu();
    for (const char* item : items)
        if (item)
            m->AddItem(item);
        else
            m->AddSeparator();
    return m;
}

int flagsIf(bool on, int flag)
{
    return on ? flag : IPopupMenu::Item::kNoFlags;
}

} // namespace

IBWOptionMenu::IBWOptionMenu(float x, float y, const IBitmap& bitmap, int id)
    : IBWPointerControl(frameRect(x, y, bitmap), id), bitmap(bitmap)
{
}

// The bitmap stays empty here, so Draw shows nothing and the control is a plain hot spot.
IBWOptionMenu::IBWOptionMenu(const IRECT& rect, int id) : IBWPointerControl(rect, id) {}

void IBWOptionMenu::Draw(IGraphics& g)
{
    if (bitmap.IsValid())
        g.DrawBitmap(bitmap, rect, GetMouseIsOver() ? 2 : 1);
}

void IBWOptionMenu::build(const Morvax& m)
{
    using Item = IPopupMenu::Item;
    // With no startup bank chosen there is nothing to load or unselect, so both items are greyed
    // out below.
    const bool noStartupBank = m.startupBankPath.GetLength() == 0;
    menu.Clear();
    menu.AddItem("Copy Program");
    // Disabled until the clipboard holds a program. The -1 appends the item at the end, which the
    // fixed positions rely on.
    menu.AddItem("Paste Program", -1, flagsIf(m.clipboardChunk.Size() == 0, Item::kDisabled));
    menu.AddItem("Init Program");
    menu.AddSeparator();
    menu.AddItem("Load Program...", submenu(kLoadProgram));
    menu.AddItem("Save Program");
    menu.AddItem("Load Bank...", submenu(kLoadBank));
    menu.AddItem("Save Bank");
    menu.AddSeparator();
    menu.AddItem("Select Startup Bank");
    menu.AddItem("Load Startup Bank", -1, flagsIf(noStartupBank, Item::kDisabled));
    menu.AddItem("Unselect Startup Bank", -1, flagsIf(noStartupBank, Item::kDisabled));
    menu.AddSeparator();
    menu.AddItem("Default Path for Program Files...");
    // Filled before it is added, so its two items can be checked by their places in kMidiSettings.
    IPopupMenu* midi = submenu(kMidiSettings);
    midi->GetItem(0)->SetChecked(m.midiThru.load());
    midi->GetItem(1)->SetChecked(m.ignoreProgramChange.load());
    menu.AddItem("Global MIDI Settings...", midi);
    menu.AddItem("Reload Configuration");
    menu.AddItem("Save Configuration");
    menu.AddSeparator();
    menu.AddItem("Show All Parameters", -1, flagsIf(m.showParameters.load(), Item::kChecked));
    menu.AddItem("Open Alt. View on Startup", -1, flagsIf(m.openAltView.load(), Item::kChecked));
    menu.AddItem("Window Size", submenu(kWindowSizes));
    menu.AddItem("Save Window Size");
    menu.AddSeparator();
    // Built by hand because its second title contains the web domain, which is fetched at run time
    // and cannot stand in a constant array.
    IPopupMenu* online = new IPopupMenu();
    online->AddItem("Check Online for Update");
    online->AddItem((std::string("Visit ") + Update::webDomain()).c_str());
    menu.AddItem("Go Online...", online);
}

void IBWOptionMenu::OnMouseDown(float x, float y, const IMouseMod&)
{
    const Morvax* m = instrumentOf(*this);
    if (!m)
        return;
    // The menu must stay unchanged from here until the choice arrives, since OnPopupMenuSelection
    // recognizes a submenu by its address.
    build(*m);
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y), 0);
    GetUI()->SetAllControlsDirty();
}

// The command is the chosen position plus the offset of the menu it was
// chosen in, found among the submenus of this build.
void IBWOptionMenu::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    Morvax* m = instrumentOf(*this);
    if (!chosen || !m || chosen->GetChosenItemIdx() < 0)
        return;
    const int k = chosen->GetChosenItemIdx();
    const IPopupMenu::Item* sizes = menu.GetItem(kWindowSizeMenu);
    // The sizes have no command numbers: the position is the GUISize, so this submenu is handled
    // before the offsets and is missing from kOffsets.
    if (sizes && chosen == sizes->GetSubmenu()) {
        if (k <= GUI::Size800)
            m->resizeUI(GUI::GUISize(k));
        return;
    }
    // Main menu positions are the commands themselves, 0 to 23; the submenus continue with 24 to
    // 37 without overlap. -1 marks a menu that is not known.
    int offset = chosen == &menu ? 0 : -1;
    for (const auto& [position, submenuOffset] : kOffsets)
        if (const IPopupMenu::Item* item = menu.GetItem(position); item && chosen == item->GetSubmenu())
            offset = submenuOffset;
    if (offset < 0)
        return;
    // "Save Bank" at main position 7 is command 7; the last item of the bank submenu, position 4,
    // is 4 + 33 = 37. The numbers are cast to File::Command below, so that enum and the menu order
    // must change together.
    lastCommand = k + offset;
    // The home page opens over HTTPS, like every other address the
    // instrument opens.
    if (lastCommand == kCmdOpenWebSite)
        GetUI()->OpenURL(Update::homePage().c_str());
    else
        runCommand(m, this, File::Command(lastCommand));
}

} // namespace iplug::igraphics
