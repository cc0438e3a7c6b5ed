// The whole instrument rendering as a host drives it: 64 sounding voices
// through the chorus or the ensemble at 48 kHz in 512-sample blocks.
#include "best_of_runs.h"
#include "core/morvax.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Sets up one instrument with a fixed patch, starts a note for each voice and times ProcessBuffers
// one block at a time. Both benchmarks share runSixtyFourVoices and differ only in the effects
// mode they pass. Parameters come first, then the sample rate and block size, activation, and the
// notes.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setPlain(Morvax& m, int param, double plain)
{
    // Callers give values in the parameter's own units; the parameter converts them to the
    // normalized value passed on here.
    m.SetParameterValue(param, m.GetParam(param)->ToNormalized(plain));
}

void runSixtyFourVoices(benchmark::State& state, int effectsMode)
{
    // Keep the instrument's settings file out of the user's Music folder.
    const auto home = std::filesystem::temp_directory_path() / "morvax-bench-home";
    std::filesystem::create_directories(home / "Music");
    // Must precede the construction of the instrument, which reads its settings file from the
    // folder these variables lead to.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);

    Morvax m{iplug::InstanceInfo{}};
    setPlain(m, kVoices, 7);                    // 64 slots in Poly
    setPlain(m, kDCO1Waveform, 2);              // PWM
    setPlain(m, kDCO1PWPWM, 4);
    setPlain(m, kDCO2Waveform, 1);              // stepped sawtooth
    setPlain(m, kDCO2Interval, 4);
    setPlain(m, kVCFType, 1);                   // 24 dB
    setPlain(m, kVCFResonance, 3.5);
    setPlain(m, kVCFCutoff, 30);
    setPlain(m, kVCFEGIntensity, 3);
    setPlain(m, kEG1Attack, 6);
    setPlain(m, kEG1Decay, 10);
    setPlain(m, kEG1Sustain, 6);
    setPlain(m, kEG2Sustain, 15);
    setPlain(m, kMGDCO, 2);
    setPlain(m, kEffectsMode, effectsMode);
    m.SetupProcessing(kRate, kBlock);
    m.SetActive(true);
    m.SetProcessing(true);

    std::vector<double> left(kBlock), right(kBlock);
    double* outputs[2] = {left.data(), right.data()};
    std::vector<iplug::IMidiMsg> notes;
    // Note k starts at sample k of the first block, with pitches rising from 24 by semitones. No
    // note-off follows, so the notes stay held.
    for (int k = 0; k < Morvax::kNumVoices; ++k)
        notes.push_back({k, 0x90, uint8_t(24 + k), 100});
    // Outside the loop, so starting the notes is not timed.
    m.ProcessBuffers(outputs, kBlock, notes.data(), int(notes.size()), nullptr, 0);

    for (auto _ : state) {
        m.ProcessBuffers(outputs, kBlock, nullptr, 0, nullptr, 0);
        benchmark::DoNotOptimize(left.data());
    }
    // Counted after the last block, to show whether the load lasted through the run.
    int sounding = 0;
    for (const Voice& v : m.voices)
        sounding += v.active;
    state.counters["sounding_voices"] = sounding;
    // Seconds of audio per second of CPU time: 1000 iterations make about 10.67 s of audio, so a
    // run taking 0.1 s gives about 107.
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_SixtyFourVoicesWithChorus(benchmark::State& state)
{
    runSixtyFourVoices(state, 1);
}
BENCHMARK(BM_SixtyFourVoicesWithChorus)->Unit(benchmark::kMicrosecond)->Apply(bestOfRuns);

void BM_SixtyFourVoicesWithEnsemble(benchmark::State& state)
{
    runSixtyFourVoices(state, 3);
}
BENCHMARK(BM_SixtyFourVoicesWithEnsemble)->Unit(benchmark::kMicrosecond)->Apply(bestOfRuns);

} // namespace
