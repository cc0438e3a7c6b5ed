// Block rendering as a host hears it: chords in each play mode at two rates,
// the unison stack's detune, the effects, and the silence after a release.
#include "support/instrument_fixture.h"
#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

using iplug::IMidiMsg;

constexpr int kWindow = 16384;
constexpr unsigned kSeed = 5;

double midiHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

double peakAbs(const std::vector<double>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, std::abs(x[i]));
    return m;
}

// The power-weighted mean frequency of the bins in [loHz, hiHz]: the pitch
// of a cluster of lines too close to resolve, whose peak their beating moves.
double centroidHz(const spectrum::Spectrum& s, double loHz, double hiHz)
{
    double sum = 0, weighted = 0;
    for (int k = s.binOf(loHz); k <= s.binOf(hiHz); ++k) {
        const double p = s.magnitude[size_t(k)] * s.magnitude[size_t(k)];
        sum += p;
        weighted += p * s.frequencyOf(k);
    }
    return weighted / sum;
}

std::vector<double> tail(const std::vector<double>& x, size_t n)
{
    return std::vector<double>(x.end() - std::ptrdiff_t(n), x.end());
}

std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d(std::min(a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

class RenderFixture : public InstrumentTest {
protected:
    // A plain sound: DCO1 sawtooth at 8', DCO2 off, the filter open without
    // envelope or tracking, no modulation, a fast attack, full sustain and a
    // short release, no effect.
    void plainPatch()
    {
        setPlain(kDCO1Octave, Properties::Feet8);
        setPlain(kDCO1Waveform, 0);
        setPlain(kDCO2Waveform, 0);
        setPlain(kVCFCutoff, 63);
        setPlain(kVCFResonance, 0);
        setPlain(kVCFEGIntensity, 0);
        setPlain(kVCFKBDTrack, 0);
        setPlain(kMGDCO, 0);
        setPlain(kMGVCF, 0);
        setPlain(kTune, 0);
        setPlain(kEG2Attack, 0);
        setPlain(kEG2Decay, 0);
        setPlain(kEG2Sustain, 15);
        setPlain(kEG2Release, 1);
        setPlain(kVCAEGMode, 0);
        setPlain(kEffectsMode, 0);
    }

    // The oscillators take random start phases at a reset; the same seed
    // makes two instruments start alike.
    void startAlike(double rate, const std::function<void()>& patch)
    {
        create();
        plainPatch();
        if (patch)
            patch();
        std::srand(kSeed);
        start(rate, 512);
    }

    Block play(int frames, const std::vector<IMidiMsg>& midiAtStart = {})
    {
        Block b;
        renderInto(b, frames, 512, midiAtStart);
        return b;
    }

    static bool allFinite(const Block& b)
    {
        for (size_t i = 0; i < b.left.size(); ++i)
            if (!std::isfinite(b.left[i]) || !std::isfinite(b.right[i]))
                return false;
        return true;
    }
};

// --- Play modes ----------------------------------------------------------------

using RenderPlayModes = RenderFixture;

// Keys 48, 52 and 55 (C major): played as three keys in Poly and Unison, as
// key 48 with the stored chord 4, 7 in Chord. The spread puts the voices
// across the field, so the channels differ.
TEST_F(RenderPlayModes, AChordSoundsAtItsPitchesInStereoAndEndsInSilence)
{
    struct Case {
        const char* name;
        double rate;
        int mode;
        int voices;
        std::vector<int> chord;
        std::vector<int> keys;
        bool cluster;   // detuned stacks: measured by the centroid
        double toleranceCents;
    };
    static const Case cases[] = {
        {"Poly, 44.1 kHz", 44100, Properties::Poly, 2, {}, {48, 52, 55}, false, 3},
        {"Poly, 48 kHz", 48000, Properties::Poly, 2, {}, {48, 52, 55}, false, 3},
        {"Chord, 44.1 kHz", 44100, Properties::Chord, 2, {4, 7}, {48}, false, 3},
        {"Chord, 48 kHz", 48000, Properties::Chord, 4, {4, 7}, {48}, false, 3},
        // Two voices per key, 8 pitch units (6 cents) either side, one hard
        // left and one hard right: in the sum the two lines weigh alike.
        {"Unison, 44.1 kHz", 44100, Properties::Unison, 7, {}, {48, 52, 55}, true, 1.5},
        {"Unison, 48 kHz", 48000, Properties::Unison, 7, {}, {48, 52, 55}, true, 1.5},
    };
    const int notes[] = {48, 52, 55};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(c.rate, [&] {
            setPlain(kSpread, 1);
            plug->setChord(c.chord.data(), int(c.chord.size()));
            setPlain(kMode, c.mode);
            setPlain(kVoices, c.voices);
        });
        std::vector<IMidiMsg> on, off;
        for (int key : c.keys) {
            on.push_back(noteOn(key));
            off.push_back(noteOff(key));
        }
        const Block held = play(4096 + kWindow, on);
        ASSERT_TRUE(allFinite(held));
        const std::vector<double> left = tail(held.left, kWindow);
        const std::vector<double> right = tail(held.right, kWindow);
        EXPECT_GT(spectrum::rms(left), 0.02);
        EXPECT_GT(spectrum::rms(right), 0.02);
        EXPECT_GT(spectrum::rms(difference(left, right)), 0.01) << "the spread must tell the channels apart";

        std::vector<double> mono(kWindow);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = left[i] + right[i];
        const spectrum::Spectrum s = spectrum::analyse(mono, c.rate);
        const double loudest = s.maxMagnitude();
        for (int note : notes) {
            const double f = midiHz(note);
            const double lo = f * std::pow(2.0, -0.5 / 12), hi = f * std::pow(2.0, 0.5 / 12);
            const double hz = c.cluster ? centroidHz(s, lo, hi) : s.peakHz(lo, hi);
            EXPECT_NEAR(cents(hz, f), 0.0, c.toleranceCents) << "key " << note;
            EXPECT_GT(s.maxDbIn(f * 0.99, f * 1.01, loudest), -12.0) << "key " << note;
        }
        // Between keys 48 and 52 lies no partial of the chord.
        EXPECT_LT(s.maxDbIn(142, 154, loudest), -35.0);

        const Block released = play(int(c.rate * 0.25), off);
        ASSERT_TRUE(allFinite(released));
        EXPECT_NE(released.left[0], 0.0) << "a release, not a cut";
        const std::vector<double> silent = tail(released.left, 4096);
        EXPECT_EQ(peakAbs(silent, 0, silent.size()), 0.0);
        EXPECT_EQ(peakAbs(released.right, released.right.size() - 4096, released.right.size()), 0.0);
    }
}

// Each stack member plays at its own detune: with two or four voices per
// key, the partials split into lines a few cents either side of the key's
// pitch and nothing sounds at the pitch itself. The 4th harmonic of key 69
// shows them far enough apart to resolve.
TEST_F(RenderPlayModes, UnisonStacksSpreadAroundThePitch)
{
    struct Case {
        const char* name;
        int voices;
        std::vector<int> detunes;   // pitch units, 1/128 semitone
    };
    static const Case cases[] = {
        {"two voices per key", 6, {-8, 8}},
        {"four voices per key", 4, {-8, -4, 4, 8}},
    };
    constexpr double rate = 44100;
    constexpr int window = 65536;
    const double harmonic = 4 * midiHz(69);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(rate, [&] {
            setPlain(kMode, Properties::Unison);
            setPlain(kVoices, c.voices);
        });
        const Block b = play(4096 + window, {noteOn(69)});
        const spectrum::Spectrum s = spectrum::analyse(tail(b.left, window), rate);
        std::vector<double> lines;
        for (int d : c.detunes)
            lines.push_back(harmonic * std::pow(2.0, d / 1536.0));
        double weakestLine = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const double lo = i == 0 ? lines[i] - 2.0 : (lines[i - 1] + lines[i]) / 2;
            const double hi = i + 1 == lines.size() ? lines[i] + 2.0 : (lines[i] + lines[i + 1]) / 2;
            EXPECT_NEAR(cents(s.peakHz(lo, hi), lines[i]), 0.0, 1.0) << "detune " << c.detunes[i];
            const double level = s.maxDbIn(lines[i] - 0.3, lines[i] + 0.3, s.maxMagnitude());
            weakestLine = i == 0 ? level : std::min(weakestLine, level);
        }
        EXPECT_LT(s.maxDbIn(harmonic - 0.3, harmonic + 0.3, s.maxMagnitude()), weakestLine - 10.0);
    }
}

// --- Effects -------------------------------------------------------------------

using RenderEffects = RenderFixture;

TEST_F(RenderEffects, EachModeRendersFiniteAudioThatDiesAway)
{
    struct Case {
        const char* name;
        double rate;
        int mode;
    };
    static const Case cases[] = {
        {"chorus, 44.1 kHz", 44100, 1},   {"phaser, 44.1 kHz", 44100, 2},   {"ensemble, 44.1 kHz", 44100, 3},
        {"chorus, 48 kHz", 48000, 1},     {"phaser, 48 kHz", 48000, 2},     {"ensemble, 48 kHz", 48000, 3},
    };
    const std::vector<IMidiMsg> chord = {noteOn(48), noteOn(52), noteOn(55)};
    const std::vector<IMidiMsg> release = {noteOff(48), noteOff(52), noteOff(55)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(c.rate, [] {});
        const Block dry = play(8192, chord);
        startAlike(c.rate, [&] { setPlain(kEffectsMode, c.mode); });
        const Block wet = play(8192, chord);
        ASSERT_TRUE(allFinite(wet));
        EXPECT_GT(spectrum::rms(wet.left, 4096), 0.02);
        EXPECT_GT(spectrum::rms(wet.right, 4096), 0.02);
        EXPECT_GT(spectrum::rms(difference(wet.left, dry.left), 4096), 1e-3) << "the effect must be heard";

        const Block after = play(int(c.rate), release);
        ASSERT_TRUE(allFinite(after));
        const size_t n = after.left.size();
        EXPECT_LT(peakAbs(after.left, n - 4096, n), 1e-6) << "below -120 dB";
        EXPECT_LT(peakAbs(after.right, n - 4096, n), 1e-6) << "below -120 dB";
    }
}

// The chorus blends the dry sum and its line by the mix: 0 is the dry sound
// exactly, 1 the line alone.
TEST_F(RenderEffects, TheChorusMixBlendsDryAndWet)
{
    const std::vector<IMidiMsg> chord = {noteOn(48), noteOn(52), noteOn(55)};
    const auto chorusWithMix = [&](double mix) {
        startAlike(44100, [&] {
            setPlain(kSpread, 0.7);
            setPlain(kEffectsMode, 1);
            setPlain(kChorusMix, mix);
        });
        return play(8192, chord);
    };
    startAlike(44100, [this] { setPlain(kSpread, 0.7); });
    const Block dry = play(8192, chord);
    const Block wet = chorusWithMix(1.0);
    ASSERT_GT(spectrum::rms(difference(wet.left, dry.left), 4096), 1e-3);
    for (double mix : {0.0, 0.25, 0.5}) {
        SCOPED_TRACE(mix);
        const Block out = chorusWithMix(mix);
        for (size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_NEAR(out.left[i], dry.left[i] + mix * (wet.left[i] - dry.left[i]), 1e-12) << "sample " << i;
            ASSERT_NEAR(out.right[i], dry.right[i] + mix * (wet.right[i] - dry.right[i]), 1e-12) << "sample " << i;
        }
    }
}

// With no modulation the three ensemble lines and the chorus line are one
// and the same delay line; the ensemble adds its three and scales the sum
// by 0.333 (not a third), so it plays at 0.999 of the all-wet chorus.
TEST_F(RenderEffects, TheEnsembleScalesItsThreeLinesBy0333)
{
    const std::vector<IMidiMsg> chord = {noteOn(48), noteOn(52), noteOn(55)};
    startAlike(44100, [this] {
        setPlain(kSpread, 0.7);
        setPlain(kEffectsMode, 1);
        setPlain(kChorusModAmount, 0);
        setPlain(kChorusMix, 1);
    });
    const Block chorus = play(8192, chord);
    startAlike(44100, [this] {
        setPlain(kSpread, 0.7);
        setPlain(kEffectsMode, 3);
        setPlain(kEffectsSpeedIntensity, 0);
    });
    const Block ensemble = play(8192, chord);
    ASSERT_GT(spectrum::rms(chorus.left, 4096), 0.02);
    for (size_t i = 0; i < chorus.left.size(); ++i) {
        ASSERT_NEAR(ensemble.left[i], 0.999 * chorus.left[i], 1e-12) << "sample " << i;
        ASSERT_NEAR(ensemble.right[i], 0.999 * chorus.right[i], 1e-12) << "sample " << i;
    }
}

// --- Sample rates ----------------------------------------------------------------

using RenderRates = RenderFixture;

// A host rate beyond the engine's range is played at the engine's highest
// rate; the control tick must follow the same limit at every reset, and a
// tick must fit the buffers a run is rendered in.
TEST_F(RenderRates, ARateBeyondTheEngineRangeKeepsOneTickLength)
{
    startAlike(2'000'000, [] {});
    const int first = plug->samplesPerTick;
    const Block b = play(8192, {noteOn(60)});
    EXPECT_TRUE(allFinite(b));
    EXPECT_GT(spectrum::rms(b.left, 4096), 0.02);
    plug->SetProcessing(false);   // a reset at the same rate
    EXPECT_EQ(plug->samplesPerTick, first);
    EXPECT_LE(first, 768);
}

} // namespace

namespace {

// The auto-repeat countdown runs in control ticks; the step it makes due
// waits for the UI thread's next idle call, which, with no panel buttons to
// repeat (no editor view is open), ends the repeat.
TEST_F(InstrumentTest, TheRepeatStepFallsDueAtTheTickThatReachesZero)
{
    struct Case {
        const char* name;
        int armed;
        int ticks;
        int countdownAfter;
        bool due;
    };
    static const Case cases[] = {
        {"two ticks of three", 3, 2, 1, false},
        {"the third tick", 3, 3, 0, true},
        {"ticks beyond it", 3, 5, 0, true},
        {"off", -1, 4, -1, false},
        {"already expired", 0, 4, 0, false},
    };
    start(48000, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plug->repeatDue.store(false);
        plug->repeatCountdown.store(c.armed);
        for (int t = 0; t < c.ticks; ++t)
            render(48);
        EXPECT_EQ(plug->repeatCountdown.load(), c.countdownAfter);
        EXPECT_EQ(plug->repeatDue.load(), c.due);
        plug->idle();
        EXPECT_FALSE(plug->repeatDue.load()) << "served by the idle call";
        EXPECT_EQ(plug->repeatCountdown.load(), c.due ? -1 : c.countdownAfter);
    }
}

} // namespace
