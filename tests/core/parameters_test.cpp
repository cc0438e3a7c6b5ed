// The 51 parameters: the table the host sees, the value texts it shows, what
// each change does to the instrument and its voices, and the reset and
// activation hooks that prepare the engine for a sample rate.
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using iplug::IParam;
using Properties::Chord;
using Properties::Poly;
using Properties::Unison;

// A NaN compares unequal to everything, itself included, so code that only tests whether a value
// lies below or above a limit lets it through. The tests feed it in to pin down where such a value
// must land.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal up to the rounding of a few operations.
::testing::AssertionResult closeTo(double got, double expected)
{
    // The tolerance is absolute for expected values up to 1 and relative above that: 14688 may be
    // off by about 1.5e-8, while 0.00002 may be off by 1e-12. A NaN result makes the comparison
    // false and is reported as a failure.
    if (std::fabs(got - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", expected " << expected;
}

// Asks for the text of a value the parameter need not hold, so the parameter stays unchanged. With
// normalized set, the value is read on the host's 0 to 1 scale instead of in plain units.
std::string displayOf(const IParam& p, double value, bool normalized = false)
{
    WDL_String text;
    p.GetDisplay(value, normalized, text);
    return text.str();
}

// Uses the overload without a value, which reads the parameter's own current setting. Tests pair
// it with displayOf because a host can reach the text by either route.
std::string currentDisplay(const IParam& p)
{
    WDL_String text;
    p.GetDisplay(text);
    return text.str();
}

// What parameter changes write, by name: the instrument's members, the LFO
// rates, the gains of the voices in use, and every voice's parameter fields
// (named "voice <i>: <field>").
using Snapshot = std::map<std::string, double>;

// Flattens everything to double under a unique name, so that two states can be compared entry by
// entry and a difference reported by name; flags become 0 or 1. A member that a parameter change
// writes but that is missing here goes unnoticed by the tests that compare snapshots, so new
// engine state has to be added to this list.
Snapshot engineState(const Morvax& m)
{
    Snapshot s = {
        {"volume", m.volume},
        {"outputGain", m.outputGain},
        {"voiceGain", m.voiceGain},
        {"tuneOffset", m.tuneOffset},
        {"bendRange", m.bendRange},
        {"wheelToVCF", m.wheelToVCF},
        {"playMode", m.playMode.load()},
        {"voicesIndex", m.voicesIndex},
        {"polyphony", m.polyphony},
        {"voicesPerNote", m.voicesPerNote},
        {"voicesInUse", m.voicesInUse},
        {"spread", m.spread},
        {"dco1Wave", m.dco1Wave},
        {"dco1PWM", m.dco1PWM},
        {"pulseWidth", m.pulseWidth},
        {"pwmLfoOn", m.pwmLfoOn},
        {"dco2Octave", m.dco2Octave},
        {"dco2Wave", m.dco2Wave},
        {"vcfCutoff", m.vcfCutoff},
        {"vcfEgIntensity", m.vcfEgIntensity},
        {"mgDelayIncrement", m.mgDelayIncrement},
        {"mgDcoDepth", m.mgDcoDepth},
        {"mgVcfDepth", m.mgVcfDepth},
        {"effectsMode", m.effectsMode},
        {"effectsSpeed", m.effectsSpeed},
        {"phaserModAmount", m.phaserModAmount},
        {"chorusModAmount", m.chorusModAmount},
        {"chorusMix", m.chorusMix},
        {"lfoBalance", m.lfoBalance},
        {"fxPhaser.feedback", m.fxPhaser.feedback},
        {"fxPhaser.mix", m.fxPhaser.mix},
    };
    for (int k = 0; k < Morvax::kMGs; ++k)
        s["mgs[" + std::to_string(k) + "].increment"] = m.mgs[size_t(k)].increment;
    // Voices outside the allocation keep whatever gains they last had.
    for (int i = 0; i < std::clamp(m.voicesInUse, 0, Morvax::kNumVoices); ++i) {
        // Only the voices in use have entries, so a larger allocation adds names and a smaller one
        // removes them, and changes() reports both. The clamp in the loop keeps the index inside
        // the arrays even when a test has put a senseless count into voicesInUse.
        s["panLeft[" + std::to_string(i) + "]"] = m.panLeft[size_t(i)];
        s["panRight[" + std::to_string(i) + "]"] = m.panRight[size_t(i)];
    }
    for (int i = 0; i < Morvax::kNumVoices; ++i) {
        const Voice& v = m.voices[size_t(i)];
        // The prefix is parsed again in EachRowWritesOnlyItsOwnState, which cuts the name after
        // the colon and space. Its form must stay the same in both places.
        const std::string at = "voice " + std::to_string(i) + ": ";
        s[at + "dco1.waveForm"] = v.dco1.waveForm;
        s[at + "dco1.octaveShift"] = v.dco1.octaveShift;
        s[at + "dco2.waveForm"] = v.dco2.waveForm;
        s[at + "dco2.octaveShift"] = v.dco2.octaveShift;
        s[at + "dco2.transpose"] = v.dco2.transpose;
        s[at + "dco2Detune"] = v.dco2Detune;
        s[at + "vcf.cutoff"] = v.vcf.cutoff;
        s[at + "vcf.resonance"] = v.vcf.resonance;
        s[at + "vcf.fourPole"] = v.vcf.fourPole;
        s[at + "kbdTrack"] = v.kbdTrack;
        s[at + "egIntensity"] = v.egIntensity;
        s[at + "vcaUsesEG2"] = v.vcaUsesEG2;
        s[at + "eg1.attack"] = v.eg1.attack;
        s[at + "eg1.decay"] = v.eg1.decay;
        s[at + "eg1.sustainLevel"] = v.eg1.sustainLevel;
        s[at + "eg1.release"] = v.eg1.release;
        s[at + "eg2.attack"] = v.eg2.attack;
        s[at + "eg2.decay"] = v.eg2.decay;
        s[at + "eg2.sustainLevel"] = v.eg2.sustainLevel;
        s[at + "eg2.release"] = v.eg2.release;
    }
    return s;
}

// The names whose value differs, or that only one of the two has.
std::vector<std::string> changes(const Snapshot& before, const Snapshot& after)
{
    // Works in two passes, because walking one map alone would miss the names that exist only in
    // the other.
    std::vector<std::string> changed;
    for (const auto& [name, value] : before) {
        const auto it = after.find(name);
        // Written as a negated equality so that a NaN counts as a change, even against another
        // NaN; a value that has gone bad can therefore not pass as unchanged.
        if (it == after.end() || !(it->second == value))
            changed.push_back(name);
    }
    // Finds the names only the later state has. Going from 6 to 8 voices in use, for example, adds
    // panLeft[6], panLeft[7] and their right-hand partners.
    for (const auto& entry : after)
        if (!before.count(entry.first))
            changed.push_back(entry.first);
    return changed;
}

// Reports each differing name as its own non-fatal failure, so one run shows the whole extent of a
// difference instead of stopping at the first.
void expectSameState(const Snapshot& before, const Snapshot& after)
{
    for (const std::string& name : changes(before, after))
        ADD_FAILURE() << name << " changed";
}

// A value of the parameter that differs from its current one.
double anotherValue(const IParam& p)
{
    // Picks the minimum, or the maximum when the parameter already sits at the minimum. This
    // yields a different value as long as the range is not empty, which holds for each row of the
    // table below.
    return p.Value() != p.GetMin() ? p.GetMin() : p.GetMax();
}

// --- The table ---------------------------------------------------------------

struct ParamRow {
    // Must equal the row's position in the table; the table test checks this before it uses the
    // row.
    int index;
    const char* name;
    IParam::EParamType type;
    // All four are in plain units, as a user reads them, not on the normalised scale.
    double def, min, max, step;
    // The power in the curve from normalised to plain: 1 is a straight line, 2 puts the finer
    // resolution at the low end.
    double exponent;
    // The texts of an enum in the order of its values, so that value i shows items[i]. Empty for
    // number parameters.
    std::vector<std::string> items;
};

// Short names keep each table row on one line.
constexpr auto D = IParam::kTypeDouble;
constexpr auto I = IParam::kTypeInt;
constexpr auto E = IParam::kTypeEnum;

// The expected table, written out by hand and independent of the code under test, so that an
// accidental change of a name, range or default shows up as a mismatch.
const std::vector<ParamRow>& parameterTable()
{
    // Built once, on the first call, by a lambda that is invoked at once. The lambda is needed
    // because the reserved rows are appended by a loop, which an initialiser list can't do.
    static const std::vector<ParamRow> rows = [] {
        std::vector<ParamRow> r = {
            {kVolume, "Volume", D, 0.5, 0, 1, 0.01, 1, {}},
            {kTune, "Tune", D, 0, -1, 1, 0.01, 1, {}},
            {kBend, "Bend", I, 2, 0, 12, 1, 1, {}},
            {kModWheelFrequency, "Mod.Wheel Frequency", D, 5.6, 0.3, 15, 0.1, 2, {}},
            {kModWheelDestination, "Mod.Wheel Destination", E, 0, 0, 1, 1, 1, {"TO DCO", "TO VCF"}},
            {kMode, "Mode", E, 0, 0, 2, 1, 1, {"Poly", "Chord", "Unison"}},
            {kVoices, "Voices", I, 2, 0, 7, 1, 1, {}},
            {kSpread, "Spread", D, 0, 0, 1, 0.01, 1, {}},
            {kDCO1Octave, "DCO1 Octave", E, 1, 0, 2, 1, 1, {"16'", "8'", "4'"}},
            {kDCO1Waveform, "DCO1 Waveform", E, 0, 0, 2, 1, 1, {"Sawtooth", "PW", "PWM"}},
            {kDCO1PWPWM, "DCO1 PW/PWM", D, 0, 0, 7, 0.01, 1, {}},
            {kDCO1PWMFrequency, "DCO1 PWM Frequency", D, 0, 0, 15, 0.01, 1, {}},
            {kDCO2Octave, "DCO2 Octave", E, 1, 0, 2, 1, 1, {"16'", "8'", "4'"}},
            {kDCO2Waveform, "DCO2 Waveform", E, 0, 0, 2, 1, 1, {"Off", "Sawtooth", "Square"}},
            {kDCO2Interval, "DCO2 Interval", E, 0, 0, 4, 1, 1, {"1", "-3", "3", "4", "5"}},
            {kDCO2Detune, "DCO2 Detune", D, 1, 1, 6, 0.01, 1, {}},
            {kVCFCutoff, "VCF Cutoff", D, 63, 0, 63, 0.01, 1, {}},
            {kVCFResonance, "VCF Resonance", D, 0, 0, 7, 0.01, 1, {}},
            {kVCFKBDTrack, "VCF KBD Track", D, 1, 0, 1, 0.01, 1, {}},
            {kVCFEGIntensity, "VCF EG Intensity", D, 0, -7, 7, 0.01, 1, {}},
            {kVCFType, "VCF Type", E, 0, 0, 1, 1, 1, {"12dB/Oct", "24dB/Oct"}},
            {kEG1Attack, "EG1 Attack", D, 0, 0, 15, 0.01, 1, {}},
            {kEG1Decay, "EG1 Decay", D, 0, 0, 15, 0.01, 1, {}},
            {kEG1Sustain, "EG1 Sustain", D, 0, 0, 15, 0.01, 1, {}},
            {kEG1Release, "EG1 Release", D, 0, 0, 15, 0.01, 1, {}},
            {kVCAEGMode, "VCA EG Mode", E, 0, 0, 1, 1, 1, {"EG2", "EG1"}},
            {kEG2Attack, "EG2 Attack", D, 0, 0, 15, 0.01, 1, {}},
            {kEG2Decay, "EG2 Decay", D, 0, 0, 15, 0.01, 1, {}},
            {kEG2Sustain, "EG2 Sustain", D, 15, 0, 15, 0.01, 1, {}},
            {kEG2Release, "EG2 Release", D, 1, 0, 15, 0.01, 1, {}},
            {kMGFrequency, "MG Frequency", D, 8, 0, 15, 0.01, 1, {}},
            {kMGDelay, "MG Delay", D, 0, 0, 3, 0.01, 1, {}},
            {kMGDCO, "MG DCO", D, 0, 0, 7, 0.01, 1, {}},
            {kMGVCF, "MG VCF", D, 0, 0, 7, 0.01, 1, {}},
            {kEffectsMode, "Effects Mode", E, 0, 0, 3, 1, 1, {"Off", "Chorus", "Phaser", "Ensemble"}},
            {kEffectsSpeedIntensity, "Effects Speed/Intensity", D, 0.15, 0, 1, 0.01, 1, {}},
            {kPhaserFeedback, "Phaser Feedback", D, -0.3, -1, 1, 0.005, 1, {}},
            {kPhaserModAmount, "Phaser Mod. Amount", D, 0.5, 0, 1, 0.01, 1, {}},
            {kPhaserMix, "Phaser Mix", D, 0.5, 0, 1, 0.01, 1, {}},
            {kChorusModAmount, "Chorus Mod. Amount", D, 0.25, 0, 1, 0.01, 1, {}},
            {kChorusMix, "Chorus Mix", D, 0.5, 0, 1, 0.01, 1, {}},
            {kEnsembleRate1, "Ensemble Rate 1", D, 9.2, 0.01, 15, 0.1, 2, {}},
            {kEnsembleRate2, "Ensemble Rate 2", D, 1.9, 0.01, 15, 0.1, 2, {}},
            {kLFO12ModBalance, "LFO 1/2 Mod. Balance", D, 0.92, 0, 1, 0.01, 1, {}},
        };
        // The 44 named rows are followed by seven identical placeholders, which brings the total
        // to 51. They are integers from 0 to 1 and all share one name, so a failure has to be told
        // apart by its index.
        for (int i = kReserved1; i <= kReserved7; ++i)
            r.push_back({i, "reserved", I, 0, 0, 1, 1, 1, {}});
        return r;
    }();
    return rows;
}

using ParamTable = InstrumentTest;

// Walks the expected table and the instrument's parameters side by side. The two counts are
// asserted first, since the loop uses the table's indices to fetch parameters and would otherwise
// run past the end of the shorter one.
TEST_F(ParamTable, EveryParameterIsBuiltAsTheHostMustSeeIt)
{
    const auto& rows = parameterTable();
    ASSERT_EQ(int(rows.size()), kNumParams);
    ASSERT_EQ(plug->NParams(), kNumParams) << "ids 0 to 50, nothing more";
    for (size_t k = 0; k < rows.size(); ++k) {
        const ParamRow& row = rows[k];
        SCOPED_TRACE(std::string("parameter ") + std::to_string(row.index) + " " + row.name);
        // Fatal, because a row out of place would be compared with another parameter and every
        // check after it would mislead.
        ASSERT_EQ(row.index, int(k)) << "the table is in index order";
        const IParam& p = *plug->GetParam(row.index);
        EXPECT_STREQ(p.GetName(), row.name);
        EXPECT_EQ(p.Type(), row.type);
        EXPECT_EQ(p.GetDefault(), row.def);
        EXPECT_EQ(p.GetMin(), row.min);
        EXPECT_EQ(p.GetMax(), row.max);
        EXPECT_EQ(p.GetStep(), row.step);
        EXPECT_EQ(p.GetShape().exponent, row.exponent);
        // Zero means that no flag at all is set, so this also fails when a parameter gains a flag
        // that has nothing to do with automation.
        EXPECT_EQ(p.GetFlags(), 0) << "every parameter is automatable";
        EXPECT_STREQ(p.GetLabel(), "");
        // The shape as a host meets it: the middle of the normalised range.
        const double middle = row.exponent == 2 ? row.min + 0.25 * (row.max - row.min)
                                                : row.min + 0.5 * (row.max - row.min);
        // With exponent 2 the normalised middle lies a quarter of the way up: for a range of 0.3
        // to 15 that is 0.3 + 0.25 * 14.7 = 3.975. Integer and enum rows are left out because the
        // middle of a range such as 0 to 1 is no value they can take.
        if (row.type == D) {
            EXPECT_TRUE(closeTo(p.FromNormalized(0.5), middle));
        }
        // Fatal, since the loop below asks for each item by index. For number parameters both
        // counts are 0 and the loop does nothing.
        ASSERT_EQ(p.NDisplayTexts(), int(row.items.size()));
        for (size_t i = 0; i < row.items.size(); ++i) {
            EXPECT_EQ(p.GetDisplayText(int(i)), row.items[i]);
            // Goes through GetDisplay as a host would, which also proves that the stored texts are
            // keyed by the plain values 0, 1, 2 and so on.
            EXPECT_EQ(displayOf(p, double(i)), row.items[i]) << "item " << i << " is shown as its text";
        }
        // Steps count the gaps, not the settings: a range of 0 to 7 has eight settings but seven
        // steps.
        if (row.type != D) {
            EXPECT_EQ(p.GetStepCount(), int(row.max - row.min));
        }
    }
}

// --- Value texts ---------------------------------------------------------------

using ValueText = InstrumentTest;

// Each row is asked twice: once for a value passed in, while the parameter may still hold
// something else, and once for the current value after it has been set. Both must give the same
// text.
TEST_F(ValueText, VolumeTuneAndVoicesUseTheirOwnTexts)
{
    struct Case {
        int index;
        double plain;
        const char* text;
    };
    // Volume reads as 20 * log10 of the value, so 0.5 gives -6.02, shown as -6.0, and 0.01 gives
    // -40.0; zero has no logarithm and gets its own text. Tune reads as 50 times the value without
    // decimals: -0.005 gives -0.25, which keeps its sign and shows as -0.
    static const Case cases[] = {
        {kVolume, 0, "-oo"},   {kVolume, 1, "0.0"},   {kVolume, 0.5, "-6.0"}, {kVolume, 0.01, "-40.0"},
        {kTune, -1, "-50"},    {kTune, 0, "0"},       {kTune, 1, "50"},       {kTune, -0.005, "-0"},
        {kTune, 0.5, "25"},    {kVoices, 0, "Polyphony: 1"}, {kVoices, 2, "Polyphony: 6"},
        {kVoices, 7, "Polyphony: 64"},
    };
    // The kVoices rows hold only in this mode, since the same setting reads differently in the
    // other two.
    ASSERT_EQ(plug->playMode.load(), Poly);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(plug->GetParam(c.index)->GetName()) + " at " + std::to_string(c.plain));
        EXPECT_EQ(displayOf(*plug->GetParam(c.index), c.plain), c.text);
        setPlain(c.index, c.plain);
        EXPECT_EQ(currentDisplay(*plug->GetParam(c.index)), c.text) << "the current value reads the same";
    }
}

// The text belongs to kVoices but depends on kMode, so setting the mode alone has to switch how
// every setting of kVoices reads.
TEST_F(ValueText, VoicesReadByThePlayMode)
{
    struct Case {
        int mode;
        double voices;
        const char* text;
    };
    // The same setting means different counts: 7 is 64 notes in Poly, 32 in Chord, and 32 notes of
    // two voices each in Unison. In the Unison rows the voices times the notes never pass 64, for
    // example 6 * 10 = 60. The last row returns to Poly, so the switch back is covered as well.
    static const Case cases[] = {
        {Poly, 7, "Polyphony: 64"},         {Poly, 3, "Polyphony: 8"},
        {Chord, 7, "Polyphony: 32"},        {Chord, 4, "Polyphony: 6"},   {Chord, 0, "Polyphony: 1"},
        {Unison, 7, "Voices: 2 / Poly: 32"}, {Unison, 3, "Voices: 6 / Poly: 10"},
        {Unison, 0, "Voices: 8 / Poly: 1"}, {Poly, 5, "Polyphony: 24"},
    };
    const IParam& voices = *plug->GetParam(kVoices);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", kVoices " + std::to_string(c.voices));
        // The mode is changed first and the text queried while kVoices still holds the previous
        // row's setting. A text that ignored the value passed in would therefore fail here.
        setPlain(kMode, c.mode);
        EXPECT_EQ(displayOf(voices, c.voices), c.text) << "a host asking about any setting";
        setPlain(kVoices, c.voices);
        EXPECT_EQ(currentDisplay(voices), c.text);
    }
}

// A host automating kMode inside a block sees the new mode's text at its next
// query, without the editor in between.
TEST_F(ValueText, FollowsAModeChangeFromHostAutomation)
{
    // Setting 3 reads differently in each mode, as 8 in Poly, 6 voices with 10 notes in Unison and
    // 2 in Chord, so one setting is enough to show which mode the text follows.
    setPlain(kMode, Poly);
    setPlain(kVoices, 3);
    start(48000, 256);
    const IParam& voices = *plug->GetParam(kVoices);
    EXPECT_EQ(currentDisplay(voices), "Polyphony: 8");

    // A host sends normalised values, so the mode has to be converted before it goes into the
    // point.
    const iplug::IPlugVST3::ParamPoint toUnison{kMode, plug->GetParam(kMode)->ToNormalized(Unison)};
    std::vector<double> left(256), right(256);
    double* outputs[2] = {left.data(), right.data()};
    // The change arrives only through the audio call, not through the fixture's setter. The text
    // is queried right after it, with nothing run in between that could refresh it.
    plug->ProcessBuffers(outputs, 256, nullptr, 0, &toUnison, 1);
    EXPECT_EQ(currentDisplay(voices), "Voices: 6 / Poly: 10");

    const iplug::IPlugVST3::ParamPoint toChord{kMode, plug->GetParam(kMode)->ToNormalized(Chord)};
    plug->ProcessBuffers(outputs, 256, nullptr, 0, &toChord, 1);
    // kVoices still holds 3, so only the mode can have changed the text.
    EXPECT_EQ(currentDisplay(voices), "Polyphony: 2");
}

// The value shown is the chosen setting, not the lower one the chord forces.
TEST_F(ValueText, ChordShowsTheChosenSettingWhenTheChordForcesALowerOne)
{
    // The mode comes first and the chord second, so that the allocation made by the kVoices change
    // already counts four voices a note: the played key plus three offsets.
    setPlain(kMode, Chord);
    const int offsets[] = {4, 7, 11};
    plug->setChord(offsets, 3);
    setPlain(kVoices, 7);
    // Setting 7 would need 32 * 4 = 128 voices. Setting 6 gives 16 notes, which need 16 * 4 = 64.
    // The engine's index is lowered to 6 while the parameter itself keeps 7, and the text is read
    // from the parameter.
    ASSERT_EQ(plug->voicesIndex, 6) << "32 slots of four voices do not fit";
    EXPECT_EQ(plug->polyphony, 16);
    EXPECT_EQ(currentDisplay(*plug->GetParam(kVoices)), "Polyphony: 32");
}

// A host may ask about any number at all, plain or normalised.
TEST_F(ValueText, AnyValueAHostAsksAboutHasATextInsideTheTables)
{
    // Covers values far outside any range, a value just below zero, one between two steps of an
    // enum, and the three that are not finite. Each is passed both as a plain and as a normalised
    // value, because the two take different routes to the text.
    static const double oddValues[] = {-1e300, -1, 0.5, 1e300, kNaN, kInf, -kInf};
    for (int i = 0; i < kNumParams; ++i) {
        const IParam& p = *plug->GetParam(i);
        for (const double v : oddValues)
            for (const bool normalized : {false, true}) {
                SCOPED_TRACE(std::string(p.GetName()) + " asked about " + std::to_string(v) +
                             (normalized ? " (normalised)" : " (plain)"));
                const std::string text = displayOf(p, v, normalized);
                EXPECT_FALSE(text.empty());
                // A number printed in fixed notation would break this limit if it were not bounded
                // first: 1e300 alone takes 301 digits.
                EXPECT_LE(text.size(), 32u);
                // For an enum a non-empty text isn't enough; it has to be one of the parameter's
                // own items, so a value between two steps must land on one of them.
                if (p.Type() == IParam::kTypeEnum) {
                    bool isItem = false;
                    for (int k = 0; k < p.NDisplayTexts(); ++k)
                        isItem = isItem || text == p.GetDisplayText(k);
                    EXPECT_TRUE(isItem) << text;
                }
            }
    }

    // Where they land: a value that is no number reads as the minimum.
    struct Case {
        int index;
        double value;
        const char* text;
    };
    // Values beyond either end read as that end, infinities included: 99 for kMode reads as its
    // last item and -7 for kDCO2Interval as its first. The volume row for 1e300 shows 0.0 because
    // the parameter limits the value to 1 before the dB text is made.
    static const Case cases[] = {
        {kVolume, -1, "-oo"},          {kVolume, kNaN, "-oo"},          {kVolume, 1e300, "0.0"},
        {kTune, kNaN, "-50"},          {kTune, 1e300, "50"},            {kTune, -kInf, "-50"},
        {kVoices, -3, "Polyphony: 1"}, {kVoices, kNaN, "Polyphony: 1"}, {kVoices, 1e300, "Polyphony: 64"},
        {kMode, 99, "Unison"},         {kMode, kNaN, "Poly"},           {kDCO2Interval, -7, "1"},
        {kEffectsMode, kInf, "Ensemble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(plug->GetParam(c.index)->GetName()) + " asked about " + std::to_string(c.value));
        EXPECT_EQ(displayOf(*plug->GetParam(c.index), c.value), c.text);
    }
}

// The display functions on their own, as any caller may reach them: values
// outside the tables are kept inside, and every text keeps its length limit.
TEST(ValueTextFunctions, BoundTheirInputAndTheirLength)
{
    using Func = IParam::DisplayFunc;
    // One call of a display function. The functions are called directly, without a parameter in
    // front, so nothing has limited the value to a range beforehand and each has to cope on its
    // own.
    struct Case {
        const char* name;
        Func func;
        double value;
        const char* text;   // nullptr: only the length is fixed
        size_t maxLength;
    };
    // The dB function keeps large values: 1e300 is 20 * 300 = 6000 dB, whereas the kVolume
    // parameter shows 0.0 for the same input. The voice functions truncate instead of rounding, so
    // 6.99 is setting 6 and reads 32, and 7.9 is setting 7 and reads 64. Indices outside 0 to 7
    // and NaN fall back to the ends of the table.
    static const Case cases[] = {
        {"dB", Morvax::setDisplayTextForDB, 0, "-oo", 8},
        {"dB", Morvax::setDisplayTextForDB, -kInf, "-oo", 8},
        {"dB", Morvax::setDisplayTextForDB, 0.5, "-6.0", 8},
        {"dB", Morvax::setDisplayTextForDB, 1e300, "6000.0", 8},
        {"dB", Morvax::setDisplayTextForDB, 1e-300, "-6000.0", 8},
        {"tune", Morvax::setDisplayTextForTune, -0.004, "-0", 8},
        {"tune", Morvax::setDisplayTextForTune, -0.4, "-20", 8},
        {"tune", Morvax::setDisplayTextForTune, 1e300, nullptr, 8},
        {"tune", Morvax::setDisplayTextForTune, -1e300, nullptr, 8},
        {"poly", Morvax::setDisplayTextForVoices, 7.9, "Polyphony: 64", 32},
        {"poly", Morvax::setDisplayTextForVoices, 6.99, "Polyphony: 32", 32},
        {"poly", Morvax::setDisplayTextForVoices, -3, "Polyphony: 1", 32},
        {"poly", Morvax::setDisplayTextForVoices, 1e300, "Polyphony: 64", 32},
        {"poly", Morvax::setDisplayTextForVoices, kNaN, "Polyphony: 1", 32},
        {"poly", Morvax::setDisplayTextForVoices, -kInf, "Polyphony: 1", 32},
        {"chord", Morvax::setDisplayTextForChord, 3, "Polyphony: 2", 32},
        {"chord", Morvax::setDisplayTextForChord, 99, "Polyphony: 32", 32},
        {"chord", Morvax::setDisplayTextForChord, kNaN, "Polyphony: 1", 32},
        {"unison", Morvax::setDisplayTextForUnison, 1, "Voices: 8 / Poly: 8", 32},
        {"unison", Morvax::setDisplayTextForUnison, 5, "Voices: 4 / Poly: 16", 32},
        {"unison", Morvax::setDisplayTextForUnison, kInf, "Voices: 2 / Poly: 32", 32},
        {"unison", Morvax::setDisplayTextForUnison, kNaN, "Voices: 8 / Poly: 1", 32},
        {"unison", Morvax::setDisplayTextForUnison, -1e9, "Voices: 8 / Poly: 1", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.value));
        // Starts with old content, so that a function which appends, or returns without writing,
        // is caught.
        WDL_String text("stale");
        c.func(c.value, text);
        if (c.text) {
            EXPECT_EQ(text.str(), c.text);
        } else {
            // Without an expected text the value is one whose digits don't fit, so the text must
            // fill its limit exactly. A shorter one would mean that something other than a cut
            // took place.
            EXPECT_EQ(text.str().size(), c.maxLength) << text.str();
        }
        EXPECT_LE(text.str().size(), c.maxLength);
    }
}

// --- What each change does -------------------------------------------------------

using ParamEffects = InstrumentTest;

// Rows whose effect is a number stored in the instrument or an LFO rate. An
// LFO's increment per 1 ms tick is twice its rate in Hz over 1000, one cycle
// covering -1..1.
TEST_F(ParamEffects, StoreTheirValueInTheInstrument)
{
    using Read = double (*)(const Morvax&);
    // One change and the member it must reach. The reader is a lambda without captures, which
    // converts to a plain function pointer and lets rows read different members of different types
    // as a double.
    struct Case {
        const char* what;
        int index;
        double plain;
        Read read;
        double expected;
    };
    // The curves differ by row. PWM speed 7.5 is half the range, squared to 0.25, so 14.7 * 0.25 +
    // 0.3 = 3.975 thousandths a tick; at 0 the LFO is switched off but keeps its lowest rate. MG
    // delay d gives 1 / (500 * d + 1), so 0 gives 1, a ramp done in one tick, and 3 gives 1 /
    // 1501. At half travel the MG depths fall to an eighth for the DCO, 16 of 128, and a quarter
    // for the VCF, 992 of 3968.
    static const Case cases[] = {
        {"volume", kVolume, 0.6, [](const Morvax& m) { return m.volume; }, 0.3},
        {"volume", kVolume, 1, [](const Morvax& m) { return m.volume; }, 0.5},
        {"tuneOffset", kTune, -1, [](const Morvax& m) { return m.tuneOffset; }, -128},
        {"tuneOffset", kTune, 0.5, [](const Morvax& m) { return m.tuneOffset; }, 64},
        {"bendRange", kBend, 12, [](const Morvax& m) { return m.bendRange; }, 1536},
        {"bendRange", kBend, 7, [](const Morvax& m) { return m.bendRange; }, 896},
        {"mod-wheel LFO", kModWheelFrequency, 15, [](const Morvax& m) { return m.mgs[1].increment; }, 0.03},
        {"mod-wheel LFO", kModWheelFrequency, 0.3, [](const Morvax& m) { return m.mgs[1].increment; }, 0.0006},
        {"wheelToVCF", kModWheelDestination, 1, [](const Morvax& m) { return double(m.wheelToVCF); }, 1},
        {"wheelToVCF", kModWheelDestination, 0, [](const Morvax& m) { return double(m.wheelToVCF); }, 0},
        {"pulseWidth", kDCO1PWPWM, 7, [](const Morvax& m) { return m.pulseWidth; }, 0.85},
        {"pulseWidth", kDCO1PWPWM, 3.5, [](const Morvax& m) { return m.pulseWidth; }, 0.425},
        {"pwmLfoOn", kDCO1PWMFrequency, 7.5, [](const Morvax& m) { return double(m.pwmLfoOn); }, 1},
        {"PWM LFO", kDCO1PWMFrequency, 7.5, [](const Morvax& m) { return m.mgs[2].increment; }, 0.003975},
        {"PWM LFO", kDCO1PWMFrequency, 15, [](const Morvax& m) { return m.mgs[2].increment; }, 0.015},
        {"pwmLfoOn", kDCO1PWMFrequency, 0, [](const Morvax& m) { return double(m.pwmLfoOn); }, 0},
        {"PWM LFO", kDCO1PWMFrequency, 0, [](const Morvax& m) { return m.mgs[2].increment; }, 0.0003},
        {"dco2Octave", kDCO2Octave, 2, [](const Morvax& m) { return double(m.dco2Octave); }, 2},
        {"dco2Octave", kDCO2Octave, 0, [](const Morvax& m) { return double(m.dco2Octave); }, 0},
        {"dco2Wave", kDCO2Waveform, 2, [](const Morvax& m) { return double(m.dco2Wave); }, 2},
        {"vcfCutoff", kVCFCutoff, 31.5, [](const Morvax& m) { return m.vcfCutoff; }, 31.5},
        {"vcfEgIntensity", kVCFEGIntensity, -3.5, [](const Morvax& m) { return m.vcfEgIntensity; }, -3.5},
        {"main MG", kMGFrequency, 15, [](const Morvax& m) { return m.mgs[0].increment; }, 0.0297},
        {"main MG", kMGFrequency, 3.75, [](const Morvax& m) { return m.mgs[0].increment; }, 0.003975},
        {"main MG", kMGFrequency, 0, [](const Morvax& m) { return m.mgs[0].increment; }, 0.0003},
        {"mgDelayIncrement", kMGDelay, 0, [](const Morvax& m) { return m.mgDelayIncrement; }, 1},
        {"mgDelayIncrement", kMGDelay, 3, [](const Morvax& m) { return m.mgDelayIncrement; }, 1.0 / 1501},
        {"mgDelayIncrement", kMGDelay, 1.5, [](const Morvax& m) { return m.mgDelayIncrement; }, 1.0 / 751},
        {"mgDcoDepth", kMGDCO, 7, [](const Morvax& m) { return m.mgDcoDepth; }, 128},
        {"mgDcoDepth", kMGDCO, 3.5, [](const Morvax& m) { return m.mgDcoDepth; }, 16},
        {"mgVcfDepth", kMGVCF, 7, [](const Morvax& m) { return m.mgVcfDepth; }, 3968},
        {"mgVcfDepth", kMGVCF, 3.5, [](const Morvax& m) { return m.mgVcfDepth; }, 992},
        {"effectsMode", kEffectsMode, 3, [](const Morvax& m) { return double(m.effectsMode); }, 3},
        {"effectsMode", kEffectsMode, 2, [](const Morvax& m) { return double(m.effectsMode); }, 2},
        {"effectsSpeed", kEffectsSpeedIntensity, 0.4, [](const Morvax& m) { return m.effectsSpeed; }, 0.4},
        {"phaser feedback", kPhaserFeedback, -1, [](const Morvax& m) { return m.fxPhaser.feedback; }, -1},
        {"phaser feedback", kPhaserFeedback, 0.25, [](const Morvax& m) { return m.fxPhaser.feedback; }, 0.25},
        {"phaserModAmount", kPhaserModAmount, 0.7, [](const Morvax& m) { return m.phaserModAmount; }, 0.7},
        {"phaser mix", kPhaserMix, 0.2, [](const Morvax& m) { return m.fxPhaser.mix; }, 0.2},
        {"phaser mix", kPhaserMix, 1, [](const Morvax& m) { return m.fxPhaser.mix; }, 1},
        {"chorusModAmount", kChorusModAmount, 0.35, [](const Morvax& m) { return m.chorusModAmount; }, 0.35},
        {"chorusMix", kChorusMix, 0.8, [](const Morvax& m) { return m.chorusMix; }, 0.8},
        {"ensemble LFO 1", kEnsembleRate1, 15, [](const Morvax& m) { return m.mgs[4].increment; }, 0.03},
        {"ensemble LFO 1", kEnsembleRate1, 0.01, [](const Morvax& m) { return m.mgs[4].increment; }, 0.00002},
        {"ensemble LFO 2", kEnsembleRate2, 15, [](const Morvax& m) { return m.mgs[5].increment; }, 0.03},
        {"ensemble LFO 2", kEnsembleRate2, 0.01, [](const Morvax& m) { return m.mgs[5].increment; }, 0.00002},
        {"lfoBalance", kLFO12ModBalance, 0.3, [](const Morvax& m) { return m.lfoBalance; }, 0.3},
    };
    // The rows share one instrument and build on each other. Where a parameter appears more than
    // once, the later row must overwrite what the earlier one stored, which shows for a flag that
    // it can be cleared as well as set.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " from " + plug->GetParam(c.index)->GetName() + " at " +
                     std::to_string(c.plain));
        setPlain(c.index, c.plain);
        // Makes sure the parameter really holds the plain value of the row before the effect is
        // judged; otherwise a slip in the conversion would look like an error in the stored
        // member.
        ASSERT_DOUBLE_EQ(plug->GetParam(c.index)->Value(), c.plain);
        EXPECT_TRUE(closeTo(c.read(*plug), c.expected));
    }
}

// Rows that reach every voice, in use or not, in the form the voice expects.
TEST_F(ParamEffects, ReachEveryVoiceInItsOwnUnits)
{
    using Read = double (*)(const Voice&);
    // Like the case of the test before, but the reader takes a voice, because the same expectation
    // is applied to each voice in turn.
    struct Case {
        const char* what;
        int index;
        double plain;
        Read read;
        double expected;
    };
    // The intervals are multiples of 128: 3, 4, 5 and 7 times give 384, 512, 640 and 896. Detune
    // squares its travel and rounds to a whole number: 3.5 is halfway from 1 to 6, so 60 * 0.25 =
    // 15, and 1.5 gives 60 * 0.01 = 0.6, which becomes 1. Envelope values are divided by 15 and
    // resonance by 7. The VCA row is inverted, since item 0 of that parameter is EG2.
    static const Case cases[] = {
        {"dco1 octave", kDCO1Octave, 0, [](const Voice& v) { return double(v.dco1.octaveShift); }, -1},
        {"dco1 octave", kDCO1Octave, 1, [](const Voice& v) { return double(v.dco1.octaveShift); }, 0},
        {"dco1 octave", kDCO1Octave, 2, [](const Voice& v) { return double(v.dco1.octaveShift); }, 1},
        {"dco2 octave", kDCO2Octave, 0, [](const Voice& v) { return double(v.dco2.octaveShift); }, -1},
        {"dco2 octave", kDCO2Octave, 2, [](const Voice& v) { return double(v.dco2.octaveShift); }, 1},
        {"dco2 interval", kDCO2Interval, 0, [](const Voice& v) { return double(v.dco2.transpose); }, 0},
        {"dco2 interval", kDCO2Interval, 1, [](const Voice& v) { return double(v.dco2.transpose); }, 384},
        {"dco2 interval", kDCO2Interval, 2, [](const Voice& v) { return double(v.dco2.transpose); }, 512},
        {"dco2 interval", kDCO2Interval, 3, [](const Voice& v) { return double(v.dco2.transpose); }, 640},
        {"dco2 interval", kDCO2Interval, 4, [](const Voice& v) { return double(v.dco2.transpose); }, 896},
        {"dco2Detune", kDCO2Detune, 3.5, [](const Voice& v) { return double(v.dco2Detune); }, 15},
        {"dco2Detune", kDCO2Detune, 6, [](const Voice& v) { return double(v.dco2Detune); }, 60},
        {"dco2Detune", kDCO2Detune, 1.5, [](const Voice& v) { return double(v.dco2Detune); }, 1},
        {"dco2Detune", kDCO2Detune, 1, [](const Voice& v) { return double(v.dco2Detune); }, 0},
        {"resonance", kVCFResonance, 3.5, [](const Voice& v) { return v.vcf.resonance; }, 0.5},
        {"resonance", kVCFResonance, 7, [](const Voice& v) { return v.vcf.resonance; }, 1},
        {"kbdTrack", kVCFKBDTrack, 0.25, [](const Voice& v) { return v.kbdTrack; }, 0.25},
        {"kbdTrack", kVCFKBDTrack, 1, [](const Voice& v) { return v.kbdTrack; }, 1},
        {"egIntensity", kVCFEGIntensity, 7, [](const Voice& v) { return v.egIntensity; }, 14688},
        {"egIntensity", kVCFEGIntensity, -7, [](const Voice& v) { return v.egIntensity; }, -14688},
        {"egIntensity", kVCFEGIntensity, 3.5, [](const Voice& v) { return v.egIntensity; }, 7344},
        {"four-pole", kVCFType, 1, [](const Voice& v) { return double(v.vcf.fourPole); }, 1},
        {"four-pole", kVCFType, 0, [](const Voice& v) { return double(v.vcf.fourPole); }, 0},
        {"eg1 attack", kEG1Attack, 7.5, [](const Voice& v) { return v.eg1.attack; }, 0.5},
        {"eg1 decay", kEG1Decay, 3, [](const Voice& v) { return v.eg1.decay; }, 0.2},
        {"eg1 sustain", kEG1Sustain, 15, [](const Voice& v) { return v.eg1.sustainLevel; }, 1},
        {"eg1 release", kEG1Release, 1.5, [](const Voice& v) { return v.eg1.release; }, 0.1},
        {"vcaUsesEG2", kVCAEGMode, 1, [](const Voice& v) { return double(v.vcaUsesEG2); }, 0},
        {"vcaUsesEG2", kVCAEGMode, 0, [](const Voice& v) { return double(v.vcaUsesEG2); }, 1},
        {"eg2 attack", kEG2Attack, 12, [](const Voice& v) { return v.eg2.attack; }, 0.8},
        {"eg2 decay", kEG2Decay, 6, [](const Voice& v) { return v.eg2.decay; }, 0.4},
        {"eg2 sustain", kEG2Sustain, 4.5, [](const Voice& v) { return v.eg2.sustainLevel; }, 0.3},
        {"eg2 release", kEG2Release, 15, [](const Voice& v) { return v.eg2.release; }, 1},
    };
    // If the default allocation used every voice, the loop below could not tell a send to all
    // voices from a send to the allocated ones only.
    ASSERT_LT(plug->voicesInUse, Morvax::kNumVoices) << "voices outside the allocation must be reached too";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " from " + plug->GetParam(c.index)->GetName() + " at " +
                     std::to_string(c.plain));
        setPlain(c.index, c.plain);
        ASSERT_DOUBLE_EQ(plug->GetParam(c.index)->Value(), c.plain);
        for (int i = 0; i < Morvax::kNumVoices; ++i) {
            const auto r = closeTo(c.read(plug->voices[size_t(i)]), c.expected);
            if (!r) {
                ADD_FAILURE() << "voice " << i << ": " << r.message();
                // One failing voice is enough for a row, as the others would most likely repeat
                // the same message. The next row is still checked.
                break;
            }
        }
    }
}

// Both pulse settings send the same wave to the voices, and only dco1PWM tells them apart. The
// instrument keeps the parameter's value in dco1Wave, while the voices hold the translated wave
// code.
TEST_F(ParamEffects, DCO1WaveformSendsPulseForBothPulseKinds)
{
    struct Case {
        const char* item;
        int value;
        int voiceWave;
        bool pwm;
    };
    // Starts with PWM because the default is Sawtooth; a first row equal to the default would pass
    // even if the change did nothing.
    static const Case cases[] = {
        {"PWM", 2, Properties::WaveSquare, true},
        {"Sawtooth", 0, Properties::WaveSaw, false},
        {"PW", 1, Properties::WaveSquare, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        setPlain(kDCO1Waveform, c.value);
        EXPECT_EQ(plug->dco1Wave, c.value);
        EXPECT_EQ(plug->dco1PWM, c.pwm);
        // The argument selects the oscillator: false asks for DCO1's wave code, true for DCO2's.
        EXPECT_EQ(plug->getWaveForm(false), c.voiceWave);
        for (const Voice& v : plug->voices)
            ASSERT_EQ(v.dco1.waveForm, c.voiceWave);
    }
}

// DCO2's sawtooth is stepped by the octave, so the wave code follows either
// parameter, whichever changed last.
TEST_F(ParamEffects, DCO2WaveformFollowsWaveAndOctave)
{
    // The expected wave code depends on the pair: Sawtooth has a separate code for each octave,
    // while Square and Off keep one code whatever the octave.
    struct Case {
        const char* wave;
        int waveValue;
        int octave;
        int voiceWave;
    };
    static const Case cases[] = {
        {"Sawtooth", 1, Properties::Feet16, Properties::WaveStep16},
        {"Sawtooth", 1, Properties::Feet8, Properties::WaveStep8},
        {"Sawtooth", 1, Properties::Feet4, Properties::WaveStep4},
        {"Square", 2, Properties::Feet16, Properties::WaveSquare},
        {"Square", 2, Properties::Feet4, Properties::WaveSquare},
        {"Off", 0, Properties::Feet8, Properties::WaveOff},
        {"Off", 0, Properties::Feet16, Properties::WaveOff},
    };
    // Each pair is reached in both orders, since either handler has to work out the code from its
    // own new value and the other parameter's stored one.
    for (const bool octaveLast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.wave) + " at octave " + std::to_string(c.octave) +
                         (octaveLast ? ", octave set last" : ", wave set last"));
            // Start from a different code so that the last change must send it.
            setPlain(kDCO2Waveform, c.waveValue == 1 ? 2 : 1);
            // The octave also starts away from its target, 0 going to 2 and any other to 0, so
            // that both settings below are real changes.
            setPlain(kDCO2Octave, c.octave == 0 ? 2 : 0);
            if (octaveLast) {
                setPlain(kDCO2Waveform, c.waveValue);
                setPlain(kDCO2Octave, c.octave);
            } else {
                setPlain(kDCO2Octave, c.octave);
                setPlain(kDCO2Waveform, c.waveValue);
            }
            EXPECT_EQ(plug->getWaveForm(true), c.voiceWave);
            for (int i = 0; i < Morvax::kNumVoices; ++i) {
                const Voice& v = plug->voices[size_t(i)];
                ASSERT_EQ(v.dco2.waveForm, c.voiceWave) << "voice " << i;
                // The parameter counts 0, 1, 2 from the lowest octave, the voice counts from the
                // middle one, hence -1, 0, 1.
                ASSERT_EQ(v.dco2.octaveShift, c.octave - 1) << "voice " << i;
            }
        }
    }
}

// An instrument that records what it sends to its voices, in order.
class SendRecorder : public Morvax {
public:
    // One recorded call, with its arguments exactly as they were passed.
    struct Send {
        int index;
        double value, normalised;
    };
    // Sends made while the base constructor runs do not reach the override below, because a
    // virtual call there stops at the base class. The list is therefore empty when construction
    // ends.
    SendRecorder() : Morvax(iplug::InstanceInfo{}) {}
    void sendParam2Voices(int index, double value, double normalised) override
    {
        // Recorded first and then passed on, so the voices still receive the value and the
        // instrument goes on behaving like a plain one.
        sends.push_back({index, value, normalised});
        Morvax::sendParam2Voices(index, value, normalised);
    }
    std::vector<Send> sends;
};

// Rows with two sends make them in the written order: a new octave sends the
// stepped wave it picks before the octave itself, the EG intensity sends the
// base cutoff before itself; one-send rows send once.
TEST_F(ParamEffects, TwoSendsComeInTheirOrder)
{
    // Compares the whole list of sends, so a missing, additional or swapped one fails the row.
    struct Case {
        const char* name;
        int index;
        double plain;
        std::vector<SendRecorder::Send> expected;   // normalised < 0: the parameter's own
    };
    // For EG intensity 7 the cutoff is still 63, so the base sent first is 17280 * (63 - 7) / 63 =
    // 15360, followed by the intensity itself as 14688. The cutoff row sends 17280 * 31.5 / 63 =
    // 8640. Cutoff sends carry 0 as their normalised value, even when the cutoff parameter itself
    // was changed.
    const Case cases[] = {
        {"octave 4' under Sawtooth", kDCO2Octave, Properties::Feet4,
         {{kDCO2Waveform, Properties::WaveStep4, 0}, {kDCO2Octave, Properties::Feet4, -1}}},
        {"octave 16' under Sawtooth", kDCO2Octave, Properties::Feet16,
         {{kDCO2Waveform, Properties::WaveStep16, 0}, {kDCO2Octave, Properties::Feet16, -1}}},
        {"EG intensity 7", kVCFEGIntensity, 7, {{kVCFCutoff, 17280 * 56 / 63.0, 0}, {kVCFEGIntensity, 14688, -1}}},
        {"wave Square", kDCO2Waveform, 2, {{kDCO2Waveform, Properties::WaveSquare, -1}}},
        {"cutoff", kVCFCutoff, 31.5, {{kVCFCutoff, 8640, 0}}},
    };
    // A separate instrument, not the fixture's, because the override has to sit in the object that
    // makes the sends.
    SendRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same state: Sawtooth, the one wave that depends on the octave,
        // then the middle octave, full cutoff and no EG intensity. The earlier rows change these,
        // so leaving this out would make the results depend on the order of the rows.
        recorder.SetParameterValue(kDCO2Waveform, recorder.GetParam(kDCO2Waveform)->ToNormalized(1));
        recorder.SetParameterValue(kDCO2Octave, recorder.GetParam(kDCO2Octave)->ToNormalized(Properties::Feet8));
        recorder.SetParameterValue(kVCFCutoff, recorder.GetParam(kVCFCutoff)->ToNormalized(63));
        recorder.SetParameterValue(kVCFEGIntensity, recorder.GetParam(kVCFEGIntensity)->ToNormalized(0));
        // Drops the sends made by the preparation, so that only those of the change under test are
        // counted.
        recorder.sends.clear();
        recorder.SetParameterValue(c.index, recorder.GetParam(c.index)->ToNormalized(c.plain));
        // Fatal, because the loop reads both lists at the same positions.
        ASSERT_EQ(recorder.sends.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const SendRecorder::Send& e = c.expected[i];
            const SendRecorder::Send& got = recorder.sends[i];
            EXPECT_EQ(got.index, e.index) << "send " << i;
            // A small tolerance is needed, since the value has gone through the normalised scale
            // and back before it is scaled for the voices.
            EXPECT_NEAR(got.value, e.value, 1e-9) << "send " << i;
            EXPECT_DOUBLE_EQ(got.normalised, e.normalised < 0 ? recorder.GetParam(c.index)->GetNormalized() : e.normalised)
                << "send " << i;
        }
    }
}

// The base cutoff depends on both the cutoff and the EG intensity; each of the
// two rows must send it from both.
TEST_F(ParamEffects, BaseCutoffComesFromCutoffAndEGIntensity)
{
    // The two plain settings and the cutoff that every voice must end up with. It can be an
    // integer because each chosen pair gives a whole number.
    struct Case {
        double cutoff, intensity;
        int base;
    };
    // The base is 17280 * (cutoff - intensity) / 63, with the difference kept within 0 to 63. So
    // 35 and 7 give 17280 * 28 / 63 = 7680, and 0 and -7 give 17280 * 7 / 63 = 1920. The pair 63
    // and -7 makes 70 and is held at 63, which gives 17280.
    static const Case cases[] = {
        {63, 0, 17280}, {31.5, 0, 8640}, {0, 7, 0}, {63, -7, 17280}, {0, -7, 1920}, {35, 7, 7680}, {7, 7, 0},
    };
    // The first setting of each pair is combined with a value left over from the row before. Only
    // the second send has both new values, so each order tests a different handler.
    for (const bool intensityLast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("cutoff " + std::to_string(c.cutoff) + ", EG intensity " + std::to_string(c.intensity) +
                         (intensityLast ? ", intensity set last" : ", cutoff set last"));
            if (intensityLast) {
                setPlain(kVCFCutoff, c.cutoff);
                setPlain(kVCFEGIntensity, c.intensity);
            } else {
                setPlain(kVCFEGIntensity, c.intensity);
                setPlain(kVCFCutoff, c.cutoff);
            }
            for (int i = 0; i < Morvax::kNumVoices; ++i)
                ASSERT_EQ(plug->voices[size_t(i)].vcf.cutoff, c.base) << "voice " << i;
        }
    }
}

// The output gain is the volume scaled by the stack's gain, whichever of
// volume and allocation changed last.
TEST_F(ParamEffects, OutputGainIsVolumeTimesVoiceGain)
{
    // Mode and kVoices setting together fix how many voices sound for a note, and with it the gain
    // expected at the output.
    struct Case {
        const char* what;
        int mode;
        int voices;
        double outputGain;
    };
    // Volume 0.6 is stored as 0.3. Unison divides it by the square root of the voices a note, so
    // four give 0.3 / 2 = 0.15 however many notes are allowed. Poly and Chord are not scaled down,
    // although a chord also sounds several voices for one key.
    static const Case cases[] = {
        {"Poly", Poly, 2, 0.3},
        {"Chord", Chord, 4, 0.3},
        {"Unison, four voices a note", Unison, 4, 0.15},
        {"Unison, four voices a note, 16 slots", Unison, 5, 0.15},
        {"Unison, eight voices a note", Unison, 0, 0.3 / std::sqrt(8.0)},
        {"Unison, two voices a note", Unison, 7, 0.3 / std::sqrt(2.0)},
    };
    for (const bool volumeLast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (volumeLast ? ", volume set last" : ", volume set first"));
            // Moves the volume away first, so that the setting to 0.6 below is a real change in
            // every row and in both orders.
            setPlain(kVolume, 0.2);
            if (volumeLast) {
                setPlain(kMode, c.mode);
                setPlain(kVoices, c.voices);
                setPlain(kVolume, 0.6);
            } else {
                setPlain(kVolume, 0.6);
                setPlain(kMode, c.mode);
                setPlain(kVoices, c.voices);
            }
            EXPECT_TRUE(closeTo(plug->volume, 0.3));
            EXPECT_TRUE(closeTo(plug->outputGain, c.outputGain));
        }
    }
}

// Re-allocation releases every note; so it must happen for every kVoices
// change, and for kMode only when the mode really changes.
TEST_F(ParamEffects, ModeAndVoicesReallocateOnlyWhenTheyMust)
{
    // The released flag stands for all signs of a held note at once, and polyphony shows whether
    // the allocation itself is the expected one.
    struct Case {
        const char* what;
        int index;
        double plain;
        bool released;
        int polyphony;
    };
    // The first and third rows both repeat the setting in use, yet only the kVoices one releases
    // the note. The second row keeps kVoices at 2, which in Unison allows a single note.
    static const Case cases[] = {
        {"kMode to the mode in use", kMode, Poly, false, 6},
        {"kMode to another mode", kMode, Unison, true, 1},
        {"kVoices to the setting in use", kVoices, 2, true, 6},
        {"kVoices to another setting", kVoices, 7, true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instrument for each row, since the rows change the allocation and leave notes
        // behind.
        create();
        setPlain(kMode, Poly);
        setPlain(kVoices, 2);
        start(48000, 480);
        // Lets the note start through the normal audio path, for 480 samples or ten ticks, before
        // the change is made.
        render(480, {noteOn(62)});
        int voice = -1;
        // Checks the active flag together with the note, because an idle voice also holds a note
        // number. The search stops at the first match and leaves -1 when there is none.
        for (int i = 0; i < plug->voicesInUse && voice < 0; ++i)
            if (plug->voices[size_t(i)].active && plug->voices[size_t(i)].note == 62)
                voice = i;
        ASSERT_GE(voice, 0) << "the note sounds";
        ASSERT_TRUE(plug->anyKeyPressed());

        // The audio thread's own change, applied at once.
        setPlain(c.index, c.plain);
        const Voice& v = plug->voices[size_t(voice)];
        // Looks at the hold and the key, not at whether the voice is still active, since a release
        // lets go of a note without having to cut it off.
        EXPECT_EQ(v.held, !c.released);
        EXPECT_EQ(v.keyDown, !c.released);
        EXPECT_EQ(plug->anyKeyPressed(), !c.released) << "all notes off empties the key buffer";
        EXPECT_EQ(plug->polyphony, c.polyphony);
    }
}

// The effects LFO belongs to the chorus and the phaser; the ensemble has its
// own two. A speed set meanwhile is taken when the mode arrives.
TEST_F(ParamEffects, EffectsLFOFollowsTheSpeedOnlyForChorusAndPhaser)
{
    // Far above any rate the speed can set, whose highest increment is 0.0297, so finding it
    // afterwards proves that nothing wrote to the LFO.
    constexpr double kUntouched = 0.125;
    const double atHalfSpeed = (2 * 14.7 * 0.25 + 0.3) / 1000;   // 3.825 Hz
    struct Case {
        const char* mode;
        int value;
        bool follows;
    };
    static const Case cases[] = {{"Off", 0, false}, {"Chorus", 1, true}, {"Phaser", 2, true}, {"Ensemble", 3, false}};
    for (const Case& c : cases) {
        // From each mode the test goes on to both modes that use the LFO. The later mode can be
        // the one already set, and the rate must be right then too.
        for (const int later : {1, 2}) {
            SCOPED_TRACE(std::string(c.mode) + ", then mode " + std::to_string(later));
            setPlain(kEffectsSpeedIntensity, 0.9);
            setPlain(kEffectsMode, c.value);
            // Planted after the mode is set, because arriving in Chorus or Phaser writes the LFO
            // by itself and would overwrite the marker.
            plug->mgs[3].increment = kUntouched;
            setPlain(kEffectsSpeedIntensity, 0.5);
            EXPECT_TRUE(closeTo(plug->mgs[3].increment, c.follows ? atHalfSpeed : kUntouched));
            // For Off and Ensemble this is the moment the speed of 0.5 takes effect: it was stored
            // while the LFO stood still and is read again on the mode change.
            setPlain(kEffectsMode, later);
            EXPECT_TRUE(closeTo(plug->mgs[3].increment, atHalfSpeed));
        }
    }
}

TEST_F(ParamEffects, SpreadIsStoredNormalisedAndPlacesTheVoices)
{
    // Setting 2 in Poly gives six voices, so indices 0 and 3 below are both inside the allocation
    // and have current gains.
    setPlain(kMode, Poly);
    setPlain(kVoices, 2);
    setPlain(kSpread, 1);
    EXPECT_EQ(plug->spread, 1.0);
    EXPECT_EQ(plug->panLeft[0], 1.0) << "voice 0 at the far left";
    EXPECT_EQ(plug->panRight[0], 0.0);
    EXPECT_EQ(plug->panLeft[3], 0.0) << "voice 3 at the far right";
    EXPECT_EQ(plug->panRight[3], 1.0);
    setPlain(kSpread, 0.25);
    EXPECT_EQ(plug->spread, 0.25);
    setPlain(kSpread, 0);
    // Without spread each voice has full gain on both sides, not half, so closing the spread
    // raises the channel a voice was missing from.
    for (int i = 0; i < plug->voicesInUse; ++i) {
        EXPECT_EQ(plug->panLeft[size_t(i)], 1.0) << "voice " << i;
        EXPECT_EQ(plug->panRight[size_t(i)], 1.0) << "voice " << i;
    }
}

// A case of the handler that runs into the next, or a row that writes the
// wrong member, shows as a change outside the row's own state. Allowed
// names: members and LFO rates as named, "pan" for the gains of the voices
// in use, "v:<field>" for that field of every voice.
TEST_F(ParamEffects, EachRowWritesOnlyItsOwnState)
{
    // Shared by kMode and kVoices, as both run the same allocation. It includes outputGain because
    // a new voice gain is multiplied into it at once.
    const std::vector<std::string> allocation = {"playMode",    "voicesIndex", "polyphony", "voicesPerNote",
                                                 "voicesInUse", "voiceGain",   "outputGain", "pan"};
    // The expected footprint of each parameter. It cannot be const, because the loop below looks
    // rows up with operator[], which adds an empty list for the reserved parameters and so allows
    // them no change at all.
    std::map<int, std::vector<std::string>> own = {
        {kVolume, {"volume", "outputGain"}},
        {kTune, {"tuneOffset"}},
        {kBend, {"bendRange"}},
        {kModWheelFrequency, {"mgs[1].increment"}},
        {kModWheelDestination, {"wheelToVCF"}},
        {kMode, allocation},
        {kVoices, allocation},
        {kSpread, {"spread", "pan"}},
        {kDCO1Octave, {"v:dco1.octaveShift"}},
        {kDCO1Waveform, {"dco1Wave", "dco1PWM", "v:dco1.waveForm"}},
        {kDCO1PWPWM, {"pulseWidth"}},
        {kDCO1PWMFrequency, {"pwmLfoOn", "mgs[2].increment"}},
        {kDCO2Octave, {"dco2Octave", "v:dco2.octaveShift", "v:dco2.waveForm"}},
        {kDCO2Waveform, {"dco2Wave", "v:dco2.waveForm"}},
        {kDCO2Interval, {"v:dco2.transpose"}},
        {kDCO2Detune, {"v:dco2Detune"}},
        {kVCFCutoff, {"vcfCutoff", "v:vcf.cutoff"}},
        {kVCFResonance, {"v:vcf.resonance"}},
        {kVCFKBDTrack, {"v:kbdTrack"}},
        {kVCFEGIntensity, {"vcfEgIntensity", "v:vcf.cutoff", "v:egIntensity"}},
        {kVCFType, {"v:vcf.fourPole"}},
        {kEG1Attack, {"v:eg1.attack"}},
        {kEG1Decay, {"v:eg1.decay"}},
        {kEG1Sustain, {"v:eg1.sustainLevel"}},
        {kEG1Release, {"v:eg1.release"}},
        {kVCAEGMode, {"v:vcaUsesEG2"}},
        {kEG2Attack, {"v:eg2.attack"}},
        {kEG2Decay, {"v:eg2.decay"}},
        {kEG2Sustain, {"v:eg2.sustainLevel"}},
        {kEG2Release, {"v:eg2.release"}},
        {kMGFrequency, {"mgs[0].increment"}},
        {kMGDelay, {"mgDelayIncrement"}},
        {kMGDCO, {"mgDcoDepth"}},
        {kMGVCF, {"mgVcfDepth"}},
        {kEffectsMode, {"effectsMode", "mgs[3].increment"}},
        {kEffectsSpeedIntensity, {"effectsSpeed", "mgs[3].increment"}},
        {kPhaserFeedback, {"fxPhaser.feedback"}},
        {kPhaserModAmount, {"phaserModAmount"}},
        {kPhaserMix, {"fxPhaser.mix"}},
        {kChorusModAmount, {"chorusModAmount"}},
        {kChorusMix, {"chorusMix"}},
        {kEnsembleRate1, {"mgs[4].increment"}},
        {kEnsembleRate2, {"mgs[5].increment"}},
        {kLFO12ModBalance, {"lfoBalance"}},
    };
    // Turns a snapshot name into the short form used in the table: "voice 3: vcf.cutoff" becomes
    // "v:vcf.cutoff" and "panLeft[2]" becomes "pan". Other names are compared as they are. The
    // colon position is only used for voice names, where it is sure to exist.
    const auto allowed = [](const std::vector<std::string>& names, const std::string& name) {
        const size_t colon = name.find(": ");
        const std::string key = name.rfind("voice ", 0) == 0 ? "v:" + name.substr(colon + 2)
                                : name.rfind("pan", 0) == 0  ? std::string("pan")
                                                             : name;
        return std::find(names.begin(), names.end(), key) != names.end();
    };
    // The effects LFO answers the speed only in these modes.
    setPlain(kEffectsMode, 1);
    for (int index = 0; index < kNumParams; ++index) {
        const IParam& p = *plug->GetParam(index);
        const std::vector<std::string>& names = own[index];   // the reserved ones: nothing
        // Going to the minimum and then the maximum makes at least one real change whatever the
        // parameter held before. The test only looks for writes that are not allowed; that the
        // allowed ones happen is left to the tests above.
        for (const double plain : {p.GetMin(), p.GetMax()}) {
            SCOPED_TRACE(std::string(p.GetName()) + " (" + std::to_string(index) + ") to " + std::to_string(plain));
            // Taken anew before each change, so what one step wrote is not blamed on the next.
            const Snapshot before = engineState(*plug);
            setPlain(index, plain);
            ASSERT_EQ(p.Value(), plain);
            for (const std::string& name : changes(before, engineState(*plug)))
                EXPECT_TRUE(allowed(names, name)) << name << " changed";
        }
    }
}

// Every change asks the editor to redraw, also one that changes nothing.
TEST_F(ParamEffects, EveryChangeRequestsARedraw)
{
    for (int index = 0; index < kNumParams; ++index) {
        const IParam& p = *plug->GetParam(index);
        SCOPED_TRACE(p.GetName());
        // Both values are worked out before the first of them is set, so the first pass repeats
        // the current value and the second moves to a different one.
        for (const double plain : {p.Value(), anotherValue(p)}) {
            // Cleared before each change, or the flag left by the previous one would satisfy the
            // check.
            plug->uiDirty.store(false);
            setPlain(index, plain);
            EXPECT_TRUE(plug->uiDirty.load()) << "at " << plain;
        }
    }
}

// --- Reset and activation ----------------------------------------------------------

// An instrument that records which parameters are announced to it.
class AnnouncingMorvax : public Morvax {
public:
    using Morvax::Morvax;
    void OnParamChange(int index) override
    {
        // Noted before the base class acts, so the list keeps the order of arrival even if
        // handling one parameter were to announce another.
        announced.push_back(index);
        Morvax::OnParamChange(index);
    }
    std::vector<int> announced;
};

// Adds to the fixture a way to plant recognisable state and a way to count voices, which the reset
// tests use to tell what was prepared from what was left alone.
class ResetHooks : public InstrumentTest {
protected:
    // The state a reset must either prepare or leave alone, put where no
    // reset would put it.
    void disturb()
    {
        // No value here is one that a reset prepares, for example 17 against a countdown of 0 and
        // 0.25 against a ramp of 1. Either outcome can therefore be proved: the prepared value
        // after a change of rate, or the planted one when nothing may be touched.
        plug->pitchBend = 0.5;
        plug->modWheel = 0.25;
        plug->digitPending = true;
        plug->firstDigit = 4;
        plug->mgDelayRamp = 0.25;
        plug->tickCountdown = 17;
        plug->fxPhaser.offset = 0.3;
        plug->fxPhaser.left.s1 = 0.125;
        for (Chorus& c : plug->fxChorus) {
            c.offset = 0.9;
            c.writeIdx = 7;
        }
    }

    // Counts the active flags over all voices, not only the allocated ones, so a voice left
    // running outside the allocation would be seen as well.
    int soundingVoices() const
    {
        int n = 0;
        for (const Voice& v : plug->voices)
            n += v.active;
        return n;
    }
};

TEST_F(ResetHooks, TheFirstResetAtAnyRateCountsAsAChange)
{
    struct Case {
        // Both expected values come from the rate: the tick is a thousandth of it without the
        // fraction, and the chorus line is 0.04 times it, so 44100 gives 44 and 1764.
        double rate;
        int samplesPerTick;
        int chorusCells;
    };
    // 44100 Hz is also the rate the voices are built with.
    static const Case cases[] = {{44100, 44, 1764}, {48000, 48, 1920}, {96000, 96, 3840}};
    for (const Case& c : cases) {
        SCOPED_TRACE("first reset at " + std::to_string(c.rate));
        create();
        // A value no usable rate can equal. It makes the first set-up count as a change even at
        // 44100 Hz, where a comparison with the rate the voices were built for would find nothing
        // to do.
        ASSERT_EQ(plug->lastSampleRate, -1.0);
        plug->setNoteOn(60, 100);
        plug->setNoteOn(64, 100);
        ASSERT_EQ(soundingVoices(), 2);
        disturb();
        // Planted because the default MG delay of 0 already gives an increment of 1, which would
        // hide whether the reset writes it.
        plug->mgDelayIncrement = 0.5;

        plug->SetupProcessing(c.rate, 512);
        EXPECT_EQ(plug->lastSampleRate, c.rate);
        EXPECT_EQ(plug->samplesPerTick, c.samplesPerTick);
        EXPECT_EQ(plug->tickCountdown, 0);
        EXPECT_EQ(plug->noteCounter, 0u);
        EXPECT_EQ(plug->pitchBend, 0.0);
        EXPECT_EQ(plug->modWheel, 0.0);
        EXPECT_FALSE(plug->digitPending);
        EXPECT_EQ(plug->firstDigit, -1);
        EXPECT_EQ(plug->mgDelayRamp, 1.0);
        EXPECT_EQ(plug->mgDelayIncrement, 1.0);
        EXPECT_FALSE(plug->anyKeyPressed());
        EXPECT_EQ(soundingVoices(), 0);
        for (int i = 0; i < Morvax::kNumVoices; ++i) {
            const Voice& v = plug->voices[size_t(i)];
            // Idle voices go back to one common note and serial, so nothing of the notes played
            // before is left to influence which voice is used next.
            ASSERT_EQ(v.note, 60) << "voice " << i;
            ASSERT_EQ(v.serial, 0) << "voice " << i;
            ASSERT_EQ(v.vcf.sampleRate, c.rate) << "voice " << i;
        }
        EXPECT_EQ(plug->fxPhaser.offset, 0.02);
        EXPECT_EQ(plug->fxPhaser.left.s1, 0.0);
        // A limit of 12 kHz expressed in radians per sample, so it has to be worked out again for
        // each rate; at 48000 Hz it is half of pi.
        EXPECT_DOUBLE_EQ(plug->fxPhaser.wmax, 2 * std::numbers::pi * 12000 / c.rate);
        for (const Chorus& ch : plug->fxChorus) {
            EXPECT_EQ(ch.offset, 0.5);
            EXPECT_EQ(ch.size, c.chorusCells) << "a 40 ms line";
            EXPECT_EQ(ch.writeIdx, 0);
        }
    }
}

// Setting up again at the same rate, and the reset that stopping processing
// makes, only restart the intake.
TEST_F(ResetHooks, ASecondResetAtTheSameRateOnlyRestartsTheIntake)
{
    struct Case {
        // A function pointer, so that both ways of causing a reset run through the same
        // preparation and the same checks.
        const char* what;
        void (*reset)(Morvax&);
    };
    // The first row uses a different block size, 256 after 512, which must not count as a change
    // of rate. The second has to start processing before it can stop it.
    static const Case cases[] = {
        {"set up again", [](Morvax& m) { m.SetupProcessing(44100, 256); }},
        {"processing stops",
         [](Morvax& m) {
             m.SetProcessing(true);
             m.SetProcessing(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        create();
        plug->SetupProcessing(44100, 512);
        plug->SetActive(true);
        // Gives the delay increment a value other than the 1 that a change of rate would write, so
        // that it can be seen to survive.
        setPlain(kMGDelay, 3);
        plug->setNoteOn(60, 100);
        ASSERT_EQ(soundingVoices(), 1);
        ASSERT_EQ(plug->noteCounter, 1u);
        // Comes after the note, because a first key restarts the delay ramp and would overwrite
        // the planted 0.25.
        disturb();
        // Raises two flags, a pending learn and the unlearn request. The reset must clear the
        // first and keep the second, which is why both are checked.
        plug->doMidiUnlearn(true);
        ASSERT_TRUE(plug->midiLearnActive.load());

        c.reset(*plug);
        EXPECT_FALSE(plug->anyKeyPressed()) << "the key buffer is emptied";
        EXPECT_FALSE(plug->midiLearnActive.load()) << "a pending learn ends";
        EXPECT_TRUE(plug->midiUnlearn.load()) << "the unlearn flag stays";
        EXPECT_EQ(plug->tickCountdown, 0);
        // Still derived from 44100 Hz; only the countdown starts again.
        EXPECT_EQ(plug->samplesPerTick, 44);
        // What only a change of rate prepares stays as it was.
        EXPECT_EQ(soundingVoices(), 1);
        EXPECT_EQ(plug->noteCounter, 1u);
        EXPECT_EQ(plug->mgDelayRamp, 0.25);
        EXPECT_TRUE(closeTo(plug->mgDelayIncrement, 1.0 / 1501));
        EXPECT_EQ(plug->pitchBend, 0.5);
        EXPECT_EQ(plug->modWheel, 0.25);
        EXPECT_TRUE(plug->digitPending);
        EXPECT_EQ(plug->firstDigit, 4);
        EXPECT_EQ(plug->fxPhaser.offset, 0.3);
        EXPECT_EQ(plug->fxPhaser.left.s1, 0.125);
        for (const Chorus& ch : plug->fxChorus) {
            EXPECT_EQ(ch.offset, 0.9);
            EXPECT_EQ(ch.writeIdx, 7);
        }
    }
}

// After a change of rate the main MG acts at once, until the activation that
// follows in the host's order applies the MG delay again.
TEST_F(ResetHooks, ARateChangeSilencesTheVoicesAndTheMGDelayUntilActivation)
{
    // Follows the order a host uses: set up, activate, play, set up at another rate, activate
    // again.
    plug->SetupProcessing(44100, 512);
    plug->SetActive(true);
    setPlain(kMGDelay, 3);
    for (const int key : {60, 64, 67})
        plug->setNoteOn(key, 100);
    ASSERT_EQ(soundingVoices(), 3);
    // No audio has been rendered since the keys, so the ramp still stands at its start.
    ASSERT_EQ(plug->mgDelayRamp, 0.0) << "the first key restarts the delay";

    plug->SetupProcessing(48000, 512);
    EXPECT_EQ(plug->samplesPerTick, 48);
    EXPECT_EQ(soundingVoices(), 0);
    EXPECT_EQ(plug->noteCounter, 0u);
    EXPECT_EQ(plug->mgDelayRamp, 1.0);
    // The parameter still says 3 at this point; only the engine's copy has been reset. The two
    // agree again once the activation below announces the parameter.
    EXPECT_EQ(plug->mgDelayIncrement, 1.0);

    plug->SetActive(true);
    EXPECT_TRUE(closeTo(plug->mgDelayIncrement, 1.0 / 1501));
    // The increment is restored but the ramp stays full, so the delay is not heard again until a
    // key restarts it.
    EXPECT_EQ(plug->mgDelayRamp, 1.0);
    EXPECT_EQ(plug->lastSampleRate, 48000.0);
}

// A control tick is 1 ms: the rate truncated, in thousands; no tick at all
// below 1 kHz or for a rate that is no number.
TEST_F(ResetHooks, TheTickLengthFollowsTheRate)
{
    struct Case {
        double rate;
        int samplesPerTick;
    };
    // The fraction is dropped twice: 88200.9 becomes 88200 and then 88, and 999.9 becomes 999 and
    // then 0. Zero, negative and NaN rates give 0 as well, and 768000 is the highest rate tried
    // here.
    static const Case cases[] = {
        {44100, 44}, {48000, 48}, {96000, 96}, {88200.9, 88}, {192000, 192}, {1000, 1},
        {999.9, 0},  {500, 0},    {0, 0},      {-48000, 0},   {kNaN, 0},     {768000, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        // Set again for each row, so every rate has to clear it anew. Neighbouring rows never
        // share a rate, so each set-up is a real change.
        plug->tickCountdown = 5;
        plug->SetupProcessing(c.rate, 512);
        EXPECT_EQ(plug->samplesPerTick, c.samplesPerTick);
        EXPECT_EQ(plug->tickCountdown, 0);
    }
}

// The engine runs at most at 768 kHz, and one control tick is rendered into
// buffers sized for the tick at that rate; a host's faster rate must not make
// the tick longer.
TEST_F(ResetHooks, ARateAboveTheEngineLimitKeepsTheTickItsBuffersHold)
{
    // Taken literally these rates would give ticks of 1500 and 10000 samples, both longer than the
    // 768 the buffers hold.
    for (const double rate : {1.5e6, 1e7}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        create();
        start(rate, 16384);
        EXPECT_EQ(plug->samplesPerTick, 768);
        // The block spans 21 full ticks of 768 samples and part of another, so the tick buffers
        // are refilled many times. The samples are checked for being finite, as an overrun or a
        // filter run at an unfit rate could show itself that way.
        const Block b = render(16384, {noteOn(60)});
        for (size_t i = 0; i < b.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(b.left[i]) && std::isfinite(b.right[i])) << "sample " << i;
    }
}

// Swaps the fixture's instrument for one that records announcements, while the inherited helpers
// go on working through plug.
class ResetAndActivation : public ResetHooks {
protected:
    void SetUp() override
    {
        // Lets go of any instrument already there before the new one is built, so that two never
        // exist at the same time.
        plug.reset();
        auto* p = new AnnouncingMorvax(iplug::InstanceInfo{});
        plug.reset(p);
        plug->setHost(&host);
        // A second, non-owning pointer to the object plug owns, kept for access to the recorded
        // list. A test in this class must not replace plug, or this pointer would be left
        // dangling.
        announcing = p;
    }
    AnnouncingMorvax* announcing = nullptr;
};

TEST_F(ResetAndActivation, ActivationAnnouncesEveryParameterInIndexOrder)
{
    plug->SetupProcessing(48000, 512);
    // Discards whatever the set-up announced, so the list holds the activation alone.
    announcing->announced.clear();
    plug->SetActive(true);
    std::vector<int> all;
    for (int i = 0; i < kNumParams; ++i)
        all.push_back(i);
    // Comparing whole lists rejects a missing, repeated or misplaced parameter in one check.
    EXPECT_EQ(announcing->announced, all);

    announcing->announced.clear();
    plug->SetActive(false);
    EXPECT_TRUE(announcing->announced.empty()) << "deactivation announces nothing";
}

// What the parameters decide is decided again at activation, whatever was
// changed behind their back; deactivation leaves everything as it is.
TEST_F(ResetAndActivation, ActivationRestoresWhatTheParametersDecide)
{
    // Apart from the mode these settings differ from the defaults, so an activation that restored
    // the defaults instead of the current parameters would fail.
    setPlain(kMode, Poly);
    setPlain(kVoices, 3);
    setPlain(kSpread, 0.5);
    setPlain(kEffectsMode, 1);
    plug->SetupProcessing(48000, 512);
    plug->SetActive(true);
    // Setting 3 in Poly gives eight voices; the scramble below relies on this number when it
    // overwrites the pan gains.
    ASSERT_EQ(plug->voicesInUse, 8);
    // Taken before the note is played. Snapshots hold no note state, so the note doesn't disturb
    // the comparison and is checked separately at the end.
    const Snapshot state = engineState(*plug);
    plug->setNoteOn(60, 100);
    ASSERT_EQ(soundingVoices(), 1);
    int sounding = 0;
    // Ends inside the array, because exactly one voice was just asserted to be active.
    while (!plug->voices[size_t(sounding)].active)
        ++sounding;

    // Overwrites each member that engineState reads with something these settings would not
    // produce. When a member is added to the snapshot it has to be added here too, otherwise its
    // restoration passes without being tested.
    const auto scramble = [this] {
        Morvax& m = *plug;
        m.volume = m.outputGain = m.voiceGain = 0.9;
        m.tuneOffset = m.bendRange = 999;
        m.wheelToVCF = !m.wheelToVCF;
        m.playMode.store(Unison);
        m.voicesIndex = 7;
        // With no voices in use the scrambled snapshot has no pan entries, so it says nothing
        // about the gains. After activation the entries of all eight voices must be back for the
        // states to match.
        m.polyphony = m.voicesInUse = 0;
        m.voicesPerNote = 5;
        m.spread = -1;
        m.dco1Wave = m.dco2Wave = m.dco2Octave = 9;
        m.dco1PWM = m.pwmLfoOn = true;
        m.pulseWidth = m.vcfCutoff = m.vcfEgIntensity = -2;
        m.mgDelayIncrement = m.mgDcoDepth = m.mgVcfDepth = -3;
        m.effectsMode = 7;
        m.effectsSpeed = m.phaserModAmount = m.chorusModAmount = m.chorusMix = m.lfoBalance = -4;
        m.fxPhaser.feedback = m.fxPhaser.mix = 0.77;
        for (MG& mg : m.mgs)
            mg.increment = 0;
        // Only the voices in use get new gains from an allocation.
        for (int i = 0; i < 8; ++i)
            m.panLeft[size_t(i)] = m.panRight[size_t(i)] = 0.5;
        for (Voice& v : m.voices) {
            v.dco1.waveForm = v.dco2.waveForm = Properties::WaveStep4;
            v.dco1.octaveShift = v.dco2.octaveShift = 5;
            v.dco2.transpose = 1;
            v.dco2Detune = 1234;
            v.vcf.cutoff = -5;
            v.vcf.resonance = 0.01;
            // Flags are inverted instead of set, so they are wrong whatever the parameters had
            // chosen.
            v.vcf.fourPole = !v.vcf.fourPole;
            v.kbdTrack = v.egIntensity = -6;
            v.vcaUsesEG2 = !v.vcaUsesEG2;
            v.eg1.attack = v.eg1.decay = v.eg1.sustainLevel = v.eg1.release = 0.33;
            v.eg2.attack = v.eg2.decay = v.eg2.sustainLevel = v.eg2.release = 0.33;
        }
    };

    scramble();
    // Taken after the scramble, because deactivation has to leave even senseless values in place.
    const Snapshot scrambled = engineState(*plug);
    plug->SetActive(false);
    {
        SCOPED_TRACE("deactivation");
        expectSameState(scrambled, engineState(*plug));
    }

    plug->SetActive(true);
    {
        SCOPED_TRACE("activation");
        expectSameState(state, engineState(*plug));
        // Activation announces kVoices as well, and every announcement of it allocates anew, so a
        // note held across a deactivation doesn't stay held.
        EXPECT_FALSE(plug->voices[size_t(sounding)].held) << "the re-allocation releases the note";
        EXPECT_FALSE(plug->anyKeyPressed());
    }
}

} // namespace
