/*
 * Clicks through the editor's first view and checks both the instrument behind it and the picture
 * it draws. Pointer events go in at layout points and are scaled to the window; menus and text
 * entry appear on the timer call, where presenters installed by the fixture answer in the user's
 * place. Pictures are checked on a probe skin whose colours tell which bitmap and frame a pixel
 * came from, so an expectation names a strip and a frame number. The repeat of a held button spans
 * two paths, since rendering audio counts the time and the idle call makes the step, so those
 * tests run both.
 */
#include "editor/morvax.controls.h"
#include "editor/morvax.editor.h"
#include "editor/panel_ids.h"
#include "platform/graphics/itext_control.h"
#include "support/editor_fixture.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// What the host heard of the editor's edits, gestures included.
struct GestureHost : RecordingHost {
    std::vector<std::string> log;
    void beginEdit(int id) override { log.push_back("begin " + std::to_string(id)); }
    void performEdit(int id, double n) override
    {
        log.push_back("perform " + std::to_string(id));
        paramChanged(id, n);
    }
    void endEdit(int id) override { log.push_back("end " + std::to_string(id)); }
};

// A control that can stand under a button's tag without being a button, and draws nothing.
struct Marker : IControl {
    Marker() : IControl(IRECT(0, 0, 1, 1)) {}
    void Draw(IGraphics&) override {}
};

// Centres of the first view's controls, in layout units.
struct Point {
    float x, y;
};
// Digit keys are 88 units apart: digit 1 is centred at 140 + 36 = 176 and digit 3 at 352.
Point digit(int d) { return {140.f + 88 * (d - 1) + 36, 1016}; }
constexpr Point kMinus{100, 732}, kPlus{188, 732}, kProgramMode{378, 732}, kParamMode{466, 732};
constexpr Point kProgramMenu{966, 1016}, kLearn{1054, 1016}, kLearnLamp{1054, 1077};
constexpr Point kName{870, 158}, kVoicesChooser{1800, 1012}, kOptionButton{120, 470};
constexpr Point kCutoffSlider{1502, 436}, kEmptyPanel{700, 60};

} // namespace

// The first view on the probe skin, clicked as a user clicks it.
class FrontPanelTest : public SkinnedEditorTest {
protected:
    // The presenters need the graphics object that open() returns, so they are set last. Their
    // lambdas read choose and typed at the time of the call, so a test can change its answer
    // between clicks.
    void SetUp() override
    {
        SkinnedEditorTest::SetUp();
        plug->setHost(&gestures);
        useSkin(MORVAX_PROBE_SKIN);
        g = open();
        g->setMenuPresenter([this](IPopupMenu& menu, const IRECT&) { return choose ? choose(menu) : nullptr; });
        g->setTextEntryPresenter([this](const IText&, const IRECT&, const std::string& initial, int, std::string& out) {
            offered = initial;
            out = typed;
            return true;
        });
    }

    // Takes a point in layout units. On Up neither held flag is set, because the button is no
    // longer down, while e.button still names the one released.
    void pointer(PointerEvent::Kind kind, Point p, int button = 1)
    {
        PointerEvent e;
        e.kind = kind;
        const float s = g->GetTotalScale();
        e.x = p.x * s;
        e.y = p.y * s;
        e.button = button;
        e.left = button == 1 && kind != PointerEvent::Up;
        e.right = button == 3 && kind != PointerEvent::Up;
        client->onPointer(e);
    }
    void click(Point p, int button = 1)
    {
        pointer(PointerEvent::Down, p, button);
        pointer(PointerEvent::Up, p, button);
    }
    // The window's timer: menus and text entry show, the idle call runs.
    void tick() { client->onTimer(); }
    // Gives the frame of this strip seen at p, or 0 where the pixel comes from something else.
    int frameAt(GUI::SkinBitmap file, Point p) { return Layout::probeFrame(file, probeAt(p.x, p.y)); }
    double cutoff() const { return plug->GetParam(kVCFCutoff)->Value(); }
    // Control ticks of the audio thread, in blocks of one tick.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            render(plug->samplesPerTick);
    }
    // Parameter mode with the cutoff selected, processing running.
    void selectCutoff(double value)
    {
        start(48000, 48);
        // The keys 3 and 1 form the cutoff's code; its value is set last, so the test starts from
        // exactly that value.
        click(kParamMode);
        click(digit(3));
        click(digit(1));
        setPlain(kVCFCutoff, value);
    }

    GestureHost gestures;
    // Assigned again by a test that closes and reopens the editor, as the old pointer belongs to
    // the closed one.
    IGraphics* g = nullptr;
    // Stands for the user's hand in a menu: it returns the menu or submenu the item was chosen in,
    // while null, or no function at all, means dismissed.
    std::function<IPopupMenu*(IPopupMenu&)> choose;
    // typed is what the text entry will return, offered the text it was opened with.
    std::string typed, offered;
};

TEST_F(FrontPanelTest, TheFirstViewIsAttachedUnderItsTags)
{
    // The casts check the type of the control found, so a tag that leads to a different kind of
    // control fails here too.
    EXPECT_NE(dynamic_cast<ITextControl*>(g->GetControlWithTag(kPanelVersion)), nullptr);
    EXPECT_NE(dynamic_cast<IBWKnobControl*>(g->GetControlWithTag(kTune)), nullptr) << "not the version text";
    EXPECT_EQ(g->GetControlWithTag(kPanelSizeMenu), nullptr) << "the size area carries no tag";
    EXPECT_EQ(g->GetControlWithTag(kMode), nullptr);
    EXPECT_NE(dynamic_cast<IBWCornerResizer*>(g->GetCornerResizer()), nullptr);
    for (int id = kPanelDown; id <= kPanelUnison; ++id)
        EXPECT_NE(dynamic_cast<IBWButtonKick*>(g->GetControlWithTag(id)), nullptr) << id;
    EXPECT_NE(dynamic_cast<IBWPresetMenu*>(g->GetControlWithTag(kPanelProgramMenu)), nullptr);
    // The keypad codes reach 4 + 4 + 5 + 4 + 5 + 4 = 26 parameters, and each of them must have its
    // panel control here.
    for (int p = kDCO1Octave; p <= kMGVCF; ++p)
        EXPECT_NE(dynamic_cast<IBWParamPanelControl*>(g->GetControlWithTag(p)), nullptr) << p;
    for (int tag : std::initializer_list<int>{kPanelOptionMenu, kPanelProgramName, kPanelProgramDisplay, kPanelParamNumberDisplay,
                    kPanelValueDisplay, kPanelEditedLed, kPanelMidiLearnLed, int(kModWheelDestination), int(kVoices)})
        EXPECT_NE(g->GetControlWithTag(tag), nullptr) << tag;
}

TEST_F(FrontPanelTest, DigitsSelectAProgramAndTheDisplayShowsTheEntry)
{
    // The strip starts with frame 1 for the digit 0, so a digit n is frame n + 1: 3 is frame 4,
    // and the dash, glyph 10, is 11.
    const Point high{133, 322}, low{199, 322};
    click(digit(3));
    EXPECT_EQ(frameAt(GUI::kDigits, high), 4);
    EXPECT_EQ(frameAt(GUI::kDigits, low), 11) << "a dash";
    click(digit(5));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
    EXPECT_EQ(frameAt(GUI::kDigits, high), 4);
    EXPECT_EQ(frameAt(GUI::kDigits, low), 6);
}

TEST_F(FrontPanelTest, ADoubleClickOnAButtonIsASecondPress)
{
    pointer(PointerEvent::Down, digit(3));
    pointer(PointerEvent::Up, digit(3));
    // The second press of a quick pair arrives as DoubleClick instead of Down. Taken as a press it
    // completes 3 3, program 18; the same pair on plus then leads to 20.
    pointer(PointerEvent::DoubleClick, digit(3));
    pointer(PointerEvent::Up, digit(3));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 18);
    pointer(PointerEvent::Down, kPlus);
    pointer(PointerEvent::Up, kPlus);
    pointer(PointerEvent::DoubleClick, kPlus);
    pointer(PointerEvent::Up, kPlus);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
}

TEST_F(FrontPanelTest, HoldingPlusRepeatsAfter750TicksThenEvery100UntilRelease)
{
    selectCutoff(30);
    pointer(PointerEvent::Down, kPlus);
    EXPECT_DOUBLE_EQ(cutoff(), 31);
    // Renders n control ticks and then runs the idle call once; the calls below are spaced so that
    // at most one step falls due in between. The press steps at once to 31, tick 750 gives 32,
    // tick 850 gives 33 and tick 950 gives 34.
    const auto after = [this](int n) {
        ticks(n);
        tick();
        return cutoff();
    };
    EXPECT_DOUBLE_EQ(after(749), 31);
    EXPECT_DOUBLE_EQ(after(1), 32);
    EXPECT_DOUBLE_EQ(after(99), 32);
    EXPECT_DOUBLE_EQ(after(1), 33);
    EXPECT_DOUBLE_EQ(after(100), 34);
    pointer(PointerEvent::Up, kPlus);
    // -1 means that no repeat is running.
    EXPECT_EQ(plug->repeatCountdown.load(), -1);
    EXPECT_DOUBLE_EQ(after(300), 34);
}

TEST_F(FrontPanelTest, AReleaseBefore750TicksGivesOneStepAndProgramModeNeverRepeats)
{
    selectCutoff(30);
    pointer(PointerEvent::Down, kMinus);
    // 700 + 200 ticks pass the 750 mark, so a countdown that outlived the release would show up as
    // a second step.
    ticks(700);
    pointer(PointerEvent::Up, kMinus);
    ticks(200);
    tick();
    EXPECT_DOUBLE_EQ(cutoff(), 29);
    click(kProgramMode);
    pointer(PointerEvent::Down, kPlus);
    EXPECT_EQ(plug->repeatCountdown.load(), -1);
    ticks(900);
    tick();
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
    EXPECT_DOUBLE_EQ(cutoff(), 29);
}

TEST_F(FrontPanelTest, ALostReleaseStillEndsTheRepeat)
{
    struct Case {
        const char* what;
        std::function<void()> loseTheRelease;
    };
    const Case cases[] = {
        {"capture lost", [this] { pointer(PointerEvent::CaptureLost, kPlus); }},
        {"view switched", [this] { plug->onButtonPressed(kPanelViewSwitch, false); }},
        {"editor closed", [this] { close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!plug->GetUI())
            g = open();
        // An earlier case may have left the second view showing; the buttons clicked next belong
        // to the first.
        plug->altView = false;
        plug->switchView();
        selectCutoff(30);
        pointer(PointerEvent::Down, kPlus);
        ASSERT_EQ(plug->repeatCountdown.load(), 750);
        c.loseTheRelease();
        EXPECT_EQ(plug->repeatCountdown.load(), -1);
        ticks(1000);
        // Called on the instrument directly, since the last case has closed the window whose timer
        // would otherwise do it.
        plug->OnIdle();
        EXPECT_DOUBLE_EQ(cutoff(), 31);
    }
}

TEST_F(FrontPanelTest, ARepeatStepFindingNoButtonsEndsTheRepeat)
{
    g->RemoveAllControls();
    // The tags are found but lead to no button, so the due step set up below has nothing to press.
    g->AttachControl(new Marker, kPanelUp);
    g->AttachControl(new Marker, kPanelDown);
    plug->repeatCountdown.store(0);
    plug->repeatDue.store(true);
    plug->OnIdle();
    EXPECT_EQ(plug->repeatCountdown.load(), -1);
}

TEST_F(FrontPanelTest, AButtonShowsItsLampsPictureAndFrame2WhileHeld)
{
    EXPECT_EQ(frameAt(GUI::kButtonLedOn, kProgramMode), 1);
    EXPECT_EQ(frameAt(GUI::kButtonLedOff, kParamMode), 1);
    pointer(PointerEvent::Down, kParamMode);
    // The press takes effect on Down, so the picture has already changed to the lit one while the
    // button is still held.
    EXPECT_EQ(frameAt(GUI::kButtonLedOn, kParamMode), 2);
    EXPECT_EQ(frameAt(GUI::kButtonLedOff, kProgramMode), 1);
    pointer(PointerEvent::Up, kParamMode);
    EXPECT_EQ(frameAt(GUI::kButtonLedOn, kParamMode), 1);
}

TEST_F(FrontPanelTest, TheLearnLampShowsWhatWaitsAndOpeningTheEditorCancelsIt)
{
    // A dark lamp leaves the background visible, so the background's own frame is found there.
    EXPECT_EQ(frameAt(GUI::kBack, kLearnLamp), 1) << "dark";
    click(kLearn);
    EXPECT_EQ(frameAt(GUI::kLearn, kLearnLamp), 1);
    click(kLearn);
    // The left click before it cancelled the learn; a right click is the alternate press, which
    // starts an unlearn.
    click(kLearn, 3);
    EXPECT_EQ(frameAt(GUI::kLearn, kLearnLamp), 2) << "an unlearn";
    close();
    g = open();
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_FALSE(plug->midiUnlearn.load());
    EXPECT_EQ(frameAt(GUI::kBack, kLearnLamp), 1);
}

TEST_F(FrontPanelTest, TheProgramMenuListsTheBanksAndSelectsTheChosenProgram)
{
    plug->RestorePreset(0);
    std::string name;
    for (int i = 0; i < 27; ++i)
        name += "a";
    name += "\u00e4\u00e4\u00e4"; // the 28th character is two bytes
    // Written straight into the preset: 27 + 3 = 30 characters in 27 + 6 = 33 bytes, more than the
    // name field would let through.
    std::snprintf(plug->GetPreset(63)->mName, sizeof plug->GetPreset(63)->mName, "%s", name.c_str());
    std::vector<std::string> shown;
    choose = [&](IPopupMenu& m) -> IPopupMenu* {
        shown = {m.GetItem(0)->GetText(), m.GetItem(7)->GetText(),
                 m.GetItem(7)->GetSubmenu()->GetItem(7)->GetText()};
        EXPECT_EQ(m.NItems(), 8);
        EXPECT_TRUE(m.GetItem(0)->GetSubmenu()->GetItem(0)->GetChecked());
        EXPECT_FALSE(m.GetItem(0)->GetSubmenu()->GetItem(1)->GetChecked());
        // The chosen item is set in the submenu and the submenu is returned, which tells the bank:
        // item 7 of bank 7 is program 7 * 8 + 7 = 63.
        IPopupMenu* bank = m.GetItem(7)->GetSubmenu();
        bank->SetChosenItemIdx(7);
        return bank;
    };
    click(kProgramMenu);
    tick();
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 63);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "11 - 18");
    EXPECT_EQ(shown[1], "81 - 88");
    EXPECT_EQ(shown[2], "88: " + std::string(27, 'a') + "\u00e4") << "cut after a whole character";
    choose = nullptr; // dismissed
    click(kProgramMenu);
    tick();
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 63);
}

TEST_F(FrontPanelTest, TheNameFieldRenamesTheProgramAndAnEmptyEntryKeepsTheName)
{
    const std::string old = plug->GetPresetName(0);
    setPlain(kVCFCutoff, 12);
    typed = "";
    click(kName, 3); // a right click opens the entry too
    tick();
    EXPECT_EQ(offered, old);
    EXPECT_EQ(plug->GetPresetName(0), old);
    typed = std::string(20, 'b') + std::string(12, 'c');
    click(kName);
    tick();
    // The entry is cut at 28 characters: 20 b leave room for 8 of the 12 c.
    EXPECT_EQ(std::string(plug->GetPresetName(0)), std::string(20, 'b') + std::string(8, 'c'));
    // Reloading throws away edits that were never stored, so the cutoff below tells whether the
    // rename kept them.
    plug->RestorePreset(0);
    EXPECT_DOUBLE_EQ(cutoff(), 12) << "the sound was stored with the name";
    typed.clear();
    // The limit counts characters and not bytes: of these 30 two-byte characters 28 are kept,
    // which is 56 bytes.
    for (int i = 0; i < 30; ++i)
        typed += "\u00e9";
    click(kName);
    tick();
    std::string expected;
    for (int i = 0; i < 28; ++i)
        expected += "\u00e9";
    EXPECT_EQ(std::string(plug->GetPresetName(0)), expected) << "whole characters";
}

TEST_F(FrontPanelTest, TheVoicesChooserOffersWhatThePlayModeOffers)
{
    int items = 0, checked = -1, pick = 0;
    std::function<void()> meanwhile;
    choose = [&](IPopupMenu& m) -> IPopupMenu* {
        items = m.NItems();
        for (int i = 0; i < items; ++i)
            if (m.GetItem(i)->GetChecked())
                checked = i;
        // Runs after the menu was built and before the choice is returned.
        if (meanwhile)
            meanwhile();
        m.SetChosenItemIdx(pick);
        return &m;
    };
    setPlain(kVoices, 3);
    pick = 5;
    click(kVoicesChooser);
    tick();
    EXPECT_EQ(items, 8);
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(plug->GetParam(kVoices)->Value(), 5);

    // In Poly an item's position is the setting itself. Chord offers the settings 2 to 7, so there
    // the position is the setting less 2: the setting 5 is item 3, and item 0 gives 2.
    setPlain(kMode, Properties::Chord);
    pick = 0;
    click(kVoicesChooser);
    tick();
    EXPECT_EQ(items, 6);
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(plug->GetParam(kVoices)->Value(), 2);

    // The mode changes while the menu is open: the choice counts from the menu as built.
    pick = 1;
    // Item 1 of the Chord menu is the setting 1 + 2 = 3; counted by the new Poly mode it would be
    // 1.
    meanwhile = [this] { setPlain(kMode, Properties::Poly); };
    click(kVoicesChooser);
    tick();
    EXPECT_EQ(plug->GetParam(kVoices)->Value(), 3);

    // The checked item sends its value again.
    meanwhile = nullptr;
    // Cleared so that an edit found below comes from choosing the value already set.
    gestures.edits.clear();
    pick = 3;
    click(kVoicesChooser);
    tick();
    ASSERT_FALSE(gestures.edits.empty());
    EXPECT_EQ(gestures.edits.back().id, kVoices);
}

TEST_F(FrontPanelTest, TheWheelStepsTheVoicesSettingWithinItsRange)
{
    struct Case {
        int from;
        double delta;
        int to;
    };
    // The sign of the delta gives the direction and its size is ignored: 5.0 goes up one, -0.1
    // goes down one. At 7 and at 0 the setting stays within its range, and a delta of 0 does
    // nothing.
    for (const Case& c : {Case{3, 5.0, 4}, {3, -0.1, 2}, {7, 1.0, 7}, {0, -1.0, 0}, {4, 0.0, 4}}) {
        setPlain(kVoices, c.from);
        PointerEvent e;
        e.kind = PointerEvent::Wheel;
        e.x = kVoicesChooser.x * g->GetTotalScale();
        e.y = kVoicesChooser.y * g->GetTotalScale();
        e.wheelDelta = c.delta;
        client->onPointer(e);
        EXPECT_EQ(plug->GetParam(kVoices)->Value(), c.to) << c.from << " " << c.delta;
    }
}

TEST_F(FrontPanelTest, TheVoicesDisplayShowsTenVoicesPerNoteAsTwoDigits)
{
    const int nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    plug->setChord(nine, 9);
    setPlain(kMode, Properties::Chord);
    setPlain(kVoices, 4);
    // A frame is the glyph plus one, so 1, 0, the blank (11) and 6 become 2, 1, 12 and 7.
    const int frames[] = {2, 1, 12, 7}; // 1 0 blank 6
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frameAt(GUI::kDigitsSmall, {1800.f + 25 * i, 1012}), frames[i]) << "cell " << i;
}

TEST_F(FrontPanelTest, AClickOnASliderSelectsItsParameter)
{
    click(kCutoffSlider);
    EXPECT_TRUE(plug->parameterMode);
    EXPECT_EQ(plug->currentParameter, kVCFCutoff);
}

TEST_F(FrontPanelTest, ADragOfASliderOrAKnobReachesTheHostAsOneGesture)
{
    struct Case {
        Point grab;
        int param;
    };
    for (const Case& c : {Case{kCutoffSlider, kVCFCutoff}, {{1276, 146}, kVolume}}) {
        gestures.log.clear();
        pointer(PointerEvent::Down, c.grab);
        // The moves go up in several steps so that the host hears several edits; the Up comes at
        // the last position and adds no further movement.
        for (float dy : {-16.f, -36.f, -56.f, -76.f}) {
            PointerEvent e;
            e.kind = PointerEvent::Move;
            e.x = c.grab.x * g->GetTotalScale();
            e.y = (c.grab.y + dy) * g->GetTotalScale();
            e.left = true;
            client->onPointer(e);
        }
        pointer(PointerEvent::Up, {c.grab.x, c.grab.y - 76});
        const std::string begin = "begin " + std::to_string(c.param), end = "end " + std::to_string(c.param);
        ASSERT_GE(gestures.log.size(), 4u) << c.param;
        EXPECT_EQ(gestures.log.front(), begin);
        EXPECT_EQ(gestures.log.back(), end);
        EXPECT_EQ(std::count(gestures.log.begin(), gestures.log.end(), begin), 1);
        EXPECT_EQ(std::count(gestures.log.begin(), gestures.log.end(), end), 1);
    }
}

TEST_F(FrontPanelTest, TheOptionMenuIsBuiltFromTheSettingsOfTheMoment)
{
    plug->midiThru.store(true);
    plug->showParameters.store(true);
    IPopupMenu* built = nullptr;
    choose = [&](IPopupMenu& m) -> IPopupMenu* {
        // The pointer is read after tick() has returned, so the menu has to outlive its dismissal.
        built = &m;
        return nullptr;
    };
    click(kOptionButton, 3);
    tick();
    ASSERT_NE(built, nullptr);
    // Separators count as items and take up positions too: the menu runs from 0 to 23.
    ASSERT_EQ(built->NItems(), 24);
    const auto flags = [&](int i) { return built->GetItem(i)->GetFlags(); };
    EXPECT_STREQ(built->GetItem(1)->GetText(), "Paste Program");
    EXPECT_FALSE(built->GetItem(1)->GetEnabled()) << "an empty clipboard";
    EXPECT_TRUE(built->GetItem(9)->GetEnabled());
    EXPECT_FALSE(built->GetItem(10)->GetEnabled()) << "no startup bank";
    EXPECT_FALSE(built->GetItem(11)->GetEnabled());
    EXPECT_TRUE(built->GetItem(18)->GetChecked());
    EXPECT_FALSE(built->GetItem(19)->GetChecked());
    EXPECT_TRUE(built->GetItem(14)->GetSubmenu()->GetItem(0)->GetChecked());
    EXPECT_FALSE(built->GetItem(14)->GetSubmenu()->GetItem(1)->GetChecked());
    for (int i : {3, 8, 12, 17, 22})
        EXPECT_TRUE(built->GetItem(i)->GetIsSeparator()) << i;
    EXPECT_EQ(flags(0), 0);
    IPopupMenu* sizes = built->GetItem(20)->GetSubmenu();
    ASSERT_EQ(sizes->NItems(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(sizes->GetItem(i)->GetChecked());

    plug->copyPreset();
    plug->setStartupFxb("/somewhere/bank.fxb");
    plug->midiThru.store(false);
    // This click calls choose again, so built now points at the menu made after the three changes
    // above.
    click(kOptionButton);
    tick();
    EXPECT_TRUE(built->GetItem(1)->GetEnabled()) << "rebuilt at the click";
    EXPECT_TRUE(built->GetItem(10)->GetEnabled());
    EXPECT_FALSE(built->GetItem(14)->GetSubmenu()->GetItem(0)->GetChecked());
}

TEST_F(FrontPanelTest, AChosenOptionIsItsPositionPlusItsSubmenusOffset)
{
    auto* button = dynamic_cast<IBWOptionMenu*>(g->GetControlWithTag(kPanelOptionMenu));
    ASSERT_NE(button, nullptr);
    struct Case {
        int mainItem; // -1: the main menu itself
        int item;
        int command;
    };
    std::vector<std::string> opened;
    g->setUrlOpener([&](const char* url) {
        opened.push_back(url);
        return true;
    });
    // Submenu items are numbered on from the main menu's 0 to 23: the submenu at 14 starts at 24,
    // the one at 23 at 26, the one at 4 at 28 and the one at 6 at 33, so item 4 of the last is 33
    // + 4 = 37.
    const Case cases[] = {{-1, 2, 2}, {14, 0, 24}, {6, 4, 37}, {4, 2, 30}, {23, 1, 27}, {-1, 21, 21}};
    for (const Case& c : cases) {
        choose = [&](IPopupMenu& m) -> IPopupMenu* {
            IPopupMenu* in = c.mainItem < 0 ? &m : m.GetItem(c.mainItem)->GetSubmenu();
            in->SetChosenItemIdx(c.item);
            return in;
        };
        click(kOptionButton);
        tick();
        EXPECT_EQ(button->GetLastCommand(), c.command) << c.mainItem << " " << c.item;
    }
    choose = [](IPopupMenu& m) -> IPopupMenu* {
        IPopupMenu* sizes = m.GetItem(20)->GetSubmenu();
        sizes->SetChosenItemIdx(3);
        return sizes;
    };
    click(kOptionButton);
    tick();
    EXPECT_EQ(window.resizes.back(), Size(1459, 831));
    // Item 21 came last in the table, and choosing a size leaves that number standing.
    EXPECT_EQ(button->GetLastCommand(), 21) << "a size is no command";
    ASSERT_EQ(opened.size(), 1u) << "only the web site's item opens a page";
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_EQ(opened[0].back(), '/');
}

// Every other choice is carried out: "Copy Program" fills the clipboard.
TEST_F(FrontPanelTest, AChosenCommandIsCarriedOut)
{
    ASSERT_EQ(plug->clipboardIndex, -1);
    choose = [](IPopupMenu& m) -> IPopupMenu* {
        m.SetChosenItemIdx(0);
        return &m;
    };
    click(kOptionButton);
    tick();
    EXPECT_EQ(plug->clipboardIndex, plug->GetCurrentPresetIdx());
    EXPECT_GT(plug->clipboardChunk.Size(), 0);
}

TEST_F(FrontPanelTest, TheSizeAreaAnswersARightClickWhereNoControlLies)
{
    int menus = 0;
    int pick = 1;
    choose = [&](IPopupMenu& m) -> IPopupMenu* {
        ++menus;
        EXPECT_EQ(m.NItems(), 8);
        EXPECT_STREQ(m.GetItem(1)->GetText(), "Set Windows Size to 75%");
        EXPECT_STREQ(m.GetItem(7)->GetText(), "Save Window Size");
        m.SetChosenItemIdx(pick);
        return &m;
    };
    click(kEmptyPanel);
    tick();
    EXPECT_EQ(menus, 0);
    click(kEmptyPanel, 3);
    tick();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(window.resizes.back(), Size(774, 441));
    click(digit(1), 3);
    tick();
    EXPECT_EQ(menus, 1) << "a control takes its own right click";
}

TEST_F(FrontPanelTest, SavingTheWindowSizeSaysWhetherTheFileTookIt)
{
    std::vector<std::string> messages;
    g->setMessageBoxPresenter([&](const char* text, const char* caption, int) {
        messages.push_back(std::string(caption) + ": " + text);
        return 1;
    });
    choose = [](IPopupMenu& m) -> IPopupMenu* {
        m.SetChosenItemIdx(IBWSizeContextControl::kSaveItem);
        return &m;
    };
    click(kEmptyPanel, 3);
    tick();
    // The folder does not exist, so the file cannot be written and the second message must report
    // the failure.
    plug->iniPath.Set("/nonexistent-folder/morvax.ini");
    click(kEmptyPanel, 3);
    tick();
    ASSERT_EQ(messages.size(), 2u);
    // Compares the start of the text alone, so what follows it may vary.
    EXPECT_EQ(messages[0].rfind("Save Window Size: The current window size was saved", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("Save Window Size: The window size could not be saved", 0), 0u) << messages[1];
}

TEST_F(FrontPanelTest, TheViewSwitchAnswersEitherButton)
{
    click({30, 20});
    EXPECT_TRUE(plug->altView);
    // The second view hides the first view's controls but keeps them attached, so their tags still
    // find them.
    EXPECT_TRUE(g->GetControlWithTag(kPanelDown)->IsHidden());
    click({30, 20}, 3);
    EXPECT_FALSE(plug->altView);
    EXPECT_FALSE(g->GetControlWithTag(kPanelDown)->IsHidden());
}

TEST_F(FrontPanelTest, OnlyAContinuousKnobShowsItsValueWhileHovered)
{
    struct Case {
        Point bubble; // inside the bubble, clear of its text
        GUI::SkinBitmap strip;
        bool shows;
    };
    const Case cases[] = {{{1276, 124}, GUI::kKnob, true}, {{1800, 124}, GUI::kSwitch4, false}};
    for (const Case& c : cases) {
        EXPECT_NE(frameAt(c.strip, c.bubble), 0) << "the knob's own frame";
        pointer(PointerEvent::Move, c.bubble);
        // The bubble covers the knob, so the pixel no longer belongs to the strip and reads as
        // frame 0. The four-way switch gets no bubble and keeps its own frame.
        EXPECT_EQ(frameAt(c.strip, c.bubble) == 0, c.shows);
        pointer(PointerEvent::Move, kEmptyPanel);
        EXPECT_NE(frameAt(c.strip, c.bubble), 0) << "gone when the pointer leaves";
    }
}

TEST_F(FrontPanelTest, ASliderIsInvisibleUntilHoveredOrAllParametersShow)
{
    const Point track{1502, 350}; // the lever's top, above the handle at the maximum cutoff
    // At 0 the handle sits away from the track point; at 63 it covers it.
    setPlain(kVCFCutoff, 0);
    EXPECT_EQ(frameAt(GUI::kBack, track), 1);
    pointer(PointerEvent::Move, track);
    EXPECT_EQ(frameAt(GUI::kLever, track), 1);
    pointer(PointerEvent::Move, kEmptyPanel);
    EXPECT_EQ(frameAt(GUI::kBack, track), 1);
    plug->showParameters.store(true);
    EXPECT_EQ(frameAt(GUI::kLever, track), 1);
    setPlain(kVCFCutoff, 63);
    EXPECT_EQ(frameAt(GUI::kHandle, track), 1) << "the handle at the top of its travel";
    // A click that does not move changes nothing.
    gestures.log.clear();
    // A press without movement sends the host neither a begin nor an end.
    click(kCutoffSlider);
    EXPECT_TRUE(gestures.log.empty());
    EXPECT_DOUBLE_EQ(cutoff(), 63);
}

TEST_F(FrontPanelTest, TheTextToggleFlipsAndADoubleClickReturnsItToItsDefault)
{
    const Point toggle{1629, 84};
    click(toggle);
    EXPECT_EQ(plug->GetParam(kModWheelDestination)->Value(), 1);
    click(toggle, 3);
    EXPECT_EQ(plug->GetParam(kModWheelDestination)->Value(), 0);
    pointer(PointerEvent::Down, toggle);
    pointer(PointerEvent::Up, toggle);
    pointer(PointerEvent::DoubleClick, toggle);
    pointer(PointerEvent::Up, toggle);
    EXPECT_EQ(plug->GetParam(kModWheelDestination)->Value(), 0);
}

TEST_F(FrontPanelTest, TheOptionButtonShowsFrame2WhileHovered)
{
    EXPECT_EQ(frameAt(GUI::kMenu, kOptionButton), 1);
    pointer(PointerEvent::Move, kOptionButton);
    EXPECT_EQ(frameAt(GUI::kMenu, kOptionButton), 2);
    EXPECT_EQ(g->GetMouseCursor(), HAND);
    pointer(PointerEvent::Move, kEmptyPanel);
    EXPECT_EQ(frameAt(GUI::kMenu, kOptionButton), 1);
    EXPECT_EQ(g->GetMouseCursor(), ARROW);
}

TEST_F(FrontPanelTest, TheEditedLampLightsWhileTheSelectedParameterDiffersFromTheProgram)
{
    const Point lamp{144, 622};
    plug->setCurrentParameter(kVCFResonance);
    EXPECT_EQ(frameAt(GUI::kBack, lamp), 1);
    // Picks a value that differs from the current one wherever that lies: above 5 it takes 1,
    // otherwise 9.
    setPlain(kVCFResonance, plug->GetParam(kVCFResonance)->Value() > 5 ? 1 : 9);
    EXPECT_EQ(frameAt(GUI::kLedFlat, lamp), 1);
    // The resonance is still edited, but the lamp speaks for the selected parameter alone, and the
    // cutoff is unchanged.
    plug->setCurrentParameter(kVCFCutoff);
    EXPECT_EQ(frameAt(GUI::kBack, lamp), 1);
}

TEST_F(FrontPanelTest, TheCornerTriangleBrightensWhileHovered)
{
    const Point corner{2060, 1172};
    const Layout::ProbeColour idle = probeAt(corner.x, corner.y);
    pointer(PointerEvent::Move, corner);
    const Layout::ProbeColour hovered = probeAt(corner.x, corner.y);
    EXPECT_GT(hovered.green, idle.green);
    EXPECT_LT(hovered.blue, idle.blue) << "more yellow";
}

TEST_F(FrontPanelTest, TheLoadModeSwitchMirrorsTheInstrumentsFlag)
{
    // The negated panel id in the place of a parameter index ties the switch to the panel's state,
    // in the way the displays are asked for.
    auto* load = new IBWSwitchControl(1454, 944, g->LoadBitmap("switch2.png", 2), -kPanelLoadMode);
    g->AttachControl(load, kPanelLoadMode);
    const Point centre{1502, 966};
    // The flag is set behind the control's back, and the next picture must follow it: frame 1 for
    // true, frame 2 for false.
    plug->loadMode = true;
    EXPECT_EQ(frameAt(GUI::kSwitch2, centre), 1);
    click(centre);
    EXPECT_FALSE(plug->loadMode);
    EXPECT_EQ(frameAt(GUI::kSwitch2, centre), 2);
    click(centre);
    EXPECT_TRUE(plug->loadMode);
}
