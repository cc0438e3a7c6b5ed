// Constructing an instance as a host does, with a full settings file (every
// key the instrument reads) and a startup bank named in it. The first
// instance of a process also builds the process-wide tables; it is measured
// in a fresh child process per iteration. Later instances are measured in a
// process that already holds one.
#include "best_of_runs.h"
#include "core/morvax.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch home holding a settings file with all 127 keys, whose startup
// bank is the built factory bank.
struct ScratchHome {
    fs::path home = fs::temp_directory_path() / ("morvax-construction-" + std::to_string(getpid()));
    ~ScratchHome()
    {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

void prepareHome()
{
    static ScratchHome scratch;
    static bool done = false;
    if (done)
        return;
    done = true;
    const fs::path& home = scratch.home;
    const fs::path folder = home / "Music" / "BrasswickMusic";
    fs::create_directories(folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
    std::ofstream ini(folder / "morvax.ini");
    ini << "[Startup Bank]\nFile=" MORVAX_BANK_FOLDER "/brasswick.fxb\n\n";
    ini << "[Editor]\nScale=0.750000\nShow Parameters=true\nOpen Alt View=false\n\n";
    ini << "[Global]\nPath to Program Files=" << home.string() << "\n\n";
    ini << "[MIDI Global]\nMIDI Thru=false\nIgnore Program Change=false\n\n";
    ini << "[MIDI Control]\n";
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        ini << "CC" << n << "=" << n % kNumParams << "\n";
}

double constructionSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    auto m = std::make_unique<Morvax>(iplug::InstanceInfo{});
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(m.get());
    return std::chrono::duration<double>(end - start).count();
}

void BM_FirstInstanceOfAProcess(benchmark::State& state)
{
    prepareHome();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const double seconds = constructionSeconds();
            (void)!write(fds[1], &seconds, sizeof seconds);
            _exit(0);
        }
        close(fds[1]);
        double seconds = 0;
        const bool got = read(fds[0], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
        close(fds[0]);
        waitpid(child, nullptr, 0);
        if (!got) {
            state.SkipWithError("the child constructed nothing");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
// Registered first: the parent process must not have built an instance yet.
BENCHMARK(BM_FirstInstanceOfAProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Apply(bestOfRuns);

void BM_LaterInstance(benchmark::State& state)
{
    prepareHome();
    const auto first = std::make_unique<Morvax>(iplug::InstanceInfo{});
    for (auto _ : state)
        state.SetIterationTime(constructionSeconds());
    // Both figures mean something only while the startup bank and the
    // settings are really taken.
    state.counters["startup_bank"] = first->startupBankPath.GetLength() > 0 && first->ccMap[119].load() == 119 % kNumParams;
}
BENCHMARK(BM_LaterInstance)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(bestOfRuns);

} // namespace
