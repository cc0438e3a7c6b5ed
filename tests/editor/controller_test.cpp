/*
 * Drives the panel logic through the instrument's own calls: button ids go in, and the program
 * number, parameter values, flags and display codes are read back. A display code packs one glyph
 * into four bits, with 0 to 9 for the digits, A for a dash and B for a blank, so 0x3A reads as 3
 * and a dash. Programs count from 0 but are entered as two digits from 1 to 8. A press builds on
 * the state left by earlier ones, so the tests make a new instrument or set the values a case
 * depends on.
 */
#include "editor/panel_ids.h"
#include "support/instrument_fixture.h"

#include <string>
#include <vector>

// The front panel's controller, driven by presses as the panel's buttons
// make them.
class PanelTest : public InstrumentTest {
protected:
    void press(int id, bool alt = false) { plug->onButtonPressed(id, alt); }
    // Expects digits from 1 to 8 and digit ids that follow one another, so 3 presses kPanelDigit1
    // + 2.
    void digits(std::initializer_list<int> ds)
    {
        for (int d : ds)
            press(kPanelDigit1 + d - 1);
    }
    int program() const { return plug->GetCurrentPresetIdx(); }
    // Displays are asked for by their negated panel id; a positive number such as 5 gets a blank
    // code.
    uint8_t shows(int display) const { return plug->getDigits(-display); }
    // Voices 0, 1, 2 ... take these notes and are held or not.
    void holdVoices(const std::vector<int>& notes)
    {
        // Releasing first keeps voices of an earlier chord out of the next one, and lets an empty
        // list release everything. The index below is unchecked, so there must be no more notes
        // than voices.
        for (Voice& v : plug->voices)
            v.held = false;
        for (size_t i = 0; i < notes.size(); ++i) {
            plug->voices[i].note = notes[i];
            plug->voices[i].held = true;
        }
    }
};

namespace {

struct KeypadCase {
    const char* what;
    bool parameterMode;
    bool altView;
    // A -1 among them is no press but sets parameter mode directly.
    std::vector<int> presses; // digits 1 to 8, or a panel id
    int program;              // -1: unchanged (0)
    int parameter;            // currentParameter afterwards
    bool pending;
    uint8_t programDisplay, codeDisplay;
};

// Digits 3 5 give (3 - 1) * 8 + (5 - 1) = 20. In parameter mode a digit that fits no code is
// dropped and the entry goes on: 8 opens no group, so 8 2 leaves the 2 waiting, and 1 5 leaves the
// 1 waiting until a 4 completes code 14. The mode counts when the second digit arrives, so a 3
// taken in program mode can become code 32.
const KeypadCase kKeypad[] = {
    {"program 3 5", false, false, {3, 5}, 20, kDCO1Octave, false, 0x35, 0x11},
    {"program first digit", false, false, {3}, -1, kDCO1Octave, true, 0x3A, 0x11},
    {"program 8 8", false, false, {8, 8}, 63, kDCO1Octave, false, 0x88, 0x11},
    {"program 3 3", false, false, {3, 3}, 18, kDCO1Octave, false, 0x33, 0x11},
    {"parameter 3 1", true, false, {3, 1}, -1, kVCFCutoff, false, 0x11, 0x31},
    {"parameter 7 ignored", true, false, {7}, -1, kDCO1Octave, false, 0x11, 0x11},
    {"parameter 8 ignored", true, false, {8, 2}, -1, kDCO1Octave, true, 0x11, 0x2A},
    {"parameter 1 5 stays pending", true, false, {1, 5}, -1, kDCO1Octave, true, 0x11, 0x1A},
    {"parameter 1 5 4", true, false, {1, 5, 4}, -1, kDCO1PWMFrequency, false, 0x11, 0x14},
    {"parameter 6 4", true, false, {6, 4}, -1, kMGVCF, false, 0x11, 0x64},
    {"parameter 5 5", true, false, {5, 5}, -1, kEG2Release, false, 0x11, 0x55},
    {"second view keypad picks programs", true, true, {3, 5}, 20, kDCO1Octave, false, 0x35, 0x11},
    {"mode button ends the entry", false, false, {3, kPanelProgramMode}, -1, kDCO1Octave, false, 0x11, 0x11},
    {"started in program mode, ended in parameter mode", false, false, {3, -1, 2}, -1, kVCFResonance, false, 0x11,
     0x32},
};

} // namespace

TEST_F(PanelTest, TheKeypadSelectsProgramsAndParameters)
{
    for (const KeypadCase& c : kKeypad) {
        SCOPED_TRACE(c.what);
        create();
        plug->parameterMode = c.parameterMode;
        plug->altView = c.altView;
        for (int p : c.presses) {
            if (p == -1) // parameter mode set behind the entry's back, as a slider click does
                plug->parameterMode = true;
            else if (p > 8)
                press(p);
            else
                digits({p});
        }
        EXPECT_EQ(program(), c.program < 0 ? 0 : c.program);
        EXPECT_EQ(plug->currentParameter, c.parameter);
        EXPECT_EQ(bool(plug->digitPending), c.pending);
        EXPECT_EQ(shows(kPanelProgramDisplay), c.programDisplay);
        EXPECT_EQ(shows(kPanelParamNumberDisplay), c.codeDisplay);
    }
}

TEST_F(PanelTest, KeypadCodesMapToTheirParameters)
{
    struct Case {
        int group, number, param;
    };
    // The groups hold 4, 4, 5, 4, 5 and 4 parameters, laid end to end from index 8, so group 3
    // starts at 8 + 4 + 4 = 16. The rows take the first and last number of each group, then codes
    // outside the groups, which give -1.
    const Case cases[] = {{1, 1, 8},  {1, 4, 11}, {2, 1, 12}, {2, 4, 15}, {3, 1, 16}, {3, 5, 20}, {4, 1, 21},
                          {4, 4, 24}, {5, 1, 25}, {5, 5, 29}, {6, 1, 30}, {6, 4, 33}, {1, 5, -1}, {6, 5, -1},
                          {7, 1, -1}, {0, 1, -1}, {1, 9, -1}, {4, 5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Morvax::getPanelParamIdx(c.group, c.number), c.param) << c.group << c.number;
}

TEST_F(PanelTest, MinusAndPlusWrapAroundThePrograms)
{
    press(kPanelDown);
    EXPECT_EQ(program(), 63);
    press(kPanelUp);
    EXPECT_EQ(program(), 0);
    press(kPanelUp);
    EXPECT_EQ(program(), 1);
}

TEST_F(PanelTest, MinusAndPlusStepTheParameterWithinItsBounds)
{
    press(kPanelParamMode);
    digits({3, 1});
    struct Case {
        int button;
        double before, after;
        uint8_t display;
    };
    // The value is rounded before the step: 2.5 becomes 3, so minus gives 2 and plus gives 4,
    // while 9.2 becomes 9 and then 10.
    const Case cases[] = {{kPanelUp, 63, 63, 0x63}, {kPanelDown, 63, 62, 0x62}, {kPanelDown, 2.5, 2, 0xB2},
                          {kPanelUp, 2.5, 4, 0xB4},  {kPanelDown, 0, 0, 0xB0},   {kPanelUp, 9.2, 10, 0x10}};
    for (const Case& c : cases) {
        setPlain(kVCFCutoff, c.before);
        // Cleared after the value is set, so what is found below came from the press. A press at a
        // bound, such as 63 to 63, is reported too.
        host.edits.clear();
        press(c.button);
        EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), c.after) << c.before;
        EXPECT_EQ(shows(kPanelValueDisplay), c.display) << c.before;
        ASSERT_FALSE(host.edits.empty());
        EXPECT_EQ(host.edits.back().id, kVCFCutoff); // the host hears of the step
        EXPECT_EQ(program(), 0);
    }
    // A stepped parameter stays on its steps and does not wrap.
    digits({2, 3});
    setPlain(kDCO2Interval, 4);
    press(kPanelUp);
    EXPECT_EQ(plug->GetParam(kDCO2Interval)->Value(), 4);
    press(kPanelDown);
    EXPECT_EQ(plug->GetParam(kDCO2Interval)->Value(), 3);
}

TEST_F(PanelTest, TheValueDisplayShowsEachParameterAsThePanelDoes)
{
    struct Case {
        int param;
        double value;
        uint8_t code;
    };
    // Continuous values lose their fraction, so -3.5 shows a dash and 3, and 9.99 shows 9. Stepped
    // ones can show a label instead of their index: kDCO2Interval 0, 1 and 4 read 1, -3 and 5.
    const Case cases[] = {
        {kVCFEGIntensity, -3.5, 0xA3}, {kVCFEGIntensity, 0.9, 0xB0}, {kVCFEGIntensity, 7, 0xB7},
        {kDCO2Interval, 1, 0xA3},      {kDCO2Interval, 0, 0xB1},     {kDCO2Interval, 4, 0xB5},
        {kVCFType, 1, 0x24},           {kVCFType, 0, 0x12},          {kDCO1Octave, 0, 0x16},
        {kDCO2Octave, 2, 0xB4},        {kDCO1Waveform, 0, 0xB1},     {kVCFCutoff, 63, 0x63},
        {kVCFCutoff, 9.99, 0xB9},      {kEG1Attack, 15, 0x15},       {kVCAEGMode, 1, 0xB1},
    };
    for (const Case& c : cases) {
        plug->setCurrentParameter(c.param);
        setPlain(c.param, c.value);
        EXPECT_EQ(shows(kPanelValueDisplay), c.code) << c.param << " at " << c.value;
    }
    EXPECT_EQ(plug->getDigits(-kPanelProgramName), 0xBB);
    EXPECT_EQ(plug->getDigits(5), 0xBB);
    // Set directly to a parameter without a panel code, which blanks both displays.
    plug->currentParameter = kSpread;
    EXPECT_EQ(shows(kPanelValueDisplay), 0xBB);
    EXPECT_EQ(shows(kPanelParamNumberDisplay), 0xBB);
}

TEST_F(PanelTest, TheChordMemoryTakesTheHeldNotesAboveTheLowest)
{
    struct Case {
        std::vector<int> held;
        std::vector<int> chord;
    };
    // For 52, 48, 55 the lowest note is 48, which leaves 52 - 48 = 4 and 55 - 48 = 7. A single
    // note gives four zero offsets.
    const Case cases[] = {
        {{52, 48, 55}, {4, 7}},
        {{48, 52, 55}, {4, 7}},
        {{60}, {0, 0, 0, 0}},
        {{60, 60, 64}, {4}},         // neighbours in voice order count once
        {{60, 64, 60}, {0, 4}},      // others stay as repeated offsets
    };
    for (const Case& c : cases) {
        create();
        holdVoices(c.held);
        press(kPanelChordMemory);
        const Morvax::Chord chord = plug->chord();
        EXPECT_EQ(std::vector<int>(chord.offsets.begin(), chord.offsets.begin() + chord.count), c.chord);
        EXPECT_EQ(plug->playMode.load(), Properties::Chord);
    }
    // The last row left two offsets, 0 and 4. Going to Poly first makes the return to Chord mode
    // visible.
    holdVoices({});
    press(kPanelPoly);
    press(kPanelChordMemory); // nothing held: the old chord, and Chord mode again
    EXPECT_EQ(plug->chordSize(), 2);
    EXPECT_EQ(plug->playMode.load(), Properties::Chord);
}

TEST_F(PanelTest, TheVoicesDisplayShowsTheAllocation)
{
    struct Case {
        int mode;
        std::vector<int> chord;
        int voices;
        uint16_t code;
    };
    // Four glyphs: 0x3A12 reads 3-12, where 3 is the lowest note plus two offsets. With nine
    // offsets the count is 10, whose second digit takes the dash's place, giving 10, a blank and
    // 6.
    const Case cases[] = {
        {Properties::Poly, {}, 2, 0xBBB6},        {Properties::Poly, {}, 4, 0xBB16},
        {Properties::Chord, {4, 7}, 5, 0x3A12},   {Properties::Unison, {}, 1, 0x8AB8},
        {Properties::Unison, {}, 0, 0x8AB1},      // a voices-per-note count of ten or more takes two glyphs
        {Properties::Chord, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 0x10B6},
    };
    for (const Case& c : cases) {
        plug->setChord(c.chord.data(), int(c.chord.size()));
        setPlain(kMode, c.mode);
        setPlain(kVoices, c.voices);
        EXPECT_EQ(plug->getVoicesDigits(), c.code) << c.mode << " " << c.voices;
        // Takes the four glyphs one by one; the highest allowed, 11, is the blank.
        for (int shift = 0; shift < 16; shift += 4)
            EXPECT_LE(plug->getVoicesDigits() >> shift & 0xF, 11) << "a glyph the strips have";
    }
}

TEST_F(PanelTest, LampsFollowTheStateTheyShow)
{
    EXPECT_TRUE(plug->getButtonState(kPanelProgramMode));
    EXPECT_FALSE(plug->getButtonState(kPanelParamMode));
    press(kPanelParamMode);
    EXPECT_FALSE(plug->getButtonState(kPanelProgramMode));
    EXPECT_TRUE(plug->getButtonState(kPanelParamMode));
    plug->altView = true; // the second view works in program mode
    EXPECT_TRUE(plug->getButtonState(kPanelProgramMode));
    EXPECT_FALSE(plug->getButtonState(kPanelParamMode));
    plug->altView = false;
    press(kPanelHold);
    EXPECT_TRUE(plug->getButtonState(kPanelHold));
    press(kPanelUnison);
    EXPECT_TRUE(plug->getButtonState(kPanelUnison));
    EXPECT_FALSE(plug->getButtonState(kPanelPoly));
    for (int id : {int(kPanelBackground), int(kPanelProgramMenu), int(kPanelDigit3), int(kPanelSizeMenu), 0, 200})
        EXPECT_FALSE(plug->getButtonState(id)) << id;
}

TEST_F(PanelTest, EveryPressRedrawsAndOnlyTheFilesButtonIsNotDrawnPressed)
{
    for (int id = kPanelFiles; id < kNumPanelIds; ++id) {
        // Reset for each id, so that the flag seen below was raised by this press.
        plug->uiDirty.store(false);
        const bool pressed = plug->onButtonPressed(id, false);
        EXPECT_EQ(pressed, id != kPanelFiles) << id;
        EXPECT_TRUE(plug->uiDirty.load()) << id;
    }
}

TEST_F(PanelTest, TheLearnButtonStartsALearnOrAnUnlearnAndTheNextPressCancels)
{
    press(kPanelMidiLearn);
    EXPECT_TRUE(plug->midiLearnActive.load());
    EXPECT_FALSE(plug->midiUnlearn.load());
    // While a learn waits, a press cancels it even with alt set, so starting the unlearn takes one
    // more press.
    press(kPanelMidiLearn, true);
    EXPECT_FALSE(plug->midiLearnActive.load());
    press(kPanelMidiLearn, true);
    EXPECT_TRUE(plug->midiLearnActive.load());
    EXPECT_TRUE(plug->midiUnlearn.load());
    plug->clearMidiLearn();
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_FALSE(plug->midiUnlearn.load());
}

TEST_F(PanelTest, ClearingTheLearnKeepsWhatWasSeen)
{
    plug->doMidiLearn(true);
    plug->setMidiLearnCC(7);
    ASSERT_EQ(plug->learnCC.load(), 7);
    plug->clearMidiLearn();
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_EQ(plug->learnCC.load(), 7);
    // A parameter change is what would tie the controller that was seen to a parameter; with the
    // learn cleared, controller 7 stays at -1, unassigned.
    setPlain(kSpread, 0.5); // no learn completes any more
    EXPECT_EQ(plug->ccMap[7].load(), -1);
}

TEST_F(PanelTest, AResetAtANewRateEndsTheEntryInOneStep)
{
    digits({4});
    ASSERT_TRUE(plug->digitPending);
    plug->SetupProcessing(48000, 512);
    EXPECT_FALSE(plug->digitPending);
    EXPECT_EQ(plug->firstDigit, -1);
    EXPECT_EQ(shows(kPanelProgramDisplay), 0x11);
    // Had the 4 survived, the first 2 would have completed 4 2, program (4 - 1) * 8 + 1 = 25, and
    // left the other 2 waiting.
    digits({2, 2});
    EXPECT_EQ(program(), 9);
}
