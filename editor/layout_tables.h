#pragma once

// The editor's layout as data: every control of both views and the browser,
// one row per control in the order it is attached (which is also the order in
// which controls lie on top of each other). The layout functions attach from
// these rows and the skin tool draws the panel's labels from them, so the art
// and the controls cannot drift apart.

#include "core/properties.h"
#include "editor/panel_ids.h"

#include <span>

namespace Layout {

// Every position is in units of one fixed layout, shown at the editor's scale.
constexpr int kWidth = 2064;
constexpr int kHeight = 1176;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(const Rect& r) const
    {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
    constexpr bool overlaps(const Rect& r) const
    {
        return r.left < right && left < r.right && r.top < bottom && top < r.bottom;
    }
};

// One skin bitmap: a vertical strip of frames, each frame's size in layout units.
struct SkinFile {
    const char* name;
    int frames;
    int frameWidth;
    int frameHeight;
};

// The 24 bitmaps in the order the layout loads them.
extern const SkinFile kSkinFiles[24];
const SkinFile* findSkinFile(const char* name);

constexpr const char* kFontFile = "Roboto-Regular.ttf";
constexpr const char* kVersionText = "v.1.0.0";

// The control class a row builds.
enum class Kind {
    Background,     // IBitmapControl
    Text,           // ITextControl with the version text
    SizeArea,       // IBWSizeContextControl
    CornerResizer,  // IBWCornerResizer
    HotSpot,        // IBWUtilityKick: invisible, over a picture in the background
    ProgramName,    // IBWPresetName
    NumberDisplay,  // IBWNumberDisplay
    OptionMenu,     // IBWOptionMenu, with a bitmap or as a hot spot
    Lamp,           // IBWBitmapControl
    Button,         // IBWButtonKick
    ProgramMenu,    // IBWPresetMenu
    Knob,           // IBWKnobControl
    TextToggle,     // IBWTextToggle
    Voices,         // IBWVoicesControl
    Slider,         // IBWParamPanelControl
    Switch,         // IBWSwitchControl
    ScrollBar,      // IBWScrollControl
    FileRow,        // IBWScrollItemControl of the file list
    ProgramCell,    // IBWScrollItemControl of the program list
    ClearMidiLearn, // no control: a waiting learn is cancelled at this point
};

// How a row is attached, which decides its tag.
enum class Attach {
    None,      // no control
    Shared,    // no tag (-1): present in both views, never hidden
    Resizer,   // the graphics context's corner resizer
    Corvane,   // first view: tag = |parameter index|
    Pellimor,  // second view: tag = |parameter index| + kSecondViewTagOffset
    Explicit,  // the tag written in the row
};

struct ControlRow {
    Kind kind;
    Attach attach;
    // The rectangle the control is built with; a control placed by its bitmap
    // has only its top-left corner here (right = left, bottom = top).
    Rect place;
    const char* bitmap;    // the only, the off or the handle bitmap, or nullptr
    const char* bitmapOn;  // a button's on bitmap, a slider's track, or nullptr
    int paramIdx;          // the parameter, the negated panel id, or -1
    int tag;
    float gearing;         // knobs: 4 for knob strips, 1 for switch strips
    int item;              // a row's or cell's index, a scroll bar's visible rows
    const char* label;     // printed on the background beside the control
    const char* legend;    // positions ("a|b|c") or the keypad code, or nullptr
};

// Sections of a panel: framed areas with a title, drawn on the background.
struct Section {
    const char* title;
    Rect area;
};

std::span<const ControlRow> sharedControls();
std::span<const ControlRow> firstViewControls();
std::span<const ControlRow> secondViewControls();
std::span<const ControlRow> browserControls();

std::span<const Section> firstViewSections();
std::span<const Section> secondViewSections();

// Slider travel, scroll-item size and the corner resizer's square, fixed by
// the control classes.
constexpr int kSliderLength = 184;
constexpr int kScrollItemWidth = 398;
constexpr int kScrollItemHeight = 32;
constexpr int kCornerResizerSize = 26;

// The rectangle a row's control covers once built: its own rectangle, or one
// frame of its bitmap at its position. Empty for a row without a control.
Rect boundsOf(const ControlRow& row);

} // namespace Layout
