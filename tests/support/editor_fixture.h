#pragma once

#include "editor/morvax.editor.h"
#include "editor/probe_colours.h"
#include "platform/graphics/graphics_editor_host.h"
#include "support/graphics_fixture.h"
#include "support/instrument_fixture.h"

#include <cairo.h>

#include <string>
#include <vector>

using namespace iplug::igraphics;
using Size = std::pair<int, int>;

// Paints the open editor into `surface` (made anew at the window's size when
// it changed); the pixel at layout point (x, y) as 0xRRGGBB.
inline uint32_t paintedPixel(Morvax& plug, WindowClient* client, cairo_surface_t*& surface, float x, float y)
{
    int w = 0, h = 0;
    plug.GetUI()->windowPixelSize(w, h);
    if (!surface || cairo_image_surface_get_width(surface) != w) {
        if (surface)
            cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(surface);
    client->paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const float s = plug.GetUI()->GetTotalScale();
    const auto* row = cairo_image_surface_get_data(surface) + int(y * s) * cairo_image_surface_get_stride(surface);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[int(x * s)];
    return p & 0xFFFFFF;
}

// An instrument whose editor opens in a window of the tests' own.
class EditorTest : public InstrumentTest {
protected:
    // Closed while its window still stands: closing may still speak to it.
    ~EditorTest() override
    {
        if (plug)
            close();
    }
    IGraphics* open()
    {
        client = plug->GetEditorHost()->openEditor(window);
        return plug->GetUI();
    }
    void close() { plug->GetEditorHost()->closeEditor(); }
    // One repaint of the whole editor into a small surface.
    void paintOnce()
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 36);
        cairo_t* cr = cairo_create(s);
        client->paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    bool hidden(int tag) const { return plug->GetUI()->GetControlWithTag(tag)->IsHidden(); }

    FakeWindow window;
    WindowClient* client = nullptr;
};

// What the host heard of the editor's edits, gestures included.
struct GestureHost : RecordingHost {
    std::vector<std::string> log;
    void beginEdit(int id) override { log.push_back("begin " + std::to_string(id)); }
    void performEdit(int id, double n) override
    {
        log.push_back("perform " + std::to_string(id));
        paramChanged(id, n);
    }
    void endEdit(int id) override { log.push_back("end " + std::to_string(id)); }
};

// A point of the editor in layout units.
struct Point {
    float x, y;
};

// The editor drawn from a skin of the build's own.
class SkinnedEditorTest : public EditorTest {
protected:
    // A pointer event at a layout point, as the window delivers it.
    void pointer(PointerEvent::Kind kind, Point p, int button = 1)
    {
        PointerEvent e;
        e.kind = kind;
        const float s = plug->GetUI()->GetTotalScale();
        e.x = p.x * s;
        e.y = p.y * s;
        e.button = button;
        e.left = button == 1 && kind != PointerEvent::Up;
        e.right = button == 3 && kind != PointerEvent::Up;
        client->onPointer(e);
    }
    void click(Point p, int button = 1)
    {
        pointer(PointerEvent::Down, p, button);
        pointer(PointerEvent::Up, p, button);
    }
    // The window's timer: menus and text entry show, the idle call runs.
    void tick() { client->onTimer(); }
    int frameAt(GUI::SkinBitmap file, Point p) { return Layout::probeFrame(file, probeAt(p.x, p.y)); }
    // Control ticks of the audio thread, in blocks of one tick.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            render(plug->samplesPerTick);
    }
    void useSkin(const char* folder)
    {
        static_cast<GraphicsEditorHost*>(plug->GetEditorHost())->setResourcePath(folder);
    }
    // Paints the open editor at its window size; the pixel at layout (x, y).
    Layout::ProbeColour probeAt(float x, float y)
    {
        const uint32_t p = paintedPixel(*plug, client, surface, x, y);
        return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    }
    void TearDown() override
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface = nullptr;
};

