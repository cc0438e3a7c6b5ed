// The demo phrase's cost through the whole chain a host uses: the bundle
// loaded by its entry points, blocks through the VST3 interface.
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

// A chord sequence like the demo's, four notes at a time, changing every
// second: the voices keep starting and releasing.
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
    plug.process(0, {}, {{34, 0, 1.0 / 3.0}});     // chorus
    const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 55, 60, 64}, {55, 59, 62, 67}};
    const int blocksPerChord = int(kRate / kBlock);
    long block = 0;
    for (auto _ : state) {
        std::vector<host::PluginHost::Note> notes;
        if (block % blocksPerChord == 0) {
            const int* now = chords[(block / blocksPerChord) % 4];
            const int* before = chords[(block / blocksPerChord + 3) % 4];
            for (int k = 0; k < 4; ++k) {
                notes.push_back({0, false, before[k]});
                notes.push_back({1, true, now[k]});
            }
        }
        plug.process(kBlock, notes);
        benchmark::DoNotOptimize(plug.left().data());
        ++block;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoThroughTheHost)->Unit(benchmark::kMicrosecond)->Apply(bestOfRuns);

} // namespace
