// A full repaint of the instrument's own editor with its built skin, at draw
// scale 1.0 (2064 x 1176 pixels) and 0.5 (1032 x 588): the editor as its
// layout opens it (either view), and with kit controls of the first view's
// rows (the kit class of each row's kind, its bitmap from the skin) laid over
// it until 150 controls are shown, the figure the views must keep within.

#include "best_of_runs.h"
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

struct OpenEditor {
    ScratchHome home;
    Morvax plug{iplug::InstanceInfo{}};
    QuietWindow window;
    WindowClient* client = nullptr;
    IGraphics* g = nullptr;

    // Kit controls are added until `shownControls` are shown (none when the
    // layout shows as many already).
    OpenEditor(float scale, int shownControls, bool secondView)
    {
        static_cast<GraphicsEditorHost*>(plug.GetEditorHost())->setResourcePath(MORVAX_RESOURCES);
        plug.altView = secondView;
        client = plug.GetEditorHost()->openEditor(window);
        g = plug.GetUI();
        if (!g)
            return;
        g->Resize(Layout::kWidth, Layout::kHeight, scale, false);
        const auto rows = Layout::firstViewControls();
        for (size_t i = 0; shown() < shownControls && i < rows.size() * 16; ++i)
            if (IControl* c = standIn(*g, rows[i % rows.size()])) {
                g->AttachControl(c);
                c->SetValue(double(i % 7) / 6.0);
            }
    }
    int shown() const
    {
        int n = 0;
        for (int i = 0; i < g->NControls(); ++i)
            n += !g->GetControl(i)->IsHidden();
        return n;
    }
    ~OpenEditor() { plug.GetEditorHost()->closeEditor(); }
};

void fullRepaint(benchmark::State& state, float scale, int shownControls, bool secondView)
{
    OpenEditor editor(scale, shownControls, secondView);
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
    state.counters["shown_controls"] = double(editor.shown());
    state.counters["pixels_wide"] = double(w);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

} // namespace

BENCHMARK_CAPTURE(fullRepaint, as_laid_out_scale_1_0, 1.f, 0, false)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, as_laid_out_scale_0_5, 0.5f, 0, false)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, second_view_scale_1_0, 1.f, 0, true)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, second_view_scale_0_5, 0.5f, 0, true)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, shown_150_scale_1_0, 1.f, 150, false)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, shown_150_scale_0_5, 0.5f, 150, false)->Apply(bestOfRuns)->Unit(benchmark::kMillisecond);
