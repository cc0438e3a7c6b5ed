/*
 * Checks the editor's second view against a table written out by hand, so that a slip in the
 * layout's own tables shows up as a difference. Controls are found by tag and compared for class,
 * place, order and parameter; the picture is checked by asking which frame of a probe skin bitmap
 * is drawn at a point. The fixture opens the editor directly in this view, and the tests then
 * click, drag and switch views and read the instrument's state. Points are in layout units. After
 * close, the graphics and control pointers are stale and must be fetched again from open.
 */
#include "editor/layout_tables.h"
#include "editor/morvax.browser_controls.h"
#include "editor/morvax.controls.h"
#include "editor/morvax.editor.h"
#include "editor/panel_ids.h"
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/itext_control.h"
#include "support/editor_fixture.h"
#include "support/scratch_folder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Layout::ControlRow;
using Layout::Kind;

namespace {

// The second view as the layout must attach it, in order: the knob panel,
// then the browser's source buttons and load-mode switch. A button names its
// off and on pictures, every other bitmap control its one strip.
struct Expected {
    // The position is the top left corner. A null bitmap means there is no strip to look for, as
    // with texts and hot spots.
    int tag;
    Kind kind;
    int x, y;
    const char* bitmap;
    const char* bitmapOn;
};
// The order matters as much as the numbers: a later control lies over an earlier one. The learn
// lamp 256, for example, comes before the hot spot 255 that covers it. A control added to this
// view needs its row here at the same place, or the count at the end of the attachment test fails.
const Expected kSecondView[] = {
    {247, Kind::Text, 1422, 1068, nullptr, nullptr},
    {250, Kind::ProgramName, 988, 440, nullptr, nullptr},
    {258, Kind::HotSpot, 1132, 496, nullptr, nullptr},
    {251, Kind::NumberDisplay, 1188, 502, "digits.png", nullptr},
    {259, Kind::HotSpot, 1350, 496, nullptr, nullptr},
    {248, Kind::OptionMenu, 988, 506, nullptr, nullptr},
    {256, Kind::Lamp, 995, 572, "learn2.png", nullptr},
    {255, Kind::HotSpot, 988, 566, nullptr, nullptr},
    {270, Kind::Button, 344, 484, "button2_w_off.png", "button2_w_on.png"},
    {271, Kind::Button, 416, 484, "button2_off.png", "button2_on.png"},
    {272, Kind::Button, 488, 484, "button2_off.png", "button2_on.png"},
    {273, Kind::Button, 560, 484, "button2_off.png", "button2_on.png"},
    {143, Kind::Voices, 654, 486, "digits_small.png", nullptr},
    {144, Kind::Knob, 838, 484, "knob.png", nullptr},
    {262, Kind::Button, 1444, 484, "button2_w_off.png", "button2_w_on.png"},
    {263, Kind::Button, 1516, 484, "button2_w_off.png", "button2_w_on.png"},
    {264, Kind::Button, 1588, 484, "button2_w_off.png", "button2_w_on.png"},
    {265, Kind::Button, 1660, 484, "button2_w_off.png", "button2_w_on.png"},
    {266, Kind::Button, 1732, 484, "button2_w_off.png", "button2_w_on.png"},
    {267, Kind::Button, 1804, 484, "button2_w_off.png", "button2_w_on.png"},
    {268, Kind::Button, 1876, 484, "button2_w_off.png", "button2_w_on.png"},
    {269, Kind::Button, 1948, 484, "button2_w_off.png", "button2_w_on.png"},
    {137, Kind::Knob, 52, 60, "knob_gray.png", nullptr},
    {138, Kind::Knob, 180, 60, "knob_gray.png", nullptr},
    {139, Kind::Knob, 52, 268, "knob_gray.png", nullptr},
    {141, Kind::TextToggle, 166, 224, nullptr, nullptr},
    {140, Kind::Knob, 180, 268, "knob_gray.png", nullptr},
    {171, Kind::Knob, 52, 484, "switch4.png", nullptr},
    {172, Kind::Knob, 180, 484, "knob.png", nullptr},
    {145, Kind::Knob, 342, 60, "switch3.png", nullptr},
    {146, Kind::Knob, 470, 60, "switch3.png", nullptr},
    {147, Kind::Knob, 598, 60, "knob.png", nullptr},
    {148, Kind::Knob, 726, 60, "knob.png", nullptr},
    {149, Kind::Knob, 342, 268, "switch3.png", nullptr},
    {150, Kind::Knob, 470, 268, "switch3.png", nullptr},
    {151, Kind::Knob, 598, 268, "switch5.png", nullptr},
    {152, Kind::Knob, 726, 268, "knob.png", nullptr},
    {153, Kind::Knob, 886, 60, "knob.png", nullptr},
    {154, Kind::Knob, 1014, 60, "knob.png", nullptr},
    {156, Kind::Knob, 1142, 60, "knob.png", nullptr},
    {155, Kind::Knob, 1270, 60, "knob.png", nullptr},
    {157, Kind::Switch, 1406, 80, "switch2.png", nullptr},
    {158, Kind::Knob, 1550, 60, "knob.png", nullptr},
    {159, Kind::Knob, 1678, 60, "knob.png", nullptr},
    {160, Kind::Knob, 1806, 60, "knob.png", nullptr},
    {161, Kind::Knob, 1934, 60, "knob.png", nullptr},
    {167, Kind::Knob, 886, 268, "knob.png", nullptr},
    {168, Kind::Knob, 1014, 268, "knob.png", nullptr},
    {169, Kind::Knob, 1142, 268, "knob.png", nullptr},
    {170, Kind::Knob, 1270, 268, "knob.png", nullptr},
    {162, Kind::Switch, 1436, 288, "switch2.png", nullptr},
    {163, Kind::Knob, 1550, 268, "knob.png", nullptr},
    {164, Kind::Knob, 1678, 268, "knob.png", nullptr},
    {165, Kind::Knob, 1806, 268, "knob.png", nullptr},
    {166, Kind::Knob, 1934, 268, "knob.png", nullptr},
    {54, Kind::Button, 1400, 682, "button2_off.png", "button2_on.png"},
    {52, Kind::Button, 1488, 682, "button2_off.png", "button2_on.png"},
    {53, Kind::Button, 1444, 820, "button2_off.png", "button2_on.png"},
    {55, Kind::Switch, 1454, 944, "switch2.png", nullptr},
};

// A dynamic_cast also accepts derived classes, which is why a button must be shown not to be a
// preset menu. Kinds that do not belong in this view fall to the default and fail.
bool builtAs(Kind kind, IControl* c)
{
    switch (kind) {
    case Kind::Text: return dynamic_cast<ITextControl*>(c);
    case Kind::ProgramName: return dynamic_cast<IBWPresetName*>(c);
    case Kind::HotSpot: return dynamic_cast<IBWUtilityKick*>(c);
    case Kind::NumberDisplay: return dynamic_cast<IBWNumberDisplay*>(c);
    case Kind::OptionMenu: return dynamic_cast<IBWOptionMenu*>(c);
    case Kind::Lamp: return dynamic_cast<IBWBitmapControl*>(c);
    case Kind::Button: return dynamic_cast<IBWButtonKick*>(c) && !dynamic_cast<IBWPresetMenu*>(c);
    case Kind::Voices: return dynamic_cast<IBWVoicesControl*>(c);
    case Kind::Knob: return dynamic_cast<IBWKnobControl*>(c);
    case Kind::TextToggle: return dynamic_cast<IBWTextToggle*>(c);
    case Kind::Switch: return dynamic_cast<IBWSwitchControl*>(c);
    default: return false;
    }
}

// The lookup returns an address inside kSkinFiles, and its distance from the start is the index.
// This holds as long as the array and the SkinBitmap enumeration keep the same order and the name
// is in the array.
GUI::SkinBitmap skinIndex(const char* name)
{
    return GUI::SkinBitmap(Layout::findSkinFile(name) - Layout::kSkinFiles);
}

// Where a control shows its bitmap: inside the first glyph of a display,
// the middle of anything else.
Point probePoint(const Expected& e, IControl* c)
{
    // For tag 251 at 1188, 502 the probe is at 1227, 546, and for the voices display at 654, 486
    // it is at 686, 524. Both offsets are tied to the size of the digit pictures.
    const IRECT& r = c->GetRECT();
    if (e.kind == Kind::NumberDisplay)
        return {r.L + 39.f, r.T + 44.f};
    if (e.kind == Kind::Voices)
        return {r.L + 32.f, r.T + 38.f};
    return {r.MW(), r.MH()};
}

// Finds the layout's own row for a tag, to check what the table here leaves out: the full
// rectangle and the parameter. ClearMidiLearn rows are passed over so that they are not returned
// in place of the control meant.
const ControlRow* layoutRow(int tag)
{
    // Each table is copied into the loop variable while the address of a row is returned, so this
    // relies on the tables being views of storage that outlives the loop.
    for (auto table : {Layout::secondViewControls(), Layout::browserButtons()})
        for (const ControlRow& r : table)
            if (r.tag == tag && r.kind != Kind::ClearMidiLearn)
                return &r;
    return nullptr;
}

std::string what(const Expected& e) { return "tag " + std::to_string(e.tag); }

// These must follow the layout if a control moves. The first lies 20 right of and 51 below the
// corner of hot spot 258, the second as far inside 259, and the learn lamp's point 10 inside tag
// 256.
constexpr Point kSecondDown{1152, 547}, kSecondUp{1370, 547}, kSecondMenu{1042, 522}, kSecondLearn{1042, 582}, kSecondLearnLamp{1005, 582};
// The keypad's buttons stand 72 apart and are hit 30 inside their corner. Digit 3 gives 1444 + 144
// + 30 = 1618, which falls on tag 264 at 1588. Digits run from 1 to 8.
Point secondDigit(int d) { return {1444.f + 72 * (d - 1) + 30, 514}; }
// The first two are 30 inside the corners of tags 54 and 52. The two switches are hit 48 right of
// and 22 below theirs, so tag 55 at 1454, 944 gives 1502, 966.
constexpr Point kFactory{1430, 712}, kFiles{1518, 712}, kLoadMode{1502, 966}, kSlope{1454, 102};

} // namespace

// The second view on the probe skin, opened as the instrument's last view.
class SecondViewTest : public SkinnedEditorTest {
protected:
    // Host, skin and view are all set before open, so the editor is built with them and the host
    // hears its gestures from the first.
    void SetUp() override
    {
        SkinnedEditorTest::SetUp();
        plug->setHost(&gestures);
        useSkin(MORVAX_PROBE_SKIN);
        plug->altView = true;
        g = open();
    }
    // A drag upwards from `grab`, in four steps, then the release.
    void dragUp(Point grab, float distance)
    {
        pointer(PointerEvent::Down, grab);
        for (int step = 1; step <= 4; ++step) {
            // Built by hand because the left button must be reported as held during the move. It
            // goes straight to the client, so the position is scaled to pixels here. A distance of
            // 120 moves up by 30, 60, 90 and 120.
            PointerEvent e;
            e.kind = PointerEvent::Move;
            e.x = grab.x * g->GetTotalScale();
            e.y = (grab.y - distance * step / 4) * g->GetTotalScale();
            e.left = true;
            client->onPointer(e);
        }
        // Released where the last move ended, so the release adds no further change.
        pointer(PointerEvent::Up, {grab.x, grab.y - distance});
    }

    GestureHost gestures;
    IGraphics* g = nullptr;
};

// The index is the control's place in the drawing order. The -1 for a control not found also fails
// the caller's comparison, since that asks for more than the previous index.
int attachedAt(IGraphics* g, IControl* c)
{
    for (int i = 0; i < g->NControls(); ++i)
        if (g->GetControl(i) == c)
            return i;
    return -1;
}

TEST_F(SecondViewTest, EveryControlIsAttachedInOrderUnderItsTagAtItsPlace)
{
    int previous = -1;
    for (const Expected& e : kSecondView) {
        IControl* c = g->GetControlWithTag(e.tag);
        ASSERT_NE(c, nullptr) << what(e);
        EXPECT_TRUE(builtAs(e.kind, c)) << what(e);
        EXPECT_EQ(c->GetRECT().L, float(e.x)) << what(e);
        EXPECT_EQ(c->GetRECT().T, float(e.y)) << what(e);
        // Strictly rising is enough: controls of the first view may lie between these without
        // disturbing the check.
        const int at = attachedAt(g, c);
        EXPECT_GT(at, previous) << what(e) << " lies under the control before it";
        previous = at;
        // The whole rectangle and the parameter as the layout's row gives them.
        const ControlRow* row = layoutRow(e.tag);
        ASSERT_NE(row, nullptr) << what(e);
        const Layout::Rect b = Layout::boundsOf(*row);
        EXPECT_EQ(c->GetRECT(), IRECT(float(b.left), float(b.top), float(b.right), float(b.bottom))) << what(e);
        // A button keeps its panel id itself and names no parameter.
        if (auto* button = dynamic_cast<IBWButtonKick*>(c))
            EXPECT_EQ(-button->GetId(), row->paramIdx) << what(e);
        else
            EXPECT_EQ(c->GetParamIdx(), row->paramIdx) << what(e);
        EXPECT_FALSE(c->IsHidden()) << what(e);
    }
    // The loop above finds what is missing but not what is extra, so the controls are also counted
    // by tag.
    int secondViewTags = 0;
    for (int i = 0; i < g->NControls(); ++i) {
        const int tag = g->GetControl(i)->GetTag();
        // The comparison adds 0 or 1. Tags of this view come in two ranges, the ones from the
        // offset upwards and the browser's buttons with the load-mode switch.
        secondViewTags += tag >= kSecondViewTagOffset || (tag >= kPanelFiles && tag <= kPanelLoadMode);
    }
    EXPECT_EQ(secondViewTags, int(std::size(kSecondView))) << "no control beyond the table";
}

// Each control draws a frame of its own strip, a button the picture its
// lamp names; a hot spot shows nothing over the background.
TEST_F(SecondViewTest, EveryControlShowsItsBitmap)
{
    // A dark lamp lets the background through, so without this click the lamp's strip would not be
    // found.
    click(kSecondLearn); // the learn lamp lights
    for (const Expected& e : kSecondView) {
        IControl* c = g->GetControlWithTag(e.tag);
        const Point p = probePoint(e, c);
        if (e.kind == Kind::HotSpot || e.kind == Kind::OptionMenu) {
            // Frame 1 of the second background at this point means that nothing was drawn over it.
            EXPECT_EQ(frameAt(GUI::kBack2, p), 1) << what(e);
            continue;
        }
        if (!e.bitmap)
            continue;
        // Some buttons are lit and others not when the editor opens, so the state decides which of
        // the two pictures to expect.
        const auto* button = dynamic_cast<IBWButtonKick*>(c);
        const char* shown = button && plug->getButtonState(button->GetId()) ? e.bitmapOn : e.bitmap;
        // A result of 0 means the bitmap does not show at the point. Which frame it is depends on
        // the parameter's value, so any other number will do.
        EXPECT_NE(frameAt(skinIndex(shown), p), 0) << what(e) << " " << shown;
    }
}

TEST_F(SecondViewTest, SwitchingViewsShowsAndHidesByTag)
{
    // The editor opened in the second view, so starting with false makes each of the three rounds
    // a real change.
    for (const bool alt : {false, true, false}) {
        // The flag is set first and switchView then brings the controls in line with it.
        plug->altView = alt;
        plug->switchView();
        for (const Expected& e : kSecondView)
            EXPECT_EQ(hidden(e.tag), !alt) << what(e);
        for (const ControlRow& row : Layout::firstViewControls())
            if (row.tag >= 0) {
                // Rows with a negative tag are skipped, as there is no tag to find their control
                // by.
                EXPECT_EQ(hidden(row.tag), alt) << row.tag;
            }
        EXPECT_EQ(hidden(kPanelBackgroundAlt), !alt);
    }
    // In the first view no control of the second draws, wherever no control
    // of the first view with the same strip lies.
    for (const Expected& e : kSecondView) {
        if (!e.bitmap)
            continue;
        const Point p = probePoint(e, g->GetControlWithTag(e.tag));
        // True when a first view control covers the point and uses the same strip: there the strip
        // may rightly be seen, so nothing can be concluded. The right and bottom edges are outside
        // the rectangle.
        const auto sameStrip = [&](const ControlRow& r) {
            const Layout::Rect b = Layout::boundsOf(r);
            const bool covers = p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom;
            // The null check comes first because strcmp must not be given a null pointer; e.bitmap
            // itself was checked above.
            const auto same = [&](const char* name) { return name && !std::strcmp(name, e.bitmap); };
            return covers && (same(r.bitmap) || same(r.bitmapOn));
        };
        const auto first = Layout::firstViewControls();
        if (std::none_of(first.begin(), first.end(), sameStrip)) {
            EXPECT_EQ(frameAt(skinIndex(e.bitmap), p), 0) << what(e);
        }
    }
    // This time the switch goes through a click in the first view instead of a direct call.
    click({30, 20});
    EXPECT_TRUE(plug->altView);
    EXPECT_EQ(frameAt(GUI::kButton2Off, kFactory), 1) << "the browser shows again";
}

TEST_F(SecondViewTest, KnobsAndSwitchesEditTheirParametersAsOneGesture)
{
    struct Case {
        int param;
        Point grab;
    };
    const Case cases[] = {
        {kVCFCutoff, {934, 108}},   // a knob
        {kVolume, {100, 108}},      // a grey knob
        {kDCO1Octave, {390, 108}},  // a three-position knob
        {kVCFType, kSlope},         // a switch, clicked
    };
    for (const Case& c : cases) {
        // Starting from the minimum leaves room upwards, so a drag up or one click must raise the
        // value.
        setPlain(c.param, plug->GetParam(c.param)->GetMin());
        tick(); // the control shows the value
        // Cleared after the value is set, so the log holds the gesture alone.
        gestures.log.clear();
        if (c.param == kVCFType)
            click(c.grab);
        else
            dragUp(c.grab, 120);
        const std::string begin = "begin " + std::to_string(c.param), end = "end " + std::to_string(c.param);
        // At least a begin, one change and an end. The four moves of a drag may add changes, but
        // the counts below allow one begin and one end.
        ASSERT_GE(gestures.log.size(), 3u) << c.param;
        EXPECT_EQ(gestures.log.front(), begin) << c.param;
        EXPECT_EQ(gestures.log.back(), end) << c.param;
        EXPECT_EQ(std::count(gestures.log.begin(), gestures.log.end(), begin), 1) << c.param;
        EXPECT_EQ(std::count(gestures.log.begin(), gestures.log.end(), end), 1) << c.param;
        EXPECT_GT(plug->GetParam(c.param)->Value(), plug->GetParam(c.param)->GetMin()) << c.param;
    }
}

TEST_F(SecondViewTest, OpeningWhileALearnWaitsCancelsItAndBothLampsAreDark)
{
    click(kSecondLearn);
    // The lamp's strip tells the two modes apart: frame 1 while a learn waits, frame 2 for an
    // unlearn.
    EXPECT_EQ(frameAt(GUI::kLearn2, kSecondLearnLamp), 1);
    click(kSecondLearn);
    click(kSecondLearn, 3);
    EXPECT_EQ(frameAt(GUI::kLearn2, kSecondLearnLamp), 2) << "a right click waits for an unlearn";
    close();
    g = open();
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_FALSE(plug->midiUnlearn.load());
    // The background at the lamp's place shows that the lamp is dark, not just that the flags are
    // cleared.
    EXPECT_EQ(frameAt(GUI::kBack2, kSecondLearnLamp), 1);
}

TEST_F(SecondViewTest, MinusOnProgram0SelectsProgram63OnceAndHoldingDoesNotRepeat)
{
    start(48000, 48);
    plug->parameterMode = true; // the keypad of this view is always in program mode
    plug->RestorePreset(0);
    pointer(PointerEvent::Down, kSecondDown);
    // Stepping down from 0 wraps to 63, the last program.
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 63);
    // The button is still held here; -1 shows that no repeat was armed by the press.
    EXPECT_EQ(plug->repeatCountdown.load(), -1);
    ticks(1000);
    tick();
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 63);
    pointer(PointerEvent::Up, kSecondDown);
    EXPECT_EQ(frameAt(GUI::kBack2, kSecondDown), 1) << "a hot spot shows nothing";
}

TEST_F(SecondViewTest, TheKeypadSelectsProgramsAndLightsItsButtons)
{
    click(secondDigit(3));
    click(secondDigit(5));
    // The first digit picks a group of eight and the second a place in it, both from 1: (3 - 1) *
    // 8 + (5 - 1) = 20.
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
    click(kFactory);
    EXPECT_EQ(plug->browserSource, FactoryBanks);
    EXPECT_EQ(frameAt(GUI::kButton2On, kFactory), 1);
    // Set directly so that the start is known: frame 1 is load mode on, and the click must turn it
    // off and show frame 2.
    plug->loadMode = true;
    EXPECT_EQ(frameAt(GUI::kSwitch2, kLoadMode), 1);
    click(kLoadMode);
    EXPECT_FALSE(plug->loadMode);
    EXPECT_EQ(frameAt(GUI::kSwitch2, kLoadMode), 2);
}

TEST_F(SecondViewTest, SwitchingHereWithNoFilesListedListsTheFolderAndKeepsTheLitButton)
{
    const ScratchFolder folder;
    std::ofstream(folder.path() + "/pad.fxp") << "any bytes: listing reads no file";
    plug->programPath.Set(folder.path().c_str());
    plug->altView = false;
    plug->switchView();
    plug->openFactoryPrograms();
    // The empty list is the case under test: it makes the switch to this view read the folder.
    plug->fileList.clear();
    // Kept to show that listing the folder does not change the source chosen before, so the
    // factory button stays lit.
    const int source = plug->browserSource;
    click({30, 20});
    ASSERT_TRUE(plug->altView);
    ASSERT_EQ(plug->fileList.size(), 1u);
    EXPECT_EQ(plug->fileList[0].name, "pad.fxp");
    EXPECT_EQ(plug->browserSource, source);
    EXPECT_EQ(frameAt(GUI::kButton2On, kFactory), 1);
    EXPECT_EQ(frameAt(GUI::kButton2Off, kFiles), 1);
}

TEST_F(SecondViewTest, PlusStepsOnceAndTheOptionMenuOpensFromItsHotSpot)
{
    // The counterpart of the wrap downwards: one step up from 63 leads to 0.
    plug->RestorePreset(63);
    click(kSecondUp);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
    int items = 0;
    // The presenter counts the items instead of showing them and returns null, so nothing is
    // chosen and no command runs.
    g->setMenuPresenter([&](IPopupMenu& menu, const IRECT&) -> IPopupMenu* {
        items = menu.NItems();
        return nullptr;
    });
    click(kSecondMenu);
    // The menu opens from the editor's timer, not in the click itself, so the count is still 0
    // before this.
    tick();
    // Separators are counted too. The menu's window test numbers the same rows from 0 to 23, so
    // both change together.
    EXPECT_EQ(items, 24);
}

// The layout fills the browser as its last step: an editor that opens in
// this view, the first time as any later time, shows its programs listed.
TEST_F(SecondViewTest, OpeningInThisViewListsTheProgramsAtOnce)
{
    // The first round looks at the editor the fixture opened, the second at one opened after a
    // close.
    for (int opening = 0; opening < 2; ++opening) {
        auto* first = dynamic_cast<IBWScrollItemControl*>(g->GetControlWithTag(kPanelProgramRow));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->labelled()) << "opening " << opening;
        // Program 0 is shown as bank 1, place 1, the same two digits that the keypad would take.
        EXPECT_EQ(first->number(), "11") << "opening " << opening;
        EXPECT_EQ(first->name(), plug->GetPresetName(0)) << "opening " << opening;
        close();
        g = open();
    }
}
