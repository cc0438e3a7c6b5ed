// Pictures of the editor as it paints itself, without a window:
//   editor_snapshot BUNDLE_FOLDER SIZE OUT.png [alt]
// BUNDLE_FOLDER holds the built Morvax.vst3, whose skin and first factory
// bank are shown.
// SIZE is a window size of the size menus (0 = "50%" ... 5 = "800%"); with
// "alt" the second view is shown. The instrument runs in a scratch home, so
// no settings of the user's are read or written.
#include "core/morvax.h"
#include "platform/graphics/graphics_editor_host.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct NoWindow : iplug::igraphics::WindowSystem {
    void setCursor(iplug::igraphics::Cursor) override {}
    void requestResize(int, int) override {}
    double contentScale() const override { return 1.0; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BUNDLE_FOLDER SIZE OUT.png [alt]\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/morvax-snapshot-XXXXXX";
    if (!mkdtemp(home) || setenv("HOME", home, 1) != 0 || unsetenv("XDG_MUSIC_DIR") != 0)
        return 1;
    Morvax instrument{iplug::InstanceInfo{}};
    instrument.altView = argc > 4 && std::string(argv[4]) == "alt";
    instrument.bundlePath.Set((std::filesystem::absolute(argv[1]).string() + "/").c_str());
    instrument.restoreFactorySounds(Properties::Kavor9Bank);
    instrument.RestorePreset(0);
    auto* host = static_cast<iplug::igraphics::GraphicsEditorHost*>(instrument.GetEditorHost());
    host->setResourcePath(instrument.resourcePath());
    NoWindow window;
    iplug::igraphics::WindowClient* client = host->openEditor(window);
    if (!client)
        return 1;
    instrument.resizeUI(GUI::GUISize(std::atoi(argv[2])));
    int w = 0, h = 0;
    instrument.GetUI()->windowPixelSize(w, h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    client->paint(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, argv[3]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    host->closeEditor();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::printf("%s: %d x %d\n", argv[3], w, h);
    return written ? 0 : 1;
}
