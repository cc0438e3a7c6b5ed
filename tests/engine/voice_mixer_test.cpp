#include "engine/voice.h"
#include "engine/voice_mixer.h"
#include "support/test_owner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Random but playable settings for every voice parameter the voice reads.
void randomPatch(Voice& v, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    v.setParam(kDCO1Octave, pick(3), 0);
    v.setParam(kDCO1Waveform, pick(2), 0);                  // sawtooth or square (pulse when the width is below 1)
    v.setParam(kDCO2Octave, pick(3), 0);
    v.setParam(kDCO2Waveform, pick(6), 0);                 // any code, off included
    v.setParam(kDCO2Interval, pick(5), 0);
    v.setParam(kDCO2Detune, pick(61), 0);
    v.setParam(kVCFCutoff, pick(17281), 0);
    const double h = unit(rng);
    v.setParam(kVCFResonance, h, h);
    v.setParam(kVCFKBDTrack, unit(rng), 0);
    v.setParam(kVCFEGIntensity, (unit(rng) * 2 - 1) * 14688, 0);
    v.setParam(kVCFType, 0, pick(2));
    for (int i = kEG1Attack; i <= kEG2Release; ++i) {
        const double x = i == 23 || i == 28 ? unit(rng) : unit(rng) * 0.6;
        v.setParam(i, x, x);
    }
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Mixes `frames` samples of `voices` into left and right (cleared first) and
// sums the same from a loop over Voice::process of `reference`; the two must
// agree bit for bit.
void expectTheSumsOfTheScalarVoices(std::vector<Voice>& voices, std::vector<Voice>& reference,
                                    const std::vector<double>& panLeft, const std::vector<double>& panRight,
                                    int frames, std::vector<double>& left, std::vector<double>& right)
{
    const int count = int(voices.size());
    std::vector<double> refLeft(size_t(frames), 0.0), refRight(size_t(frames), 0.0);
    std::fill(left.begin(), left.begin() + frames, 0.0);
    std::fill(right.begin(), right.begin() + frames, 0.0);
    voice_mixer::mix(voices.data(), count, panLeft.data(), panRight.data(), frames, left.data(), right.data());
    for (int i = 0; i < frames; ++i)
        for (int j = 0; j < count; ++j) {
            const double x = reference[j].process();
            refLeft[i] += x * panLeft[j];
            refRight[i] += x * panRight[j];
        }
    for (int i = 0; i < frames; ++i) {
        ASSERT_TRUE(sameBits(left[i], refLeft[i])) << "sample " << i << ": " << left[i] << " vs " << refLeft[i];
        ASSERT_TRUE(sameBits(right[i], refRight[i])) << "sample " << i;
    }
}

// Runs the same voices through the mixer and through a loop over
// Voice::process, tick by tick, with notes starting and ending between runs.
using voice_mixer::InstructionSet;

struct Setup {
    int voices;
    InstructionSet set;
};

class VoiceMixerEquivalence : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override
    {
        if (GetParam().set > voice_mixer::bestInstructionSet())
            GTEST_SKIP() << "this processor lacks the instruction set";
        voice_mixer::useInstructionSetForTesting(GetParam().set);
    }
    void TearDown() override { voice_mixer::useInstructionSetForTesting(voice_mixer::bestInstructionSet()); }

    // As many voices as the case asks for, with random patches, one in three
    // at 48 kHz, and their pans; `rng` goes on from there for the test.
    void makeVoices(unsigned randSeed, unsigned rngSeed)
    {
        const int count = GetParam().voices;
        std::srand(randSeed);
        rng.seed(rngSeed);
        voices.assign(size_t(count), Voice());
        panLeft.assign(size_t(count), 0.0);
        panRight.assign(size_t(count), 0.0);
        for (int j = 0; j < count; ++j) {
            voices[j].setMorvax(&owner.owner);
            voices[j].setSampleRate(j % 3 == 0 ? 48000.0 : 44100.0);
            voices[j].reset();
            randomPatch(voices[j], rng);
            panLeft[j] = 0.1 + 0.8 * (rng() % 1000) / 1000.0;
            panRight[j] = 1.0 - panLeft[j];
        }
    }

    TestOwner owner;
    std::mt19937 rng;
    std::vector<Voice> voices;
    std::vector<double> panLeft, panRight;
};

TEST_P(VoiceMixerEquivalence, SumsAreThoseOfTheScalarVoiceBitForBit)
{
    const int count = GetParam().voices;
    makeVoices(7, 1234 + count);
    std::vector<Voice> reference = voices;

    const int tick = 44;
    std::vector<double> left(tick), right(tick);
    for (int t = 0; t < 300; ++t) {
        owner.owner.pitchMod = 40.0 * std::sin(t * 0.05);
        owner.owner.cutoffMod = 900.0 * std::sin(t * 0.031);
        owner.owner.pulseWidthMod = 0.85 * (0.5 + 0.5 * std::sin(t * 0.07));
        for (int j = 0; j < count; ++j) {
            const unsigned roll = rng() % 100;
            for (auto* set : {&voices, &reference}) {
                Voice& v = (*set)[j];
                if (roll < 4)
                    v.setNoteOn(24 + int((j * 7 + t) % 84), 100, t);
                else if (roll < 7)
                    v.setNoteOff(false);
                else if (roll == 7)
                    v.setParam(kVCFCutoff, (t * 97 + j * 31) % 17281, 0);    // a cutoff glide
                else if (roll == 8)
                    v.setParam(kVCFResonance, 0.9, 0.9);
                v.update(false);
            }
        }
        // Runs of varying length, as note events split a tick.
        const int frames = 1 + int(rng() % tick);
        SCOPED_TRACE("tick " + std::to_string(t));
        ASSERT_NO_FATAL_FAILURE(
            expectTheSumsOfTheScalarVoices(voices, reference, panLeft, panRight, frames, left, right));
    }
    for (int j = 0; j < count; ++j) {
        SCOPED_TRACE("voice " + std::to_string(j));
        EXPECT_TRUE(sameBits(voices[j].vcf.s1, reference[j].vcf.s1));
        EXPECT_TRUE(sameBits(voices[j].vcf.s4, reference[j].vcf.s4));
        EXPECT_EQ(voices[j].dco1.phase1, reference[j].dco1.phase1);
        EXPECT_EQ(voices[j].dco2.phase2, reference[j].dco2.phase2);
        EXPECT_TRUE(sameBits(voices[j].eg1.level, reference[j].eg1.level));
        EXPECT_EQ(voices[j].eg2.segment, reference[j].eg2.segment);
        EXPECT_EQ(voices[j].vcf.lastIndex, reference[j].vcf.lastIndex);
        EXPECT_TRUE(sameBits(voices[j].vcf.smoothed, reference[j].vcf.smoothed));
        EXPECT_TRUE(sameBits(voices[j].vcf.dc, reference[j].vcf.dc));
    }
}

// The modulation sums as an owner might pass them when its own inputs go
// wrong: infinite or not a number, one at a time and all together.
struct BadModulation {
    const char* name;
    double pitch;
    double cutoff;
    double pulseWidth;
};
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
const BadModulation kBadModulations[] = {
    {"pitch +infinity", kInf, 0, 0},         {"pitch -infinity", -kInf, 0, 0},
    {"pitch not a number", kNaN, 0, 0},      {"cutoff +infinity", 0, kInf, 0},
    {"cutoff -infinity", 0, -kInf, 0},       {"cutoff not a number", 0, kNaN, 0},
    {"pulse width +infinity", 0, 0, kInf},   {"pulse width -infinity", 0, 0, -kInf},
    {"pulse width not a number", 0, 0, kNaN}, {"all not a number", kNaN, kNaN, kNaN},
    {"all infinite", kInf, -kInf, kInf},
};

// Each bad modulation in turn, for a few ticks, then ordinary modulation
// again: the mixed sums stay finite and are those of the scalar voices.
TEST_P(VoiceMixerEquivalence, BadModulationFromTheOwnerKeepsTheSumsFiniteAndThoseOfTheScalarVoice)
{
    const int count = GetParam().voices;
    makeVoices(11, 99 + count);
    for (int j = 0; j < count; ++j) {
        voices[j].setParam(kDCO1Waveform, 1, 1);            // square: a pulse while the width is below 1
        voices[j].setNoteOn(36 + j % 60, 100, j);
    }
    std::vector<Voice> reference = voices;

    const int tick = 44;
    std::vector<double> left(tick), right(tick);
    for (const BadModulation& bad : kBadModulations)
        for (int t = 0; t < 12; ++t) {
            const bool ordinary = t >= 8;
            SCOPED_TRACE(std::string(bad.name) + (ordinary ? ", back to ordinary" : "") + ", tick " +
                         std::to_string(t));
            owner.owner.pitchMod = ordinary ? 12.0 * t : bad.pitch;
            owner.owner.cutoffMod = ordinary ? -300.0 * t : bad.cutoff;
            owner.owner.pulseWidthMod = ordinary ? 0.05 * t : bad.pulseWidth;
            for (auto* set : {&voices, &reference})
                for (Voice& v : *set)
                    v.update(false);
            ASSERT_NO_FATAL_FAILURE(
                expectTheSumsOfTheScalarVoices(voices, reference, panLeft, panRight, tick, left, right));
            for (int i = 0; i < tick; ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "sample " << i;
        }
    int sounding = 0;
    for (const Voice& v : voices)
        sounding += v.active;
    EXPECT_GT(sounding, 0) << "the voices must still be playing for the sums to mean anything";
}

const char* nameOf(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Avx512: return "Avx512";
    case InstructionSet::Avx2: return "Avx2";
    default: return "Generic";
    }
}

// Counts that fill lane groups exactly, leave a partial group, hold one
// voice, or need more than one batch of groups; for each kernel (4 lanes for
// Generic and Avx2, 8 for Avx512).
INSTANTIATE_TEST_SUITE_P(
    VoiceCounts, VoiceMixerEquivalence,
    ::testing::Values(Setup{1, InstructionSet::Generic}, Setup{7, InstructionSet::Generic},
                      Setup{64, InstructionSet::Generic}, Setup{1, InstructionSet::Avx2}, Setup{3, InstructionSet::Avx2},
                      Setup{4, InstructionSet::Avx2}, Setup{16, InstructionSet::Avx2}, Setup{17, InstructionSet::Avx2},
                      Setup{64, InstructionSet::Avx2}, Setup{1, InstructionSet::Avx512},
                      Setup{5, InstructionSet::Avx512}, Setup{8, InstructionSet::Avx512},
                      Setup{9, InstructionSet::Avx512}, Setup{31, InstructionSet::Avx512},
                      Setup{32, InstructionSet::Avx512}, Setup{33, InstructionSet::Avx512},
                      Setup{64, InstructionSet::Avx512}),
    [](const auto& info) { return nameOf(info.param.set) + std::string("With") + std::to_string(info.param.voices); });

TEST(VoiceMixer, SilentVoicesAddNothing)
{
    TestOwner owner;
    std::vector<Voice> voices(5);
    for (Voice& v : voices)
        v.setMorvax(&owner.owner);
    const double pan[5] = {1, 1, 1, 1, 1};
    std::vector<double> left(32, 0.25), right(32, -0.5);
    voice_mixer::mix(voices.data(), 5, pan, pan, 32, left.data(), right.data());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(left[i], 0.25);
        EXPECT_EQ(right[i], -0.5);
    }
}

} // namespace
