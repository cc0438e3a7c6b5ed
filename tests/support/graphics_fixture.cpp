/*
 * Writes the image, font and raw files a graphics test loads, and drives one graphics context
 * through a fake window. The constructor points the context at the scratch folder before opening
 * the window. After that, paint() renders into an image surface and pixel() reads from it, so a
 * test has to paint before it reads. send() hands pointer events straight to the context, with
 * coordinates passed on unscaled.
 */
#include "support/graphics_fixture.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

void ScratchResources::writeStrip(const std::string& name, int frameW, int frameH,
                                  const std::vector<uint32_t>& colours) const
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameW, frameH * int(colours.size()));
    cairo_t* cr = cairo_create(s);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        // Cairo takes channels from 0 to 1, so 0xFF8000 becomes 1.0, about 0.502 and 0.
        cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
        // Frames stack downwards: with frameH 10, frame 2 fills rows 20 to 29.
        cairo_rectangle(cr, 0, double(i) * frameH, frameW, frameH);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (path() + "/" + name).c_str());
    cairo_surface_destroy(s);
}

void ScratchResources::writeBytes(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path() + "/" + name, std::ios::binary) << bytes;
}

void ScratchResources::copyFont(const std::string& name) const
{
    fs::copy_file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", path() + "/" + name,
                  fs::copy_options::overwrite_existing);
}

GraphicsTest::GraphicsTest() : g(delegate, 200, 100, 60, 1.f)
{
    g.SetResourcePath(resources.path());
    g.openWindow(&window);
}

GraphicsTest::~GraphicsTest()
{
    if (surface)
        cairo_surface_destroy(surface);
}

void GraphicsTest::paint()
{
    int w = 0, h = 0;
    g.windowPixelSize(w, h);
    // A new surface each time follows a changed window size and leaves no pixels from the last
    // paint.
    if (surface)
        cairo_surface_destroy(surface);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    g.paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel data is read directly, as pixel() does.
    cairo_surface_flush(surface);
}

uint32_t GraphicsTest::pixel(int x, int y) const
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels; the mask
    // drops alpha.
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

void GraphicsTest::send(iplug::igraphics::PointerEvent::Kind kind, double x, double y, int button)
{
    iplug::igraphics::PointerEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.left = button == 1 && kind != iplug::igraphics::PointerEvent::Down &&
             kind != iplug::igraphics::PointerEvent::Up && kind != iplug::igraphics::PointerEvent::Move;
    g.onPointer(e);
}
