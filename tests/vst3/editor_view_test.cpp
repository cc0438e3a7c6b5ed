// The editor view as a Linux host drives it: created, attached to the host's
// window, shown, hidden, resized and removed, many times over.

#include "support/editor_view_fixture.h"

#include <gtest/gtest.h>

namespace {

using test::EditorViewTest;
using test::FakeEditor;
using vst3::EditorView;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;
using vst3::ViewRect;

// A ViewRect holds edges, not a size. Taking the differences lets a rectangle be compared with the
// fake editor's sizes wherever it lies: {10, 20, 1042, 608} gives 1032 x 588.
FakeEditor::Size sizeOf(const ViewRect& r)
{
    return {r.right - r.left, r.bottom - r.top};
}

TEST(EditorViewCreation, OnlyTheEditorOfAPluginThatHasOne)
{
    FakeEditor editor;
    vst3::IPlugView* view = vst3::createEditorView("editor", &editor, nullptr);
    ASSERT_NE(view, nullptr);
    // The count falling to 0 on the first release shows that the creator hands over exactly one
    // reference, which the caller must give back.
    EXPECT_EQ(view->release(), 0u);
    // Creation is refused with a null view for a missing editor, for another view name and for a
    // null name, so a caller has to check the result before using it.
    EXPECT_EQ(vst3::createEditorView("editor", nullptr, nullptr), nullptr);
    EXPECT_EQ(vst3::createEditorView("settings", &editor, nullptr), nullptr);
    EXPECT_EQ(vst3::createEditorView(nullptr, &editor, nullptr), nullptr);
}

TEST(EditorViewCreation, SupportsTheX11WindowOnly)
{
    FakeEditor editor;
    vst3::IPlugView* view = vst3::createEditorView("editor", &editor, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    // The lower-case spelling is in the list because the match is case-sensitive. Empty and null
    // types must be turned down as well. The cast gives the null entry the same type as the string
    // literals, without which the list's element type could not be deduced.
    for (const char* other : {"HWND", "NSView", "x11embedwindowid", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << (other ? other : "null");
    view->release();
}

// The controller a view keeps alive.
struct CountedOwner : vst3::FUnknown {
    vst3::tresult queryInterface(const vst3::TUID, void**) override { return vst3::kNoInterface; }
    vst3::uint32 addRef() override { return ++refs; }
    // Counts down without deleting, so the owner can live on the test's stack and be read after
    // the view has gone. The count starts at 1 for the test's own reference.
    vst3::uint32 release() override { return --refs; }
    vst3::uint32 refs = 1;
};

TEST_F(EditorViewTest, ThrowawayViewsCostNothing)
{
    CountedOwner owner;
    for (int i = 0; i < 100; ++i) {
        vst3::IPlugView* view = vst3::createEditorView("editor", &editor, &owner);
        // The owner's own reference plus the one the view takes. Each release in the loop must
        // return it, so a leak of one per view would show up as 3 on the second pass.
        EXPECT_EQ(owner.refs, 2u);
        view->isPlatformTypeSupported("X11EmbedWindowID");
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_EQ(owner.refs, 1u);
    EXPECT_EQ(editor.opens, 0);
    EXPECT_EQ(screen.childCount(), 0u);
    // Both counts are unsigned, so a sum of 0 means that neither a handler nor a timer is left.
    EXPECT_EQ(runLoop.handlers() + runLoop.timerCount(), 0u);
}

TEST_F(EditorViewTest, OpensAndClosesAHundredTimes)
{
    for (int i = 0; i < 100; ++i) {
        EditorView* view = openView();
        ASSERT_EQ(screen.childCount(), 1u) << "opening " << i;
        // An attached view has one descriptor handler and one timer on the host's loop, and
        // closing must take both away before the next opening, or these exact counts would drift.
        ASSERT_EQ(runLoop.handlers(), 1u);
        ASSERT_EQ(runLoop.timerCount(), 1u);
        // Every tenth opening waits for its paint. The others are closed without waiting, so
        // closing is exercised both with a repaint possibly still due and with the picture drawn.
        if (i % 10 == 0) {
            ASSERT_TRUE(runUntil([&] { return !editor.dirty; })) << "painted at opening " << i;
        }
        closeView(view);
        ASSERT_EQ(screen.childCount(), 0u) << "closing " << i;
        ASSERT_EQ(runLoop.handlers() + runLoop.timerCount(), 0u);
    }
    EXPECT_EQ(editor.opens, 100);
    EXPECT_EQ(editor.closes, 100);
}

TEST_F(EditorViewTest, TheLayoutRunsWithTheWindowOpen)
{
    EditorView* view = openView();
    EXPECT_TRUE(editor.windowExistedAtLayout);
    EXPECT_EQ(screen.embedInfo(), (std::vector<long>{0, 1})) << "XEmbed version 0, mapped";
    closeView(view);
}

TEST_F(EditorViewTest, PaintsWhenTheEditorNeedsItAndOnlyThen)
{
    EditorView* view = openView();
    ASSERT_TRUE(runUntil([&] { return editor.paints == 1; }));
    EXPECT_EQ(screen.pixel(10, 10), editor.colour);
    runLoop.runFor(200);
    EXPECT_EQ(editor.paints, 1) << "nothing drawn while nothing changes";
    // The timer kept ticking during the wait, so the unchanged paint count means that there was
    // nothing to draw and not that the loop had stalled.
    EXPECT_GT(editor.timerCalls, 5);

    editor.colour = 0xCC8800;
    // The flag is set behind the view's back, with no call to it. The view has to find it by
    // itself while the loop runs.
    editor.dirty = true;
    ASSERT_TRUE(runUntil([&] { return editor.paints == 2; }));
    EXPECT_EQ(screen.pixel(100, 50), 0xCC8800u);
    closeView(view);
}

TEST_F(EditorViewTest, HiddenAndShownAHundredTimesWithoutRemoved)
{
    EditorView* view = openView();
    ASSERT_TRUE(runUntil([&] { return editor.paints == 1; }));
    for (int i = 0; i < 100; ++i) {
        screen.hideParent();
        runLoop.runFor(2);
        screen.showParent();
        runLoop.runFor(2);
    }
    // Hiding the host's window is not a removal: the editor stays open through all the rounds,
    // without a close and a new open.
    EXPECT_EQ(editor.opens, 1);
    EXPECT_EQ(editor.closes, 0);
    // Shown again, the window shows the editor's last picture without a repaint.
    runLoop.runFor(50);
    EXPECT_EQ(screen.pixel(20, 20), editor.colour);
    EXPECT_EQ(editor.paints, 1);
    // And takes input as before.
    const size_t before = editor.pointer.size();
    screen.moveTo(30, 30);
    screen.button(1, true);
    screen.button(1, false);
    EXPECT_TRUE(runUntil([&] { return pointerSeen(iplug::igraphics::PointerEvent::Up, before); }));
    closeView(view);
}

TEST_F(EditorViewTest, OnlyOneViewIsAttachedAtATime)
{
    EditorView* first = openView();
    EditorView* second = makeView();
    EXPECT_EQ(second->attached(screen.parent(), "X11EmbedWindowID"), kResultFalse);
    // Both views share the one editor, so a second attach is refused whether it comes from the
    // other view or from the one already attached. The single child window below shows that
    // neither refusal left a window behind.
    EXPECT_EQ(first->attached(screen.parent(), "X11EmbedWindowID"), kResultFalse) << "attached twice";
    EXPECT_EQ(screen.childCount(), 1u);
    closeView(first);
    // The refusal is not lasting: once the first view is closed, the second can attach. The open
    // count of 2 covers just the two successful attaches.
    EXPECT_EQ(second->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(editor.opens, 2);
    closeView(second);
}

TEST_F(EditorViewTest, AttachingFailsCleanlyWithoutWhatItNeeds)
{
    struct Case {
        const char* name;
        bool frame, runLoop;
        void* parent;
        const char* type;
    };
    // Each row spoils one condition and keeps the rest valid, so a failure can be put down to that
    // condition alone. X window ids travel as pointer values, hence the cast of a plain number.
    const Case cases[] = {
        {"no frame", false, true, screen.parent(), "X11EmbedWindowID"},
        {"a frame without a run loop", true, false, screen.parent(), "X11EmbedWindowID"},
        {"no parent", true, true, nullptr, "X11EmbedWindowID"},
        {"a parent id that is no window", true, true, reinterpret_cast<void*>(uintptr_t(0x7FFFFF0)), "X11EmbedWindowID"},
        {"another platform", true, true, screen.parent(), "HWND"},
    };
    for (const Case& c : cases) {
        // A null loop makes a frame that has no run loop to offer. The frame is declared before
        // the view and so outlives it within each pass.
        test::TestFrame bare(c.runLoop ? &runLoop : nullptr);
        vst3::IPlugView* view = vst3::createEditorView("editor", &editor, nullptr);
        view->setFrame(c.frame ? &bare : nullptr);
        // The test asks just for something other than success, because the result code may differ
        // from case to case.
        EXPECT_NE(view->attached(c.parent, c.type), kResultOk) << c.name;
        EXPECT_EQ(editor.opens, 0) << c.name;
        EXPECT_EQ(screen.childCount(), 0u) << c.name;
        EXPECT_EQ(runLoop.handlers() + runLoop.timerCount(), 0u) << c.name;
        EXPECT_EQ(view->release(), 0u) << c.name;
    }
    // And the editor still opens afterwards.
    closeView(openView());
}

TEST_F(EditorViewTest, AHostThatDestroysItsWindowFirstIsSurvived)
{
    EditorView* view = openView();
    ASSERT_TRUE(runUntil([&] { return editor.paints == 1; }));
    // X destroys child windows along with their parent, so the editor's own window goes too while
    // the view still believes it is attached.
    screen.replaceParent();
    // The window is gone under us: events, timers, resizes and the removal
    // meet a dead window id, which must not end the host's process.
    editor.dirty = true;
    editor.window->setCursor(iplug::igraphics::Cursor::Hand);
    editor.window->requestResize(1459, 831);
    runLoop.runFor(100);
    ViewRect r{0, 0, 2064, 1176};
    view->onSize(&r);
    closeView(view);
    EXPECT_EQ(editor.closes, 1);
    // Opening again under the new parent shows that the lost window left the editor free to be
    // attached once more.
    closeView(openView());
}

TEST_F(EditorViewTest, AReleasedViewThatWasNeverRemovedClosesItself)
{
    EditorView* view = openView();
    // The handler and the timer are still registered here, yet the count reaches 0: being
    // registered on the loop does not keep the view alive. The last release therefore has to do
    // the work of the missing removal.
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(editor.closes, 1);
    EXPECT_EQ(screen.childCount(), 0u);
    EXPECT_EQ(runLoop.handlers() + runLoop.timerCount(), 0u);
}

TEST_F(EditorViewTest, EveryCallIsHarmlessWithTheEditorClosed)
{
    // The first pass uses a view that was never attached, the second one that was attached and
    // removed. Both must answer the same calls in the same way.
    for (bool everOpened : {false, true}) {
        EditorView* view = makeView();
        if (everOpened) {
            ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
            view->removed();
        }
        ViewRect r{0, 0, 700, 300};
        EXPECT_EQ(view->onSize(&r), kResultOk);
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(view->getSize(&r), kResultOk);
        // With no editor to take them, keys and the wheel are reported as not handled, whereas
        // size, focus and scale calls are still accepted.
        EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
        EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
        EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
        EXPECT_EQ(view->onFocus(1), kResultOk);
        EXPECT_EQ(view->setContentScaleFactor(1.5f), kResultOk);
        EXPECT_EQ(view->setContentScaleFactor(1.0f), kResultOk);
        // Called directly, as a host might still deliver a callback after the removal.
        view->onTimer();
        view->onFDIsSet(0);
        EXPECT_EQ(view->removed(), kResultFalse);
        EXPECT_EQ(view->getSize(nullptr), vst3::kInvalidArgument);
        EXPECT_EQ(view->onSize(nullptr), vst3::kInvalidArgument);
        EXPECT_EQ(view->checkSizeConstraint(nullptr), vst3::kInvalidArgument);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_TRUE(frame.resizes.empty());
    // The second pass opened the editor once, and the repeated removal must not close it a second
    // time.
    EXPECT_EQ(editor.closes, editor.opens);
}

// --- Sizes --------------------------------------------------------------------

TEST_F(EditorViewTest, TheSizeBeforeOpeningIsTheEditorsAtTheDesktopsScale)
{
    EditorView* view = makeView();
    ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(sizeOf(r), (FakeEditor::Size{1032, 588}));
    EXPECT_EQ(view->canResize(), kResultTrue);
    view->setContentScaleFactor(2.0f);
    view->getSize(&r);
    EXPECT_EQ(sizeOf(r), (FakeEditor::Size{2064, 1176}));
    ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
    // The host sizes its window from the answer given before attaching, so the window must open at
    // that same size.
    EXPECT_EQ(screen.childSize(), (FakeEditor::Size{2064, 1176}));
    EXPECT_DOUBLE_EQ(editor.window->contentScale(), 2.0);
    closeView(view);
}

// The shape is 1032 : 588. Asked for 1200 x 588, the width moved, so the height becomes 1200 * 588
// / 1032 = 683.7, rounded to 684. Asked for 1032 x 700, the height moved, giving a width of 1229.
// The limits are half and four times the base size, 516 x 294 and 4128 x 2352. 2064 x 1177 is one
// pixel off the shape and is left alone, so rounding does not provoke a correction.
TEST_F(EditorViewTest, SizeConstraintsKeepTheShapeAndTheScaleLimits)
{
    struct Case {
        FakeEditor::Size asked, given;
    };
    // From a window at 1032 x 588: the side that moved most decides.
    const Case cases[] = {
        {{1032, 588}, {1032, 588}},   {{1459, 831}, {1459, 831}},  {{1200, 588}, {1200, 684}},
        {{1032, 700}, {1229, 700}},   {{100, 50}, {516, 294}},     {{9000, 9000}, {4128, 2352}},
        {{4128, 2352}, {4128, 2352}}, {{516, 294}, {516, 294}},    {{2064, 1177}, {2064, 1177}},
    };
    EditorView* view = makeView();
    for (const Case& c : cases) {
        // The rectangle starts away from the origin to show that a correction moves the right and
        // bottom edges and leaves the top left corner in place.
        ViewRect r{10, 20, 10 + c.asked.width, 20 + c.asked.height};
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(sizeOf(r), c.given) << c.asked.width << " x " << c.asked.height;
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
    }
    view->release();
}

TEST_F(EditorViewTest, ThePluginsOwnResizeGoesThroughTheFrame)
{
    EditorView* view = openView();
    const int paints = editor.paints;
    editor.window->requestResize(1459, 831);
    EXPECT_EQ(screen.childSize(), (FakeEditor::Size{1459, 831})) << "the window follows at once";
    EXPECT_TRUE(frame.resizes.empty()) << "the host is told from the timer, not inside the editor's call";
    ASSERT_TRUE(runUntil([&] { return !frame.resizes.empty(); }));
    EXPECT_EQ(sizeOf(frame.resizes.back()), (FakeEditor::Size{1459, 831}));
    ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(sizeOf(r), (FakeEditor::Size{1459, 831}));
    EXPECT_TRUE(editor.resized.empty()) << "the editor is not told back its own size";
    EXPECT_GT(editor.paints, paints);
    // This point lies outside the old 1032 x 588 area, so the editor's colour here can come only
    // from a paint at the new size.
    EXPECT_EQ(screen.pixel(1350, 820), editor.colour) << "repainted at the new size";
    closeView(view);
}

TEST_F(EditorViewTest, TheLayoutsResizeAtOpeningReachesTheHost)
{
    // The layout runs inside the attach call, so this resize is requested before the host has got
    // its answer. It must still be reported to the host later, from the loop.
    editor.layout = [](iplug::igraphics::WindowSystem& w) { w.requestResize(2064, 1176); };
    EditorView* view = openView();
    EXPECT_EQ(screen.childSize(), (FakeEditor::Size{2064, 1176}));
    ASSERT_TRUE(runUntil([&] { return !frame.resizes.empty(); }));
    EXPECT_EQ(sizeOf(frame.resizes.back()), (FakeEditor::Size{2064, 1176}));
    closeView(view);

    // A resize to the size the window has is nothing for the host.
    frame.resizes.clear();
    // A new view starts at 1032 x 588 again, not at the size the previous one was closed with, so
    // this request changes nothing.
    editor.layout = [](iplug::igraphics::WindowSystem& w) { w.requestResize(1032, 588); };
    view = openView();
    runLoop.runFor(100);
    EXPECT_TRUE(frame.resizes.empty());
    closeView(view);
}

TEST_F(EditorViewTest, AHostResizeOfTheWrongShapeIsCorrectedFromTheNextTick)
{
    EditorView* view = openView();
    ViewRect wrong{0, 0, 1200, 588};
    EXPECT_EQ(view->onSize(&wrong), kResultOk);
    // The call succeeds, but the window takes the corrected size at once: the width of 1200 is
    // kept and the height becomes 684. The editor is told that size, not the one the host passed.
    EXPECT_EQ(screen.childSize(), (FakeEditor::Size{1200, 684}));
    ASSERT_EQ(editor.resized.size(), 1u);
    EXPECT_EQ(editor.resized[0], (FakeEditor::Size{1200, 684}));
    // The host is not called back from inside its own resize call; the correction waits for the
    // timer.
    EXPECT_TRUE(frame.resizes.empty());
    ASSERT_TRUE(runUntil([&] { return !frame.resizes.empty(); }));
    EXPECT_EQ(sizeOf(frame.resizes[0]), (FakeEditor::Size{1200, 684}));

    // A host that insists on the wrong size is not asked again and again.
    view->onSize(&wrong);
    runLoop.runFor(100);
    // Still the one request from before. Repeating it for the same wrong size could keep host and
    // view resizing each other without end.
    EXPECT_EQ(frame.resizes.size(), 1u);
    closeView(view);
}

TEST_F(EditorViewTest, ContentScaleTwoDoublesTheWindow)
{
    EditorView* view = openView();
    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_DOUBLE_EQ(editor.window->contentScale(), 2.0);
    // Unlike a resize the editor asked for, this one comes from outside, so the editor is told its
    // new size as well as the host.
    ASSERT_EQ(editor.resized.size(), 1u);
    EXPECT_EQ(editor.resized[0], (FakeEditor::Size{2064, 1176}));
    ASSERT_TRUE(runUntil([&] { return !frame.resizes.empty(); }));
    EXPECT_EQ(sizeOf(frame.resizes.back()), (FakeEditor::Size{2064, 1176}));
    EXPECT_EQ(screen.childSize(), (FakeEditor::Size{2064, 1176}));
    // The limits grow with the desktop's scale.
    ViewRect big{0, 0, 8256, 4704};
    view->checkSizeConstraint(&big);
    // At scale 1 the largest size was 4128 x 2352; at scale 2 it is twice that, so this request
    // passes unchanged.
    EXPECT_EQ(sizeOf(big), (FakeEditor::Size{8256, 4704}));
    EXPECT_EQ(view->setContentScaleFactor(0.0f), vst3::kInvalidArgument);
    closeView(view);
}

TEST_F(EditorViewTest, TheRunLoopIsOfferedOnceAttached)
{
    EditorView* view = makeView();
    vst3::IRunLoop* offered = nullptr;
    view->setRunLoopListener([&](vst3::IRunLoop* loop) { offered = loop; });
    // The view has its frame by now, since attaching below would fail without one, but the loop is
    // not passed to the listener until the attach.
    EXPECT_EQ(offered, nullptr);
    ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(offered, &runLoop);
    closeView(view);
}

} // namespace
