#pragma once

// A test acting as the host of one editor view.

#include "support/test_x_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace test {

class EditorViewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A view whose frame is set, as a host makes it.
    vst3::EditorView* makeView();
    // A view made and attached to the parent.
    vst3::EditorView* openView();
    void closeView(vst3::EditorView* view);
    bool runUntil(const std::function<bool()>& done) { return runLoop.runUntil(done); }
    bool pointerSeen(iplug::igraphics::PointerEvent::Kind kind, size_t from = 0) const;

    TestScreen screen;
    TestRunLoop runLoop;
    TestFrame frame{&runLoop};
    FakeEditor editor;
};

} // namespace test
