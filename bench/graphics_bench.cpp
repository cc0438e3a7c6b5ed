// A full repaint of the editor: a background and 150 kit controls (knobs,
// buttons, switches and texts, about as many as the first view holds),
// at draw scale 1.0 (2064 x 1176 pixels) and 0.5.

#include "platform/graphics/ibbutton_control.h"
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/ibswitch_control.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/itext_control.h"
#include "platform/iplug/ieditor_delegate.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

using namespace iplug::igraphics;

namespace {

// Draws its own bitmaps, hangs them on an editor as controls and times how long the editor takes
// to paint into an image surface in memory. strip() and background() make the pictures, Editor
// attaches them, and both benchmarks paint through one cairo context. fullRepaint keeps its scale
// and paints once before timing, so it measures drawing; repaintAfterRescale changes the scale in
// each iteration, so rescaling is timed too.
constexpr int kW = 2064, kH = 1176;

// A strip of frames with some detail in each, so scaling has work to do.
IBitmap strip(int fw, int fh, int frames, bool round)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw, fh * frames);
    cairo_t* cr = cairo_create(s);
    for (int f = 0; f < frames; ++f) {
        // Frames are stacked downwards. For a 96 x 96 strip, frame 2 covers y 192 to 288, so its
        // centre is (48, 240) and r is 43.2.
        const double cx = fw / 2.0, cy = f * fh + fh / 2.0, r = std::min(fw, fh) * 0.45;
        cairo_set_source_rgb(cr, 0.2 + 0.6 * f / frames, 0.3, 0.35);
        if (round)
            cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        else
            cairo_rectangle(cr, 2, f * fh + 2, fw - 4, fh - 4);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The hand starts pointing up and turns clockwise, because y grows downwards. In a strip
        // of four, frame 1 has a = pi/2 and points right.
        const double a = 2 * M_PI * f / frames;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + r * std::sin(a), cy - r * std::cos(a));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    IBitmap b(BitmapData::fromSurface(s), frames, false);
    cairo_surface_destroy(s);
    return b;
}

IBitmap background()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kW, kH);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.15, 0.15, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.3, 0.28, 0.25);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    IBitmap b(BitmapData::fromSurface(s), 1, false);
    cairo_surface_destroy(s);
    return b;
}

struct Editor {
    iplug::IEditorDelegate delegate{40};
    // Declared after the delegate it is built with, so it is also destroyed before it.
    IGraphics g{delegate, kW, kH, 60, 1.f};

    explicit Editor(float scale)
    {
        g.SetResourcePath("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");
        g.LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf");
        g.Resize(kW, kH, scale, false);
        // Attached first so that the controls added later lie over it.
        g.AttachControl(new IBitmapControl(IRECT(0, 0, kW, kH), background()));
        const IBitmap knob = strip(96, 96, 65, true), button = strip(72, 56, 2, false),
                      sw = strip(64, 64, 4, true);
        const IText text(28, {255, 224, 208, 192});
        for (int i = 0; i < 150; ++i) {
            // A grid of 15 columns and 10 rows. The last cell, i = 149, starts at (1888, 1048), so
            // even a 96-pixel knob there would end at (1984, 1144), inside the editor.
            const float x = float(40 + (i % 15) * 132), y = float(40 + (i / 15) * 112);
            switch (i % 4) {
            // The values climb with i from 0 to 148/150, which spreads the knobs over the frames
            // of their strip.
            case 0: g.AttachControl(new IBKnobControl(x, y, knob, kNoParameter))->SetValue(i / 150.0); break;
            case 1: g.AttachControl(new IBButtonControl(x, y, button)); break;
            case 2: g.AttachControl(new IBSwitchControl(x, y, sw))->SetValue(0.5); break;
            default: g.AttachControl(new ITextControl(IRECT(x, y, x + 120, y + 32), "DCO 1 PW", text)); break;
            }
        }
    }
};

void fullRepaint(benchmark::State& state, float scale)
{
    Editor editor(scale);
    int w = 0, h = 0;
    editor.g.windowPixelSize(w, h);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    editor.g.paint(cr); // the scaled copies of the bitmaps are made once
    for (auto _ : state) {
        // Marked again before each paint, so that a pass redraws the whole editor and not just
        // what changed since the last one.
        editor.g.SetAllControlsDirty();
        editor.g.paint(cr);
        // Completes pending drawing inside the timed loop.
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// A repaint at a new scale, as at every step of a corner drag: every
// bitmap drawn is scaled anew.
void repaintAfterRescale(benchmark::State& state)
{
    Editor editor(0.5f);
    // Full size although both scales are smaller: at 0.61 the width is about 1259 pixels, so one
    // surface serves every iteration.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        // Goes 0.61, 0.6, 0.61 and so on. The editor starts at 0.5, so the first iteration changes
        // the scale as well.
        editor.g.Resize(kW, kH, odd ? 0.61f : 0.6f, false);
        editor.g.paint(cr);
        cairo_surface_flush(s);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

} // namespace

BENCHMARK(repaintAfterRescale)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, scale_1_0, 1.f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRepaint, scale_0_5, 0.5f)->Unit(benchmark::kMillisecond);
