#pragma once

#include "editor/layout_tables.h"
#include "platform/graphics/ibitmap.h"

#include <array>
#include <span>

class Morvax;

namespace iplug::igraphics {
class IControl;
class IGraphics;
} // namespace iplug::igraphics

namespace GUI {

// The draw scale stays within these.
inline constexpr float kMinScale = 0.25f;
inline constexpr float kMaxScale = 2.0f;

// The skin's bitmaps, in the order of the layout tables' skin files.
enum SkinBitmap {
    kBack, kBack2, kButton, kButton2Off, kButton2On, kButton2WOff, kButton2WOn, kButtonLedOff, kButtonLedOn,
    kDigits, kDigitsGreen, kDigitsSmall, kLearn, kLearn2, kKnob, kKnobGray, kLedFlat, kLever, kHandle, kMenu,
    kSwitch2, kSwitch3, kSwitch4, kSwitch5, kNumSkinBitmaps
};

static_assert(std::size(Layout::kSkinFiles) == kNumSkinBitmaps);

// The skin as the layout loaded it at this opening.
using Skin = std::array<iplug::igraphics::IBitmap, kNumSkinBitmaps>;

// The draw scale the size menus give for a window size, 0 for a value
// outside the table.
float scaleForSize(int size);

} // namespace GUI

// A control of the first view, under the tag of its parameter index or panel
// id (taken positive); a panel button names no parameter and is attached
// under the id it keeps.
iplug::igraphics::IControl* attachCorvane(iplug::igraphics::IGraphics* g, iplug::igraphics::IControl* control);
// A control of the second view, under that tag plus the offset.
iplug::igraphics::IControl* attachPellimor(iplug::igraphics::IGraphics* g, iplug::igraphics::IControl* control);

// The steps every opening of the editor starts with: the skin and the font,
// mouse-over on and tooltips off, the scale limits and the resize to the
// layout at the instrument's scale.
GUI::Skin prepareEditor(Morvax& instrument, iplug::igraphics::IGraphics* g);
// Attaches the rows of a layout table, in order.
void attachRows(Morvax& instrument, iplug::igraphics::IGraphics* g, const GUI::Skin& skin,
                std::span<const Layout::ControlRow> rows);
// The layout function: builds both views in a fresh graphics context and
// shows the one the instrument names.
void layoutEditor(Morvax& instrument, iplug::igraphics::IGraphics* g);
