#pragma once

// The program browser's controls: the rows of the file list, the cells of
// the program list and the scroll bar beside each list. They keep no list
// data: the instrument labels the rows, and both ask it for the selection,
// the scroll position and the list sizes when they draw.

#include "editor/morvax.controls.h"
#include "platform/graphics/icontrol.h"
#include "platform/graphics/itext.h"
#include "programs/browser_row.h"

#include <string>

class Morvax;

// One row of the file list or one cell of the program list: a number and a
// name, highlighted while it holds the selected item. A click on a labelled
// row is the instrument's; an unlabelled row takes none.
class IBWScrollItemControl : public iplug::igraphics::IControl, public BrowserRow {
public:
    IBWScrollItemControl(float x, float y, int itemIndex, bool programItem);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnInit() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    // UI thread only, like the drawing that reads the labels.
    void setLabel(int index, const char* text) override;

    bool labelled() const { return hasLabel; }
    const std::string& number() const { return numberLabel; }
    const std::string& name() const { return nameLabel; }

private:
    Morvax* instrument = nullptr;
    const int itemIndex;
    bool hasLabel = false;
    const bool isProgramItem;
    std::string numberLabel;
    std::string nameLabel;
    iplug::igraphics::IText selectedNameStyle;
    iplug::igraphics::IText numberStyle;
    iplug::igraphics::IText selectedNumberStyle;
    iplug::igraphics::IRECT numberRect;
    iplug::igraphics::IRECT nameRect;
};

// The scroll bar beside a list: an up zone, a down zone and between them a
// thumb for the visible part of the list. A click above the thumb pages
// back, below it pages on; an empty list shows no thumb and pages nowhere.
class IBWScrollControl : public iplug::igraphics::IBWPointerControl {
public:
    IBWScrollControl(const iplug::igraphics::IRECT& bounds, int id, int visibleRows, bool programList);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnInit() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    // The thumb as the last drawing left it.
    const iplug::igraphics::IRECT& thumb() const { return thumbRect; }

private:
    int listSize() const;
    void placeThumb();

    Morvax* instrument = nullptr;
    iplug::igraphics::IRECT upZone;
    iplug::igraphics::IRECT downZone;
    iplug::igraphics::IRECT thumbRect;
    float trackLength;
    int visibleRows;
    bool isProgramList;
};

namespace Layout {
struct ControlRow;
}

// The scroll bar, file row or program cell a browser row of the layout
// builds; none for a row of another kind.
iplug::igraphics::IControl* buildBrowserList(const Layout::ControlRow& row);
