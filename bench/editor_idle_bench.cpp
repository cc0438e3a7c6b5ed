// What an open editor costs the host's process while nothing changes, and
// while it repaints every frame: CPU time over wall time, as a percentage of
// one core. Needs an X server: run it under `xvfb-run -a`.

#include "host/plugin_host.h"
#include "support/scratch_home.h"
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

// Runs `view` attached for two seconds of wall time; with `changing` the
// fake editor needs a repaint at every tick. The instance keeps its idle
// timer on the frame's run loop until it terminates, so the loop must
// outlive the instance.
void runOpenFor2s(benchmark::State& state, vst3::IPlugView* view, test::TestScreen& screen,
                  test::TestRunLoop& runLoop, test::FakeEditor* changing)
{
    test::TestFrame frame(&runLoop);
    view->setFrame(&frame);
    if (view->attached(screen.parent(), "X11EmbedWindowID") != vst3::kResultOk) {
        state.SkipWithError("the editor did not open");
        return;
    }
    runLoop.runFor(500); // the opening's own work is not idle
    if (changing)
        changing->changing = true;
    const int paintsBefore = changing ? changing->paints : 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        runLoop.runFor(2000);
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    if (changing)
        state.counters["paints_per_s"] = (changing->paints - paintsBefore) / wall;
    view->removed();
    view->setFrame(nullptr);
}

void openFakeEditor(benchmark::State& state, bool changing)
{
    test::TestScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    test::FakeEditor editor;
    test::TestRunLoop runLoop;
    vst3::IPlugView* view = vst3::createEditorView("editor", &editor, nullptr);
    runOpenFor2s(state, view, screen, runLoop, changing ? &editor : nullptr);
    view->release();
}

void BM_EditorIdle(benchmark::State& state)
{
    openFakeEditor(state, false);
}
void BM_EditorRepaintingEveryFrame(benchmark::State& state)
{
    openFakeEditor(state, true);
}

// The instrument's own editor with its skin, through the module's entry points.
void BM_ModuleEditorIdle(benchmark::State& state)
{
    test::TestScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    ScratchHome home;
    std::string error;
    auto module = host::Module::load(MORVAX_BUNDLE_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    test::TestRunLoop runLoop;
    host::PluginHost plug(*module);
    vst3::IPlugView* view = plug.controller->createView("editor");
    if (!view) {
        state.SkipWithError("no editor");
        return;
    }
    runOpenFor2s(state, view, screen, runLoop, nullptr);
    view->release();
}

BENCHMARK(BM_EditorIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorRepaintingEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModuleEditorIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
