// Cost of the sound engine's parts, rendered the way the instrument drives
// them: modulation and voice updates once per 1 ms control tick, one sample
// per voice and per effect at the audio rate.
#include "best_of_runs.h"
#include "engine/chorus.h"
#include "engine/mg.h"
#include "engine/phaser.h"
#include "engine/pitch.h"
#include "engine/voice.h"
#include "engine/voice_mixer.h"
#include "engine/voice_owner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kTick = 48;
constexpr int kTicksPerNote = 200;   // retrigger so the filter envelope keeps moving

// Equal temperament, as the instrument plays without a tuning master.
struct EqualTemperament {
    int getFrequency(int note) const { return note * pitch::kUnitsPerSemitone; }
};

struct Instrument : EqualTemperament, VoiceOwner {
    Instrument() : VoiceOwner(static_cast<const EqualTemperament&>(*this)) {}
};

// Both oscillators on, 24 dB at resonance 0.5, EG1 sweeping the cutoff.
void playPatch(Voice& v)
{
    v.setSampleRate(kRate);
    v.reset();
    v.setParam(kDCO1Octave, 1, 0.5);  // DCO1 8'
    v.setParam(kDCO1Waveform, 0, 0);  // sawtooth
    v.setParam(kDCO2Octave, 1, 0.5);  // DCO2 8'
    v.setParam(kDCO2Waveform, 3, 0);  // 8-step staircase
    v.setParam(kDCO2Interval, 4, 1);  // a fifth up
    v.setParam(kDCO2Detune, 5, 0.1);
    v.setParam(kVCFCutoff, 4000, 0);
    v.setParam(kVCFResonance, 0.5, 0.5);
    v.setParam(kVCFKBDTrack, 0.5, 0.5);
    v.setParam(kVCFEGIntensity, 9000, 0.8);
    v.setParam(kVCFType, 1, 1);  // 24 dB
    v.setParam(kEG1Attack, 0.4, 0.4);
    v.setParam(kEG1Decay, 0.6, 0.6);
    v.setParam(kEG1Sustain, 0.3, 0.3);
    v.setParam(kEG1Release, 0.5, 0.5);
    v.setParam(kVCAEGMode, 0, 0);  // amplifier on EG2
    v.setParam(kEG2Attack, 0.1, 0.1);
    v.setParam(kEG2Decay, 0.5, 0.5);
    v.setParam(kEG2Sustain, 0.8, 0.8);
    v.setParam(kEG2Release, 0.5, 0.5);
}

// `count` voices of the patch above, each retriggered every 200 ticks, with
// a vibrato moving pitch and cutoff; `render` sums one tick of them.
template <typename Render>
void runVoices(benchmark::State& state, Render render)
{
    const int count = static_cast<int>(state.range(0));
    Instrument owner;
    std::vector<Voice> voices(count);
    std::vector<double> pan(count, 0.7);
    for (int j = 0; j < count; ++j) {
        voices[j].setMorvax(&owner);
        playPatch(voices[j]);
        voices[j].setNoteOn(36 + 7 * j % 48, 100, j);
    }
    MG vibrato;
    vibrato.setRateHz(5.0);
    int tick = 0;
    double left[kTick], right[kTick];
    for (auto _ : state) {
        vibrato.update();
        owner.pitchMod = 20.0 * vibrato.bipolar;
        owner.cutoffMod = 300.0 * vibrato.bipolar;
        if (++tick == kTicksPerNote) {
            tick = 0;
            for (int j = 0; j < count; ++j)
                voices[j].setNoteOn(36 + 7 * j % 48, 100, j);
        }
        for (Voice& v : voices)
            v.update(false);
        std::fill(left, left + kTick, 0.0);
        std::fill(right, right + kTick, 0.0);
        render(voices, pan, left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.counters["per_voice_sample"] = benchmark::Counter(
        double(state.iterations()) * kTick * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The instrument's way: all voices through the lane mixer, with the kernel
// the processor gets (second argument 0), the baseline one (1), or AVX2 (2) or
// AVX-512 (3) where the processor has it.
void BM_VoiceMixer(benchmark::State& state)
{
    const voice_mixer::InstructionSet sets[] = {voice_mixer::bestInstructionSet(), voice_mixer::InstructionSet::Generic,
                                                voice_mixer::InstructionSet::Avx2,
                                                voice_mixer::InstructionSet::Avx512};
    const voice_mixer::InstructionSet set = sets[state.range(1)];
    if (set > voice_mixer::bestInstructionSet()) {
        state.SkipWithError("instruction set not available");
        return;
    }
    voice_mixer::useInstructionSetForTesting(set);
    runVoices(state, [](std::vector<Voice>& voices, const std::vector<double>& pan, double* left, double* right) {
        voice_mixer::mix(voices.data(), int(voices.size()), pan.data(), pan.data(), kTick, left, right);
    });
    voice_mixer::useInstructionSetForTesting(voice_mixer::bestInstructionSet());
}
BENCHMARK(BM_VoiceMixer)->ArgsProduct({{1, 8, 16, 64}, {0}})->ArgsProduct({{64}, {1, 2, 3}})->Apply(bestOfRuns);

// One voice at a time through Voice::process, for comparison.
void BM_VoiceProcess(benchmark::State& state)
{
    runVoices(state, [](std::vector<Voice>& voices, const std::vector<double>& pan, double* left, double* right) {
        for (int i = 0; i < kTick; ++i)
            for (size_t j = 0; j < voices.size(); ++j) {
                const double x = voices[j].process();
                left[i] += x * pan[j];
                right[i] += x * pan[j];
            }
    });
}
BENCHMARK(BM_VoiceProcess)->Arg(1)->Arg(64)->Apply(bestOfRuns);

// The effect on blocks of one control tick, as the instrument runs it, with a
// fresh modulation value per tick and a busy input.
template <typename Effect, typename Modulate>
void runEffect(benchmark::State& state, Effect& effect, Modulate modulate)
{
    MG lfo;
    lfo.setRate(0.3);
    stereo in[kTick], out[kTick];
    for (int i = 0; i < kTick; ++i)
        in[i] = {0.3 * std::sin(i * 0.7), -0.2 * std::sin(i * 1.3)};
    for (auto _ : state) {
        lfo.update();
        modulate(effect, lfo);
        effect.process(in, out, kTick);
        benchmark::DoNotOptimize(out);
    }
    state.counters["per_stereo_sample"] = benchmark::Counter(
        double(state.iterations()) * kTick, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Chorus(benchmark::State& state)
{
    Chorus chorus;
    chorus.offset = 0.5;
    chorus.init(kRate, 0.04);
    runEffect(state, chorus, [](Chorus& c, const MG& lfo) { c.update(0.6 * lfo.unipolar); });
}
BENCHMARK(BM_Chorus)->Apply(bestOfRuns);

void BM_Phaser(benchmark::State& state)
{
    Phaser phaser;
    phaser.setSampleRate(kRate);
    phaser.feedback = 0.6;
    phaser.mix = 0.5;
    runEffect(state, phaser, [](Phaser& p, const MG& lfo) { p.update(0.8 * lfo.unipolar * lfo.unipolar); });
}
BENCHMARK(BM_Phaser)->Apply(bestOfRuns);

// The ensemble: three chorus lines on the same input, summed and scaled.
struct Ensemble {
    std::array<Chorus, 3> lines;
    stereo wet[3][kTick];
    void process(const stereo* in, stereo* out, int frames)
    {
        for (int n = 0; n < 3; ++n)
            lines[n].process(in, wet[n], frames);
        for (int i = 0; i < frames; ++i)
            out[i] = {(wet[2][i].left + (wet[1][i].left + wet[0][i].left)) * 0.333,
                      (wet[2][i].right + (wet[1][i].right + wet[0][i].right)) * 0.333};
    }
};

void BM_Ensemble(benchmark::State& state)
{
    Ensemble ensemble;
    for (Chorus& line : ensemble.lines) {
        line.offset = 0.5;
        line.init(kRate, 0.04);
    }
    runEffect(state, ensemble, [](Ensemble& e, const MG& lfo) {
        e.lines[0].update(0.8 * lfo.getPos360());
        e.lines[1].update(0.8 * lfo.getPos120());
        e.lines[2].update(0.8 * lfo.getPos240());
    });
}
BENCHMARK(BM_Ensemble)->Apply(bestOfRuns);

} // namespace
