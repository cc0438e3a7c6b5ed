/*
 * Checks that text reaches the surface only with a loaded font, and that bytes which are not UTF-8
 * are converted before drawing. The conversion is tested alone on strings, then through a text
 * control by counting lit pixels, since exact glyph shapes are not compared. Each drawing copies
 * the font into the resources folder and loads it unless told otherwise, which lets the test
 * without a font start from an empty folder.
 */
#include "platform/graphics/font_face.h"
#include "platform/graphics/itext_control.h"
#include "support/graphics_fixture.h"

#include <sys/stat.h>

using namespace iplug::igraphics;

namespace {

// How many pixels of the window are lit.
int litPixels(cairo_surface_t* s)
{
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Rows may be padded, so each one is found by the stride and not by width x 4. The mask drops
    // the top byte, leaving the colour alone to decide.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != 0;
    return n;
}

} // namespace

TEST(ValidUtf8, InvalidBytesStandForLatin1)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each byte of a broken sequence is converted by itself: E2 82 becomes the two characters
    // U+00E2 and U+0082, four bytes in all.
    for (const Case& c : {Case{"Brass 1", "Brass 1"},
                         {"caf\xC3\xA9", "caf\xC3\xA9"},          // valid stays
                         {"caf\xE9", "caf\xC3\xA9"},               // Latin-1 e acute
                         {"\xC3", "\xC3\x83"},                     // a sequence cut short
                         {"\xE2\x82", "\xC3\xA2\xC2\x82"},
                         {"\xC0\xAF", "\xC3\x80\xC2\xAF"},         // overlong
                         {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"}, // surrogate
                         {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"}, // four bytes
                         {"", ""}})
        EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(validUtf8(nullptr), "");
}

class TextTest : public GraphicsTest {
protected:
    // Returns how much the string lights up at size 40, white on dark. Earlier controls are
    // removed first so that their pixels do not count.
    int drawn(const char* str, bool withFont = true)
    {
        if (withFont) {
            resources.copyFont("Roboto-Regular.ttf");
            EXPECT_TRUE(g.LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf"));
        }
        g.RemoveAllControls();
        g.AttachControl(new ITextControl(IRECT(0, 0, 200, 100), str, IText(40, COLOR_WHITE)));
        paint();
        return litPixels(surface);
    }
};

TEST_F(TextTest, TextIsDrawnInTheLoadedFont)
{
    EXPECT_GT(drawn("88"), 100);
    // Centred: the left and right quarter stay dark.
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(pixel(10, y), 0u);
        EXPECT_EQ(pixel(190, y), 0u);
    }
}

TEST_F(TextTest, InvalidUtf8IsDrawnAndLaterDrawingGoesOn)
{
    const int valid = drawn("caf\xC3\xA9");
    // The stray byte becomes the same character as in the valid string, so both must light equally
    // many pixels.
    EXPECT_EQ(drawn("caf\xE9"), valid);
    EXPECT_GT(drawn("\xFF\xFE\x80"), 0);
}

TEST_F(TextTest, WithoutTheFontNothingIsDrawn)
{
    EXPECT_FALSE(g.LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf"));
    // Text without a font is skipped, so the count is exactly 0 and not merely small.
    EXPECT_EQ(drawn("88", false), 0);
    resources.writeBytes("bad.ttf", "not a font");
    EXPECT_FALSE(g.LoadFont("bad", "bad.ttf"));
    // Opening a FIFO that has no writer would block, so the loader has to refuse it before
    // reading.
    ASSERT_EQ(mkfifo((resources.path() + "/fifo.ttf").c_str(), 0600), 0);
    EXPECT_FALSE(g.LoadFont("fifo", "fifo.ttf"));
}
