/*
 * Draws the browser's lists and scroll bars and turns clicks on them into calls on the instrument.
 * buildBrowserList() makes a control from a layout row, and OnInit() then finds the instrument
 * through the control's delegate; until that has run, clicks do nothing and the lists count as
 * empty. Labels are pushed in through setLabel(), while the selection, scroll position and list
 * sizes are pulled from the instrument at each drawing, so a click shows its result at the next
 * one.
 */
#include "editor/morvax.browser_controls.h"

#include "core/morvax.h"
#include "editor/layout_tables.h"
#include "platform/graphics/font_face.h"
#include "platform/graphics/igraphics.h"
#include "platform/iplug/ipreset.h"
#include "platform/iplug/utf8_cut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IBWPointerControl;
using iplug::igraphics::IText;

namespace {

constexpr float kTextSize = 28.f;
constexpr IColor kDimText(128, 255, 255, 255);
constexpr IColor kBrightText(192, 255, 255, 255);
constexpr IColor kNumberCell(16, 255, 255, 255);
constexpr IColor kHighlight(32, 255, 255, 255);
constexpr IColor kThumb(32, 255, 255, 255);
constexpr float kZoneHeight = 34.f;
constexpr size_t kNumberChars = 2;

IText style(const IColor& colour, EAlign align)
{
    return IText(kTextSize, colour, Layout::kFontFile, align, EVAlign::Middle);
}

// Null when the delegate is not a Morvax; the controls keep the pointer and test it before use.
Morvax* instrumentOf(const IControl& c)
{
    return dynamic_cast<Morvax*>(c.GetDelegate());
}

// The text as it will be drawn, bounded as a program's name is, and cut
// only between characters.
std::string nameText(const char* text)
{
    const std::string drawn = iplug::igraphics::validUtf8(text);
    return drawn.substr(0, iplug::utf8CutLength(drawn.c_str(), iplug::MAX_PRESET_NAME_LEN - 1));
}

} // namespace

// --- Rows and cells ------------------------------------------------------------------

IBWScrollItemControl::IBWScrollItemControl(float x, float y, int itemIndex, bool programItem)
    : IControl(IRECT(x, y, x + Layout::kScrollItemWidth, y + Layout::kScrollItemHeight), iplug::igraphics::kNoParameter,
               nullptr),
      itemIndex(itemIndex), isProgramItem(programItem), selectedNameStyle(style(kBrightText, EAlign::Near)),
      numberStyle(style(kDimText, EAlign::Center)), selectedNumberStyle(style(kBrightText, EAlign::Center)),
      numberRect(rect.L, rect.T, rect.L + 40, rect.B), nameRect(rect.L + 44, rect.T, rect.R - 2, rect.B)
{
    // The unselected name's style lives in the base class; Draw() reads it back with GetText().
    SetText(style(kDimText, EAlign::Near));
}

void IBWScrollItemControl::OnInit()
{
    instrument = instrumentOf(*this);
}

// A negative index clears the number and turns the row off for clicks. Program index 10 gives 10 /
// 8 + 1 = 2 and 10 % 8 + 1 = 3, so "23"; a file row with index 10 shows "10".
void IBWScrollItemControl::setLabel(int index, const char* text)
{
    hasLabel = index >= 0;
    char number[16] = "";
    if (hasLabel && isProgramItem)
        std::snprintf(number, sizeof number, "%1u%1u", unsigned(index / 8 + 1), unsigned(index % 8 + 1));
    else if (hasLabel)
        std::snprintf(number, sizeof number, "%i", index);
    numberLabel.assign(number, std::min(std::strlen(number), kNumberChars));
    nameLabel = nameText(text);
    SetTooltip(nameLabel.c_str());
    SetDirty(true);
}

void IBWScrollItemControl::OnMouseDown(float, float, const IMouseMod&)
{
    if (!hasLabel || !instrument)
        return;
    // The row sends its own fixed index, not the number it shows, and Draw() compares the
    // selection with that same index.
    if (isProgramItem)
        instrument->selectProgramItem(itemIndex);
    else
        instrument->selectFileItem(itemIndex);
    SetDirty(true);
}

void IBWScrollItemControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver(x, y, mod);
    if (hasLabel)
        GetUI()->SetMouseCursor(iplug::igraphics::HAND);
}

void IBWScrollItemControl::OnMouseOut()
{
    IControl::OnMouseOut();
    // Reset without asking for a label, since the row may have lost its label while the pointer
    // was over it.
    GetUI()->SetMouseCursor(iplug::igraphics::ARROW);
}

void IBWScrollItemControl::Draw(IGraphics& g)
{
    if (!numberLabel.empty())
        g.FillRect(kNumberCell, numberRect);
    const bool selected = instrument && instrument->getSelectedItem(isProgramItem) == itemIndex;
    if (selected)
        g.FillRect(kHighlight, rect);
    g.DrawText(selected ? selectedNumberStyle : numberStyle, numberLabel.c_str(), numberRect);
    g.DrawText(selected ? selectedNameStyle : GetText(), nameLabel.c_str(), nameRect);
}

// --- Scroll bars -------------------------------------------------------------------------

IBWScrollControl::IBWScrollControl(const IRECT& bounds, int id, int visibleRows, bool programList)
    : IBWPointerControl(bounds, id), upZone(bounds.L, bounds.T, bounds.R, bounds.T + kZoneHeight),
      downZone(bounds.L, bounds.B - kZoneHeight, bounds.R, bounds.B),
      thumbRect(bounds.L, bounds.T + kZoneHeight, bounds.R, bounds.B - kZoneHeight),
      trackLength(bounds.H() - 2 * kZoneHeight), visibleRows(visibleRows), isProgramList(programList)
{
}

void IBWScrollControl::OnInit()
{
    instrument = instrumentOf(*this);
}

int IBWScrollControl::listSize() const
{
    if (!instrument)
        return 0;
    return int(isProgramList ? instrument->programList.size() : instrument->fileList.size());
}

// The thumb covers the visible part of the list within the track; an empty
// list has none, so the bar never divides by its size.
void IBWScrollControl::placeThumb()
{
    const int total = listSize();
    if (total <= 0) {
        thumbRect.T = thumbRect.B = upZone.B;
        return;
    }
    // With a track of 500, 10 visible rows of 50 and start item 20, the thumb is 10 / 50 * 500 =
    // 100 long and begins 20 / 50 * 500 = 200 below the up zone.
    const float length = float(visibleRows) / float(total) * trackLength;
    const float top = float(instrument->getStartItem(isProgramList)) / float(total) * trackLength + upZone.B;
    thumbRect.T = std::min(top, downZone.T);
    // A list shorter than its visible rows gives a length beyond the track (5 items in 10 rows:
    // twice the track), so the end is held at the down zone.
    thumbRect.B = std::min(thumbRect.T + length, downZone.T);
}

void IBWScrollControl::Draw(IGraphics& g)
{
    // Placed anew at each drawing, as the start item and the list size can change without this
    // control being told.
    placeThumb();
    if (!thumbRect.Empty())
        g.FillRect(kThumb, thumbRect);
}

void IBWScrollControl::OnMouseDown(float x, float y, const IMouseMod&)
{
    // An empty list's thumb has no height, so every click would count as above or below it; the
    // size test keeps such clicks from paging. A click on the thumb itself pages nowhere either.
    if (instrument && listSize() > 0) {
        if (y < thumbRect.T || upZone.Contains(x, y))
            instrument->scrollItems(isProgramList, true);
        else if (y >= thumbRect.B || downZone.Contains(x, y))
            instrument->scrollItems(isProgramList, false);
    }
    SetDirty(true);
}

// --- The layout's part -------------------------------------------------------------------

IControl* buildBrowserList(const Layout::ControlRow& row)
{
    const Layout::Rect& p = row.place;
    switch (row.kind) {
    case Layout::Kind::ScrollBar:
        return new IBWScrollControl(IRECT(float(p.left), float(p.top), float(p.right), float(p.bottom)), row.paramIdx,
                                    row.item, row.tag == kPanelProgramScroll);
    case Layout::Kind::FileRow:
    case Layout::Kind::ProgramCell:
        // Only the top-left corner is taken from the row; the size is the fixed scroll-item size.
        return new IBWScrollItemControl(float(p.left), float(p.top), row.item, row.kind == Layout::Kind::ProgramCell);
    default:
        return nullptr;
    }
}
