/*
 * Acts as the host of one editor view: it creates the view, hands it a frame, attaches it to the
 * test screen's parent, and on closing undoes those steps in reverse. The fake editor it passes in
 * keeps a list of pointer events, which pointerSeen() searches.
 */
#include "support/editor_view_fixture.h"

#include <algorithm>

namespace test {

// --- Fixture ------------------------------------------------------------------

void EditorViewTest::SetUp()
{
    ASSERT_TRUE(screen.ok()) << "no X display: run under xvfb-run";
    editor.windowExists = [this] { return screen.childCount() == 1; };
    screen.parkPointer();
}

void EditorViewTest::TearDown()
{
    EXPECT_EQ(runLoop.refs, 1) << "the run loop's references are given back";
}

vst3::EditorView* EditorViewTest::makeView()
{
    auto* view = vst3::createEditorView("editor", &editor, nullptr);
    view->setFrame(&frame);
    return view;
}

vst3::EditorView* EditorViewTest::openView()
{
    vst3::EditorView* view = makeView();
    EXPECT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), vst3::kResultOk);
    return view;
}

void EditorViewTest::closeView(vst3::EditorView* view)
{
    // Any release count other than 0 here means something still holds the view.
    view->removed();
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
}

bool EditorViewTest::pointerSeen(iplug::igraphics::PointerEvent::Kind kind, size_t from) const
{
    // Clamping makes a start past the end an empty search: with 3 events, from = 5 begins at 3 and
    // finds nothing.
    return std::any_of(editor.pointer.begin() + long(std::min(from, editor.pointer.size())), editor.pointer.end(),
                       [&](const auto& e) { return e.kind == kind; });
}

} // namespace test
