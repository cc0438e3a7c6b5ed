/*
 * Plays a synthesizer voice one sample at a time and checks its internal state, the spectrum of
 * its output and a stored rendering. Modulation sits in the owner that the voice points to: a test
 * writes it there, and the voice picks it up at note-on and at a control-tick update. A copied
 * voice keeps the same owner and the same oscillator phases, so two copies can be compared sample
 * for sample after one of them is changed. Parameter tests take a named snapshot before and after
 * a call and compare the two. The fixture counts samples across render calls, so control ticks
 * keep their spacing through note-ons and note-offs.
 */
#include "engine/voice.h"

#include "engine/properties.h"
#include "engine/rate_tables.h"
#include "support/spectrum.h"
#include "support/test_owner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Natural logarithm of 10. The tests expect an envelope's k to be this divided by the sample rate,
// about 5.22e-5 at 44100 Hz; a decay by exp(-k) per sample falls to a tenth in one second.
constexpr double kLn10 = 2.302585092994046;
// Just under 1 ms at 44100 Hz. The count stays at 44 at other rates too, so at 48000 Hz a tick is
// about 0.92 ms.
constexpr int kSamplesPerTick = 44;
constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan runs at start-up rather than at compile time, so this has to be defined above the
// tables that copy it.
const double kNaN = std::nan("");

// One setParam call. The voice reads either the plain value or the normalised one, depending on
// the index: DCO2 detune uses the value, an envelope sustain the normalised number. A row has to
// give both, because setParam also rejects a call in which either is not finite.
struct Param {
    int index;
    double value;
    double normalised;
};

// DCO1 sawtooth at 8', DCO2 off, the filter wide open (no resonance, no
// tracking, no envelope), both envelopes a 1 ms attack to a sustain of 1 and a
// 1 ms release, the amplifier on EG2.
const Param kPlain[] = {
    {kDCO1Octave, 1, 0.5},   {kDCO1Waveform, 0, 0},    {kDCO2Octave, 1, 0.5},   {kDCO2Waveform, 5, 1},
    {kDCO2Interval, 0, 0},   {kDCO2Detune, 0, 0.5},    {kVCFCutoff, 17280, 1},  {kVCFResonance, 0, 0},
    {kVCFKBDTrack, 0, 0},    {kVCFEGIntensity, 0, 0.5}, {kVCFType, 1, 1},       {kEG1Attack, 0, 0},
    {kEG1Decay, 0, 0},       {kEG1Sustain, 1, 1},      {kEG1Release, 0, 0},     {kVCAEGMode, 0, 0},
    {kEG2Attack, 0, 0},      {kEG2Decay, 0, 0},        {kEG2Sustain, 1, 1},     {kEG2Release, 0, 0},
};

// Takes named arrays such as kPlain. The calls are made in table order, so a later row for the
// same index wins.
template <typename Params>
void apply(Voice& v, const Params& params)
{
    for (const Param& p : params)
        v.setParam(p.index, p.value, p.normalised);
}

// A braced list has no type from which the template above could deduce Params, so lists written
// inside a test need this overload.
void apply(Voice& v, std::initializer_list<Param> params)
{
    for (const Param& p : params)
        v.setParam(p.index, p.value, p.normalised);
}

// Everything a test can see of a voice, by name, so that a test can say
// which parts an operation changed and that nothing else moved.
using State = std::map<std::string, double>;

// Ints, enums and flags are stored as doubles. An int fits a double exactly, so the equality tests
// in expectOnly lose nothing for the phases and offsets.
void addDco(State& s, const std::string& n, const DCO& d)
{
    s[n + ".waveForm"] = d.waveForm;
    s[n + ".octaveShift"] = d.octaveShift;
    s[n + ".transpose"] = d.transpose;
    s[n + ".pulseMode"] = d.pulseMode;
    s[n + ".pitchOffset"] = d.pitchOffset;
    s[n + ".band"] = d.band;
    s[n + ".phase1"] = d.phase1;
    s[n + ".phase2"] = d.phase2;
    s[n + ".phaseInc"] = d.phaseInc;
    s[n + ".sampleRate"] = d.sampleRate();
}

void addEg(State& s, const std::string& n, const EG& e)
{
    s[n + ".level"] = e.level;
    s[n + ".attack"] = e.attack;
    s[n + ".decay"] = e.decay;
    s[n + ".sustainLevel"] = e.sustainLevel;
    s[n + ".release"] = e.release;
    s[n + ".segment"] = e.segment;
    s[n + ".k"] = e.k;
    s[n + ".target"] = e.target;
    s[n + ".coefficient"] = e.coefficient;
}

// Takes the values at this moment and leaves the voice untouched, so the result stays valid as a
// reference while the voice plays on. The keys are the names that the tables of expected changes
// must spell exactly.
State stateOf(const Voice& v)
{
    State s;
    addDco(s, "dco1", v.dco1);
    addDco(s, "dco2", v.dco2);
    addEg(s, "eg1", v.eg1);
    addEg(s, "eg2", v.eg2);
    s["vcf.sampleRate"] = v.vcf.sampleRate;
    s["vcf.fourPole"] = v.vcf.fourPole;
    s["vcf.cutoff"] = v.vcf.cutoff;
    s["vcf.resonance"] = v.vcf.resonance;
    s["vcf.lastIndex"] = v.vcf.lastIndex;
    s["vcf.cacheValid"] = v.vcf.cacheValid;
    s["vcf.G"] = v.vcf.G;
    s["vcf.k"] = v.vcf.k;
    s["vcf.gain"] = v.vcf.gain;
    s["vcf.feedback"] = v.vcf.feedback;
    s["vcf.s1"] = v.vcf.s1;
    s["vcf.s2"] = v.vcf.s2;
    s["vcf.s3"] = v.vcf.s3;
    s["vcf.s4"] = v.vcf.s4;
    s["vcf.smoothed"] = v.vcf.smoothed;
    s["vcf.dc"] = v.vcf.dc;
    s["kbdTrack"] = v.kbdTrack;
    s["egIntensity"] = v.egIntensity;
    s["vcaUsesEG2"] = v.vcaUsesEG2;
    s["dco2Detune"] = v.dco2Detune;
    s["active"] = v.active;
    s["keyDown"] = v.keyDown;
    s["sustainPedal"] = v.sustainPedal;
    s["held"] = v.held;
    s["keyTrack"] = v.keyTrack;
    s["filterBase"] = v.filterBase;
    s["pitch"] = v.pitch;
    s["unisonDetune"] = v.unisonDetune;
    s["note"] = v.note;
    s["serial"] = v.serial;
    return s;
}

using Changes = std::vector<std::pair<const char*, double>>;

// The named parts hold the given values; every other part is as before.
void expectOnly(const State& before, const State& after, const Changes& changes)
{
    for (const auto& [name, value] : changes) {
        // A misspelt name stops here with a message instead of throwing from at(). The assertion
        // leaves only this function; the calling test goes on with its next row.
        ASSERT_TRUE(after.count(name)) << name;
        // Exact equality, with no tolerance: a parameter either arrives as the given number or the
        // row fails. A NaN in the state would fail even when unchanged, since it never equals
        // itself.
        EXPECT_EQ(after.at(name), value) << name;
    }
    // The second pass covers what the first did not name. With an empty list of changes it
    // compares the whole snapshot, which is how the tests show that a call did nothing.
    for (const auto& [name, value] : before) {
        bool named = false;
        for (const auto& change : changes)
            named = named || name == change.first;
        if (!named) {
            EXPECT_EQ(after.at(name), value) << name << " changed";
        }
    }
}

// Bins above `aboveHz` against the whole spectrum, in dB of energy.
double highBandDb(const spectrum::Spectrum& s, double aboveHz)
{
    // The result is a ratio of energies, so loudness cancels out: a hundredth of the energy above
    // the limit gives -20 dB. With nothing above the limit it is minus infinity, and a wholly
    // silent spectrum gives NaN, so callers pass sounding audio.
    double high = 0.0, all = 0.0;
    // Bin 0 is skipped so that a constant offset in the signal does not count as low-frequency
    // energy.
    for (size_t k = 1; k < s.magnitude.size(); ++k) {
        const double e = s.magnitude[k] * s.magnitude[k];
        all += e;
        if (s.frequencyOf(double(k)) > aboveHz)
            high += e;
    }
    return 10.0 * std::log10(high / all);
}

// Copies n samples starting at from. There is no bounds check: from + n must not exceed the size
// of v.
std::vector<double> slice(const std::vector<double>& v, size_t from, size_t n)
{
    return std::vector<double>(v.begin() + long(from), v.begin() + long(from + n));
}

// A voice played the way the block renderer plays it: a control-tick update
// every 44 samples, then one sample at a time.
class VoiceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with the plain patch, an
    // idle voice and a clock of 0. The owner is attached first, before any parameter is set or
    // note played.
    VoiceTest()
    {
        voice.setMorvax(&t.owner);
        apply(voice, kPlain);
    }

    // Continues where the last call stopped: after render(100) the next update comes 32 samples
    // into the following call, at sample 132, not at its first sample.
    std::vector<double> render(int n) { return renderWith(voice, n); }

    // Plays any voice, usually a copy, on the fixture's single clock. A test that compares two
    // voices rendered one after the other has to set the clock back in between, or their updates
    // fall on different samples.
    std::vector<double> renderWith(Voice& v, int n)
    {
        std::vector<double> out(static_cast<size_t>(n));
        for (double& y : out) {
            // The update precedes the sample, so modulation written before a render reaches the
            // very first sample if the clock stands on a tick, and otherwise waits for the next
            // one.
            if (clock++ % kSamplesPerTick == 0)
                v.update(false);
            y = v.process();
        }
        return out;
    }

    // Starts the note, drops the first 2048 samples and analyses the next n, so that the 1 ms
    // attack and the filter's settling do not smear the peaks. The default of 32768 samples gives
    // bins about 1.35 Hz apart at 44100 Hz. The note is left sounding, and a further call restarts
    // it with a new note-on.
    spectrum::Spectrum spectrumOf(int note, double fs, size_t n = 32768)
    {
        voice.setNoteOn(note, 100, 1);
        const std::vector<double> out = render(int(2048 + n));
        return spectrum::analyse(slice(out, 2048, n), fs);
    }

    // Declared before the voice, so it is destroyed after it: the voice and its copies hold a
    // pointer to this owner.
    TestOwner t;
    Voice voice;
    long clock = 0;
};

// --- Construction and note-on ----------------------------------------------

TEST(Voice, ConstructsIdleAt44100)
{
    // Built without the fixture, so no owner is attached and no patch applied. The process() call
    // at the end shows that an idle voice needs neither.
    Voice v;
    EXPECT_FALSE(v.active);
    EXPECT_FALSE(v.keyDown);
    EXPECT_FALSE(v.sustainPedal);
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.note, 60);
    EXPECT_EQ(v.serial, 0);
    EXPECT_EQ(v.keyTrack, 0.0);
    EXPECT_EQ(v.dco1.sampleRate(), 44100.0);
    EXPECT_EQ(v.dco2.sampleRate(), 44100.0);
    EXPECT_EQ(v.vcf.sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(v.eg1.k, kLn10 / 44100);
    EXPECT_DOUBLE_EQ(v.eg2.k, kLn10 / 44100);
    EXPECT_FALSE(v.eg1.isOn());
    EXPECT_FALSE(v.eg2.isOn());
    EXPECT_EQ(v.process(), 0.0);
}

TEST_F(VoiceTest, NoteOnStartsBothEnvelopesAndJumpsTheCutoff)
{
    voice.setParam(kVCFCutoff, 5000, 0.3);
    voice.setNoteOn(64, 100, 17);
    EXPECT_TRUE(voice.active);
    EXPECT_TRUE(voice.keyDown);
    EXPECT_TRUE(voice.held);
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.serial, 17);
    // Pitch counts 128 steps to a semitone, so note 64 gives 8192. The same unit is used for
    // detune, octave offsets, tracking and cutoff.
    EXPECT_EQ(voice.pitch, 64 * 128);
    EXPECT_EQ(voice.eg1.segment, EG::Attack);
    EXPECT_EQ(voice.eg2.segment, EG::Attack);
    EXPECT_EQ(voice.vcf.smoothed, 5000.0) << "no glide from the previous cutoff at note-on";
    // The amplifier reads its envelope after this sample's step: the first
    // sample of a note from silence already sounds.
    EXPECT_NE(voice.process(), 0.0);
    EXPECT_GT(voice.eg2.level, 0.0);
}

// A note-on on a sounding voice restarts both attacks where the envelopes
// stand: no drop to zero, no click.
TEST_F(VoiceTest, NoteOnOnASoundingVoiceRestartsTheEnvelopesFromTheirLevels)
{
    apply(voice, {{kEG1Sustain, 0.6, 0.6}, {kEG2Sustain, 0.5, 0.5}});
    voice.setNoteOn(60, 100, 1);
    // 1000 samples are enough for the 1 ms attack and decay to settle at the sustain levels, which
    // the assertion below relies on.
    render(1000);
    const double eg1 = voice.eg1.level;
    const double eg2 = voice.eg2.level;
    ASSERT_NEAR(eg2, 0.5, 1e-9);
    voice.setNoteOn(67, 100, 2);
    EXPECT_EQ(voice.eg1.segment, EG::Attack);
    EXPECT_EQ(voice.eg2.segment, EG::Attack);
    EXPECT_EQ(voice.eg1.level, eg1);
    EXPECT_EQ(voice.eg2.level, eg2);
    double previous = eg2;
    // 30 samples lie inside the attack. A longer loop would run past its peak into the decay back
    // to 0.5, and the level would no longer rise at each step.
    for (int i = 0; i < 30; ++i) {
        voice.process();
        ASSERT_GT(voice.eg2.level, previous) << "sample " << i;
        previous = voice.eg2.level;
    }
}

TEST_F(VoiceTest, VelocityHasNoEffect)
{
    // Copied before the note-on, so both voices have the same oscillator phases and differ in
    // velocity alone. Exact equality is then a fair demand.
    Voice soft = voice;
    voice.setNoteOn(60, 127, 1);
    soft.setNoteOn(60, 1, 1);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(voice.process(), soft.process()) << "sample " << i;
}

// Expected tracking is (note - 48) * 128: note 60 gives 12 * 128 = 1536 and note -12 gives -60 *
// 128 = -7680. Notes outside 0 to 127 are not clamped here.
struct KeyTrackCase {
    int note;
    double keyTrack;
};

const KeyTrackCase kKeyTracks[] = {{48, 0.0}, {60, 1536.0}, {0, -6144.0}, {127, 10112.0}, {-12, -7680.0}};

TEST_F(VoiceTest, KeyTrackIsTheDistanceFromNote48)
{
    voice.setParam(kVCFKBDTrack, 0.5, 0.5);
    t.owner.cutoffMod = 100.0;
    for (const KeyTrackCase& c : kKeyTracks) {
        SCOPED_TRACE(testing::Message() << "note " << c.note);
        voice.setNoteOn(c.note, 100, 1);
        EXPECT_EQ(voice.keyTrack, c.keyTrack);
        // The filter's base is the tracking amount times the distance, plus the cutoff modulation
        // as it stood at note-on. For note 60 that is 0.5 * 1536 + 100 = 868.
        EXPECT_EQ(voice.filterBase, 0.5 * c.keyTrack + 100.0);
    }
}

// --- Control-tick update ---------------------------------------------------

struct WidthCase {
    double pulseWidthMod;
    double width;
    bool pulse;
};

const WidthCase kWidths[] = {{0.0, 1.0, false}, {0.85, 0.15, true}, {0.5, 0.5, true}};

// The pulse offset is the width in half-cycles; DCO2 always gets width 1.
TEST_F(VoiceTest, Dco1WidthIsOneMinusThePulseWidthModulation)
{
    apply(voice, {{kDCO1Waveform, 1, 0.2}, {kDCO2Waveform, 1, 0.2}});      // both square
    for (const WidthCase& c : kWidths) {
        SCOPED_TRACE(testing::Message() << "pulseWidthMod " << c.pulseWidthMod);
        t.owner.pulseWidthMod = c.pulseWidthMod;
        voice.setNoteOn(60, 100, 1);
        EXPECT_EQ(voice.dco1.pulseMode, c.pulse);
        // The phases wrap, so the difference is masked before it is compared. A full cycle is 1 <<
        // 27 and a half-cycle 1 << 26 = 67108864; width 0.15 gives 10066329 after truncation.
        EXPECT_EQ((voice.dco1.phase2 - voice.dco1.phase1) & DCO::kPhaseMask, int(c.width * 67108864.0));
        // Both oscillators play a square and the modulation is set for the whole owner, so this
        // shows that it does not leak into DCO2.
        EXPECT_FALSE(voice.dco2.pulseMode);
        EXPECT_EQ((voice.dco2.phase2 - voice.dco2.phase1) & DCO::kPhaseMask, 1 << 26);
    }
}

// Heard: width 1 is a square (no second harmonic), width 0.15 a narrow pulse
// whose second harmonic is about as strong as its first.
TEST_F(VoiceTest, PulseWidthModulationIsAudible)
{
    voice.setParam(kDCO1Waveform, 1, 0.2);
    // Note 57 is 220 Hz, so the bands at 215 to 225 and 435 to 445 Hz hold its first and second
    // harmonics.
    const spectrum::Spectrum square = spectrumOf(57, 44100);
    const double squareH1 = square.maxDbIn(215, 225, 1.0);
    EXPECT_LT(square.maxDbIn(435, 445, 1.0) - squareH1, -40.0);

    t.owner.pulseWidthMod = 0.85;
    const spectrum::Spectrum narrow = spectrumOf(57, 44100);
    // A width of 0.15 half-cycles is a duty of 0.075. In an ideal pulse the second harmonic is
    // then cos(pi * 0.075) = 0.97 of the first, about -0.2 dB, well inside the limit of -3.
    EXPECT_GT(narrow.maxDbIn(435, 445, 1.0) - narrow.maxDbIn(215, 225, 1.0), -3.0);
}

// The sum is note * 128 + unisonDetune + pitchMod, cut to an integer once at the end. For note 69
// with 3 and -2.2 that is 8832.8, so 8832; cutting the modulation to -2 first would give 8833.
struct PitchCase {
    int note;
    int unisonDetune;
    double pitchMod;
    int pitch;      // the sum, truncated toward zero
};

const PitchCase kPitches[] = {
    {60, 0, 0.0, 7680},
    {60, 5, 0.9, 7685},
    {60, 0, 0.99, 7680},       // truncated, not rounded
    {60, -12, 12.99, 7680},
    {60, 0, -0.9, 7679},
    {69, 3, -2.2, 8832},
    {0, -3, 0.5, -2},          // toward zero, not down
    {0, 0, -1.5, -1},
    {0, -700, 0.0, -700},
};

// Both oscillators at 4' so that pitches a little below 0 still land inside
// the table; DCO2 adds its detune of 10.
TEST_F(VoiceTest, UpdateTruncatesPitchPlusDetunePlusModulation)
{
    apply(voice, {{kDCO1Octave, 2, 1}, {kDCO2Octave, 2, 1}, {kDCO2Waveform, 0, 0}, {kDCO2Detune, 10, 0.5}});
    const RateTables& table = RateTables::forRate(44100);
    for (const PitchCase& c : kPitches) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " detune " << c.unisonDetune << " mod "
                                        << c.pitchMod);
        // The note starts unmodulated and the modulation is set afterwards, so the increments
        // checked below can only come from update() and not from the note-on.
        t.owner.pitchMod = 0.0;
        voice.unisonDetune = c.unisonDetune;
        voice.setNoteOn(c.note, 100, 1);
        t.owner.pitchMod = c.pitchMod;
        voice.update(false);
        // The table is indexed by pitch plus the octave offset, here 12 * 128 = 1536. The lowest
        // case, -700, reads entry 836; at 8' it would fall below entry 0 and be clamped.
        EXPECT_EQ(voice.dco1.phaseInc, table.freq2PhInc[c.pitch + 1536]);
        // DCO2's detune is a whole number added after the truncation, so the two indices differ by
        // exactly 10 in every row, also where the sum is negative.
        EXPECT_EQ(voice.dco2.phaseInc, table.freq2PhInc[c.pitch + 10 + 1536]);

        // The same sum reaches the oscillators at note-on.
        Voice fresh = voice;
        fresh.setNoteOn(c.note, 100, 1);
        EXPECT_EQ(fresh.dco1.phaseInc, table.freq2PhInc[c.pitch + 1536]);
    }
}

// --- Lifecycle -------------------------------------------------------------

TEST_F(VoiceTest, FinishedVoiceReturnsZeroAtNoCostAndKeepsItsNote)
{
    voice.setNoteOn(64, 100, 17);
    render(500);
    voice.setNoteOff(false);
    // 200 samples are well past the end of the 1 ms release, so the voice has switched itself off
    // before the snapshot is taken.
    render(200);
    ASSERT_FALSE(voice.active);
    const State idle = stateOf(voice);

    // All three modulations are moved away from zero, so that an update acting on an idle voice
    // would show up in the snapshot as a changed increment, filter base or pulse offset.
    t.owner.pitchMod = 300.0;
    t.owner.cutoffMod = -2000.0;
    t.owner.pulseWidthMod = 0.5;
    for (int i = 0; i < 1000; ++i) {
        if (i % kSamplesPerTick == 0)
            voice.update(false);
        ASSERT_EQ(voice.process(), 0.0) << "sample " << i;
    }
    expectOnly(idle, stateOf(voice), {});
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.serial, 17);
}

enum class Step { PedalDown, PedalUp, NoteOff, ForcedNoteOff };

// The expected state after the last step. held stays true while either the key or the pedal keeps
// the note, so it differs from keyDown only when the pedal has caught a note-off. A pedal pressed
// once the release has begun does not catch the note again.
struct PedalCase {
    const char* name;
    std::vector<Step> steps;
    bool keyDown;
    bool held;
    bool releasing;
};

const PedalCase kPedal[] = {
    {"note-off", {Step::NoteOff}, false, false, true},
    {"note-off with the pedal down", {Step::PedalDown, Step::NoteOff}, false, true, false},
    {"note-off with the pedal down, then pedal up", {Step::PedalDown, Step::NoteOff, Step::PedalUp}, false, false,
     true},
    {"pedal down and up with the key still down", {Step::PedalDown, Step::PedalUp}, true, true, false},
    {"pedal up with the key down, then note-off", {Step::PedalDown, Step::PedalUp, Step::NoteOff}, false, false,
     true},
    {"forced note-off with the pedal down", {Step::PedalDown, Step::ForcedNoteOff}, false, false, true},
    {"pedal down after the note-off", {Step::NoteOff, Step::PedalDown}, false, false, true},
    {"pedal up again while releasing", {Step::NoteOff, Step::PedalDown, Step::PedalUp}, false, false, true},
};

// With 15 s releases and a sustain of 1, "sounding" is a level of exactly 1
// and "releasing" a level below it.
TEST_F(VoiceTest, SustainPedalDefersTheRelease)
{
    apply(voice, {{kEG1Release, 15, 1}, {kEG2Release, 15, 1}});
    for (const PedalCase& c : kPedal) {
        SCOPED_TRACE(c.name);
        // The cases share one voice, and some of them end with the pedal down. Lifting it first
        // keeps that from deferring the note-off of the next case.
        voice.setSustain(false);
        voice.setNoteOn(60, 100, 1);
        // Lets the attack climb from whatever level the previous case left to exactly 1, where the
        // sustain of 1 holds it.
        render(300);
        for (Step s : c.steps) {
            switch (s) {
            case Step::PedalDown: voice.setSustain(true); break;
            case Step::PedalUp: voice.setSustain(false); break;
            case Step::NoteOff: voice.setNoteOff(false); break;
            case Step::ForcedNoteOff: voice.setNoteOff(true); break;
            }
            render(300);
        }
        EXPECT_EQ(voice.keyDown, c.keyDown);
        EXPECT_EQ(voice.held, c.held);
        EXPECT_TRUE(voice.active);
        for (const EG* eg : {&voice.eg1, &voice.eg2}) {
            // There is no separate sustain segment: a held note stays in Decay, resting at its
            // sustain level.
            EXPECT_EQ(eg->segment, c.releasing ? EG::Release : EG::Decay);
            if (c.releasing) {
                EXPECT_LT(eg->level, 1.0);
            } else {
                EXPECT_EQ(eg->level, 1.0);
            }
        }
    }
}

// The release waits for the pedal: the level holds through the note-off and
// starts falling at the first sample after the pedal comes up.
TEST_F(VoiceTest, ReleaseStartsWhenThePedalComesUp)
{
    apply(voice, {{kEG2Release, 3, 0.2}});
    voice.setSustain(true);
    voice.setNoteOn(60, 100, 1);
    render(300);
    voice.setNoteOff(false);
    render(1000);
    // Exactly 1 after 1000 samples with the key up shows that the deferred note-off leaves the
    // envelope alone, rather than starting a very slow fall.
    EXPECT_EQ(voice.eg2.level, 1.0);
    voice.setSustain(false);
    voice.process();
    EXPECT_LT(voice.eg2.level, 1.0);
}

// With the amplifier on EG2, a long EG1 release outlives the voice; it stands
// still while the voice is idle and the next attack starts from there.
TEST_F(VoiceTest, Eg1OutlivesTheVoiceAndTheNextAttackStartsFromItsLevel)
{
    apply(voice, {{kEG1Sustain, 0.5, 0.5}, {kEG1Release, 15, 1}});
    voice.setNoteOn(60, 100, 1);
    render(500);
    voice.setNoteOff(false);
    // EG2's 1 ms release ends the voice after about 43 samples. EG1, with its long release, has
    // hardly moved from 0.5 by then and stops there, because the voice no longer steps it.
    render(300);
    ASSERT_FALSE(voice.active);
    ASSERT_TRUE(voice.eg1.isOn());
    const double left = voice.eg1.level;
    EXPECT_GT(left, 0.45);
    EXPECT_LT(left, 0.5);

    render(1000);
    EXPECT_EQ(voice.eg1.level, left) << "nothing runs while the voice is idle";

    voice.setNoteOn(62, 100, 2);
    EXPECT_EQ(voice.eg1.segment, EG::Attack);
    EXPECT_EQ(voice.eg1.level, left);
    EXPECT_EQ(voice.eg2.level, 0.0);
    // One sample is enough to separate a restart from the old level from a jump: the attack has to
    // rise, but by less than 0.1.
    voice.process();
    EXPECT_GT(voice.eg1.level, left);
    EXPECT_LT(voice.eg1.level, left + 0.1);
}

// Two copies of one sounding voice: switching the amplifier to EG1 on one of
// them scales its very next sample by EG1's level instead of EG2's.
TEST_F(VoiceTest, AmplifierEnvelopeChoiceTakesEffectAtTheNextSample)
{
    apply(voice, {{kEG1Sustain, 0.5, 0.5}});
    voice.setNoteOn(57, 100, 1);
    render(1000);
    // With EG2 at exactly 1 the reference voice's output equals the signal before the amplifier,
    // so multiplying it by EG1's level gives the other voice's output directly.
    ASSERT_EQ(voice.eg2.level, 1.0);
    Voice viaEg1 = voice;
    viaEg1.setParam(kVCAEGMode, 1, 1.0);
    EXPECT_FALSE(viaEg1.vcaUsesEG2);
    for (int i = 0; i < 16; ++i) {
        const double a = voice.process();
        const double b = viaEg1.process();
        ASSERT_NEAR(viaEg1.eg1.level, 0.5, 1e-9);
        // The level is read after process(), because the amplifier uses the envelope as stepped
        // for this sample. The level from before the call would be one step behind.
        EXPECT_DOUBLE_EQ(b, a * viaEg1.eg1.level) << "sample " << i;
    }
    viaEg1.setParam(kVCAEGMode, 0, 0.0);
    // Both voices stepped both envelopes all along, whichever one the amplifier used. Switching
    // back therefore makes the outputs equal again at once.
    EXPECT_EQ(viaEg1.process(), voice.process());
}

TEST_F(VoiceTest, SetSampleRateAndResetSilenceTheVoiceButKeepHeld)
{
    voice.setSustain(true);
    voice.setNoteOn(72, 100, 5);
    render(100);
    // The rate is set before the reset. The checks below need both: reset clears the note, the key
    // and the envelope levels, while the new rate has to survive it.
    voice.setSampleRate(48000);
    voice.reset();
    EXPECT_FALSE(voice.active);
    EXPECT_FALSE(voice.keyDown);
    EXPECT_FALSE(voice.sustainPedal);
    // held is the one key flag that reset leaves as it was. Code that looks for a free voice after
    // a reset should go by active, not by held.
    EXPECT_TRUE(voice.held);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.serial, 0);
    EXPECT_EQ(voice.keyTrack, 0.0);
    EXPECT_FALSE(voice.eg1.isOn());
    EXPECT_FALSE(voice.eg2.isOn());
    EXPECT_EQ(voice.eg1.level, 0.0);
    EXPECT_EQ(voice.eg2.level, 0.0);
    EXPECT_EQ(voice.dco1.sampleRate(), 48000.0);
    EXPECT_EQ(voice.dco2.sampleRate(), 48000.0);
    EXPECT_EQ(voice.vcf.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(voice.eg1.k, kLn10 / 48000);
    EXPECT_DOUBLE_EQ(voice.eg2.k, kLn10 / 48000);
    for (double y : render(500))
        ASSERT_EQ(y, 0.0);
    EXPECT_FALSE(voice.active);
}

// The rate's tables and coefficients alone: the sounding note, the phases and
// the envelopes stay where they are, and rand is not drawn.
TEST_F(VoiceTest, SetSampleRateAloneKeepsTheStateAndDrawsNothing)
{
    voice.setNoteOn(72, 100, 5);
    render(100);
    const Voice before = voice;
    // Seeding, drawing once and seeding again gives the number the next draw must return. If
    // setSampleRate drew even one number, the comparison below would see the second one of the
    // sequence.
    std::srand(99u);
    const int next = std::rand();
    std::srand(99u);
    voice.setSampleRate(48000);
    EXPECT_EQ(std::rand(), next);
    EXPECT_TRUE(voice.active);
    EXPECT_EQ(voice.note, 72);
    EXPECT_EQ(voice.dco1.phase1, before.dco1.phase1);
    EXPECT_EQ(voice.dco2.phase1, before.dco2.phase1);
    EXPECT_EQ(voice.eg1.level, before.eg1.level);
    EXPECT_EQ(voice.eg2.segment, before.eg2.segment);
    EXPECT_EQ(voice.vcf.s1, before.vcf.s1);
    EXPECT_EQ(voice.dco1.sampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(voice.eg1.k, kLn10 / 48000);
    // The coefficient is stored, not computed per sample, so a rate change has to derive it again
    // from the unchanged decay setting. Left alone, the decay would run at the speed of the old
    // rate.
    EXPECT_DOUBLE_EQ(voice.eg1.decayCoefficient, voice.eg1.getTiming(voice.eg1.decay));
}

// --- Parameters -------------------------------------------------------------

struct ParamCase {
    const char* name;
    Param param;
    Changes changes;
};

// Starting from the plain patch on an idle voice whose filter has computed
// its coefficients once. Where a row's value and normalised value differ, the
// one that must not be used would show.
const ParamCase kParams[] = {
    {"DCO1 16'", {kDCO1Octave, 0, 0}, {{"dco1.octaveShift", -1}, {"dco1.pitchOffset", -1536}}},
    {"DCO1 4'", {kDCO1Octave, 2, 1}, {{"dco1.octaveShift", 1}, {"dco1.pitchOffset", 1536}}},
    {"DCO1 octave 1.5 rounds to 4'", {kDCO1Octave, 1.5, 1}, {{"dco1.octaveShift", 1}, {"dco1.pitchOffset", 1536}}},
    {"DCO1 octave 0.49 rounds to 16'", {kDCO1Octave, 0.49, 0}, {{"dco1.octaveShift", -1}, {"dco1.pitchOffset", -1536}}},
    {"DCO1 square", {kDCO1Waveform, 1, 0.2}, {{"dco1.waveForm", Properties::WaveSquare}}},
    {"DCO1 wave 2.5 rounds to step 8", {kDCO1Waveform, 2.5, 0.5}, {{"dco1.waveForm", Properties::WaveStep8}}},
    {"DCO1 off", {kDCO1Waveform, 5, 1}, {{"dco1.waveForm", Properties::WaveOff}}},
    {"DCO2 16'", {kDCO2Octave, 0, 0}, {{"dco2.octaveShift", -1}, {"dco2.pitchOffset", -1536}}},
    {"DCO2 step 4", {kDCO2Waveform, 4, 0.8}, {{"dco2.waveForm", Properties::WaveStep4}}},
    {"DCO2 interval 2.5 rounds to \"4\"", {kDCO2Interval, 2.5, 0.6}, {{"dco2.transpose", 640}, {"dco2.pitchOffset", 640}}},
    {"DCO2 detune 12.9", {kDCO2Detune, 12.9, 0.6}, {{"dco2Detune", 12}}},
    {"DCO2 detune -12.9", {kDCO2Detune, -12.9, 0.4}, {{"dco2Detune", -12}}},
    {"cutoff 8000.7", {kVCFCutoff, 8000.7, 0.5}, {{"vcf.cutoff", 8000}}},
    {"cutoff -3.7", {kVCFCutoff, -3.7, 0.0}, {{"vcf.cutoff", -3}}},
    // 24 dB: the gain is 2 - t^2 with t = 2 |h - 0.5|, and the feedback is h itself.
    {"resonance",
     {kVCFResonance, 30, 0.3},
     {{"vcf.resonance", 0.3},
      {"vcf.gain", 2.0 - (2.0 * (0.5 - 0.3)) * (2.0 * (0.5 - 0.3))},
      {"vcf.feedback", 0.3},
      {"vcf.lastIndex", -1},
      {"vcf.cacheValid", 0}}},
    {"keyboard tracking", {kVCFKBDTrack, 0.75, 0.3}, {{"kbdTrack", 0.75}}},
    {"envelope intensity", {kVCFEGIntensity, 2400, 0.8}, {{"egIntensity", 2400}}},
    {"12 dB", {kVCFType, 0, 0.4}, {{"vcf.fourPole", 0}, {"vcf.lastIndex", -1}, {"vcf.cacheValid", 0}}},
    {"24 dB again", {kVCFType, 1, 0.6}, {{"vcf.fourPole", 1}, {"vcf.lastIndex", -1}, {"vcf.cacheValid", 0}}},
    {"slope at the middle is 12 dB", {kVCFType, 1, 0.5}, {{"vcf.fourPole", 0}, {"vcf.lastIndex", -1}, {"vcf.cacheValid", 0}}},
    {"EG1 attack", {kEG1Attack, 4.5, 0.3}, {{"eg1.attack", 0.3}}},
    {"EG1 decay", {kEG1Decay, 6, 0.4}, {{"eg1.decay", 0.4}}},
    {"EG1 sustain", {kEG1Sustain, 7, 0.7}, {{"eg1.sustainLevel", 0.7}}},
    {"EG1 release", {kEG1Release, 1.5, 0.1}, {{"eg1.release", 0.1}}},
    {"amplifier on EG1", {kVCAEGMode, 1, 1.0}, {{"vcaUsesEG2", 0}}},
    {"amplifier just below the middle stays on EG2", {kVCAEGMode, 0, 0.49}, {{"vcaUsesEG2", 1}}},
    {"amplifier at the middle goes to EG1", {kVCAEGMode, 1, 0.5}, {{"vcaUsesEG2", 0}}},
    {"EG2 attack", {kEG2Attack, 4.5, 0.3}, {{"eg2.attack", 0.3}}},
    {"EG2 decay", {kEG2Decay, 6, 0.4}, {{"eg2.decay", 0.4}}},
    {"EG2 sustain", {kEG2Sustain, 7, 0.7}, {{"eg2.sustainLevel", 0.7}}},
    {"EG2 release", {kEG2Release, 1.5, 0.1}, {{"eg2.release", 0.1}}},
    // Indices the voice does not handle.
    {"index -1", {-1, 1, 1}, {}},
    {"volume", {kVolume, 1, 1}, {}},
    {"spread", {kSpread, 1, 1}, {}},
    {"PW/PWM", {kDCO1PWPWM, 1, 1}, {}},
    {"PWM frequency", {kDCO1PWMFrequency, 1, 1}, {}},
    {"MG frequency", {kMGFrequency, 1, 1}, {}},
    {"index 1000", {1000, 1, 1}, {}},
};

TEST_F(VoiceTest, SetParamReachesTheRightPart)
{
    for (const ParamCase& c : kParams) {
        SCOPED_TRACE(c.name);
        Voice v = voice;
        // Setting resonance or slope in the plain patch has already cleared the filter's cache.
        // This call fills it, so that a row expecting it to be cleared again tests something.
        v.vcf.process(0.0, 0);
        const State before = stateOf(v);
        v.setParam(c.param.index, c.param.value, c.param.normalised);
        // Selectors such as octave, waveform and interval round the value, while detune and cutoff
        // cut it toward zero. The slope needs a normalised value above 0.5 for 24 dB, yet the
        // amplifier switches to EG1 at 0.5 itself. For the resonance row t is 0.4, so the gain is
        // 2 - 0.16 = 1.84.
        expectOnly(before, stateOf(v), c.changes);
    }
}

// item is the position in the list of intervals, not a number of semitones: item 4 is 7 semitones,
// so note 60 sounds at 261.626 * 2^(7/12) = 391.995 Hz.
struct IntervalCase {
    int item;
    int semitones;
    double hertz;
};

// The items "1", "-3", "3", "4", "5" played on note 60.
const IntervalCase kIntervals[] = {
    {0, 0, 261.626}, {1, 3, 311.127}, {2, 4, 329.628}, {3, 5, 349.228}, {4, 7, 391.995},
};

TEST_F(VoiceTest, Dco2IntervalTransposesBySemitones)
{
    apply(voice, {{kDCO1Waveform, 5, 1}, {kDCO2Waveform, 0, 0}});       // DCO2 sawtooth alone
    for (const IntervalCase& c : kIntervals) {
        SCOPED_TRACE(testing::Message() << "item " << c.item);
        voice.setParam(kDCO2Interval, c.item, c.item / 4.0);
        EXPECT_EQ(voice.dco2.transpose, c.semitones * 128);
        // The search range reaches up to the second harmonic of the lower notes, but in a sawtooth
        // the fundamental is the strongest, so the peak found is the pitch itself.
        EXPECT_NEAR(spectrumOf(60, 44100).peakHz(150, 600), c.hertz, 0.3);
    }
}

// --- Rendered sound ---------------------------------------------------------

struct RateCase {
    double fs;
    int phaseInc;
};

const RateCase kRates[] = {{44100, 1339133}, {48000, 1230329}};

TEST_F(VoiceTest, Note69PlaysA440)
{
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz");
        voice.setSampleRate(c.fs);
        // The voice still sounds from the previous rate. The reset ends that note, so the next one
        // starts from silence with its increment read from the new rate's table.
        voice.reset();
        const spectrum::Spectrum s = spectrumOf(69, c.fs);
        EXPECT_EQ(voice.dco1.phaseInc, c.phaseInc);
        EXPECT_NEAR(s.peakHz(100, 5000), 440.0, 0.3);
        // A sawtooth: the second harmonic about 6 dB below the first.
        EXPECT_NEAR(s.maxDbIn(875, 885, 1.0) - s.maxDbIn(435, 445, 1.0), -6.0, 2.0);
    }
}

TEST_F(VoiceTest, Dco2AFifthUpSoundsBothPitches)
{
    apply(voice, {{kDCO2Waveform, 0, 0}, {kDCO2Interval, 4, 1}});
    const spectrum::Spectrum s = spectrumOf(69, 44100);
    EXPECT_NEAR(s.peakHz(400, 480), 440.0, 0.3);
    EXPECT_NEAR(s.peakHz(620, 700), 659.255, 0.3);
    const double low = s.maxDbIn(435, 445, 1.0);
    const double high = s.maxDbIn(655, 664, 1.0);
    // DCO2 at interval item 4 is 7 semitones up, 659.255 Hz against 440. Comparing the two
    // fundamentals shows that the mix favours neither oscillator.
    EXPECT_NEAR(high - low, 0.0, 2.0) << "two sawtooths of equal level";
    EXPECT_LT(s.maxDbIn(480, 620, 1.0) - low, -40.0) << "nothing in between";
}

// A low cutoff opened by EG1: bright while EG1 is high, dull once it has
// decayed, and dull throughout without the envelope amount.
TEST_F(VoiceTest, FilterEnvelopeAmountMovesTheBrightness)
{
    apply(voice, {{kVCFCutoff, 6912, 0.4}, {kEG1Decay, 12, 0.8}, {kEG1Sustain, 0, 0}});
    // Copied before the envelope amount is set, so the two voices share patch and phases and
    // differ in that amount only.
    Voice dull = voice;
    voice.setParam(kVCFEGIntensity, 4608, 0.75);     // three octaves at full EG1 level

    const double fs = 44100;
    const double above = 5.5 * 110.0;   // above the fifth harmonic of note 45
    const size_t n = 8192;
    voice.setNoteOn(45, 100, 1);
    dull.setNoteOn(45, 100, 1);
    // Six seconds give EG1 time to fall close to its sustain of 0, so the last 8192 samples show
    // the filter back near its low cutoff.
    const std::vector<double> bright = render(int(6 * fs));
    // The first render leaves the clock 28 samples into a tick. Going back to 0 gives the second
    // voice an update before its first sample, as the first voice had.
    clock = 0;
    const std::vector<double> flat = renderWith(dull, int(n + 512));

    const double early = highBandDb(spectrum::analyse(slice(bright, 512, n), fs), above);
    const double late = highBandDb(spectrum::analyse(slice(bright, bright.size() - n, n), fs), above);
    const double without = highBandDb(spectrum::analyse(slice(flat, 512, n), fs), above);
    // early and without come from the same stretch of their notes, samples 512 to 8703, so the
    // difference is due to the envelope amount and not to the attack.
    EXPECT_GT(early - without, 20.0);
    EXPECT_GT(early - late, 20.0);
    EXPECT_NEAR(late, without, 3.0);
}

TEST_F(VoiceTest, SilentOnceTheReleaseHasEnded)
{
    voice.setNoteOn(60, 100, 1);
    const std::vector<double> held = render(2048);
    EXPECT_GT(spectrum::rms(held, 1024), 0.1);
    voice.setNoteOff(false);
    const std::vector<double> tail = render(4096);
    // The release has to fade out: a note-off that cut the voice at once would already give zero
    // here.
    EXPECT_NE(tail[0], 0.0);
    // The 1 ms release ends on its 43rd sample.
    for (size_t i = 43; i < tail.size(); ++i)
        ASSERT_EQ(tail[i], 0.0) << "sample " << i << " after the note-off";
    EXPECT_FALSE(voice.active);
}

// --- Bad input --------------------------------------------------------------

TEST_F(VoiceTest, NonFiniteParamValuesChangeNothing)
{
    voice.setNoteOn(60, 100, 1);
    render(100);
    Voice untouched = voice;
    const State before = stateOf(voice);
    // The range starts below the first handled index, so the check for finite numbers is tested
    // for unhandled indices as well.
    for (int index = -1; index <= 31; ++index)
        for (double bad : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " value " << bad);
            voice.setParam(index, bad, 0.5);
            // A bad number in either argument cancels the whole call, even for a parameter that
            // does not read that argument.
            voice.setParam(index, 0.5, bad);
            voice.setParam(index, bad, bad);
            expectOnly(before, stateOf(voice), {});
        }
    for (int i = 0; i < 4096; ++i) {
        const double y = voice.process();
        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
        // The untouched copy also catches a change in anything the snapshot does not list, since
        // it would sooner or later alter the output.
        ASSERT_EQ(y, untouched.process()) << "sample " << i;
    }
}

// Values far outside what the instrument sends still give finite output and
// never index outside a table.
const Param kWild[] = {
    {kDCO1Octave, 1e300, 1},     {kDCO1Waveform, 1e300, 1},   {kDCO1Waveform, -7, 0},
    {kDCO2Octave, -1e300, 0},    {kDCO2Waveform, 99, 1},      {kDCO2Interval, 1e300, 1},
    {kDCO2Interval, -1e300, 0},  {kDCO2Detune, 1e300, 1},     {kDCO2Detune, -1e300, 0},
    {kVCFCutoff, 1e300, 1},      {kVCFCutoff, -1e300, 0},     {kVCFResonance, 0, 1e300},
    {kVCFResonance, 0, -5},      {kVCFKBDTrack, 1e308, 1},    {kVCFEGIntensity, 1e308, 1},
    {kVCFEGIntensity, -1e308, 0}, {kEG1Attack, 0, 1e300},     {kEG1Decay, 0, -1e300},
    {kEG1Release, 0, 1e300},     {kEG2Attack, 0, -1e300},     {kEG2Release, 0, 1e300},
};

TEST_F(VoiceTest, OutOfRangeParamValuesKeepTheOutputFinite)
{
    apply(voice, {{kDCO2Waveform, 0, 0}});
    for (const Param& p : kWild) {
        SCOPED_TRACE(testing::Message() << "index " << p.index << " value " << p.value << " normalised "
                                        << p.normalised);
        // A new copy for each row, so that extreme values do not pile up and a failure points to a
        // single parameter.
        Voice v = voice;
        v.setParam(p.index, p.value, p.normalised);
        // The note-on is where some rows take effect: note 60 has a tracking distance of 1536, and
        // 1e308 times that overflows to infinity, which the filter must still turn into a valid
        // index.
        v.setNoteOn(60, 100, 1);
        for (double y : renderWith(v, 2048))
            ASSERT_TRUE(std::isfinite(y));
    }
}

// The clamped range is table entries 0 to 17280. Converting 1e300 or 3e9 to int is undefined in
// C++, and so is adding a pitch to INT_MAX in int, so the sum has to be formed and limited in
// floating point first.
struct HugePitchCase {
    const char* name;
    double pitchMod;
    int unisonDetune;
    double dco2Detune;
    int index;      // table entry both oscillators read, -1 when not checked
};

const HugePitchCase kHugePitches[] = {
    {"+1e300", 1e300, 0, 0, 17280},
    {"-1e300", -1e300, 0, 0, 0},
    {"+infinity", kInf, 0, 0, 17280},
    {"-infinity", -kInf, 0, 0, 0},
    {"+3e9, beyond int", 3e9, 0, 0, 17280},
    {"-3e9, beyond int", -3e9, 0, 0, 0},
    {"unison detune INT_MAX", 0, INT_MAX, 0, 17280},
    {"unison detune INT_MIN", 0, INT_MIN, 0, 0},
    {"+1e300 with DCO2 detune +1e300", 1e300, INT_MAX, 1e300, 17280},
    {"-1e300 with DCO2 detune -1e300", -1e300, INT_MIN, -1e300, 0},
    {"not a number", kNaN, 0, 0, -1},
};

TEST_F(VoiceTest, HugePitchModulationIsClampedWithoutOverflow)
{
    apply(voice, {{kDCO2Waveform, 0, 0}});
    const RateTables& table = RateTables::forRate(44100);
    for (const HugePitchCase& c : kHugePitches) {
        SCOPED_TRACE(c.name);
        Voice v = voice;
        // DCO2's detune gets its own limit, as it is added on top of a pitch that may already
        // stand at the end of the table. In the rows that combine both, the result must still be
        // the end entry.
        v.setParam(kDCO2Detune, c.dco2Detune, 0.5);
        v.unisonDetune = c.unisonDetune;
        t.owner.pitchMod = c.pitchMod;
        v.setNoteOn(60, 100, 1);
        // For NaN no particular entry is promised. The row requires only that the lookup and the
        // output stay finite.
        if (c.index >= 0) {
            EXPECT_EQ(v.dco1.phaseInc, table.freq2PhInc[c.index]);
            EXPECT_EQ(v.dco2.phaseInc, table.freq2PhInc[c.index]);
        }
        for (double y : renderWith(v, 2048))
            ASSERT_TRUE(std::isfinite(y));
    }
    t.owner.pitchMod = 0.0;
}

// Both fields are written for every row, so a huge value from one row does not carry over into the
// next.
struct ModCase {
    const char* name;
    double cutoffMod;
    double pulseWidthMod;
};

const ModCase kHugeMods[] = {
    {"cutoff +1e300", 1e300, 0},    {"cutoff -1e300", -1e300, 0},     {"cutoff +infinity", kInf, 0},
    {"cutoff not a number", kNaN, 0}, {"pulse width +1e300", 0, 1e300}, {"pulse width -1e300", 0, -1e300},
    {"pulse width not a number", 0, kNaN},
};

TEST_F(VoiceTest, HugeCutoffAndPulseWidthModulationKeepTheOutputFinite)
{
    // The square on DCO1 makes the pulse width matter, and the envelope amount adds a moving term
    // to the cutoff, so the extreme modulation goes through the sums made per sample as well as
    // those made per tick.
    apply(voice, {{kDCO1Waveform, 1, 0.2}, {kDCO2Waveform, 0, 0}, {kVCFEGIntensity, 3000, 0.8}});
    for (const ModCase& c : kHugeMods) {
        SCOPED_TRACE(c.name);
        Voice v = voice;
        t.owner.cutoffMod = c.cutoffMod;
        t.owner.pulseWidthMod = c.pulseWidthMod;
        v.setNoteOn(60, 100, 1);
        for (double y : renderWith(v, 2048))
            ASSERT_TRUE(std::isfinite(y));
    }
}

// --- Golden render ----------------------------------------------------------

// A fixed patch through every stage: a pulse-width-modulated DCO1, a detuned
// DCO2 a fourth up an octave down, a resonant tracking filter opened by EG1,
// the amplifier on EG2, pitch modulation changing at every control tick and
// a note-off that lets the voice finish inside the render.
std::vector<double> renderGolden()
{
    TestOwner t;
    // Seeded before the voice is built, so that every draw, from the constructor on, comes from
    // the same point of the sequence. Moving this line below the constructor could change every
    // sample.
    std::srand(1);      // the oscillators' start phases come from rand
    Voice v;
    v.setMorvax(&t.owner);
    apply(v, {
                 {kDCO1Octave, 1, 0.5},    {kDCO1Waveform, 1, 0.2},   {kDCO2Octave, 0, 0},      {kDCO2Waveform, 0, 0},     {kDCO2Interval, 3, 0.75},
                 {kDCO2Detune, 7, 0.52},  {kVCFCutoff, 7000, 0.4}, {kVCFResonance, 0, 0.7},  {kVCFKBDTrack, 0.5, 0.5}, {kVCFEGIntensity, 3000, 0.8},
                 {kVCFType, 1, 1},     {kEG1Attack, 3, 0.2},  {kEG1Decay, 6, 0.4},    {kEG1Sustain, 4.5, 0.3}, {kEG1Release, 9, 0.6},
                 {kVCAEGMode, 0, 0},     {kEG2Attack, 1.5, 0.1}, {kEG2Decay, 4.5, 0.3}, {kEG2Sustain, 9, 0.6},   {29, 1, 1.0 / 15},
             });
    v.unisonDetune = 3;
    t.owner.cutoffMod = 40.0;
    t.owner.pulseWidthMod = 0.3;
    v.setNoteOn(57, 100, 1);
    std::vector<double> out(512);
    for (int i = 0; i < 512; ++i) {
        if (i % kSamplesPerTick == 0) {
            // The factor runs through 0 to 4, giving -15, -7.5, 0, 7.5 and 15 in turn. It is
            // written before update(), which reads it; swapped, each value would arrive one tick
            // late.
            t.owner.pitchMod = (i / kSamplesPerTick % 5) * 7.5 - 15.0;
            v.update(false);
        }
        // Not on a tick (256 is 5 * 44 + 36), so the release starts between two updates. Sample
        // 256, entry 16 of the table, is the first one with the key up.
        if (i == 256)
            v.setNoteOff(false);
        out[size_t(i)] = v.process();
    }
    return out;
}

// Every 16th sample of renderGolden(), printed with %.17g. The render guards
// against silent regressions when the voice is optimised: regenerate it only
// on purpose (a failing run prints the new table), never to make a change pass.
const double kGolden[32] = {
    -0.014231670978922455,
    -0.16131520114353129,
    -0.17678669838605501,
    -0.094709039445509111,
    0.048117913430125087,
    0.21022805165835856,
    0.34462457176910655,
    0.41238170333996782,
    0.39483285467532203,
    0.28972590765237216,
    0.10905838472185805,
    -0.12101872592564264,
    -0.36203569869958113,
    -0.56955135510637922,
    -0.70533043842911658,
    -0.72574542298348821,
    -0.55561591704323876,
    -0.18288651599742692,
    0.10856986324917922,
    0.27115067706670515,
    0.33163506900066742,
    0.31764304701972385,
    0.25441851324511988,
    0.16993725984830829,
    0.089650266923985492,
    0.030181677999405205,
    -0.0029740850388020679,
    -0.014534705751131938,
    -0.013412980013605831,
    -0.0034126611827858368,
    -0.0,
    0.0,
};

TEST(Voice, GoldenRender)
{
    const std::vector<double> out = renderGolden();
    bool same = true;
    for (int i = 0; i < 32; ++i) {
        // Allows a difference of 4 units in the last place and treats -0.0 and 0.0 as equal.
        EXPECT_DOUBLE_EQ(out[size_t(i * 16)], kGolden[i]) << "sample " << i * 16;
        // Stricter than the line above: a difference in the last bit alone still clears the flag,
        // and the failure below is then raised. A change to the voice therefore has to reproduce
        // these samples exactly.
        same = same && out[size_t(i * 16)] == kGolden[i];
    }
    if (!same) {
        std::string table;
        char line[64];
        for (int i = 0; i < 32; ++i) {
            // 17 significant digits are enough to read a double back unchanged. The longest such
            // number has 24 characters, so a line fits the buffer easily.
            std::snprintf(line, sizeof line, "    %.17g,\n", out[size_t(i * 16)]);
            table += line;
        }
        ADD_FAILURE() << "rendered now:\n" << table;
    }
}

} // namespace
