// The demo phrase's cost through the whole chain a host uses: the bundle
// loaded by its entry points, blocks through the VST3 interface.
#include "host/midi_file.h"
#include "host/plugin_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void bestOfRuns(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true);
}

// The demo phrase, rendered through the bundle as the demo command renders it.
void BM_DemoThroughTheHost(benchmark::State& state)
{
    const auto home = std::filesystem::temp_directory_path() / "morvax-bench-home";
    std::filesystem::create_directories(home / "Music");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);

    std::string error;
    auto module = host::Module::load(MORVAX_BUNDLE_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::PluginHost plug(*module);
    plug.start(kRate, kBlock);
    std::vector<host::TimedEvent> events;
    if (!host::readMidiFile(MORVAX_DEMO_PHRASE, kRate, plug, events)) {
        state.SkipWithError("cannot read the demo phrase");
        return;
    }
    const long tail = long(2 * kRate);
    long frames = 0;
    for (auto _ : state) {
        plug.process(0, {}, {{65537, 0, 2.0 / 63.0}});    // the demo's program
        host::renderEvents(plug, events, kBlock, tail, [&](const double* left, const double*, int n) {
            benchmark::DoNotOptimize(left);
            frames += n;
        });
    }
    state.counters["realtime_factor"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoThroughTheHost)->Unit(benchmark::kMillisecond)->Apply(bestOfRuns);

} // namespace
