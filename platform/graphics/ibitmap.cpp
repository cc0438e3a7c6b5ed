/*
 * Owns the pixels of an image and a lazily filled cache of its frames at one pixel scale.
 * scaledCells rebuilds the cache when the scale, frame count or layout differs from the last call,
 * then has scaleFrame fill just the frame asked for. Copies of an IBitmap share one BitmapData and
 * so one cache: drawing them in turn at two scales rebuilds it each time.
 */
#include "platform/graphics/ibitmap.h"

#include "platform/graphics/image_file.h"

#include <cairo.h>
#include <cmath>

namespace iplug::igraphics {

// Takes over the caller's reference to the image, which the destructor gives up.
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
    // cairo reports a size of 0 for a surface that is not an image surface, so this turns those
    // away too.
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

// The returned surface stays owned by this object and is destroyed by a later call with another
// scale, frame count or layout. frames must be at least 1, as it divides the size; a frame outside
// the strip is simply not scaled.
cairo_surface_t* BitmapData::scaledCells(double scale, int frames, bool horizontal, int frame, int& cellW, int& cellH)
{
    if (!scaled || scale != scaledFor || frames != scaledFrames || horizontal != scaledHorizontal) {
        dropScaled();
        const int fw = horizontal ? w / frames : w, fh = horizontal ? h : h / frames;
        // Rounding is done per cell, so all cells have the same whole size: four frames of 101
        // pixels at scale 0.5 get 51 each, a strip of 204 rather than 202. The minimum of 1 keeps
        // a tiny scale from giving an empty surface.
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

namespace {

// Draws src (w x h, padded at its edges) scaled into the cell at (dx, dy).
void drawScaled(cairo_surface_t* dst, int dx, int dy, int dw, int dh, cairo_surface_t* src, int w, int h)
{
    cairo_t* cr = cairo_create(dst);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The clip is set before the scaling, in whole target pixels, so nothing is written into the
    // next cell. Padding repeats the edge pixels where the filter reaches past the source, which
    // would otherwise fade to transparent.
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, double(dw) / w, double(dh) / h);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

} // namespace

// A frame is halved (each halving averages 2 x 2 pixels) until one bilinear
// step of at most 2 : 1 remains: the quality of a box filter at a fraction
// of the cost of cairo's convolution filters.
void BitmapData::scaleFrame(int f)
{
    const bool across = scaledHorizontal;
    int w0 = across ? w / scaledFrames : w, h0 = across ? h : h / scaledFrames;
    // With more frames than pixels along the strip a frame has no size, and its cell stays
    // transparent.
    if (w0 <= 0 || h0 <= 0)
        return;
    cairo_surface_t* src = cairo_surface_create_for_rectangle(image, across ? f * w0 : 0, across ? 0 : f * h0, w0, h0);
    // A 300 pixel square frame for a 50 pixel cell goes to 150, then 75, and stops there since 75
    // is below 100; the last step is 1.5 : 1. An odd size loses its last row or column in a
    // halving, as hw * 2 leaves it out.
    while (w0 >= 2 * scaledCellW && h0 >= 2 * scaledCellH && w0 >= 2 && h0 >= 2) {
        const int hw = w0 / 2, hh = h0 / 2;
        cairo_surface_t* half = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, hw, hh);
        drawScaled(half, 0, 0, hw, hh, src, hw * 2, hh * 2);
        cairo_surface_destroy(src);
        src = half;
        w0 = hw;
        h0 = hh;
    }
    cairo_surface_flush(scaled);
    drawScaled(scaled, across ? f * scaledCellW : 0, across ? 0 : f * scaledCellH, scaledCellW, scaledCellH, src, w0, h0);
    cairo_surface_destroy(src);
    cairo_surface_flush(scaled);
}

// A frame count of at least 1 keeps the divisions in FW, FH and scaledCells from dividing by zero.
IBitmap::IBitmap(std::shared_ptr<BitmapData> data, int nFrames, bool framesAreHorizontal, std::string name)
    : data(std::move(data)), nFrames(nFrames < 1 ? 1 : nFrames), horizontal(framesAreHorizontal), name(std::move(name))
{
}

} // namespace iplug::igraphics
