// What an open editor costs the host's process while nothing changes, and
// while it repaints every frame: CPU time over wall time, as a percentage of
// one core. Needs an X server: run it under `xvfb-run -a`.

#include "support/test_x_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The editor open for two seconds of wall time; `changing` marks it dirty
// at every timer call, as a knob turned without pause would.
void openEditorFor2s(benchmark::State& state, bool changing)
{
    test::TestScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    test::TestRunLoop runLoop;
    test::TestFrame frame(&runLoop);
    test::FakeEditor editor;
    auto* view = static_cast<vst3::EditorView*>(vst3::createEditorView("editor", &editor, nullptr));
    view->setFrame(&frame);
    view->attached(screen.parent(), "X11EmbedWindowID");
    runLoop.runUntil([&] { return editor.paints > 0; });
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        if (changing)
            runLoop.runUntil([&] { editor.dirty = true; return false; }, 2000);
        else
            runLoop.runFor(2000);
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["paints_per_s"] = editor.paints / wall;
    view->removed();
    view->release();
}

void BM_EditorIdle(benchmark::State& state)
{
    openEditorFor2s(state, false);
}
void BM_EditorRepaintingEveryFrame(benchmark::State& state)
{
    openEditorFor2s(state, true);
}

BENCHMARK(BM_EditorIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorRepaintingEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
