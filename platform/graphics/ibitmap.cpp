#include "platform/graphics/ibitmap.h"

#include "platform/graphics/image_file.h"

#include <cairo.h>
#include <cmath>

namespace iplug::igraphics {

BitmapData::BitmapData(cairo_surface_t* image, int w, int h) : image(image), w(w), h(h) {}

BitmapData::~BitmapData()
{
    dropScaled();
    cairo_surface_destroy(image);
}

std::shared_ptr<BitmapData> BitmapData::load(const std::string& path)
{
    cairo_surface_t* image = readImageFile(path);
    if (!image)
        return nullptr;
    return std::shared_ptr<BitmapData>(
        new BitmapData(image, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)));
}

std::shared_ptr<BitmapData> BitmapData::fromSurface(cairo_surface_t* surface)
{
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0)
        return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<BitmapData>(new BitmapData(copy, w, h));
}

void BitmapData::dropScaled()
{
    if (scaled)
        cairo_surface_destroy(scaled);
    scaled = nullptr;
    scaledFor = 0.0;
}

cairo_surface_t* BitmapData::scaledCells(double scale, int frames, bool horizontal, int frame, int& cellW, int& cellH)
{
    if (!scaled || scale != scaledFor || frames != scaledFrames || horizontal != scaledHorizontal) {
        dropScaled();
        const int fw = horizontal ? w / frames : w, fh = horizontal ? h : h / frames;
        scaledCellW = std::max(1, int(std::lround(fw * scale)));
        scaledCellH = std::max(1, int(std::lround(fh * scale)));
        scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, horizontal ? scaledCellW * frames : scaledCellW,
                                            horizontal ? scaledCellH : scaledCellH * frames);
        scaledFor = scale;
        scaledFrames = frames;
        scaledHorizontal = horizontal;
        frameScaled.assign(size_t(frames), false);
    }
    if (frame >= 0 && frame < frames && !frameScaled[size_t(frame)]) {
        scaleFrame(frame);
        frameScaled[size_t(frame)] = true;
    }
    cellW = scaledCellW;
    cellH = scaledCellH;
    return scaled;
}

void BitmapData::scaleFrame(int f)
{
    const bool across = scaledHorizontal;
    const int fw = across ? w / scaledFrames : w, fh = across ? h : h / scaledFrames;
    if (fw <= 0 || fh <= 0)
        return;
    const int dx = across ? f * scaledCellW : 0, dy = across ? 0 : f * scaledCellH;
    cairo_surface_flush(scaled);
    cairo_t* cr = cairo_create(scaled);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, dx, dy, scaledCellW, scaledCellH);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, double(scaledCellW) / fw, double(scaledCellH) / fh);
    // The frame alone, padded at its own edges, so that the filter never
    // reaches into the neighbouring frame or into nothing.
    cairo_surface_t* one = cairo_surface_create_for_rectangle(image, across ? f * fw : 0, across ? 0 : f * fh, fw, fh);
    cairo_set_source_surface(cr, one, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, fw, fh);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(one);
    cairo_surface_flush(scaled);
}

IBitmap::IBitmap(std::shared_ptr<BitmapData> data, int nFrames, bool framesAreHorizontal, std::string name)
    : data(std::move(data)), nFrames(nFrames < 1 ? 1 : nFrames), horizontal(framesAreHorizontal), name(std::move(name))
{
}

} // namespace iplug::igraphics
