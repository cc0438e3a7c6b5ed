#include "platform/graphics/image_file.h"

#include "platform/files/read_file.h"

#include <cairo.h>
#include <cstdint>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace iplug::igraphics {

namespace {

// The largest image we take: far above any skin file, far below what
// would exhaust memory for a corrupt header.
constexpr int kMaxSide = 16384;
// The largest image file read: a skin file is a few MiB at most.
constexpr size_t kMaxFileBytes = 64u << 20;

void copyPremultiplied(const unsigned char* rgba, int w, int h, cairo_surface_t* surface)
{
    unsigned char* row = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y, row += stride) {
        auto* out = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const uint32_t a = p[3];
            const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (mul(p[0]) << 16) | (mul(p[1]) << 8) | mul(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace

cairo_surface_t* readImageFile(const std::string& path)
{
    std::string bytes;
    if (files::readFile(path.c_str(), kMaxFileBytes, bytes) != files::ReadResult::Read)
        return nullptr;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = int(bytes.size());
    int w = 0, h = 0, channels = 0;
    // The size from the header first, so that a file claiming a huge image
    // is refused before any memory is taken for it.
    if (!stbi_info_from_memory(data, size, &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return nullptr;
    unsigned char* rgba = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (!rgba)
        return nullptr;
    cairo_surface_t* surface = nullptr;
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            copyPremultiplied(rgba, w, h, surface);
        } else {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    stbi_image_free(rgba);
    return surface;
}

} // namespace iplug::igraphics
