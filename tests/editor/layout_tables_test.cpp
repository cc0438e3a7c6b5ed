/*
 * Checks the layout tables of the editor against counts, tags, positions and file names written
 * out by hand. The tests only read the tables, as spans, so they share no changing state and can
 * run in any order. Several walk allTables() and name a failing row through where(); others look
 * at single views. Tag, parameter index and attach rule are compared with each other, because the
 * three have to agree for a control to be found by its tag. Geometry is mostly judged through
 * boundsOf(), since some rows store only a corner.
 */
#include "editor/layout_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Layout;

namespace {

struct View {
    const char* name;
    // A span does not own its rows, so the table behind it has to outlive the View.
    std::span<const ControlRow> rows;
};

std::vector<View> allTables()
{
    // The browser has a table of its own although it shares the screen with the second view, so
    // tests that judge a whole screen have to combine the two.
    return {{"shared", sharedControls()},
            {"first view", firstViewControls()},
            {"second view", secondViewControls()},
            {"browser", browserControls()}};
}

// Counts rows from one while i counts from zero: index 20 of the first view reads "first view row
// 21".
std::string where(const View& view, size_t i) { return std::string(view.name) + " row " + std::to_string(i + 1); }

// Leaves out negative tags, which mark rows attached without a tag. The set also folds duplicates
// together, so a tag used twice goes unnoticed here; the multiset in TagsFollowTheTagScheme is
// what catches it.
std::set<int> tagsOf(std::span<const ControlRow> rows)
{
    std::set<int> tags;
    for (const ControlRow& r : rows)
        if (r.tag >= 0)
            tags.insert(r.tag);
    return tags;
}

// Both ends are included, so range(52, 106) holds 55 tags. A first above last gives an empty set.
std::set<int> range(int first, int last, std::set<int> except = {})
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        if (!except.count(i))
            s.insert(i);
    return s;
}

// Takes the first set by value, so the caller's set stays as it was.
std::set<int> joined(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Adds each comparison as 0 or 1. ClearMidiLearn rows are steps in the attach order rather than
// controls, so they are counted apart by learnClears().
int controlCount(std::span<const ControlRow> rows)
{
    int n = 0;
    for (const ControlRow& r : rows)
        n += r.kind != Kind::ClearMidiLearn;
    return n;
}

int learnClears(std::span<const ControlRow> rows)
{
    int n = 0;
    for (const ControlRow& r : rows)
        n += r.kind == Kind::ClearMidiLearn;
    return n;
}

} // namespace

TEST(LayoutTables, HoldEveryControlOnce)
{
    EXPECT_EQ(controlCount(sharedControls()), 5);
    EXPECT_EQ(controlCount(firstViewControls()), 61);
    EXPECT_EQ(controlCount(secondViewControls()), 55);
    // The 55 are four leading rows, two scroll bars, ten file rows and 39 program cells, which
    // BrowserListsAreTheirTableInAttachOrder relies on.
    EXPECT_EQ(controlCount(browserControls()), 55);
    // Each view cancels a waiting learn once, before its learn button.
    EXPECT_EQ(learnClears(firstViewControls()), 1);
    EXPECT_EQ(learnClears(secondViewControls()), 1);
    EXPECT_EQ(learnClears(browserControls()), 0);
    // The indices are zero-based and fix the order: the clearing row comes directly before the
    // learn button. Inserting a row ahead of them shifts these numbers.
    EXPECT_EQ(firstViewControls()[20].kind, Kind::ClearMidiLearn);
    EXPECT_EQ(firstViewControls()[21].paramIdx, -kPanelMidiLearn);
    EXPECT_EQ(secondViewControls()[6].kind, Kind::ClearMidiLearn);
    EXPECT_EQ(secondViewControls()[7].paramIdx, -kPanelMidiLearnLed);
}

TEST(LayoutTables, SkinFilesAreTheTwentyFourStripsInLoadOrder)
{
    struct Expected { const char* name; int frames; };
    // Order matters as much as content, because GUI::SkinBitmap values are used as indices into
    // kSkinFiles. A strip inserted in the middle would shift the later ones.
    const Expected expected[24] = {
        {"back.jpg", 1}, {"back2.jpg", 1}, {"button.png", 2}, {"button2_off.png", 2},
        {"button2_on.png", 2}, {"button2_w_off.png", 2}, {"button2_w_on.png", 2}, {"button_led_off.png", 2},
        {"button_led_on.png", 2}, {"digits.png", 12}, {"digits_green.png", 12}, {"digits_small.png", 12},
        {"learn.png", 2}, {"learn2.png", 2}, {"knob.png", 65}, {"knob_gray.png", 65},
        {"led_flat.png", 1}, {"lever.png", 1}, {"handle.png", 1}, {"menu.png", 2},
        {"switch2.png", 2}, {"switch3.png", 3}, {"switch4.png", 4}, {"switch5.png", 5},
    };
    for (int i = 0; i < 24; ++i) {
        EXPECT_STREQ(kSkinFiles[i].name, expected[i].name) << i;
        EXPECT_EQ(kSkinFiles[i].frames, expected[i].frames) << expected[i].name;
        EXPECT_GT(kSkinFiles[i].frameWidth, 0) << expected[i].name;
        EXPECT_GT(kSkinFiles[i].frameHeight, 0) << expected[i].name;
    }
    // A background is a single frame that has to cover the layout exactly, so its frame size is
    // tied to kWidth and kHeight.
    for (const char* back : {"back.jpg", "back2.jpg"}) {
        EXPECT_EQ(findSkinFile(back)->frameWidth, kWidth);
        EXPECT_EQ(findSkinFile(back)->frameHeight, kHeight);
    }
    // The extension is part of the name: knob.png is in the table, knob.jpg is not. A null name is
    // answered with null as well.
    EXPECT_EQ(findSkinFile("knob.jpg"), nullptr);
    EXPECT_EQ(findSkinFile(nullptr), nullptr);
}

TEST(LayoutTables, BitmapsAreSkinFilesWhereTheControlNeedsOne)
{
    const std::set<Kind> needsBitmap = {Kind::Background, Kind::NumberDisplay, Kind::Lamp, Kind::Button,
                                        Kind::ProgramMenu, Kind::Knob, Kind::Voices, Kind::Slider,
                                        Kind::Switch};
    for (const View& view : allTables())
        for (size_t i = 0; i < view.rows.size(); ++i) {
            const ControlRow& r = view.rows[i];
            // The streamed text is built only when the check fails, and then r.bitmap is not null,
            // so printing it is valid.
            EXPECT_TRUE(!r.bitmap || findSkinFile(r.bitmap)) << where(view, i) << " " << r.bitmap;
            EXPECT_TRUE(!r.bitmapOn || findSkinFile(r.bitmapOn)) << where(view, i) << " " << r.bitmapOn;
            // This holds in one direction only: a kind outside the set may still name a bitmap.
            EXPECT_TRUE(r.bitmap || !needsBitmap.count(r.kind)) << where(view, i);
            const bool twoBitmaps = r.kind == Kind::Button || r.kind == Kind::ProgramMenu || r.kind == Kind::Slider;
            // This holds in both directions: buttons, program menus and sliders need a second
            // bitmap, and a row of another kind must leave it null.
            EXPECT_EQ(r.bitmapOn != nullptr, twoBitmaps) << where(view, i);
            // The digit strips hold the twelve glyphs the displays draw.
            const bool digits = r.kind == Kind::NumberDisplay || r.kind == Kind::Voices;
            EXPECT_TRUE(!digits || findSkinFile(r.bitmap)->frames == 12) << where(view, i);
        }
}

TEST(LayoutTables, EveryControlLiesInsideTheLayout)
{
    const Rect layout{0, 0, kWidth, kHeight};
    for (const View& view : allTables())
        for (size_t i = 0; i < view.rows.size(); ++i) {
            const ControlRow& r = view.rows[i];
            if (r.kind == Kind::ClearMidiLearn)
                continue;
            // The stored place will not do here, because file rows and program cells have a place
            // of zero size; boundsOf() supplies their real extent.
            const Rect b = boundsOf(r);
            EXPECT_FALSE(b.empty()) << where(view, i);
            EXPECT_TRUE(layout.contains(b)) << where(view, i) << " (" << b.left << ", " << b.top << ", "
                                            << b.right << ", " << b.bottom << ")";
        }
}

TEST(LayoutTables, TagsFollowTheTagScheme)
{
    const std::set<int> shared = {kPanelBackground, kPanelBackgroundAlt};
    const std::set<int> first = joined(range(0, 35, {kMode}), range(110, 136, {kPanelSizeMenu}));
    // Second view tags are the first view's numbers plus 137, so parameters 0 to 35 become 137 to
    // 172. The listed tags are panel elements, shifted the same way: 247 comes from 110.
    const std::set<int> second = joined(range(137, 172, {137 + kMode}),
                                        {247, 248, 250, 251, 255, 256, 258, 259, 262, 263, 264, 265, 266, 267,
                                         268, 269, 270, 271, 272, 273});
    EXPECT_EQ(tagsOf(sharedControls()), shared);
    EXPECT_EQ(tagsOf(firstViewControls()), first);
    EXPECT_EQ(tagsOf(secondViewControls()), second);
    EXPECT_EQ(tagsOf(browserControls()), range(52, 106));

    // Gathers the tags of all tables together, since a tag shared by two views would pass the
    // separate comparisons above. A repeated tag gives a count of 2.
    std::multiset<int> every;
    for (const View& view : allTables())
        for (const ControlRow& r : view.rows)
            if (r.tag >= 0)
                every.insert(r.tag);
    for (int tag : every)
        EXPECT_EQ(every.count(tag), 1u) << "tag " << tag;
}

TEST(LayoutTables, AttachRulesGiveTheRowsTags)
{
    for (const View& view : allTables())
        for (size_t i = 0; i < view.rows.size(); ++i) {
            const ControlRow& r = view.rows[i];
            switch (r.attach) {
            case Attach::Corvane:
                // abs() lets one rule serve both signs: parameter 7 gets tag 7, and a panel
                // element stored as a negated id gets that id.
                EXPECT_EQ(r.tag, std::abs(r.paramIdx)) << where(view, i);
                break;
            case Attach::Pellimor:
                // The offset keeps the second view's copy of a control apart from the first:
                // parameter 7 gets tag 144.
                EXPECT_EQ(r.tag, std::abs(r.paramIdx) + kSecondViewTagOffset) << where(view, i);
                break;
            case Attach::Shared:
            case Attach::Resizer:
            case Attach::None:
                // These rows carry -1, which is why the tag helpers skip negative values.
                EXPECT_EQ(r.tag, -1) << where(view, i);
                break;
            case Attach::Explicit:
                EXPECT_GE(r.tag, 0) << where(view, i);
                break;
            }
            // A panel element carries its negated id, a parameter control its index.
            const bool parameterControl = r.kind == Kind::Knob || r.kind == Kind::Slider ||
                                          r.kind == Kind::TextToggle || r.kind == Kind::Voices ||
                                          (r.kind == Kind::Switch && r.paramIdx >= 0);
            EXPECT_TRUE(!parameterControl || (r.paramIdx >= 0 && r.paramIdx < kPhaserFeedback)) << where(view, i);
            if (r.kind == Kind::Knob) {
                // rfind with position 0 can match only at the start, so this tests for a prefix:
                // "switch5.png" gives 0, "knob.png" gives npos. Knobs drawn from a switch strip
                // expect gearing 1, the others 4.
                const bool switchStrip = std::string(r.bitmap).rfind("switch", 0) == 0;
                EXPECT_EQ(r.gearing, switchStrip ? 1.0f : 4.0f) << where(view, i);
            }
        }
}

TEST(LayoutTables, EachViewHasOneControlPerPanelParameter)
{
    for (auto rows : {firstViewControls(), secondViewControls()}) {
        int controls[kNumParams] = {};
        // Text rows are left out, so a caption that names a parameter is not taken for a second
        // control.
        for (const ControlRow& r : rows)
            if (r.paramIdx >= 0 && r.kind != Kind::Text)
                ++controls[r.paramIdx];
        // The conditional applies to the whole && expression: one control is expected for
        // parameters up to kEffectsSpeedIntensity except kMode, and none for the rest.
        for (int p = 0; p < kNumParams; ++p)
            EXPECT_EQ(controls[p], p <= kEffectsSpeedIntensity && p != kMode ? 1 : 0) << "parameter " << p;
    }
}

// Frames sized to fit their positions: no two controls that show or take
// something lie over each other within one view.
TEST(LayoutTables, FramesFitTheirPositionsWithoutOverlap)
{
    // Backgrounds, lamps and text are absent because they may lie under or over other controls.
    const std::set<Kind> solid = {Kind::ProgramName, Kind::NumberDisplay, Kind::Button, Kind::ProgramMenu,
                                  Kind::Knob, Kind::TextToggle, Kind::Voices, Kind::Slider, Kind::Switch,
                                  Kind::ScrollBar, Kind::FileRow, Kind::ProgramCell, Kind::HotSpot,
                                  Kind::OptionMenu};
    // One list per screen: the first view alone, and the second view together with the browser,
    // whose controls must not collide with it either.
    std::vector<std::vector<const ControlRow*>> views(2);
    for (const ControlRow& r : firstViewControls())
        views[0].push_back(&r);
    for (auto rows : {secondViewControls(), browserControls()})
        for (const ControlRow& r : rows)
            views[1].push_back(&r);
    for (const auto& view : views)
        for (size_t i = 0; i < view.size(); ++i)
            for (size_t j = i + 1; j < view.size(); ++j) {
                // Starting j at i + 1 compares each pair once and never a control with itself.
                if (!solid.count(view[i]->kind) || !solid.count(view[j]->kind))
                    continue;
                EXPECT_FALSE(boundsOf(*view[i]).overlaps(boundsOf(*view[j])))
                    << "tags " << view[i]->tag << " and " << view[j]->tag;
            }
}

TEST(LayoutTables, BrowserRowsAndCellsStandInTheirColumns)
{
    struct CellCase { int tag; int index; int x; int y; };
    // First and last entries of the lists, plus the step between columns. File row 9 stands at 685
    // + 9 * 34 = 991, and cell 13 starts the second column at 57 + 416 = 473.
    const CellCase cases[] = {
        {58, 0, 1571, 685}, {67, 9, 1571, 991}, {68, 0, 57, 685}, {80, 12, 57, 1093}, {81, 13, 473, 685},
        {106, 38, 889, 1093},
    };
    for (const CellCase& c : cases) {
        const ControlRow* found = nullptr;
        for (const ControlRow& r : browserControls())
            if (r.tag == c.tag)
                found = &r;
        // Has to be an ASSERT, because the lines below dereference found.
        ASSERT_NE(found, nullptr) << c.tag;
        EXPECT_EQ(found->item, c.index) << c.tag;
        EXPECT_EQ(found->place.left, c.x) << c.tag;
        EXPECT_EQ(found->place.top, c.y) << c.tag;
        EXPECT_EQ(found->kind, c.tag < kPanelProgramRow ? Kind::FileRow : Kind::ProgramCell) << c.tag;
    }
}

TEST(LayoutTables, LabelledControlsLieInASectionOfTheirView)
{
    auto check = [](std::span<const ControlRow> rows, std::span<const Section> sections) {
        for (const ControlRow& r : rows) {
            if (!r.label || r.attach == Attach::Shared)
                continue;
            bool inside = false;
            // One section must contain the whole control; lying across two neighbouring sections
            // does not count.
            for (const Section& s : sections)
                inside = inside || s.area.contains(boundsOf(r));
            EXPECT_TRUE(inside) << r.label << " tag " << r.tag;
        }
    };
    check(firstViewControls(), firstViewSections());
    check(secondViewControls(), secondViewSections());
    // The browser is checked against the second view's sections because it has none of its own
    // here.
    check(browserControls(), secondViewSections());
}

// The browser's lists row by row in attach order: the two scroll bars, the
// ten file rows, then the 39 cells column by column; none draws a bitmap.
TEST(LayoutTables, BrowserListsAreTheirTableInAttachOrder)
{
    struct Expected {
        Kind kind;
        Rect place;
        int paramIdx;
        int tag;
        int item;
    };
    std::vector<Expected> expected = {
        {Kind::ScrollBar, {1986, 684, 2018, 1024}, -kPanelFileScroll, kPanelFileScroll, 10},
        {Kind::ScrollBar, {1304, 684, 1336, 1126}, -kPanelProgramScroll, kPanelProgramScroll, 39},
    };
    for (int i = 0; i < 10; ++i)
        expected.push_back({Kind::FileRow, {1571, 685 + 34 * i, 1571, 685 + 34 * i}, -1, 58 + i, i});
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 13; ++r) {
            // The last cell, c = 2 and r = 12, lands at x = 889 and y = 1093 with tag 106 and item
            // 38.
            const int x = 57 + 416 * c, y = 685 + 34 * r;
            expected.push_back({Kind::ProgramCell, {x, y, x, y}, -1, 68 + 13 * c + r, 13 * c + r});
        }
    const auto rows = browserControls();
    // Four other rows precede the lists. The size is asserted first so that rows[4 + i] stays in
    // range.
    ASSERT_EQ(rows.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ControlRow& r = rows[4 + i];
        const Expected& e = expected[i];
        const std::string at = "browser row " + std::to_string(5 + i);
        EXPECT_EQ(r.kind, e.kind) << at;
        EXPECT_EQ(r.attach, Attach::Explicit) << at;
        EXPECT_EQ(r.place.left, e.place.left) << at;
        EXPECT_EQ(r.place.top, e.place.top) << at;
        EXPECT_EQ(r.place.right, e.place.right) << at;
        EXPECT_EQ(r.place.bottom, e.place.bottom) << at;
        EXPECT_EQ(r.paramIdx, e.paramIdx) << at;
        EXPECT_EQ(r.tag, e.tag) << at;
        EXPECT_EQ(r.item, e.item) << at;
        EXPECT_EQ(r.bitmap, nullptr) << at;
        EXPECT_EQ(r.bitmapOn, nullptr) << at;
        // Scroll bars store their full rectangle, while rows and cells store a corner and take
        // their size from the two constants.
        if (r.kind != Kind::ScrollBar) {
            const Rect b = boundsOf(r);
            EXPECT_EQ(b.width(), kScrollItemWidth) << at;
            EXPECT_EQ(b.height(), kScrollItemHeight) << at;
        }
    }
}
