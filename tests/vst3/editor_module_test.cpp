// The built module's own editor, opened through its entry points as a Linux
// host opens it, with the tests acting as the host.

#include "host/plugin_host.h"
#include "support/scratch_home.h"
#include "support/test_x_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace vst3;

constexpr ParamID kVCFResonanceId = 17;

class EditorModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok()) << "no X display: run under xvfb-run";
        std::string error;
        module = host::Module::load(MORVAX_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        plug = std::make_unique<host::PluginHost>(*module);
        ASSERT_TRUE(plug->valid());
    }
    void TearDown() override
    {
        plug.reset();
        EXPECT_EQ(runLoop.refs, 1) << "the run loop's references are given back";
    }
    // As the host observed makes its real view: frame, content scale 1,
    // sizes, then attached.
    IPlugView* openView()
    {
        IPlugView* view = plug->controller->createView("editor");
        if (!view)
            return nullptr;
        view->setFrame(&frame);
        IPlugViewContentScaleSupport* scale = nullptr;
        if (view->queryInterface(reinterpret_cast<const char*>(iid::IPlugViewContentScaleSupport.bytes),
                                 reinterpret_cast<void**>(&scale)) == kResultOk) {
            scale->setContentScaleFactor(1.0f);
            scale->release();
        }
        ViewRect r{};
        view->getSize(&r);
        view->canResize();
        EXPECT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
        return view;
    }
    void closeView(IPlugView* view)
    {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
    }

    // A left click at a point of the layout, on the window at scale 0.5.
    void click(float x, float y)
    {
        screen.moveTo(int(x / 2), int(y / 2));
        screen.button(1, true);
        runLoop.runFor(30);
        screen.button(1, false);
        runLoop.runFor(30);
    }
    double normalized(ParamID id) const { return plug->controller->getParamNormalized(id); }

    ScratchHome home;
    test::TestScreen screen;
    test::TestRunLoop runLoop;
    test::TestFrame frame{&runLoop};
    std::unique_ptr<host::Module> module;
    std::unique_ptr<host::PluginHost> plug;
};

TEST_F(EditorModuleTest, ThrowawayViewsOpenNothing)
{
    for (int i = 0; i < 50; ++i) {
        IPlugView* view = plug->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_EQ(plug->controller->createView("other"), nullptr);
    EXPECT_EQ(screen.childCount(), 0u);
}

TEST_F(EditorModuleTest, TheEditorOpensAtItsSizeAndPaintsTheSkin)
{
    IPlugView* view = openView();
    ASSERT_NE(view, nullptr);
    ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(r.right - r.left, 1032);
    EXPECT_EQ(r.bottom - r.top, 588);
    EXPECT_EQ(screen.childSize(), (test::FakeEditor::Size{1032, 588}));
    // The background reaches the window: its centre is no longer unpainted.
    EXPECT_TRUE(runLoop.runUntil([&] { return screen.pixel(516, 294) != 0; }));
    closeView(view);
    EXPECT_EQ(screen.childCount(), 0u);
}

TEST_F(EditorModuleTest, OpensAndClosesTenTimes)
{
    for (int i = 0; i < 10; ++i) {
        IPlugView* view = openView();
        ASSERT_NE(view, nullptr) << "opening " << i;
        runLoop.runFor(20);
        closeView(view);
        // The editor's own handler and timer are gone; the instance's idle
        // timer, started from the first frame's run loop, stays.
        ASSERT_EQ(runLoop.handlers(), 0u) << "closing " << i;
        ASSERT_EQ(runLoop.timerCount(), 1u) << "closing " << i;
    }
}

// A host that offers its run loop only through the editor's frame: once an
// editor has opened, the instance's idle call runs on that loop for the rest
// of its life, and terminating the instance gives the loop back.
TEST_F(EditorModuleTest, TheFramesRunLoopKeepsTheIdleCallGoingAfterTheEditorCloses)
{
    EXPECT_EQ(runLoop.timerCount(), 0u);
    IPlugView* view = openView();
    ASSERT_NE(view, nullptr);
    closeView(view);
    EXPECT_EQ(runLoop.timerCount(), 1u);
    EXPECT_GT(runLoop.refs, 1) << "the instance holds the loop while its timer is registered";
    plug.reset();
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

// The front panel in the real window: the keypad selects a program, and in
// parameter mode minus and plus step the selected parameter.
TEST_F(EditorModuleTest, PointerClicksOnTheFrontPanelWork)
{
    IPlugView* view = openView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runLoop.runUntil([&] { return screen.pixel(516, 294) != 0; }));
    const auto digit = [](int d) { return 176.f + 88 * (d - 1); };
    click(digit(3), 1016);
    click(digit(5), 1016);
    EXPECT_DOUBLE_EQ(normalized(65537), 20 / 63.0) << "program 3 5";
    click(466, 732); // parameter mode
    click(digit(3), 1016);
    click(digit(1), 1016);
    const double cutoff = normalized(16);
    click(100, 732); // minus
    EXPECT_NEAR(normalized(16), cutoff - 1 / 63.0, 1e-9);
    click(188, 732); // plus
    EXPECT_NEAR(normalized(16), cutoff, 1e-9);
    screen.parkPointer();
    closeView(view);
}

// Held in parameter mode, plus steps again after 750 control ticks and then
// every 100, and stops at the release: the audio thread counts, the idle
// call steps.
TEST_F(EditorModuleTest, HoldingPlusRepeatsWhileTheHostProcesses)
{
    ASSERT_TRUE(plug->start(48000, 48));
    IPlugView* view = openView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runLoop.runUntil([&] { return screen.pixel(516, 294) != 0; }));
    click(466, 732);
    click(352, 1016);
    click(176, 1016); // code 3 1: the cutoff
    for (int i = 0; i < 10; ++i)
        click(100, 732);
    const double start = normalized(16);
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i)
            plug->process(48);
        runLoop.runFor(40);
        return std::lround((normalized(16) - start) * 63);
    };
    screen.moveTo(94, 366);
    screen.button(1, true);
    runLoop.runFor(30);
    EXPECT_EQ(ticks(0), 1) << "the press";
    EXPECT_EQ(ticks(740), 1);
    EXPECT_EQ(ticks(10), 2) << "after 750 ticks";
    EXPECT_EQ(ticks(100), 3) << "100 ticks later";
    screen.button(1, false);
    runLoop.runFor(30);
    EXPECT_EQ(ticks(300), 3) << "released";
    screen.parkPointer();
    closeView(view);
    plug->stop();
}

// A slider dragged in the real window reaches the host as one gesture: one
// begin, its values, one end.
TEST_F(EditorModuleTest, ASliderDragIsOneGestureForTheHost)
{
    IPlugView* view = openView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runLoop.runUntil([&] { return screen.pixel(516, 294) != 0; }));
    plug->handler.edits.clear();
    // The resonance slider, grabbed near its middle and pulled up.
    screen.moveTo(807, 218);
    screen.button(1, true);
    runLoop.runFor(30);
    for (int y = 210; y >= 180; y -= 10) {
        screen.moveTo(807, y);
        runLoop.runFor(30);
    }
    screen.button(1, false);
    runLoop.runFor(30);
    std::string kinds;
    for (const auto& e : plug->handler.edits)
        if (e.id == kVCFResonanceId)
            kinds += e.kind;
    ASSERT_GE(kinds.size(), 3u) << kinds;
    EXPECT_EQ(kinds.front(), 'b');
    EXPECT_EQ(kinds.back(), 'e');
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'b'), 1) << kinds;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'e'), 1) << kinds;
    screen.parkPointer();
    closeView(view);
}

} // namespace
