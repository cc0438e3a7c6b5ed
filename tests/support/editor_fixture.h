#pragma once

#include "editor/probe_colours.h"
#include "platform/graphics/graphics_editor_host.h"
#include "support/graphics_fixture.h"
#include "support/instrument_fixture.h"

#include <cairo.h>

using namespace iplug::igraphics;
using Size = std::pair<int, int>;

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

// The editor drawn from a skin of the build's own.
class SkinnedEditorTest : public EditorTest {
protected:
    void useSkin(const char* folder)
    {
        static_cast<GraphicsEditorHost*>(plug->GetEditorHost())->setResourcePath(folder);
    }
    // Paints the open editor at its window size; the pixel at layout (x, y).
    Layout::ProbeColour probeAt(float x, float y)
    {
        int w = 0, h = 0;
        plug->GetUI()->windowPixelSize(w, h);
        if (!surface || cairo_image_surface_get_width(surface) != w) {
            if (surface)
                cairo_surface_destroy(surface);
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        }
        cairo_t* cr = cairo_create(surface);
        client->paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const float s = plug->GetUI()->GetTotalScale();
        const auto* row = cairo_image_surface_get_data(surface) + int(y * s) * cairo_image_surface_get_stride(surface);
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[int(x * s)];
        return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    }
    void TearDown() override
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface = nullptr;
};

