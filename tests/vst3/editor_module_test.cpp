// The built module's own editor, opened through its entry points as a Linux
// host opens it, with the tests acting as the host.

#include "host/plugin_host.h"
#include "support/scratch_home.h"
#include "support/test_x_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace vst3;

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

} // namespace
