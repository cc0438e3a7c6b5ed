// What the X server sends the editor's window arrives at the editor as plain
// pointer and key events: presses with capture, the wheel, crossings, double
// clicks, keys (the host's forwarded ones too), and a release that can no
// longer come ends the capture.

#include "support/editor_view_fixture.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using iplug::igraphics::Cursor;
using iplug::igraphics::PointerEvent;
using test::EditorViewTest;

// Opens a view for each test and reads the recorded pointer events in order, with `seen` as the
// reading position. next() moves it just past the event it returns, so no event is matched twice,
// and catchUp() moves it past everything recorded so far.
class X11InputTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        view = openView();
        // Waits for the first paint, so that the window is up before a test sends it input.
        ASSERT_TRUE(runUntil([&] { return editor.paints == 1; }));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no view
        // to close.
        if (view)
            closeView(view);
        EditorViewTest::TearDown();
    }
    // Waits for the next pointer event of a kind after the ones seen so far.
    const PointerEvent* next(PointerEvent::Kind kind)
    {
        // Events of other kinds before the match are skipped for good: with Enter, Move, Down
        // recorded and seen at 0, next(Down) leaves seen at 3. When the wait runs out, seen stays
        // as it was. The result points into editor.pointer, so use it before the loop runs again
        // and adds events.
        const size_t from = seen;
        if (!runUntil([&] { return pointerSeen(kind, from); }))
            return nullptr;
        for (size_t i = from; i < editor.pointer.size(); ++i)
            if (editor.pointer[i].kind == kind) {
                seen = i + 1;
                return &editor.pointer[i];
            }
        return nullptr;
    }
    void catchUp()
    {
        // Runs for a fixed time, as there is no particular event to wait for.
        runLoop.runFor(30);
        seen = editor.pointer.size();
    }

    vst3::EditorView* view = nullptr;
    size_t seen = 0;
};

TEST_F(X11InputTest, APressCapturesThePointerUntilItsRelease)
{
    screen.moveTo(100, 120);
    screen.button(1, true);
    const PointerEvent* down = next(PointerEvent::Down);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->button, 1);
    EXPECT_TRUE(down->left);
    EXPECT_DOUBLE_EQ(down->x, 100);
    EXPECT_DOUBLE_EQ(down->y, 120);

    // Dragged beyond the window, the editor still follows.
    screen.moveTo(1200, 800);
    // Looks at the newest event instead of the next Move, since the editor may be told of
    // positions on the way.
    ASSERT_TRUE(runUntil([&] { return !editor.pointer.empty() && editor.pointer.back().x == 1200; }));
    EXPECT_EQ(editor.pointer.back().kind, PointerEvent::Move);
    EXPECT_TRUE(editor.pointer.back().left);

    screen.button(1, false);
    const PointerEvent* up = next(PointerEvent::Up);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->button, 1);
    // A release reports the state after it: button 1 is named, but left is no longer held.
    EXPECT_FALSE(up->left);
    EXPECT_DOUBLE_EQ(up->x, 1200);
    EXPECT_DOUBLE_EQ(up->y, 800);
}

TEST_F(X11InputTest, ButtonsAndTheWheel)
{
    struct Case {
        int xButton;
        PointerEvent::Kind kind;
        int button;
        double wheel;
    };
    // X reports a wheel step as a press and release of button 4 or 5. The editor gets one Wheel
    // event of +1 or -1 with button 0, and the X release is dropped.
    const Case cases[] = {
        {1, PointerEvent::Down, 1, 0.0},
        {2, PointerEvent::Down, 2, 0.0},
        {3, PointerEvent::Down, 3, 0.0},
        {4, PointerEvent::Wheel, 0, 1.0},
        {5, PointerEvent::Wheel, 0, -1.0},
    };
    int at = 50;
    for (const Case& c : cases) {
        // Far enough apart that no two presses make a double click.
        screen.moveTo(at += 40, 200);
        catchUp();
        screen.button(c.xButton, true);
        screen.button(c.xButton, false);
        const PointerEvent* e = next(c.kind);
        ASSERT_NE(e, nullptr) << "button " << c.xButton;
        EXPECT_EQ(e->button, c.button) << "button " << c.xButton;
        EXPECT_DOUBLE_EQ(e->wheelDelta, c.wheel) << "button " << c.xButton;
        if (c.kind == PointerEvent::Down) {
            const PointerEvent* up = next(PointerEvent::Up);
            ASSERT_NE(up, nullptr) << "button " << c.xButton;
            EXPECT_EQ(up->button, c.button);
        } else {
            // An absence cannot be waited for, so the loop gets time to deliver a stray Up before
            // the check.
            runLoop.runFor(30);
            EXPECT_FALSE(pointerSeen(PointerEvent::Up, seen)) << "button " << c.xButton << " has no release";
        }
    }
}

TEST_F(X11InputTest, EnteringAndLeavingTheWindow)
{
    screen.moveTo(60, 60);
    ASSERT_NE(next(PointerEvent::Enter), nullptr);
    // Outside the window and with no button held, so no capture keeps the pointer with the editor.
    screen.moveTo(1300, 850);
    ASSERT_NE(next(PointerEvent::Leave), nullptr);
}

TEST_F(X11InputTest, ModifiersComeWithThePress)
{
    screen.moveTo(300, 300);
    screen.key(XK_Shift_L, true);
    screen.key(XK_Control_L, true);
    screen.button(3, true);
    screen.button(3, false);
    // Both keys are up again before next() waits for the press, so the flags have to come from the
    // event and not from the keyboard's present state.
    screen.key(XK_Control_L, false);
    screen.key(XK_Shift_L, false);
    const PointerEvent* down = next(PointerEvent::Down);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(down->shift);
    EXPECT_TRUE(down->control);
    EXPECT_FALSE(down->alt);
    // X gives a button event the state from just before it, so the press has to add its own button
    // for this to hold.
    EXPECT_TRUE(down->right);
}

TEST_F(X11InputTest, DoubleClicksAsDesktopsCountThem)
{
    struct Case {
        const char* name;
        unsigned long gapMs;
        int dx, dy, secondButton;
        bool isDouble;
    };
    // The gap runs from press to press. 400 ms still counts and 401 does not; 5 pixels off on both
    // axes counts and 6 on one does not.
    const Case cases[] = {
        {"quick, same place", 120, 0, 0, 1, true},
        {"at the interval", 400, 0, 0, 1, true},
        {"past the interval", 401, 0, 0, 1, false},
        {"a few pixels away", 100, 5, -5, 1, true},
        {"too far away", 100, 6, 0, 1, false},
        {"another button", 100, 0, 0, 3, false},
    };
    unsigned long t = 100000;
    for (const Case& c : cases) {
        // Ten seconds on, so a case's first press is no second click to the case before.
        t += 10000;
        screen.sendButton(1, true, t, 200, 200);
        screen.sendButton(1, false, t + 50, 200, 200);
        screen.sendButton(c.secondButton, true, t + c.gapMs, 200 + c.dx, 200 + c.dy);
        screen.sendButton(c.secondButton, false, t + c.gapMs + 50, 200 + c.dx, 200 + c.dy);
        // Taken after the sending, which relies on the events reaching the editor only once
        // runUntil() runs the loop.
        const size_t from = editor.pointer.size();
        ASSERT_TRUE(runUntil([&] {
            // Two releases mean that both presses have been delivered as well.
            return std::count_if(editor.pointer.begin() + long(from), editor.pointer.end(),
                                 [](const PointerEvent& p) { return p.kind == PointerEvent::Up; }) == 2;
        })) << c.name;
        std::vector<PointerEvent::Kind> presses;
        for (size_t i = from; i < editor.pointer.size(); ++i)
            if (editor.pointer[i].kind == PointerEvent::Down || editor.pointer[i].kind == PointerEvent::DoubleClick)
                presses.push_back(editor.pointer[i].kind);
        ASSERT_EQ(presses.size(), 2u) << c.name;
        EXPECT_EQ(presses[0], PointerEvent::Down) << c.name;
        EXPECT_EQ(presses[1], c.isDouble ? PointerEvent::DoubleClick : PointerEvent::Down) << c.name;
    }
    // A third quick click starts a new count.
    t += 10000;
    const size_t from = editor.pointer.size();
    for (int i = 0; i < 3; ++i) {
        // Presses at t, t + 100 and t + 200: each is within the interval of the one before, yet
        // the third is a plain Down because the double click used up the first two.
        screen.sendButton(1, true, t + 100 * i, 200, 200);
        screen.sendButton(1, false, t + 100 * i + 20, 200, 200);
    }
    std::vector<PointerEvent::Kind> presses;
    ASSERT_TRUE(runUntil([&] {
        // The condition runs many times, so the list is rebuilt on each pass; the last pass leaves
        // the three presses for the check below.
        presses.clear();
        for (size_t i = from; i < editor.pointer.size(); ++i)
            if (editor.pointer[i].kind == PointerEvent::Down || editor.pointer[i].kind == PointerEvent::DoubleClick)
                presses.push_back(editor.pointer[i].kind);
        return presses.size() == 3;
    }));
    EXPECT_EQ(presses, (std::vector{PointerEvent::Down, PointerEvent::DoubleClick, PointerEvent::Down}));
}

TEST_F(X11InputTest, ARealDoubleClick)
{
    screen.moveTo(400, 300);
    // No times are given here: the two clicks follow each other without a wait at one place.
    for (int i = 0; i < 2; ++i) {
        screen.button(1, true);
        screen.button(1, false);
    }
    const PointerEvent* dbl = next(PointerEvent::DoubleClick);
    ASSERT_NE(dbl, nullptr);
    EXPECT_EQ(dbl->button, 1);
}

TEST_F(X11InputTest, ClosingTheEditorEndsAPressWithCaptureLost)
{
    screen.moveTo(100, 100);
    screen.button(1, true);
    ASSERT_NE(next(PointerEvent::Down), nullptr);
    // Removed with the button still down, so the editor cannot get the Up; CaptureLost has to be
    // its last pointer event.
    view->removed();
    EXPECT_EQ(editor.closes, 1);
    ASSERT_FALSE(editor.pointer.empty());
    EXPECT_EQ(editor.pointer.back().kind, PointerEvent::CaptureLost);
    // Lets go of the button on the screen, which would otherwise stay held after the test.
    screen.button(1, false);
}

TEST_F(X11InputTest, HidingTheWindowEndsAPressWithCaptureLost)
{
    struct Case {
        const char* name;
        void (test::TestScreen::*hide)();
        void (test::TestScreen::*show)();
    };
    // In X a window whose parent is unmapped stays mapped itself, so the two cases need not reach
    // the editor by the same event.
    const Case cases[] = {
        {"the host hides its window", &test::TestScreen::hideParent, &test::TestScreen::showParent},
        {"the host unmaps ours", &test::TestScreen::unmapChild, &test::TestScreen::mapChild},
    };
    for (const Case& c : cases) {
        screen.moveTo(100, 100);
        catchUp();
        screen.button(1, true);
        ASSERT_NE(next(PointerEvent::Down), nullptr) << c.name;
        (screen.*c.hide)();
        ASSERT_NE(next(PointerEvent::CaptureLost), nullptr) << c.name << ": at once, the press still held";
        screen.button(1, false);
        (screen.*c.show)();
        screen.moveTo(120, 110);
        runLoop.runFor(30);
        // seen stands just past the CaptureLost, so an Up found from here on would be a second end
        // to the same press.
        EXPECT_FALSE(pointerSeen(PointerEvent::Up, seen)) << c.name << ": no release after the capture ended";
        // Far from the last press, so the next case's is no double click.
        screen.moveTo(600, 400);
    }
}

TEST_F(X11InputTest, AReleaseNeverSeenEndsThePressAtTheNextMotion)
{
    // A press the server delivered to us whose release went elsewhere: the
    // next motion shows no button held.
    screen.sendButton(1, true, 5000, 100, 100);
    ASSERT_NE(next(PointerEvent::Down), nullptr);
    // sendButton() only hands the window an event and presses nothing, so the motion the server
    // reports now carries no held button.
    screen.moveTo(150, 150);
    const PointerEvent* lost = next(PointerEvent::CaptureLost);
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->left);
}

TEST_F(X11InputTest, KeysFromTheServerAndForwardedByTheHost)
{
    screen.moveTo(200, 200);
    catchUp();
    screen.key(XK_a, true);
    screen.key(XK_a, false);
    // One event for the press and one for the release.
    ASSERT_TRUE(runUntil([&] { return editor.keys.size() == 2; }));
    EXPECT_TRUE(editor.keys[0].down);
    EXPECT_EQ(editor.keys[0].keysym, uint32_t(XK_a));
    EXPECT_EQ(editor.keys[0].text, "a");
    EXPECT_FALSE(editor.keys[1].down);

    screen.key(XK_Shift_L, true);
    screen.key(XK_a, true);
    screen.key(XK_a, false);
    screen.key(XK_Shift_L, false);
    ASSERT_TRUE(runUntil([&] {
        // Waits for the shifted key itself and not for a count, since the Shift key may be
        // recorded too.
        return std::any_of(editor.keys.begin(), editor.keys.end(), [](const auto& k) { return k.keysym == XK_A; });
    }));
    // The first match is the press, the event that carries the text. Shift changes the keysym as
    // well, from XK_a to XK_A.
    auto shifted = std::find_if(editor.keys.begin(), editor.keys.end(), [](const auto& k) { return k.keysym == XK_A; });
    EXPECT_EQ(shifted->text, "A");
    EXPECT_TRUE(shifted->shift);

    // What the host forwards after giving us the focus, pointer or not.
    screen.moveTo(1300, 850);
    // Emptied so that the forwarded key is the one at index 0.
    editor.keys.clear();
    screen.sendKey(XK_Return, true);
    ASSERT_TRUE(runUntil([&] { return editor.keys.size() == 1; }));
    EXPECT_EQ(editor.keys[0].keysym, uint32_t(XK_Return));
    // X's own lookup gives a carriage return for this key; the editor gets the keysym without
    // text.
    EXPECT_EQ(editor.keys[0].text, "");
}

TEST_F(X11InputTest, KeysTheHostHandsOverAnswerWhetherTheyWereUsed)
{
    // The arguments are the character, the key code and the modifiers. The result is the editor's
    // answer: it uses 'a' and leaves 'b' to the host.
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), vst3::kResultTrue);
    EXPECT_EQ(view->onKeyUp(u'a', 0, 0), vst3::kResultTrue);
    EXPECT_EQ(view->onKeyDown(u'b', 0, 0), vst3::kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, 11, 1), vst3::kResultFalse) << "left arrow, not used";
    EXPECT_EQ(view->onKeyDown(0, 0, 0), vst3::kResultFalse) << "no key at all";
    // Five calls but four events: the call with neither character nor key code is answered without
    // asking the editor.
    ASSERT_EQ(editor.keys.size(), 4u);
    EXPECT_EQ(editor.keys[0].text, "a");
    EXPECT_FALSE(editor.keys[1].down);
    EXPECT_EQ(editor.keys[3].keysym, uint32_t(XK_Left));
    EXPECT_TRUE(editor.keys[3].shift);
    editor.usedKeysym = 0xE9; // é
    EXPECT_EQ(view->onKeyDown(u'\u00e9', 0, 0), vst3::kResultTrue);
    // The host hands over UTF-16 and the editor gets UTF-8, so the single unit 00E9 becomes two
    // bytes.
    EXPECT_EQ(editor.keys.back().text, "\xC3\xA9");
}

TEST_F(X11InputTest, CursorsChangeWithoutTrouble)
{
    // Arrow is set twice running and Hand is set again later, so both a repeated and an earlier
    // cursor are covered.
    for (Cursor c : {Cursor::Hand, Cursor::ResizeCorner, Cursor::Arrow, Cursor::Arrow, Cursor::Hand})
        editor.window->setCursor(c);
    screen.moveTo(100, 100);
    EXPECT_NE(next(PointerEvent::Enter), nullptr);
}

} // namespace
