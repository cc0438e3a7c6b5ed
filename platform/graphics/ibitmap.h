#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

// The pixels of one image file, shared by every copy of its bitmap, with a
// copy scaled for the pixel scale last drawn at, cell by cell so that no
// frame bleeds into its neighbour.
class BitmapData {
public:
    // The image as read from a JPEG or PNG file; null when the file is
    // missing or no image.
    static std::shared_ptr<BitmapData> load(const std::string& path);
    // A copy of an ARGB32 surface (for tests and generated images).
    static std::shared_ptr<BitmapData> fromSurface(cairo_surface_t* surface);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    int width() const { return w; }
    int height() const { return h; }
    cairo_surface_t* surface() const { return image; }
    // The frames scaled, each to its own cell of the returned surface
    // (cells lie the way the frames lie in the image); a frame is scaled
    // when it is first asked for (0-based) at this scale.
    cairo_surface_t* scaledCells(double scale, int frames, bool horizontal, int frame, int& cellW, int& cellH);

private:
    BitmapData(cairo_surface_t* image, int w, int h);
    void dropScaled();
    void scaleFrame(int frame);

    cairo_surface_t* image;
    int w, h;
    cairo_surface_t* scaled = nullptr;
    double scaledFor = 0.0;
    int scaledFrames = 0;
    bool scaledHorizontal = false;
    int scaledCellW = 0, scaledCellH = 0;
    std::vector<bool> frameScaled;
};

// A bitmap as the controls hold it: the image, its number of frames and
// whether they lie side by side. A bitmap whose file could not be read is
// invalid: it has no size, draws nothing, and its frame size is 0.
class IBitmap {
public:
    IBitmap() = default;
    IBitmap(std::shared_ptr<BitmapData> data, int nFrames, bool framesAreHorizontal, std::string name = {});

    bool IsValid() const { return data != nullptr; }
    int W() const { return data ? data->width() : 0; }
    int H() const { return data ? data->height() : 0; }
    int N() const { return nFrames; }
    bool GetFramesAreHorizontal() const { return horizontal; }
    // One frame: the width or the height divided by the frame count
    // (integer division).
    int FW() const { return horizontal ? W() / nFrames : W(); }
    int FH() const { return horizontal ? H() : H() / nFrames; }
    // A 1-based frame number kept inside the strip.
    int ClampFrame(int frame) const { return frame < 1 ? 1 : frame > nFrames ? nFrames : frame; }
    const std::string& GetResourceName() const { return name; }
    BitmapData* GetData() const { return data.get(); }

private:
    std::shared_ptr<BitmapData> data;
    int nFrames = 1;
    bool horizontal = false;
    std::string name;
};

} // namespace iplug::igraphics
