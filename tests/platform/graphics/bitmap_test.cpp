/*
 * Paints strips of frames onto a small surface and compares single pixels with the colours written
 * into the images. A test puts its files into the resources folder, loads them through g, attaches
 * a control and paints. The pixel reads are in window pixels, so a layout position has to be
 * multiplied by the scale first. The frames are plain colours, so one pixel tells which frame was
 * drawn. Bitmaps that fail to load take the same path and must leave the surface dark.
 */
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/ibknob_control.h"
#include "support/graphics_fixture.h"

#include <sys/stat.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace iplug::igraphics;

namespace {

// Frame numbers start at 1, so frame 2 is kFrames[1], 0x00FF00.
const std::vector<uint32_t> kFrames = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// Draws one frame of a strip at (10, 10) and reads its middle.
class BitmapTest : public GraphicsTest {
protected:
    uint32_t drawnFrame(const IBitmap& b, int frame, float scale = 1.f)
    {
        // The layout stays 200 x 100 while the scale changes; false keeps Resize from asking the
        // window for a new size.
        g.Resize(200, 100, scale, false);
        struct FrameControl : IControl {
            IBitmap b;
            int frame;
            FrameControl(const IBitmap& b, int f) : IControl(IRECT(10, 10, 50, 50)), b(b), frame(f) {}
            void Draw(IGraphics& gr) override { gr.DrawBitmap(b, rect, frame); }
        };
        g.RemoveAllControls();
        g.AttachControl(new FrameControl(b, frame));
        paint();
        // The frame covers layout 10 to 30, so its middle is 20: pixel 10 at scale 0.5, and pixel
        // 14 at 0.7071 after the cast truncates 14.14.
        return pixel(int(20 * scale), int(20 * scale));
    }
};

} // namespace

TEST_F(BitmapTest, StripFramesAreOneBasedAndClampedAtEveryScale)
{
    resources.writeStrip("strip.png", 20, 20, kFrames);
    const IBitmap b = g.LoadBitmap("strip.png", 4);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.N(), 4);
    EXPECT_EQ(b.FW(), 20);
    EXPECT_EQ(b.FH(), 20);
    struct Case {
        int frame;
        uint32_t colour;
    };
    // Frames below 1 draw the first and frames above 4 the last: 0 and -3 give red, 5 and 99
    // yellow.
    for (const float scale : {1.f, 0.5f, 2.f, 0.70710677f})
        for (const Case& c : {Case{1, 0xFF0000}, {2, 0x00FF00}, {4, 0xFFFF00}, {0, 0xFF0000}, {-3, 0xFF0000},
                             {5, 0xFFFF00}, {99, 0xFFFF00}})
            EXPECT_EQ(drawnFrame(b, c.frame, scale), c.colour) << "frame " << c.frame << " at scale " << scale;
}

TEST_F(BitmapTest, ScaledFramesDoNotBleedIntoTheirNeighbours)
{
    resources.writeStrip("strip.png", 20, 20, kFrames);
    const IBitmap b = g.LoadBitmap("strip.png", 4);
    // Called for its painting alone. The cell of 20 points at 10 becomes pixels 5 to 14.
    drawnFrame(b, 2, 0.5f);
    // The last rows of the cell at the smaller scale are still frame 2.
    EXPECT_EQ(pixel(5 + 9, 5 + 9), 0x00FF00u);
    EXPECT_EQ(pixel(5, 5), 0x00FF00u);
    EXPECT_EQ(pixel(5 + 10, 5 + 10), 0x000000u); // past the cell: nothing drawn
}

TEST_F(BitmapTest, JpegFilesLoad)
{
    std::vector<unsigned char> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 255;
    ASSERT_NE(stbi_write_jpg((resources.path() + "/red.jpg").c_str(), 16, 16, 3, rgb.data(), 95), 0);
    const IBitmap b = g.LoadBitmap("red.jpg");
    ASSERT_TRUE(b.IsValid());
    const uint32_t c = drawnFrame(b, 1);
    // JPEG is lossy, so the channels are held to a range instead of exact values.
    EXPECT_GT((c >> 16) & 255, 240u);
    EXPECT_LT((c >> 8) & 255, 16u);
}

TEST_F(BitmapTest, MissingOrUnreadableFilesGiveBitmapsThatDrawNothing)
{
    resources.writeBytes("broken.png", "\x89PNG\r\n\x1a\n not really");
    resources.writeBytes("empty.jpg", "");
    // A PNG header claiming 100000 x 100000 pixels.
    resources.writeBytes("huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29));
    // A FIFO in a skin file's place would block a plain read for ever.
    ASSERT_EQ(mkfifo((resources.path() + "/fifo.png").c_str(), 0600), 0);
    for (const char* name : {"missing.png", "broken.png", "empty.jpg", "huge.png", "fifo.png", ""}) {
        const IBitmap b = g.LoadBitmap(name, 65);
        EXPECT_FALSE(b.IsValid()) << name;
        EXPECT_EQ(b.FW(), 0);
        EXPECT_EQ(b.FH(), 0);
        // The count asked for outlives the failed load: 40 lies within 1 to 65 and comes back
        // unchanged.
        EXPECT_EQ(b.ClampFrame(40), 40);
        g.RemoveAllControls();
        g.AttachControl(new IBKnobControl(0, 0, b, 1));
        g.AttachControl(new IBitmapControl(IRECT(0, 0, 200, 100), b));
        paint();
        EXPECT_EQ(pixel(0, 0), 0u) << name;
        EXPECT_EQ(pixel(100, 50), 0u) << name;
    }
}

TEST_F(BitmapTest, BitmapControlShowsTheFrameItsValueSelects)
{
    resources.writeStrip("strip.png", 20, 20, kFrames);
    auto* c = new IBitmapControl(10, 10, g.LoadBitmap("strip.png", 4));
    g.AttachControl(c);
    // The control is given a position only; its size is that of one frame, 10 + 20 = 30.
    EXPECT_EQ(c->GetRECT(), IRECT(10, 10, 30, 30));
    struct Case {
        double value;
        uint32_t colour;
    };
    // The value 1.0 must select the last frame, not one past it.
    for (const Case k : {Case{0.0, 0xFF0000}, {0.34, 0x00FF00}, {0.66, 0x0000FF}, {1.0, 0xFFFF00}}) {
        c->SetValue(k.value);
        paint();
        EXPECT_EQ(pixel(20, 20), k.colour) << k.value;
    }
}
