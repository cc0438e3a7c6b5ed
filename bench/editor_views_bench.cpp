// A full repaint of the instrument's own editor views with the built skin,
// at draw scale 1.0 (2064 x 1176 pixels) and 0.5: what the host's window
// costs when every control redraws at once.

#include "core/morvax.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/igraphics.h"
#include "support/scratch_home.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

using namespace iplug::igraphics;

namespace {

struct QuietWindow : WindowSystem {
    void setCursor(Cursor) override {}
    void requestResize(int, int) override {}
    double contentScale() const override { return 1.0; }
};

void fullRepaint(benchmark::State& state, bool secondView, float scale)
{
    const ScratchHome home; // the user's own settings are never read or written
    Morvax plug{iplug::InstanceInfo{}};
    auto* host = static_cast<GraphicsEditorHost*>(plug.GetEditorHost());
    host->setResourcePath(MORVAX_RESOURCES);
    plug.editorScale = scale;
    plug.altView = secondView;
    QuietWindow window;
    WindowClient* client = host->openEditor(window);
    if (!plug.GetUI()->LoadBitmap("back2.jpg", 1).IsValid()) {
        state.SkipWithError("no skin in " MORVAX_RESOURCES);
        host->closeEditor();
        return;
    }
    int w = 0, h = 0;
    plug.GetUI()->windowPixelSize(w, h);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    client->paint(cr); // the scaled copies of the bitmaps are made once
    for (auto _ : state) {
        plug.GetUI()->SetAllControlsDirty();
        client->paint(cr);
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    host->closeEditor();
}

} // namespace

BENCHMARK_CAPTURE(fullRepaint, first_view_scale_1_0, false, 1.f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, second_view_scale_1_0, true, 1.f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, second_view_scale_0_5, true, 0.5f)->Unit(benchmark::kMillisecond);
