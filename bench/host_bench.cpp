// The demo phrase's cost through the whole chain a host uses: the bundle
// loaded by its entry points, blocks through the VST3 interface.
#include "best_of_runs.h"
#include "host/midi_file.h"
#include "host/plugin_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// What tools/demo.sh plays, through the headless host's defaults: program 17
// ("Warm Pad") at a quarter of full volume, 48 kHz in blocks of 512, 32-bit,
// and two seconds after the last event.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kDemoProgram = 17;
constexpr double kDemoVolume = 0.25;
constexpr double kTailSeconds = 2.0;

// A fresh instance set as the demo command sets it: the volume and the
// program in one block of no samples before the phrase.
std::unique_ptr<host::PluginHost> demoInstance(host::Module& module)
{
    auto plug = std::make_unique<host::PluginHost>(module);
    plug->start(kRate, kBlock);
    plug->process(0, {}, {{0, 0, kDemoVolume}, {65537, 0, kDemoProgram / 63.0}});
    return plug;
}

// The bundle, loaded with a scratch home of its own.
std::unique_ptr<host::Module> benchModule(benchmark::State& state)
{
    const auto home = std::filesystem::temp_directory_path() / "morvax-bench-home";
    std::filesystem::create_directories(home / "Music");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
    std::string error;
    auto module = host::Module::load(MORVAX_BUNDLE_PATH, error);
    if (!module)
        state.SkipWithError(error.c_str());
    return module;
}

// The demo phrase, rendered through the bundle as the demo command renders
// it; each run starts from a new instance, built outside the timing.
void BM_DemoThroughTheHost(benchmark::State& state)
{
    auto module = benchModule(state);
    if (!module)
        return;
    std::vector<host::TimedEvent> events;
    if (!host::readMidiFile(MORVAX_DEMO_PHRASE, kRate, *demoInstance(*module), events)) {
        state.SkipWithError("cannot read the demo phrase");
        return;
    }
    const long tail = long(kTailSeconds * kRate);
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto plug = demoInstance(*module);
        state.ResumeTiming();
        host::renderEvents(*plug, events, kBlock, tail, [&](const double* left, const double*, int n) {
            benchmark::DoNotOptimize(left);
            frames += n;
        });
        state.PauseTiming();
        plug.reset();
        state.ResumeTiming();
    }
    // The real-time factor: seconds of audio rendered, as a rate over the
    // wall time the renders took (shown as "/s").
    state.counters["realtime_factor"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoThroughTheHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bestOfRuns);

// Blocks the host's automation cuts into many parts: a held chord while the
// volume moves at 32 points of every block.
void BM_AutomatedBlocksThroughTheHost(benchmark::State& state)
{
    auto module = benchModule(state);
    if (!module)
        return;
    auto plug = demoInstance(*module);
    plug->process(kBlock, {{0, true, 60}, {0, true, 64}, {0, true, 67}});
    constexpr int kPoints = 32;
    std::vector<host::PluginHost::ParamPoint> points;
    for (int i = 0; i < kPoints; ++i)
        points.push_back({0, i * kBlock / kPoints, kDemoVolume * (0.5 + 0.5 * (i % 2))});
    long blocks = 0;
    for (auto _ : state) {
        plug->process(kBlock, {}, points);
        benchmark::DoNotOptimize(plug->left().data());
        ++blocks;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(blocks) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutomatedBlocksThroughTheHost)->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(bestOfRuns);

} // namespace
