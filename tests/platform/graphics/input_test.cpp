/*
 * Sends pointer and key events into the graphics context and checks which control hears them, what
 * the parameters become and which gestures reach the delegate. Two recording controls share the
 * surface side by side for the routing tests; tests of real controls first remove them and attach
 * their own. Edits made by the user show up in delegate.log as begin, perform and end, so the
 * log's length and order prove that a drag or click is one gesture. Painting is needed only before
 * a pixel or a dirty flag is read.
 */
#include "platform/graphics/ibbutton_control.h"
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/ibslider_control.h"
#include "platform/graphics/ibswitch_control.h"
#include "platform/graphics/icorner_resizer_control.h"
#include "support/graphics_fixture.h"

using namespace iplug::igraphics;
using Kind = PointerEvent::Kind;

namespace {

// Records the hooks it receives.
struct Probe : IControl {
    // Hook names in order of arrival, compared as a whole list, so an extra or missing event fails
    // too.
    std::vector<std::string> calls;
    explicit Probe(const IRECT& r, int param = kNoParameter) : IControl(r, param) {}
    void OnMouseDown(float, float, const IMouseMod& m) override { calls.push_back(m.R ? "down right" : "down"); }
    void OnMouseUp(float, float, const IMouseMod&) override { calls.push_back("up"); }
    void OnMouseDrag(float x, float, float, float, const IMouseMod&) override
    {
        // The position is truncated to a whole number to keep the expected strings simple.
        calls.push_back("drag " + std::to_string(int(x)));
    }
    void OnMouseDblClick(float x, float y, const IMouseMod& m) override
    {
        calls.push_back("double");
        // The base class does the reset of the parameter to its default, so leaving this call out
        // would break the double click test.
        IControl::OnMouseDblClick(x, y, m);
    }
    void OnMouseWheel(float, float, const IMouseMod&, float d) override { calls.push_back("wheel " + std::to_string(int(d))); }
    void OnMouseOver(float x, float y, const IMouseMod& m) override
    {
        // Recorded on entering only. The flag has to be read before the base call, which takes
        // note that the pointer is over the control.
        if (!GetMouseIsOver())
            calls.push_back("over");
        IControl::OnMouseOver(x, y, m);
    }
    void OnMouseOut() override
    {
        calls.push_back("out");
        IControl::OnMouseOut();
    }
    void Draw(IGraphics& gr) override { gr.FillRect({255, 255, 255, 255}, rect); }
};

using Calls = std::vector<std::string>;

} // namespace

// Splits the surface between a, on the left with parameter 1 and tag 1, and b, on the right with
// tag 2 and no parameter. RemoveAllControls() takes both away, so a test that calls it must not
// use a or b afterwards.
class InputTest : public GraphicsTest {
protected:
    InputTest()
    {
        g.EnableMouseOver(true);
        a = static_cast<Probe*>(g.AttachControl(new Probe(IRECT(0, 0, 100, 100), 1), 1));
        b = static_cast<Probe*>(g.AttachControl(new Probe(IRECT(100, 0, 200, 100)), 2));
    }
    Probe* a;
    Probe* b;
};

TEST_F(InputTest, APressCapturesThePointerUntilItsRelease)
{
    send(Kind::Down, 50, 50);
    // The pointer is above b here, yet a receives it as a drag because a took the press.
    send(Kind::Move, 150, 50);
    send(Kind::Down, 150, 50, 3); // a second button while one is held goes nowhere
    send(Kind::Up, 150, 50, 3);
    send(Kind::Up, 150, 50);
    EXPECT_EQ(a->calls, (Calls{"down", "drag 150", "up"}));
    EXPECT_EQ(b->calls, (Calls{"over"})); // the release lands on b: now over it
}

TEST_F(InputTest, ALostReleaseEndsTheCaptureWithARelease)
{
    send(Kind::Down, 50, 50);
    send(Kind::CaptureLost, 50, 50);
    send(Kind::Move, 60, 50);
    // The lost capture gives a its "up", so the next move is plain hovering and not a drag.
    EXPECT_EQ(a->calls, (Calls{"down", "up", "over"}));
    a->calls.clear();
    send(Kind::Down, 50, 50);
    // Closing the window during a press has to deliver the release as well, or the control would
    // stay pressed.
    g.closeWindow();
    EXPECT_EQ(a->calls, (Calls{"down", "up"}));
}

TEST_F(InputTest, HiddenControlsGetNoEventsAndAreNotDrawn)
{
    b->Hide(true);
    send(Kind::Move, 150, 50);
    send(Kind::Down, 150, 50);
    send(Kind::Up, 150, 50);
    send(Kind::Wheel, 150, 50);
    EXPECT_TRUE(b->calls.empty());
    paint();
    // Nothing else lies under b, so the hidden control leaves the background's 0.
    EXPECT_EQ(pixel(150, 50), 0u);
    EXPECT_EQ(pixel(50, 50), 0xFFFFFFu);
    // Hidden while pressed: the press ends without another event.
    send(Kind::Down, 50, 50);
    a->Hide(true);
    send(Kind::Up, 50, 50);
    EXPECT_EQ(a->calls, (Calls{"down"}));
}

TEST_F(InputTest, OverAndOutFollowThePointer)
{
    send(Kind::Enter, 10, 10);
    send(Kind::Move, 20, 10);
    send(Kind::Move, 120, 10);
    // The point lies outside the surface, which is 200 wide, so b gets its "out" with no other
    // control to enter.
    send(Kind::Leave, 250, 10);
    EXPECT_EQ(a->calls, (Calls{"over", "out"}));
    EXPECT_EQ(b->calls, (Calls{"over", "out"}));
    // With mouse over switched off the same move adds no call: the count stays at the two from
    // before.
    g.EnableMouseOver(false);
    send(Kind::Move, 20, 10);
    EXPECT_EQ(a->calls.size(), 2u);
}

TEST_F(InputTest, ADoubleClickReturnsAParameterToItsDefaultAsOneGesture)
{
    delegate.GetParam(1)->InitDouble("p", 0.25, 0.0, 1.0, 0.01);
    delegate.GetParam(1)->Set(0.9);
    send(Kind::Down, 50, 50);
    send(Kind::Up, 50, 50);
    // The second press arrives as a DoubleClick instead of a Down, and has its own release.
    send(Kind::DoubleClick, 50, 50);
    send(Kind::Up, 50, 50);
    EXPECT_EQ(a->calls, (Calls{"down", "up", "over", "double", "up"}));
    EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 0.25);
    // The reset from 0.9 to 0.25 is wrapped in a begin and an end, like a drag.
    EXPECT_EQ(delegate.log, (Calls{"begin 1", "perform 1", "end 1"}));
    // A control with no parameter: the double click changes nothing.
    send(Kind::DoubleClick, 150, 50);
    EXPECT_EQ(delegate.log.size(), 3u);
}

TEST_F(InputTest, AKnobDragIsOneGestureFromPressToRelease)
{
    // The strip's 65 frames share one colour because only the frame height of 40 matters for the
    // travel.
    resources.writeStrip("knob.png", 40, 40, std::vector<uint32_t>(65, 0x808080));
    delegate.GetParam(2)->InitDouble("q", 0.0, 0.0, 1.0, 0.001);
    g.RemoveAllControls();
    auto* knob = new IBKnobControl(0, 0, g.LoadBitmap("knob.png", 65), 2, EDirection::Vertical, 1.0);
    g.AttachControl(knob, 2);
    send(Kind::Down, 20, 30);
    for (int y = 29; y >= 20; --y)
        send(Kind::Move, 20, y);
    send(Kind::Up, 20, 20);
    // One begin, ten performs for the ten moves from 30 down to 20, and one end.
    ASSERT_EQ(delegate.log.size(), 12u);
    EXPECT_EQ(delegate.log.front(), "begin 2");
    EXPECT_EQ(delegate.log.back(), "end 2");
    EXPECT_NEAR(delegate.GetParam(2)->Value(), 10.0 / 40.0, 1e-3); // travel over height x gearing
    // The wheel is a gesture of its own.
    delegate.log.clear();
    // Two wheel events follow but the log holds one gesture: the first carries no step and must
    // leave no trace. The second is built by hand to set its wheelDelta.
    send(Kind::Wheel, 20, 20, 0);
    iplug::igraphics::PointerEvent e;
    e.kind = Kind::Wheel;
    e.x = e.y = 20;
    e.wheelDelta = 1;
    g.onPointer(e);
    EXPECT_EQ(delegate.log, (Calls{"begin 2", "perform 2", "end 2"}));
}

TEST_F(InputTest, ASwitchStepsThroughItsFramesAndWrapsAround)
{
    delegate.GetParam(3)->InitInt("s", 0, 0, 2);
    resources.writeStrip("switch3.png", 20, 20, {0xFF0000, 0x00FF00, 0x0000FF});
    g.RemoveAllControls();
    auto* sw = new IBSwitchControl(0, 0, g.LoadBitmap("switch3.png", 3), 3);
    g.AttachControl(sw);
    std::vector<int> seen;
    // Each press moves one step within 0 to 2, so from 0 the values run 1, 2, 0, 1.
    for (int i = 0; i < 4; ++i) {
        send(Kind::Down, 5, 5);
        send(Kind::Up, 5, 5);
        seen.push_back(delegate.GetParam(3)->Int());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(InputTest, ASliderFollowsThePointerOrStepsFromItsStoredDragValue)
{
    resources.writeStrip("handle.png", 20, 10, {0xFFFFFF});
    delegate.GetParam(0)->InitDouble("level", 0.0, 0.0, 1.0, 0.001);
    delegate.GetParam(3)->InitInt("octave", 0, 0, 2);
    g.RemoveAllControls();
    const IBitmap handle = g.LoadBitmap("handle.png");
    // The length of 110 less the handle's height of 10 leaves 100 of travel. The empty bitmap
    // means no track is drawn.
    auto* level = new IBSliderControl(0, 0, 110, handle, IBitmap(), 0);
    auto* octave = new IBSliderControl(50, 0, 110, handle, IBitmap(), 3);
    g.AttachControl(level);
    g.AttachControl(octave);
    EXPECT_EQ(level->GetRECT(), IRECT(0, 0, 20, 110));
    // Not stepped: the handle's centre follows the pointer (top = maximum).
    send(Kind::Down, 10, 5);
    // The handle's centre runs from 5 to 105, so 55 is halfway: 1 - 50 / 100 = 0.5.
    send(Kind::Move, 10, 55);
    send(Kind::Up, 10, 55);
    EXPECT_NEAR(delegate.GetParam(0)->Value(), 0.5, 1e-3);
    // Stepped: from the value at the press, by the travel over the length;
    // the parameter takes the nearest step.
    send(Kind::Down, 60, 100);
    send(Kind::Move, 60, 100 - 27.5);
    send(Kind::Up, 60, 100 - 27.5);
    // The drag value keeps the exact 27.5 / 110 = 0.25, so slow drags add up; the parameter takes
    // the nearest of 0, 1 and 2, and 0.25 x 2 = 0.5 rounds up to 1.
    EXPECT_DOUBLE_EQ(octave->GetMouseDragValue(), 0.25);
    EXPECT_EQ(delegate.GetParam(3)->Int(), 1);
    paint();
    // The handle stands at the stepped value 0.5 and not at the drag value: its top is 0.5 x 100 =
    // 50.
    EXPECT_EQ(octave->GetHandleRECT(octave->GetValue()), IRECT(50, 50, 70, 60));
    EXPECT_EQ(pixel(60, 55), 0xFFFFFFu);
    EXPECT_EQ(pixel(60, 45), 0u);
}

TEST_F(InputTest, ABitmapButtonShowsItsSecondFrameWhilePressed)
{
    resources.writeStrip("button.png", 20, 20, {0xFF0000, 0x00FF00});
    g.RemoveAllControls();
    int actions = 0;
    g.AttachControl(new IBButtonControl(0, 0, g.LoadBitmap("button.png", 2), [&](IControl*) { ++actions; }));
    send(Kind::Down, 5, 5);
    paint();
    EXPECT_EQ(pixel(5, 5), 0x00FF00u);
    send(Kind::Up, 5, 5);
    paint();
    EXPECT_EQ(pixel(5, 5), 0xFF0000u);
    send(Kind::DoubleClick, 5, 5); // a quick second press is a press
    send(Kind::Up, 5, 5);
    // Two full presses, two actions, even though the second began as a double click.
    EXPECT_EQ(actions, 2);
}

TEST_F(InputTest, ValuesFromThePlugInReachItsControlsOnly)
{
    g.setControlValue(1, 0.75);
    // An index of -1 must not match b merely because b has no parameter.
    g.setControlValue(-1, 0.5);
    EXPECT_DOUBLE_EQ(a->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(b->GetValue(), 0.0);
    // Values coming from the plug-in are not reported back to it as edits.
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(InputTest, ControlsAreFoundByTagAndRepaintOnlyWhenDirty)
{
    EXPECT_EQ(g.GetControlWithTag(1), a);
    EXPECT_EQ(g.GetControlWithTag(2), b);
    EXPECT_EQ(g.GetControlWithTag(3), nullptr);
    EXPECT_EQ(g.GetControlWithTag(-1), nullptr);
    EXPECT_TRUE(g.needsRepaint());
    paint();
    EXPECT_FALSE(g.needsRepaint());
    // The argument false does not clear the flag: the control is still marked for repainting.
    b->SetDirty(false);
    EXPECT_TRUE(g.needsRepaint());
    paint();
    g.SetAllControlsDirty();
    EXPECT_TRUE(a->IsDirty() && b->IsDirty());
}

TEST_F(InputTest, KeysGoToTheControlUnderThePointer)
{
    // Lies over part of a and takes the letter a alone. The return value tells the caller whether
    // the key was used up, so a refused key stays available to the host.
    struct KeyTaker : Probe {
        using Probe::Probe;
        bool OnKeyDown(float, float, const KeyEvent& k) override { return k.keysym == 'a'; }
    };
    g.AttachControl(new KeyTaker(IRECT(0, 0, 50, 50)));
    KeyEvent key;
    key.keysym = 'a';
    // A move has to come first, since it decides which control the keys go to.
    send(Kind::Move, 10, 10);
    EXPECT_TRUE(g.onKey(key));
    key.keysym = 'b';
    EXPECT_FALSE(g.onKey(key));
    send(Kind::Move, 150, 10);
    key.keysym = 'a';
    EXPECT_FALSE(g.onKey(key)); // b takes no keys
}

TEST(EditorDelegate, NegativeAndOutOfRangeIndexesNameNoParameter)
{
    GestureDelegate d;
    // The delegate has parameters 0 to 3, so 4 is the first index past the end.
    for (const int i : {-1, -55, -114, 4, 1000})
        EXPECT_EQ(d.GetParam(i), nullptr) << i;
    EXPECT_NE(d.GetParam(0), nullptr);
    d.SendParameterValueFromUI(-55, 1.0); // harmless
}
