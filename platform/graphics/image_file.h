#pragma once

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

// A JPEG or PNG file as a premultiplied ARGB32 surface, or null when the
// file is missing or holds no image we can read.
cairo_surface_t* readImageFile(const std::string& path);

} // namespace iplug::igraphics
