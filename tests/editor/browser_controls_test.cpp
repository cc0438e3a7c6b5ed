// The browser's rows, cells and scroll bars on the instrument, in an editor
// open in a window of the tests' own and drawn with the probe skin.
#include "editor/layout_tables.h"
#include "editor/morvax.browser_controls.h"
#include "editor/morvax.controls.h"
#include "editor/morvax.editor.h"
#include "editor/panel_ids.h"
#include "platform/graphics/font_face.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/iplug/ipreset.h"
#include "support/editor_fixture.h"
#include "support/graphics_fixture.h"
#include "support/program_folder_fixture.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <thread>

using namespace iplug::igraphics;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    int sum() const { return r + g + b; }
};

bool validUtf8Text(const std::string& s)
{
    return iplug::igraphics::validUtf8(s.c_str()) == s;
}

} // namespace

class BrowserControlsTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        static_cast<GraphicsEditorHost*>(plug->GetEditorHost())->setResourcePath(MORVAX_PROBE_SKIN);
    }
    void TearDown() override
    {
        plug->GetEditorHost()->closeEditor();
        if (surface)
            cairo_surface_destroy(surface);
    }

    // The editor open in the second view, the layout's browser lists with it.
    IGraphics* open()
    {
        client = plug->GetEditorHost()->openEditor(window);
        IGraphics* g = plug->GetUI();
        plug->altView = true;
        plug->switchView();
        return g;
    }
    IBWScrollItemControl* fileRow(int r) const
    {
        return dynamic_cast<IBWScrollItemControl*>(plug->GetUI()->GetControlWithTag(kPanelFileRow + r));
    }
    IBWScrollItemControl* cell(int c) const
    {
        return dynamic_cast<IBWScrollItemControl*>(plug->GetUI()->GetControlWithTag(kPanelProgramRow + c));
    }
    IBWScrollControl* bar(bool programs) const
    {
        return dynamic_cast<IBWScrollControl*>(
            plug->GetUI()->GetControlWithTag(programs ? kPanelProgramScroll : kPanelFileScroll));
    }
    // Paints the open editor; the colour at layout point (x, y).
    Rgb at(float x, float y)
    {
        const uint32_t p = paintedPixel(*plug, client, surface, x, y);
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
    // A press and release at layout point (x, y); a double click sends the
    // second press as the window reports it.
    void click(float x, float y, bool doubleClick = false)
    {
        const float s = plug->GetUI()->GetTotalScale();
        PointerEvent e;
        e.x = x * s;
        e.y = y * s;
        e.button = 1;
        for (const auto kind : {PointerEvent::Down, PointerEvent::Up}) {
            e.kind = kind;
            client->onPointer(e);
        }
        if (doubleClick) {
            e.kind = PointerEvent::DoubleClick;
            client->onPointer(e);
            e.kind = PointerEvent::Up;
            client->onPointer(e);
        }
    }
    void hover(float x, float y)
    {
        const float s = plug->GetUI()->GetTotalScale();
        PointerEvent e;
        e.kind = PointerEvent::Move;
        e.x = x * s;
        e.y = y * s;
        client->onPointer(e);
    }

    FakeWindow window;
    WindowClient* client = nullptr;
    cairo_surface_t* surface = nullptr;
};

// --- The layout's part ------------------------------------------------------------------

TEST_F(BrowserControlsTest, TheListsAreAttachedUnderTheirTagsAtTheTablesPlaces)
{
    IGraphics* g = open();
    int lists = 0;
    for (const Layout::ControlRow& row : Layout::browserControls()) {
        IControl* c = g->GetControlWithTag(row.tag);
        const bool list = row.kind == Layout::Kind::ScrollBar || row.kind == Layout::Kind::FileRow ||
                          row.kind == Layout::Kind::ProgramCell;
        if (!list) {
            const bool panelClass = dynamic_cast<IBWButtonKick*>(c) || dynamic_cast<IBWSwitchControl*>(c);
            EXPECT_TRUE(panelClass) << "tag " << row.tag << " belongs to the panel's classes";
            continue;
        }
        ++lists;
        ASSERT_NE(c, nullptr) << "tag " << row.tag;
        const Layout::Rect b = Layout::boundsOf(row);
        EXPECT_EQ(c->GetRECT(), IRECT(float(b.left), float(b.top), float(b.right), float(b.bottom))) << row.tag;
        EXPECT_EQ(c->GetParamIdx(), row.paramIdx) << row.tag;
        EXPECT_EQ(c->GetParam(), nullptr) << row.tag;
        EXPECT_FALSE(c->IsHidden()) << row.tag;
        if (row.kind == Layout::Kind::ScrollBar)
            EXPECT_NE(dynamic_cast<IBWScrollControl*>(c), nullptr) << row.tag;
        else
            EXPECT_NE(dynamic_cast<IBWScrollItemControl*>(c), nullptr) << row.tag;
    }
    EXPECT_EQ(lists, 2 + 10 + 39);

    // The first view hides them all.
    plug->altView = false;
    plug->switchView();
    for (int tag = kPanelFileScroll; tag < kPanelBackground; ++tag)
        EXPECT_TRUE(g->GetControlWithTag(tag)->IsHidden()) << tag;
}

// The browser's whole table attached as the layout attaches rows: the lists
// are the same classes in the same places.
TEST_F(BrowserControlsTest, TheLayoutsRowsBuildTheSameLists)
{
    client = plug->GetEditorHost()->openEditor(window);
    IGraphics* g = plug->GetUI();
    attachRows(*plug, g, GUI::Skin{}, Layout::browserControls());
    for (const Layout::ControlRow& row : Layout::browserControls()) {
        IControl* c = g->GetControlWithTag(row.tag);
        ASSERT_NE(c, nullptr) << row.tag;
        const bool bar = row.kind == Layout::Kind::ScrollBar;
        const bool item = row.kind == Layout::Kind::FileRow || row.kind == Layout::Kind::ProgramCell;
        EXPECT_EQ(dynamic_cast<IBWScrollControl*>(c) != nullptr, bar) << row.tag;
        EXPECT_EQ(dynamic_cast<IBWScrollItemControl*>(c) != nullptr, item) << row.tag;
    }
}

// --- Labels ---------------------------------------------------------------------------------

TEST_F(BrowserControlsTest, NumbersShowListPositionsInTwoCharactersAtMost)
{
    open();
    struct Case {
        bool program;
        int index;
        const char* number;
    };
    const Case cases[] = {
        {false, 0, "0"}, {false, 9, "9"}, {false, 99, "99"}, {false, 100, "10"}, {false, 1234, "12"},
        {true, 0, "11"}, {true, 7, "18"}, {true, 8, "21"}, {true, 63, "88"},
    };
    for (const Case& c : cases) {
        IBWScrollItemControl* row = c.program ? cell(0) : fileRow(0);
        row->setLabel(c.index, "Name");
        EXPECT_EQ(row->number(), c.number) << (c.program ? "cell " : "row ") << c.index;
        EXPECT_EQ(row->name(), "Name");
        EXPECT_TRUE(row->labelled());
        EXPECT_EQ(row->GetTooltip(), "Name");
    }
    for (IBWScrollItemControl* row : {fileRow(3), cell(3)}) {
        row->setLabel(4, nullptr);
        EXPECT_EQ(row->name(), "");
        row->setLabel(-1, "");
        EXPECT_FALSE(row->labelled());
        EXPECT_EQ(row->number(), "");
        EXPECT_EQ(row->name(), "");
    }
}

// A name longer than a program's name loses whole characters, never half of
// one; an old Latin-1 name shows as the characters it meant.
TEST_F(BrowserControlsTest, NamesAreCutBetweenCharacters)
{
    open();
    struct Case {
        std::string text;
        size_t bytes;
    };
    std::string twoByte, threeByte, fourByte;
    for (int i = 0; i < 200; ++i) {
        twoByte += "\xc3\xa9";           // é: 127 fit in 255 bytes
        threeByte += "\xe2\x82\xac";     // €: 85 fit exactly
        fourByte += "\xf0\x9f\x8e\xb9";  // a keyboard: 63 fit
    }
    const Case cases[] = {{twoByte, 254}, {threeByte, 255}, {fourByte, 252}, {"A" + twoByte, 255}};
    for (const Case& c : cases) {
        cell(0)->setLabel(0, c.text.c_str());
        EXPECT_EQ(cell(0)->name().size(), c.bytes) << c.text.substr(0, 8);
        EXPECT_TRUE(validUtf8Text(cell(0)->name())) << c.text.substr(0, 8);
        EXPECT_EQ(c.text.compare(0, c.bytes, cell(0)->name()), 0);
    }
    fileRow(0)->setLabel(0, "Caf\xe9.fxp");
    EXPECT_EQ(fileRow(0)->name(), "Caf\xc3\xa9.fxp");
}

TEST(ProgramNames, ALongNameLosesWholeCharacters)
{
    std::string name = "X";
    for (int i = 0; i < 200; ++i)
        name += "\xc3\xa9";
    iplug::IPreset preset;
    preset.SetName(name.c_str());
    EXPECT_EQ(std::strlen(preset.mName), 255u);
    preset.SetName(name.c_str() + 1);
    EXPECT_EQ(std::strlen(preset.mName), 254u);
    EXPECT_TRUE(validUtf8Text(preset.mName));
    preset.SetName("Short \xe9");  // a stray byte is kept as it is
    EXPECT_STREQ(preset.mName, "Short \xe9");
}

// --- Drawing ----------------------------------------------------------------------------------

// The number cell of a labelled row is filled, the whole row of the
// selected item is brighter still, and an unlabelled row shows nothing.
TEST_F(BrowserControlsTest, TheSelectedRowIsHighlightedAndUnlabelledRowsShowNothing)
{
    initialiseAll();
    plug->changePreset(2);
    open();
    const Layout::Rect cellRect = Layout::boundsOf(Layout::browserControls()[16]);
    const float numberX = float(cellRect.left) + 3, nameX = float(cellRect.left) + 300;
    const auto rowY = [&](int r) { return float(cellRect.top + 34 * r) + 2; };
    ASSERT_EQ(plug->getSelectedItem(true), 2);
    const Rgb plain = at(nameX, rowY(0));
    for (const float scale : {0.25f, 0.5f, 1.0f}) {
        plug->GetUI()->Resize(Layout::kWidth, Layout::kHeight, scale, false);
        EXPECT_EQ(at(nameX, rowY(0)), plain) << "a labelled row's name, at " << scale;
        EXPECT_GT(at(numberX, rowY(0)).sum(), plain.sum()) << "number cell of a labelled row, at " << scale;
        EXPECT_GT(at(nameX, rowY(2)).sum(), plain.sum()) << "the selected row, at " << scale;
        EXPECT_GT(at(numberX, rowY(2)).sum(), at(numberX, rowY(0)).sum()) << "its number cell, at " << scale;
    }

    plug->openFactoryPrograms(); // three files, no programs
    plug->updateBrowser();
    EXPECT_EQ(at(numberX, rowY(0)), plain) << "an unlabelled cell";
    EXPECT_EQ(at(nameX, rowY(2)), plain);
}

// The highlight follows the selection over the pages: the cell at the
// selected entry's place on the page shown, none while it is on the other.
TEST_F(BrowserControlsTest, TheHighlightFollowsTheSelectionAcrossPages)
{
    initialiseAll();
    plug->changePreset(45);
    open();
    ASSERT_EQ(plug->programScroll, 39);
    const Layout::Rect first = Layout::boundsOf(Layout::browserControls()[16]);
    const auto cellPoint = [&](int c) {
        return std::pair<float, float>(float(first.left + 416 * (c / 13) + 300), float(first.top + 34 * (c % 13) + 2));
    };
    const auto brightCells = [&] {
        std::vector<int> bright;
        const Rgb plain = at(cellPoint(38).first, cellPoint(38).second); // past the list on the second page
        for (int c = 0; c < 39; ++c)
            if (at(cellPoint(c).first, cellPoint(c).second).sum() > plain.sum())
                bright.push_back(c);
        return bright;
    };
    EXPECT_EQ(brightCells(), std::vector<int>{6});
    plug->scrollItems(true, true);
    ASSERT_EQ(plug->programScroll, 0);
    EXPECT_EQ(plug->getSelectedItem(true), 45);
    for (int c = 0; c < 39; ++c)
        EXPECT_NE(plug->getSelectedItem(true), c);
    const Rgb selectedPlace = at(cellPoint(6).first, cellPoint(6).second);
    const Rgb neighbour = at(cellPoint(7).first, cellPoint(7).second);
    EXPECT_EQ(selectedPlace, neighbour) << "no cell is highlighted on the first page";
}

// --- Clicks -------------------------------------------------------------------------------------

TEST_F(BrowserControlsTest, AClickOnALabelledRowSelectsAndOnAnUnlabelledOneDoesNothing)
{
    writeFiles(3);
    open();
    ASSERT_EQ(plug->fileList.size(), 3u);
    ASSERT_TRUE(fileRow(1)->labelled());
    ASSERT_FALSE(fileRow(5)->labelled());
    const IRECT r1 = fileRow(1)->GetRECT(), r5 = fileRow(5)->GetRECT();

    hover(r5.MW(), r5.MH());
    EXPECT_EQ(plug->GetUI()->GetMouseCursor(), ARROW);
    at(0, 0); // drawn: nothing is dirty
    click(r5.MW(), r5.MH());
    EXPECT_EQ(plug->selectedFile, -1);
    EXPECT_FALSE(fileRow(5)->IsDirty());

    hover(r1.MW(), r1.MH());
    EXPECT_EQ(plug->GetUI()->GetMouseCursor(), HAND);
    click(r1.MW(), r1.MH(), true);
    EXPECT_EQ(plug->selectedFile, 1);
    EXPECT_TRUE(fileRow(1)->IsDirty());
    hover(r5.MW(), r5.MH());
    EXPECT_EQ(plug->GetUI()->GetMouseCursor(), ARROW);
}

TEST_F(BrowserControlsTest, AClickOnAProgramCellSwitchesOrLoadsAsTheLoadModeSays)
{
    initialiseAll();
    plug->changePreset(0);
    open();
    const IRECT c5 = cell(5)->GetRECT();
    click(c5.MW(), c5.MH());
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);

    plug->loadMode = true;
    const IRECT c9 = cell(9)->GetRECT();
    click(c9.MW(), c9.MH());
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
    EXPECT_STREQ(plug->GetPresetName(5), "Own 9");
}

// --- Scroll bars ----------------------------------------------------------------------------------

// Thumb length is the visible share of the list, its top the scroll
// position's share, within the track between the two 34-unit zones.
TEST_F(BrowserControlsTest, TheThumbShowsTheVisiblePartOfTheList)
{
    initialiseAll();
    plug->changePreset(0);
    writeFiles(25);
    open();
    at(0, 0);
    const float programTrack = 1126 - 684 - 68, fileTrack = 1024 - 684 - 68;
    EXPECT_FLOAT_EQ(bar(true)->thumb().T, 718.f);
    EXPECT_FLOAT_EQ(bar(true)->thumb().B, 718.f + 39.f / 64.f * programTrack);
    EXPECT_FLOAT_EQ(bar(false)->thumb().B, 718.f + 10.f / 25.f * fileTrack);

    plug->scrollItems(true, false);
    plug->scrollItems(false, false);
    plug->scrollItems(false, false);
    at(0, 0);
    EXPECT_FLOAT_EQ(bar(true)->thumb().T, 718.f + 39.f / 64.f * programTrack);
    EXPECT_FLOAT_EQ(bar(true)->thumb().B, 1126.f - 34.f) << "cut at the down zone";
    EXPECT_FLOAT_EQ(bar(false)->thumb().T, 718.f + 20.f / 25.f * fileTrack);
    EXPECT_FLOAT_EQ(bar(false)->thumb().B, 1024.f - 34.f);

    // A list shorter than a page: the thumb fills the track.
    plug->openFactoryPrograms();
    at(0, 0);
    EXPECT_FLOAT_EQ(bar(false)->thumb().T, 718.f);
    EXPECT_FLOAT_EQ(bar(false)->thumb().B, 1024.f - 34.f);
}

// An empty list has no thumb and pages nowhere; nothing divides by its size.
TEST_F(BrowserControlsTest, AnEmptyListShowsNoThumbAndPagesNowhere)
{
    open();
    plug->openFactoryPrograms(); // banks listed, no programs yet
    plug->updateBrowser();
    ASSERT_TRUE(plug->programList.empty());
    const Rgb track = at(1320, 900);
    const IRECT thumb = bar(true)->thumb();
    EXPECT_TRUE(thumb.Empty());
    EXPECT_FALSE(std::isnan(thumb.T) || std::isnan(thumb.B));
    for (const float y : {700.f, 900.f, 1110.f})
        click(1320, y);
    EXPECT_EQ(plug->programScroll, 0);
    EXPECT_EQ(at(1320, 900), track);

    initialiseAll();
    plug->loadInternalPrograms();
    EXPECT_GT(at(1320, 1000).sum(), track.sum()) << "the second page of 64 programs shows the thumb";
}

// Above the thumb (the up zone or the track) pages back, below it pages on,
// the thumb itself not; a double click pages once.
TEST_F(BrowserControlsTest, AClickBesideTheThumbPagesAndOnItDoesNot)
{
    writeFiles(35);
    open();
    const float x = 2000;
    IBWScrollControl* files = bar(false);
    // Before the first drawing the thumb spans the track: only the zones page.
    click(x, 800);
    EXPECT_EQ(plug->fileScroll, 0);
    click(x, 1010);
    EXPECT_EQ(plug->fileScroll, 10);
    at(0, 0);
    const IRECT thumb = files->thumb();
    click(x, thumb.MH());
    EXPECT_EQ(plug->fileScroll, 10) << "on the thumb";
    click(x, thumb.T - 5, true);
    EXPECT_EQ(plug->fileScroll, 0) << "between the up zone and the thumb, double click";
    at(0, 0);
    click(x, files->thumb().B + 5, true);
    EXPECT_EQ(plug->fileScroll, 10) << "below the thumb, double click";
    click(x, 690);
    EXPECT_EQ(plug->fileScroll, 0) << "the up zone";
    EXPECT_TRUE(files->IsDirty());
}

// --- Threads ---------------------------------------------------------------------------------------

// A restore on another thread (a host's, or the audio thread's program
// change) relabels nothing there: the labels change at the UI thread's
// next idle call.
TEST_F(BrowserControlsTest, LabelsChangeOnlyOnTheUiThread)
{
    initialiseAll();
    plug->changePreset(4);
    open();
    ASSERT_EQ(cell(4)->name(), "Own 4");
    plug->ModifyCurrentPreset("Renamed");
    std::thread([&] {
        plug->OnRestoreState();
        plug->fillPrograms(0);
        plug->updateBrowser();
        plug->scrollItems(true, false);
    }).join();
    EXPECT_EQ(cell(4)->name(), "Own 4");
    EXPECT_EQ(plug->programScroll, 0);
    plug->idle();
    EXPECT_EQ(cell(4)->name(), "Renamed");
}
