// A full repaint of the instrument's own editor with its built skin, at draw
// scale 1.0 (2064 x 1176 pixels) and 0.5 (1032 x 588): the editor as its
// layout opens it; with every control row of the first view's layout table
// standing as the kit control of its kind over it, as many controls as the
// finished first view; and with the rows taken again until 150 controls
// stand, the figure the views must keep within.

#include "core/morvax.h"
#include "editor/layout_tables.h"
#include "platform/graphics/editor_window.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/ibbutton_control.h"
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/ibslider_control.h"
#include "platform/graphics/ibswitch_control.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/itext_control.h"
#include "support/scratch_home.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <vector>

using namespace iplug::igraphics;

namespace {

struct QuietWindow : WindowSystem {
    void setCursor(Cursor) override {}
    void requestResize(int, int) override {}
    double contentScale() const override { return 1.0; }
};

IBitmap skinBitmap(IGraphics& g, const char* name)
{
    const Layout::SkinFile* file = name ? Layout::findSkinFile(name) : nullptr;
    return file ? g.LoadBitmap(file->name, file->frames) : IBitmap{};
}

// The kit control a row of the table stands for, or none for rows that draw
// nothing of their own (hot spots, menus over the background).
IControl* standIn(IGraphics& g, const Layout::ControlRow& row)
{
    using Layout::Kind;
    const float x = float(row.place.left), y = float(row.place.top);
    const Layout::Rect b = Layout::boundsOf(row);
    const IRECT bounds(float(b.left), float(b.top), float(b.right), float(b.bottom));
    switch (row.kind) {
    case Kind::Knob: return new IBKnobControl(x, y, skinBitmap(g, row.bitmap), kNoParameter);
    case Kind::Switch: return new IBSwitchControl(x, y, skinBitmap(g, row.bitmap));
    case Kind::Button: return new IBButtonControl(x, y, skinBitmap(g, row.bitmap));
    case Kind::Lamp: return new IBitmapControl(x, y, skinBitmap(g, row.bitmap));
    case Kind::Slider:
        return new IBSliderControl(x, y, float(Layout::kSliderLength), skinBitmap(g, row.bitmap),
                                   skinBitmap(g, row.bitmapOn), kNoParameter);
    case Kind::NumberDisplay:
    case Kind::ProgramName:
    case Kind::Text:
    case Kind::Voices:
    case Kind::TextToggle:
        return bounds.W() > 0 ? new ITextControl(bounds, "Warm Pad 42", IText(28, {255, 224, 208, 192})) : nullptr;
    default: return nullptr;
    }
}

constexpr int kEveryRowOnce = -1;

struct OpenEditor {
    ScratchHome home;
    Morvax plug{iplug::InstanceInfo{}};
    QuietWindow window;
    WindowClient* client = nullptr;
    IGraphics* g = nullptr;
    int standIns = 0;

    // `standInCount`: 0 for none, kEveryRowOnce, or a number reached by
    // taking the rows again from the first.
    OpenEditor(float scale, int standInCount)
    {
        static_cast<GraphicsEditorHost*>(plug.GetEditorHost())->setResourcePath(MORVAX_RESOURCES);
        client = plug.GetEditorHost()->openEditor(window);
        g = plug.GetUI();
        if (!g)
            return;
        g->Resize(Layout::kWidth, Layout::kHeight, scale, false);
        const auto rows = Layout::firstViewControls();
        const size_t passes = standInCount == kEveryRowOnce ? 1 : size_t(standInCount);
        for (size_t i = 0; i < rows.size() * passes && standIns != standInCount; ++i)
            if (IControl* c = standIn(*g, rows[i % rows.size()])) {
                g->AttachControl(c);
                c->SetValue(double(standIns % 7) / 6.0);
                ++standIns;
            }
    }
    ~OpenEditor() { plug.GetEditorHost()->closeEditor(); }
};

void bestOfRuns(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

void fullRepaint(benchmark::State& state, float scale, int standIns)
{
    OpenEditor editor(scale, standIns);
    if (!editor.g) {
        state.SkipWithError("the editor did not open");
        return;
    }
    int w = 0, h = 0;
    editor.g->windowPixelSize(w, h);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    editor.client->paint(cr); // the scaled copies of the bitmaps are made once
    for (auto _ : state) {
        editor.g->SetAllControlsDirty();
        editor.client->paint(cr);
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    state.counters["controls"] = double(editor.g->NControls());
    state.counters["pixels_wide"] = double(w);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

} // namespace

BENCHMARK_CAPTURE(fullRepaint, as_laid_out_scale_1_0, 1.f, 0)->Apply(bestOfRuns);
BENCHMARK_CAPTURE(fullRepaint, as_laid_out_scale_0_5, 0.5f, 0)->Apply(bestOfRuns);
BENCHMARK_CAPTURE(fullRepaint, first_view_rows_scale_1_0, 1.f, kEveryRowOnce)->Apply(bestOfRuns);
BENCHMARK_CAPTURE(fullRepaint, first_view_rows_scale_0_5, 0.5f, kEveryRowOnce)->Apply(bestOfRuns);
BENCHMARK_CAPTURE(fullRepaint, controls_150_scale_1_0, 1.f, 150)->Apply(bestOfRuns);
BENCHMARK_CAPTURE(fullRepaint, controls_150_scale_0_5, 0.5f, 150)->Apply(bestOfRuns);
