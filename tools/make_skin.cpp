// Draws the editor's skin: the 24 bitmaps the layout loads, at the frame
// sizes of the layout tables, and the two backgrounds with the panel's
// sections and every control's label at the positions of those same tables.
//   make_skin FONT_FOLDER OUT_FOLDER           the skin, in Roboto from FONT_FOLDER
//                                              (where fonts-roboto-unhinted puts it)
//   make_skin --probe FONT_FOLDER OUT_FOLDER   every frame one flat colour
// The output depends on nothing but the tables and the fonts, so it is the
// same at every build.
#include "editor/layout_tables.h"
#include "editor/probe_colours.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace Layout;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b, a = 1.0;
};

// Splits 0xRRGGBB into fractions of one: 0xf2a541 becomes 242/255, 165/255 and 65/255, about 0.95,
// 0.65 and 0.25.
constexpr Colour hex(unsigned rgb, double a = 1.0)
{
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

// The palette: a dark graphite panel, ivory keys, one warm accent.
const Colour kPanelTop = hex(0x262a30);
const Colour kPanelBottom = hex(0x191c20);
const Colour kSectionFill = hex(0x2d3238);
const Colour kSectionEdge = hex(0x454c55);
const Colour kAccent = hex(0xf2a541);
const Colour kLabel = hex(0xe4e6e9);
const Colour kDimLabel = hex(0xa9afb7);
const Colour kWindow = hex(0x0a0c0e);
const Colour kWindowEdge = hex(0x555d67);
const Colour kIvory = hex(0xe9e4d8);
const Colour kKeyDark = hex(0x3c424a);
const Colour kLedRed = hex(0xff3b30);
const Colour kLedGreen = hex(0x52f57a);
const Colour kLedAmber = hex(0xffb020);

void set(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Moves from a (t = 0) to b (t = 1), alpha included. Mixing with white or black by a small t is
// how the drawers lighten or darken a colour; t is not clamped.
Colour mix(const Colour& a, const Colour& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Only lays the path; the caller fills or strokes it, and has to lay it again to do both, since
// either call uses the path up.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Limits the radius to half the shorter side, where the ends become half circles. A larger one
    // would make the corner arcs cross.
    r = std::fmin(r, std::fmin(w, h) / 2);
    // Starts afresh, or cairo would draw a line from the current point to the first arc. The
    // straight sides need no calls of their own, because each arc is joined to the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Sets the source for the next fill. Beyond y0 and y1 the end colours simply continue, so a shape
// may reach a little past them.
void verticalGradient(cairo_t* cr, double y0, double y1, const Colour& top, const Colour& bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    // Gives up only this function's reference; the context holds its own for as long as the
    // pattern is the source.
    cairo_pattern_destroy(p);
}

void radialGradient(cairo_t* cr, double cx, double cy, double r, const Colour& inner, const Colour& outer)
{
    // The inner circle sits up and to the left of the middle, which puts the highlight there and
    // makes a flat disc look domed and lit from that side.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// ---- Fonts ---------------------------------------------------------------

struct Fonts {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    cairo_font_face_t* medium = nullptr;
    cairo_font_face_t* bold = nullptr;
    cairo_font_face_t* condensed = nullptr;

    // Tries all three fonts before it looks at the results, so one run names each font that cannot
    // be read and not just the first.
    bool open(const std::string& folder)
    {
        if (FT_Init_FreeType(&library))
            return false;
        medium = load(folder + "/RobotoTTF/Roboto-Medium.ttf");
        bold = load(folder + "/RobotoTTF/Roboto-Black.ttf");
        condensed = load(folder + "/RobotoCondensed-Medium.ttf");
        return medium && bold && condensed;
    }

    cairo_font_face_t* load(const std::string& path)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &face)) {
            std::fprintf(stderr, "make_skin: cannot read the font %s\n", path.c_str());
            return nullptr;
        }
        // The cairo face does not own the FreeType face, so it is kept here and released in the
        // destructor.
        faces.push_back(face);
        return cairo_ft_font_face_create_for_ft_face(face, 0);
    }

    ~Fonts()
    {
        // Released from the top down: the cairo faces use the FreeType faces, and those use the
        // library.
        for (cairo_font_face_t* f : {medium, bold, condensed})
            if (f)
                cairo_font_face_destroy(f);
        for (FT_Face face : faces)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Has to be opened before any text style is asked for, because the style functions below copy the
// face pointers out of it once and keep them.
Fonts fonts;

enum class Align { Left, Centre, Right };

struct TextStyle {
    cairo_font_face_t* face;
    double size;
    Colour colour;
    double tracking = 0; // extra space after each character, for titles
};

double textWidth(cairo_t* cr, const TextStyle& style, const char* text)
{
    cairo_set_font_face(cr, style.face);
    cairo_set_font_size(cr, style.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    // Tracking counts between characters and not after the last one: a five-letter title with
    // tracking 2 is 4 * 2 = 8 units wider than its plain advance.
    return e.x_advance + style.tracking * (std::strlen(text) - 1);
}

// Text whose visual middle lies on y (cap height centred), aligned on x.
// Where a background's texts went, so that crowding can be found.
std::vector<Rect>* printedText = nullptr;

void drawText(cairo_t* cr, const TextStyle& style, const char* text, double x, double y, Align align)
{
    cairo_set_font_face(cr, style.face);
    cairo_set_font_size(cr, style.size);
    const double width = textWidth(cr, style, text);
    // With x = 100 and a width of 40 the text starts at 100 for Left, 80 for Centre and 60 for
    // Right.
    double left = align == Align::Left ? x : align == Align::Centre ? x - width / 2 : x - width;
    // Puts the baseline below y by about half the height of a capital: at size 20 it lies 7.1
    // lower. Texts of different sizes given the same y therefore share a middle line.
    const double baseline = y + style.size * 0.355;
    // Recording is on only while writeBackground has a list set here; text drawn into bitmap
    // strips is not collected.
    if (printedText) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text, &e);
        // Left and top are cut down and right and bottom rounded up to whole pixels, so that the
        // box does not come out smaller than the text it stands for.
        printedText->push_back({int(left + e.x_bearing), int(baseline + e.y_bearing), int(std::ceil(left + width)),
                                int(std::ceil(baseline + e.y_bearing + e.height))});
    }
    set(cr, style.colour);
    if (style.tracking == 0) {
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, text);
        return;
    }
    // One UTF-8 sequence at a time, each followed by the tracking.
    for (const char* p = text; *p;) {
        // Bytes of the form 10xxxxxx continue a character, so a two-byte letter gives n = 2 and is
        // drawn whole. The closing zero is no such byte, which stops the count at the end of the
        // text.
        int n = 1;
        while ((p[n] & 0xC0) == 0x80)
            ++n;
        const std::string glyph(p, n);
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, glyph.c_str());
        cairo_text_extents_t e;
        cairo_text_extents(cr, glyph.c_str(), &e);
        left += e.x_advance + style.tracking;
        p += n;
    }
}

// Built at the first call and kept from then on, so fonts.open must have succeeded by then; an
// earlier call would hold on to a null face. The three styles below work the same way.
const TextStyle& labelStyle()
{
    static const TextStyle s{fonts.condensed, 24, kLabel};
    return s;
}
const TextStyle& legendStyle()
{
    static const TextStyle s{fonts.condensed, 20, kDimLabel};
    return s;
}
const TextStyle& titleStyle()
{
    static const TextStyle s{fonts.bold, 20, hex(0x1b1e22), 2.0};
    return s;
}
const TextStyle& codeStyle()
{
    static const TextStyle s{fonts.bold, 28, kAccent};
    return s;
}

// ---- Writing files -------------------------------------------------------

struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;

    // A new ARGB surface starts fully transparent, so whatever a frame leaves undrawn stays
    // see-through in its PNG.
    Canvas(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
    {
    }
    ~Canvas()
    {
        // The context draws on the surface, so it goes first.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

bool writePng(Canvas& canvas, const std::string& path)
{
    // Finishes pending drawing before the pixels are read. Unlike the JPEG path, this one keeps
    // the alpha channel.
    cairo_surface_flush(canvas.surface);
    return cairo_surface_write_to_png(canvas.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// JPEG has no alpha, so the fourth channel is dropped. That costs nothing here: the .jpg files
// drawn by this skin begin with panelBase, which covers the whole canvas with opaque colour.
bool writeJpeg(Canvas& canvas, const std::string& path)
{
    cairo_surface_flush(canvas.surface);
    const int w = cairo_image_surface_get_width(canvas.surface);
    const int h = cairo_image_surface_get_height(canvas.surface);
    // Rows are stepped by the stride cairo reports, which may be larger than four bytes times the
    // width.
    const int stride = cairo_image_surface_get_stride(canvas.surface);
    const unsigned char* data = cairo_image_surface_get_data(canvas.surface);
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px;
            // Cairo stores a pixel as one 32-bit number in the machine's own byte order. Reading
            // it as a number, and not byte by byte, lets the shifts below find red, green and blue
            // on any machine.
            std::memcpy(&px, data + y * stride + x * 4, 4);
            unsigned char* out = &rgb[(size_t(y) * w + x) * 3];
            out[0] = (px >> 16) & 255;
            out[1] = (px >> 8) & 255;
            out[2] = px & 255;
        }
    return stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 92) != 0;
}

bool writeFile(Canvas& canvas, const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name;
    // The ending of the name picks the format: .jpg goes to the JPEG writer, anything else to the
    // PNG writer.
    const bool ok = std::string_view(name).ends_with(".jpg") ? writeJpeg(canvas, path) : writePng(canvas, path);
    if (!ok)
        std::fprintf(stderr, "make_skin: cannot write %s\n", path.c_str());
    return ok;
}

using FrameDrawer = std::function<void(cairo_t*, int frame, int frames, double w, double h)>;

// A vertical strip: frame 1 on top, each drawn in its own clipped cell.
bool writeStrip(const std::string& folder, const char* name, const FrameDrawer& draw)
{
    // The cell size and the frame count come from the tables, so the name has to be one they list.
    const SkinFile* file = findSkinFile(name);
    Canvas canvas(file->frameWidth, file->frameHeight * file->frames);
    for (int f = 1; f <= file->frames; ++f) {
        // Save and restore bracket each frame, so the shift, the clip and any transform a drawer
        // adds are gone before the next one. Drawers can treat their cell as starting at (0, 0):
        // with a height of 50, frame 3 lands at y = 100.
        cairo_save(canvas.cr);
        cairo_translate(canvas.cr, 0, (f - 1) * file->frameHeight);
        cairo_rectangle(canvas.cr, 0, 0, file->frameWidth, file->frameHeight);
        cairo_clip(canvas.cr);
        draw(canvas.cr, f, file->frames, file->frameWidth, file->frameHeight);
        cairo_restore(canvas.cr);
    }
    return writeFile(canvas, folder, name);
}

// ---- Frames --------------------------------------------------------------

// Knobs turn through 270 degrees, from lower left to lower right.
double knobAngle(double value) { return (-135.0 + 270.0 * value) * kPi / 180.0; }

// The angles, from straight up, of the n positions of a switch knob.
double switchAngle(int position, int positions)
{
    // Indexed by the number of positions, which must be 2 to 5. The frames and the printed legends
    // both take their angles from here, so a changed spread moves them together.
    const double spread[] = {0, 0, 60, 80, 120, 150};
    const double half = spread[positions] / 2;
    // Spaces the positions evenly around straight up: three positions give -40, 0 and 40 degrees,
    // five give -75, -37.5, 0, 37.5 and 75.
    return (-half + spread[positions] * position / (positions - 1)) * kPi / 180.0;
}

void knobBody(cairo_t* cr, double cx, double cy, double r, const Colour& light, const Colour& dark)
{
    // A soft shadow, the body, and a thin bright rim on the upper left.
    cairo_arc(cr, cx + 1.5, cy + 3, r + 1.5, 0, 2 * kPi);
    set(cr, hex(0x000000, 0.45));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    radialGradient(cr, cx, cy, r, light, dark);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - 1, 0, 2 * kPi);
    set(cr, hex(0xffffff, 0.10));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Draws along a direction measured clockwise from straight up, between two distances from the
// centre. The round caps reach half the width past both ends, so a bar to 28 with width 9 ends at
// 32.5.
void pointer(cairo_t* cr, double cx, double cy, double angle, double from, double to, double width,
             const Colour& c)
{
    // The cosine is negated because y grows downwards: angle 0 gives (0, -1), up, and a quarter
    // turn gives (1, 0), right.
    const double dx = std::sin(angle), dy = -std::cos(angle);
    cairo_move_to(cr, cx + dx * from, cy + dy * from);
    cairo_line_to(cr, cx + dx * to, cy + dy * to);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    set(cr, c);
    cairo_stroke(cr);
}

void knobFrame(cairo_t* cr, int frame, int frames, double w, double h, bool gray)
{
    const double cx = w / 2, cy = h / 2;
    // Frame 1 stands for 0 and the last frame for 1, so a strip needs at least two frames. With
    // 101 frames, frame 51 is 0.5 and points straight up.
    const double value = double(frame - 1) / (frames - 1);
    // Cairo measures arcs from the right-hand side and knobAngle from the top, hence the quarter
    // turn taken off. The full track runs from -225 to 45 degrees, clockwise over the top.
    const double start = knobAngle(0) - kPi / 2, end = knobAngle(value) - kPi / 2;
    // The value ring: a dark track with the set part lit.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5);
    cairo_arc(cr, cx, cy, 43, start, knobAngle(1) - kPi / 2);
    set(cr, hex(0x0c0e10));
    cairo_stroke(cr);
    // At zero there is no set part to light; an arc of no length with round caps could still leave
    // a dot at the start of the ring.
    if (frame > 1) {
        cairo_arc(cr, cx, cy, 43, start, end);
        set(cr, gray ? hex(0xf6f1e6) : kAccent);
        cairo_stroke(cr);
    }
    if (gray)
        knobBody(cr, cx, cy, 33, hex(0xd5d8dc), hex(0x7d838b));
    else
        knobBody(cr, cx, cy, 33, hex(0x5c636c), hex(0x24282d));
    pointer(cr, cx, cy, knobAngle(value), 12, 29, 5, gray ? hex(0x1b1e22) : kIvory);
}

void switchKnobFrame(cairo_t* cr, int frame, int frames, double w, double h)
{
    const double cx = w / 2, cy = h / 2;
    knobBody(cr, cx, cy, 27, hex(0x5c636c), hex(0x24282d));
    // A long bar across the cap, pointing with its bright end.
    const double a = switchAngle(frame - 1, frames);
    // Half a turn added makes the short tail on the far side of the centre. The two dark bars come
    // first, so the accent line lies on top of them.
    pointer(cr, cx, cy, a + kPi, 6, 20, 9, hex(0x15181b));
    pointer(cr, cx, cy, a, 0, 28, 9, hex(0x15181b));
    pointer(cr, cx, cy, a, 8, 25, 4, kAccent);
}

void keyFrame(cairo_t* cr, int frame, double w, double h, const Colour& cap, const Colour* led)
{
    const bool pressed = frame == 2;
    // A pressed cap moves down by 2 while its shadow stays, so the shadow showing beneath it
    // shrinks from 5 pixels to 3.
    const double inset = 3, drop = pressed ? 2 : 0;
    roundedRect(cr, inset, inset + 3, w - 2 * inset, h - 2 * inset - 1, 9);
    set(cr, hex(0x000000, pressed ? 0.35 : 0.55));
    cairo_fill(cr);
    roundedRect(cr, inset, inset + drop, w - 2 * inset, h - 2 * inset - 3, 9);
    verticalGradient(cr, inset, h - inset, mix(cap, hex(0xffffff), pressed ? 0.0 : 0.18),
                     mix(cap, hex(0x000000), pressed ? 0.25 : 0.12));
    cairo_fill(cr);
    roundedRect(cr, inset + 1, inset + drop + 1, w - 2 * inset - 2, h - 2 * inset - 5, 8);
    set(cr, hex(0xffffff, pressed ? 0.05 : 0.16));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // A null led means a key without a lamp.
    if (led) {
        // The key's own lamp, a short bar near its top edge.
        const double lw = w * 0.42, lx = (w - lw) / 2, ly = inset + drop + h * 0.14;
        roundedRect(cr, lx - 1, ly - 1, lw + 2, 9, 4);
        set(cr, hex(0x000000, 0.5));
        cairo_fill(cr);
        roundedRect(cr, lx, ly, lw, 7, 3.5);
        set(cr, *led);
        cairo_fill(cr);
        if (led->a > 0.9) {
            roundedRect(cr, lx - 4, ly - 4, lw + 8, 15, 7);
            set(cr, Colour{led->r, led->g, led->b, 0.25});
            cairo_fill(cr);
        }
    }
}

// Seven segments a to g; the glyph codes are the digits, a dash and a blank.
const unsigned char kSegments[12] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40, 0x00};

// Lays the path of one bar and leaves the filling to the caller. The two end points must differ,
// since the direction is divided by their distance.
void segment(cairo_t* cr, double x0, double y0, double x1, double y1, double t)
{
    // A bar with pointed ends from (x0, y0) to (x1, y1), t thick.
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    // u points along the bar and n across it, half a thickness long. From (0, 0) to (10, 0) with t
    // = 4, the corners lie at x = 2 and x = 8, two above and two below the line.
    const double ux = dx / len, uy = dy / len, nx = -uy * t / 2, ny = ux * t / 2;
    const double tip = t / 2;
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x0 + ux * tip + nx, y0 + uy * tip + ny);
    cairo_line_to(cr, x1 - ux * tip + nx, y1 - uy * tip + ny);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x1 - ux * tip - nx, y1 - uy * tip - ny);
    cairo_line_to(cr, x0 + ux * tip - nx, y0 + uy * tip - ny);
    cairo_close_path(cr);
}

void digitFrame(cairo_t* cr, int frame, double w, double h, const Colour& lit)
{
    // Frames count from 1 and the table from 0, so a digit strip may have at most 12 frames.
    const unsigned char on = kSegments[frame - 1];
    const double t = w * 0.16, m = t * 0.75;
    const double l = m + w * 0.06, r = w - m, top = m, mid = h / 2, bottom = h - m;
    // Pulls the ends of neighbouring segments apart, so that their pointed tips do not meet.
    const double gap = t * 0.2;
    struct Seg { double x0, y0, x1, y1; };
    // Bit s of the frame's mask stands for segs[s], so this order is tied to kSegments and cannot
    // be changed alone.
    const Seg segs[7] = {
        {l + gap, top, r - gap, top},             // a
        {r, top + gap, r, mid - gap},             // b
        {r, mid + gap, r, bottom - gap},          // c
        {l + gap, bottom, r - gap, bottom},       // d
        {l, mid + gap, l, bottom - gap},          // e
        {l, top + gap, l, mid - gap},             // f
        {l + gap, mid, r - gap, mid},             // g
    };
    // A slight slant, as LED digits have.
    cairo_matrix_t slant;
    // Shifts x by 0.08 * (h / 2 - y): the middle row stays in place, and in a cell 100 high the
    // top moves 4 to the right and the bottom 4 to the left. The restore in writeStrip undoes it.
    cairo_matrix_init(&slant, 1, 0, -0.08, 1, 0.08 * h / 2, 0);
    cairo_transform(cr, &slant);
    for (int s = 0; s < 7; ++s) {
        // Each segment is filled on its own because its colour depends on its bit; unlit ones
        // still show at 9 percent, like the dark bars of a real display.
        segment(cr, segs[s].x0, segs[s].y0, segs[s].x1, segs[s].y1, t);
        const bool lightUp = on & (1 << s);
        set(cr, lightUp ? lit : Colour{lit.r, lit.g, lit.b, 0.09});
        cairo_fill(cr);
    }
}

void lampFrame(cairo_t* cr, double w, double h, const Colour& c, bool round)
{
    if (round) {
        // Leaves room for the halo: in a 40 by 40 cell r is 18, the halo reaches 19.5 and the lamp
        // itself 17, so nothing is cut off by the clip.
        const double r = std::fmin(w, h) / 2 - 2;
        cairo_arc(cr, w / 2, h / 2, r + 1.5, 0, 2 * kPi);
        set(cr, Colour{c.r, c.g, c.b, 0.3});
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h / 2, r - 1, 0, 2 * kPi);
        radialGradient(cr, w / 2, h / 2, r, mix(c, hex(0xffffff), 0.6), c);
        cairo_fill(cr);
        return;
    }
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
    set(cr, Colour{c.r, c.g, c.b, 0.35});
    cairo_fill(cr);
    // Four pixels in on each side, with half the remaining height as radius, which makes a bar
    // with fully round ends. unlitLamp uses the same measures.
    roundedRect(cr, 4, 4, w - 8, h - 8, h / 2 - 4);
    verticalGradient(cr, 4, h - 4, mix(c, hex(0xffffff), 0.45), c);
    cairo_fill(cr);
}

// The slot a slider's handle runs in, with a scale on both sides.
void sliderSlot(cairo_t* cr, double x, double y, double w, double h, double handleHeight)
{
    const double cx = x + w / 2;
    roundedRect(cr, cx - 5, y + 4, 10, h - 8, 5);
    set(cr, hex(0x07090b));
    cairo_fill(cr);
    roundedRect(cr, cx - 5, y + 4, 10, h - 8, 5);
    set(cr, hex(0xffffff, 0.08));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The scale starts and ends half a handle in from the slot's ends, where the middle of the
    // handle stands at its limits. For a height of 300 and a handle of 40 it runs from 20 to 280,
    // a mark every 26.
    const double first = y + handleHeight / 2, last = y + h - handleHeight / 2;
    for (int i = 0; i <= 10; ++i) {
        const double ty = first + (last - first) * i / 10;
        // Marks 0, 5 and 10 are long, the others short.
        const double len = i % 5 == 0 ? 14 : 8;
        cairo_move_to(cr, cx - 12 - len, ty);
        cairo_line_to(cr, cx - 12, ty);
        cairo_move_to(cr, cx + 12, ty);
        cairo_line_to(cr, cx + 12 + len, ty);
    }
    set(cr, hex(0xffffff, 0.22));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void handleFrame(cairo_t* cr, double w, double h)
{
    roundedRect(cr, 2, 4, w - 4, h - 4, 6);
    set(cr, hex(0x000000, 0.5));
    cairo_fill(cr);
    // The cap stops 3 pixels short of the bottom, where the shadow drawn before it shows.
    roundedRect(cr, 2, 1, w - 4, h - 4, 6);
    verticalGradient(cr, 1, h - 3, hex(0x4a5159), hex(0x1f2327));
    cairo_fill(cr);
    cairo_move_to(cr, 8, h / 2 - 1);
    cairo_line_to(cr, w - 8, h / 2 - 1);
    set(cr, hex(0xffffff, 0.10));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    roundedRect(cr, 2.5, 1.5, w - 5, h - 5, 6);
    set(cr, kAccent);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void menuFrame(cairo_t* cr, int frame, double w, double h)
{
    const bool hover = frame == 2;
    roundedRect(cr, 2, 2, w - 4, h - 4, 8);
    verticalGradient(cr, 2, h - 2, hover ? hex(0x5a626c) : hex(0x454c55), hover ? hex(0x363c43) : hex(0x2a2f35));
    cairo_fill(cr);
    roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 8);
    set(cr, hover ? kAccent : kSectionEdge);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Three bars and the word, as menu buttons show.
    for (int i = 0; i < 3; ++i) {
        // The bars start 9 above, 1 above and 7 below the middle. They collect in one path, and
        // the single fill below colours all three.
        cairo_rectangle(cr, 16, h / 2 - 9 + 8 * i, 20, 3);
    }
    set(cr, hover ? kAccent : kLabel);
    cairo_fill(cr);
    drawText(cr, {fonts.medium, 20, hover ? kAccent : kLabel}, "MENU", 44, h / 2, Align::Left);
}

void slideSwitchFrame(cairo_t* cr, int frame, int frames, double w, double h)
{
    roundedRect(cr, 2, 6, w - 4, h - 12, (h - 12) / 2);
    set(cr, hex(0x07090b));
    cairo_fill(cr);
    const double knobW = (w - 8) / 2;
    // The first frame puts the knob at the left end and the last at the right: with w = 88 it is
    // 40 wide and stands at 4 or 44.
    const double x = 4 + (w - 8 - knobW) * (frame - 1) / (frames - 1);
    roundedRect(cr, x, 3, knobW, h - 6, 8);
    verticalGradient(cr, 3, h - 3, hex(0xf3efe5), hex(0xb9b4a9));
    cairo_fill(cr);
    for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, x + knobW / 2 + 6 * i, 12);
        cairo_line_to(cr, x + knobW / 2 + 6 * i, h - 12);
    }
    set(cr, hex(0x000000, 0.3));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

bool writeFrames(const std::string& out)
{
    const Colour ledOff = hex(0x4a1512), ledOn = kLedRed, amberOff = hex(0x3d2a0a), amberOn = kLedAmber;
    // Collected with &=, which does not skip the right-hand side, so after one failed file the
    // rest are still tried and each failure is reported.
    bool ok = true;
    // The inner lambda refers to these parameters by reference. That holds because writeStrip
    // calls it before returning and does not keep it.
    auto key = [&](const char* name, Colour cap, const Colour* led) {
        ok &= writeStrip(out, name, [&](cairo_t* cr, int f, int, double w, double h) { keyFrame(cr, f, w, h, cap, led); });
    };
    key("button.png", kIvory, nullptr);
    // Dark and lit keys are separate files; the frames inside each one stand for up and pressed.
    key("button_led_off.png", kKeyDark, &ledOff);
    key("button_led_on.png", kKeyDark, &ledOn);
    key("button2_off.png", kKeyDark, &amberOff);
    key("button2_on.png", kKeyDark, &amberOn);
    key("button2_w_off.png", kIvory, &amberOff);
    key("button2_w_on.png", kIvory, &amberOn);
    auto digits = [&](const char* name, Colour lit) {
        ok &= writeStrip(out, name, [&](cairo_t* cr, int f, int, double w, double h) { digitFrame(cr, f, w, h, lit); });
    };
    digits("digits.png", kLedRed);
    digits("digits_green.png", kLedGreen);
    digits("digits_small.png", kLedAmber);
    // The learn lamps: red while a learn waits, amber while an unlearn waits.
    ok &= writeStrip(out, "learn.png", [](cairo_t* cr, int f, int, double w, double h) {
        lampFrame(cr, w, h, f == 1 ? kLedRed : kLedAmber, false);
    });
    ok &= writeStrip(out, "learn2.png", [](cairo_t* cr, int f, int, double w, double h) {
        lampFrame(cr, w, h, f == 1 ? kLedRed : kLedAmber, true);
    });
    ok &= writeStrip(out, "led_flat.png", [](cairo_t* cr, int, int, double w, double h) {
        lampFrame(cr, w, h, kLedAmber, true);
    });
    ok &= writeStrip(out, "knob.png", [](cairo_t* cr, int f, int n, double w, double h) {
        knobFrame(cr, f, n, w, h, false);
    });
    ok &= writeStrip(out, "knob_gray.png", [](cairo_t* cr, int f, int n, double w, double h) {
        knobFrame(cr, f, n, w, h, true);
    });
    ok &= writeStrip(out, "lever.png", [](cairo_t* cr, int, int, double w, double h) {
        // The height of the handle decides where the scale begins, so a change to the handle's
        // frame size changes this picture too.
        sliderSlot(cr, 0, 0, w, h, findSkinFile("handle.png")->frameHeight);
    });
    ok &= writeStrip(out, "handle.png", [](cairo_t* cr, int, int, double w, double h) { handleFrame(cr, w, h); });
    ok &= writeStrip(out, "menu.png", [](cairo_t* cr, int f, int, double w, double h) { menuFrame(cr, f, w, h); });
    ok &= writeStrip(out, "switch2.png", slideSwitchFrame);
    for (const char* name : {"switch3.png", "switch4.png", "switch5.png"})
        ok &= writeStrip(out, name, switchKnobFrame);
    return ok;
}

// ---- Backgrounds ---------------------------------------------------------

// Splits "a|b|c" into its parts.
std::vector<std::string> positions(const char* legend)
{
    // The number of parts is the number of switch positions. Empty parts count, so "a||b" gives
    // three, and an empty legend still gives one.
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = legend; *p; ++p) {
        if (*p == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    parts.push_back(part);
    return parts;
}

void panelBase(cairo_t* cr)
{
    verticalGradient(cr, 0, kHeight, kPanelTop, kPanelBottom);
    cairo_paint(cr);
    // A fine horizontal grain, the brushed metal of the panel.
    for (int y = 0; y < kHeight; y += 3) {
        // A fixed formula in place of random numbers scatters the shades yet repeats at every run.
        // Row 3 gives 23757 % 13 = 6, a shade of 0.46, and so a white of about 1.2 percent.
        const double shade = ((y * 7919) % 13) / 13.0;
        cairo_rectangle(cr, 0, y, kWidth, 1);
        set(cr, hex(0xffffff, 0.006 + 0.012 * shade));
        cairo_fill(cr);
    }
}

// A framed area with its title on a tab across the top edge, slid along the
// edge until it clears whatever the panel shows there.
void section(cairo_t* cr, const Section& s, std::span<const Rect> obstacles)
{
    const Rect& a = s.area;
    roundedRect(cr, a.left, a.top + 3, a.width(), a.height(), 14);
    set(cr, hex(0x000000, 0.35));
    cairo_fill(cr);
    roundedRect(cr, a.left, a.top, a.width(), a.height(), 14);
    verticalGradient(cr, a.top, a.bottom, mix(kSectionFill, hex(0xffffff), 0.03), kSectionFill);
    cairo_fill(cr);
    roundedRect(cr, a.left + 0.5, a.top + 0.5, a.width() - 1, a.height() - 1, 14);
    set(cr, kSectionEdge);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    if (!*s.title)
        return;
    // The added 24 are 12 pixels of tab on each side of the words, matching the x + 12 where the
    // title is drawn.
    const int w = int(textWidth(cr, titleStyle(), s.title)) + 24;
    int x = a.left + 24;
    auto blocked = [&](int left) {
        // The tested area is 4 pixels wider than the tab at both ends, so a title does not end up
        // tight against a control.
        const Rect tab{left - 4, a.top - 12, left + w + 4, a.top + 12};
        for (const Rect& o : obstacles)
            if (o.overlaps(tab))
                return true;
        return false;
    };
    // Stops at the first clear place, or once the tab's right end comes within 24 pixels of the
    // section's corner. In the second case the title is drawn where it stands, and uncrowded has
    // the last word on it.
    while (blocked(x) && x + w < a.right - 24)
        x += 4;
    roundedRect(cr, x, a.top - 12, w, 24, 12);
    set(cr, kAccent);
    cairo_fill(cr);
    drawText(cr, titleStyle(), s.title, x + 12, a.top, Align::Left);
}

// The edge colour goes down first, 3 pixels larger on every side, and the dark pane covers all of
// it but that rim.
void window(cairo_t* cr, Rect r, double radius = 8)
{
    roundedRect(cr, r.left - 3, r.top - 3, r.width() + 6, r.height() + 6, radius + 2);
    set(cr, kWindowEdge);
    cairo_fill(cr);
    roundedRect(cr, r.left, r.top, r.width(), r.height(), radius);
    verticalGradient(cr, r.top, r.bottom, hex(0x020304), kWindow);
    cairo_fill(cr);
}

// The label goes under the control, or over it where another control lies below.
void label(cairo_t* cr, const ControlRow& row, std::span<const Rect> others)
{
    const Rect b = boundsOf(row);
    const double cx = (b.left + b.right) / 2.0;
    // A single sign (a digit, minus, plus) reads better a size larger.
    const bool sign = std::strlen(row.label) <= 3 && !std::isalpha(static_cast<unsigned char>(row.label[0]));
    const TextStyle style = sign ? TextStyle{fonts.medium, 30, kLabel} : labelStyle();
    const int half = int(textWidth(cr, style, row.label) / 2) + 2;
    // The strip the label would fill. It begins 2 below the control, so the control's own box,
    // which is among the others, does not count against it.
    const Rect below{int(cx) - half, b.bottom + 2, int(cx) + half, b.bottom + 30};
    bool free = true;
    for (const Rect& o : others)
        free = free && !o.overlaps(below);
    // Only the place below is tested. The one above is taken without a test here, and a clash
    // there is left for uncrowded to report.
    const double y = free ? b.bottom + 16 : b.top - 16;
    drawText(cr, style, row.label, cx, y, Align::Centre);
}

struct Placed {
    std::string text;
    double x, y; // the text's centre
    Rect box;
};

// Where a switch knob's position names go: outside its ring, each at the
// angle its frame points to.
std::vector<Placed> switchLegendPlaces(cairo_t* cr, const ControlRow& row)
{
    // Works out the places without drawing, using the context just to measure. switchLegend prints
    // from the result and obstacles keeps titles off it, so both go by the same boxes.
    const Rect b = boundsOf(row);
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const std::vector<std::string> names = positions(row.legend);
    const int n = int(names.size());
    const double radius = 50, halfHeight = legendStyle().size * 0.38;
    std::vector<Placed> places;
    for (int i = 0; i < n; ++i) {
        const double a = switchAngle(i, n), dx = std::sin(a), dy = -std::cos(a);
        const double halfWidth = textWidth(cr, legendStyle(), names[i].c_str()) / 2;
        // Pushes the centre out by the part of the text that faces the knob, so short and long
        // names keep a like distance. Straight up this is 50 + 7.6; towards the side, half the
        // width counts instead.
        const double reach = radius + halfWidth * std::fabs(dx) + halfHeight * std::fabs(dy);
        const double x = cx + dx * reach, y = cy + dy * reach;
        places.push_back({names[i], x, y,
                          {int(x - halfWidth), int(y - halfHeight), int(x + halfWidth + 1), int(y + halfHeight + 1)}});
    }
    return places;
}

void switchLegend(cairo_t* cr, const ControlRow& row)
{
    const Rect b = boundsOf(row);
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const int n = int(positions(row.legend).size());
    for (int i = 0; i < n; ++i) {
        const double a = switchAngle(i, n);
        // The dots lie at radius 36, between the cap with its pointer, which ends at 32.5, and the
        // names, which start at 50.
        cairo_arc(cr, cx + std::sin(a) * 36, cy - std::cos(a) * 36, 3, 0, 2 * kPi);
        set(cr, kAccent);
        cairo_fill(cr);
    }
    for (const Placed& p : switchLegendPlaces(cr, row))
        drawText(cr, legendStyle(), p.text.c_str(), p.x, p.y, Align::Centre);
}

// The names of a slide switch's two positions at its two ends.
void slideLegend(cairo_t* cr, const ControlRow& row)
{
    const Rect b = boundsOf(row);
    const std::vector<std::string> names = positions(row.legend);
    // Only the first and the last part are printed, one from each end inwards.
    drawText(cr, legendStyle(), names.front().c_str(), b.left + 2, b.top - 12, Align::Left);
    drawText(cr, legendStyle(), names.back().c_str(), b.right - 2, b.top - 12, Align::Right);
}

// A first-view slider shows its keypad code and name over the slot, which
// the background carries so the panel reads even while sliders are hidden.
void sliderLegend(cairo_t* cr, const ControlRow& row)
{
    const Rect b = boundsOf(row);
    const double cx = (b.left + b.right) / 2.0;
    // Draws the same slot as lever.png, at the control's own place, so the picture should not jump
    // when the slider appears over it.
    sliderSlot(cr, b.left, b.top, b.width(), b.height(), findSkinFile(row.bitmap)->frameHeight);
    drawText(cr, codeStyle(), row.legend, cx, b.top - 52, Align::Centre);
    drawText(cr, labelStyle(), row.label, cx, b.top - 22, Align::Centre);
}

// A button painted into the background for an invisible hot spot.
void paintedButton(cairo_t* cr, Rect r, const char* text, double size, int textInset = 0)
{
    roundedRect(cr, r.left, r.top + 3, r.width(), r.height(), 8);
    set(cr, hex(0x000000, 0.5));
    cairo_fill(cr);
    roundedRect(cr, r.left, r.top, r.width(), r.height() - 2, 8);
    verticalGradient(cr, r.top, r.bottom, hex(0x4d545d), hex(0x2b3036));
    cairo_fill(cr);
    roundedRect(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 3, 8);
    set(cr, hex(0xffffff, 0.14));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // A null text leaves the face blank for the caller to draw on. The inset moves the middle by
    // half its value, so 28 shifts the words 14 to the right; the last 1 taken off centres them on
    // a face drawn 2 shorter than r.
    if (text)
        drawText(cr, {fonts.medium, size, kLabel}, text, (r.left + textInset + r.right) / 2.0,
                 (r.top + r.bottom) / 2.0 - 1, Align::Centre);
}

void unlitLamp(cairo_t* cr, const ControlRow& row)
{
    const Rect b = boundsOf(row);
    // Equal sides mean a round lamp. Both shapes repeat the outline of the lamp body in lampFrame,
    // so a lit bitmap of the same size covers the dark one.
    const bool round = b.width() == b.height();
    if (round) {
        cairo_arc(cr, (b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0, b.width() / 2.0 - 3, 0, 2 * kPi);
    } else {
        roundedRect(cr, b.left + 4, b.top + 4, b.width() - 8, b.height() - 8, b.height() / 2.0 - 4);
    }
    set(cr, hex(0x1a0d0b));
    cairo_fill(cr);
}

void scrollTrack(cairo_t* cr, Rect r)
{
    window(cr, r, 6);
    const double cx = (r.left + r.right) / 2.0;
    for (int dir : {-1, 1}) {
        // dir is -1 for the arrow at the top and 1 for the one at the bottom. It also flips the
        // triangle: for -1 the base lies 4 below cy and the tip 5 above, pointing up.
        const double cy = dir < 0 ? r.top + 17 : r.bottom - 17;
        cairo_move_to(cr, cx - 8, cy - 4 * dir);
        cairo_line_to(cr, cx + 8, cy - 4 * dir);
        cairo_line_to(cr, cx, cy + 5 * dir);
        cairo_close_path(cr);
    }
    set(cr, kDimLabel);
    cairo_fill(cr);
}

// The view switch: two panels, one behind the other.
void viewSwitch(cairo_t* cr, Rect r)
{
    paintedButton(cr, {r.left, r.top + 8, r.right, r.bottom - 8}, nullptr, 0);
    set(cr, kAccent);
    // The outlined panel is drawn first and the filled one over its lower left corner, so the
    // filled one appears in front.
    cairo_set_line_width(cr, 2);
    roundedRect(cr, r.left + 11, r.top + 16, 14, 11, 2);
    cairo_stroke(cr);
    roundedRect(cr, r.left + 6, r.top + 22, 14, 11, 2);
    cairo_fill(cr);
}

void logo(cairo_t* cr, double x, double y, double size)
{
    drawText(cr, {fonts.bold, size, kIvory, size * 0.12}, "MORVAX", x, y, Align::Left);
    drawText(cr, {fonts.medium, size * 0.24, kAccent, size * 0.06}, "POLYPHONIC SYNTHESIZER", x + 4,
             y + size * 0.62, Align::Left);
}

// Paints what lies beneath a control in the background. Kinds that are not listed here get no
// picture from this step.
void decorate(cairo_t* cr, const ControlRow& row)
{
    const Rect b = boundsOf(row);
    switch (row.kind) {
    case Kind::ProgramName:
    case Kind::NumberDisplay:
    case Kind::Voices:
        window(cr, b);
        break;
    case Kind::TextToggle:
        roundedRect(cr, b.left, b.top, b.width(), b.height(), b.height() / 2.0);
        set(cr, hex(0x000000, 0.35));
        cairo_fill(cr);
        break;
    case Kind::Lamp:
        unlitLamp(cr, row);
        break;
    case Kind::HotSpot:
        // Panel commands appear in paramIdx as negative numbers, hence the minus in these
        // comparisons.
        if (row.paramIdx == -kPanelViewSwitch)
            viewSwitch(cr, b);
        else
            paintedButton(cr, b, row.label, row.paramIdx == -kPanelMidiLearn ? 20 : 40,
                          row.paramIdx == -kPanelMidiLearn ? 28 : 0);
        break;
    case Kind::OptionMenu:
        // A menu with a bitmap has its own picture; only one without needs a button painted here.
        if (!row.bitmap)
            paintedButton(cr, b, row.label, 20);
        break;
    case Kind::ScrollBar:
        scrollTrack(cr, b);
        break;
    default:
        break;
    }
}

bool showsLabel(const ControlRow& row)
{
    // Painted buttons and the menu button carry their words on their faces.
    return row.label && row.kind != Kind::HotSpot && row.kind != Kind::OptionMenu && row.kind != Kind::Slider;
}

void drawControls(cairo_t* cr, std::span<const ControlRow> rows, std::span<const Rect> solid)
{
    // All pictures of a table are drawn before its texts, so a window or button further down the
    // same table cannot cover a label already printed.
    for (const ControlRow& row : rows)
        decorate(cr, row);
    for (const ControlRow& row : rows) {
        if (row.kind == Kind::Slider)
            sliderLegend(cr, row);
        else if (row.legend && row.kind == Kind::Knob)
            switchLegend(cr, row);
        else if (row.legend && row.kind == Kind::Switch)
            slideLegend(cr, row);
        if (showsLabel(row))
            label(cr, row, solid);
    }
}

using Tables = std::vector<std::span<const ControlRow>>;

// Collects the boxes that labels and titles have to avoid. The four kinds left out do not count,
// so text may lie on them.
std::vector<Rect> solidBounds(const Tables& tables)
{
    std::vector<Rect> rects;
    for (auto rows : tables)
        for (const ControlRow& r : rows)
            if (r.kind != Kind::ClearMidiLearn && r.kind != Kind::Background && r.kind != Kind::SizeArea &&
                r.kind != Kind::CornerResizer)
                rects.push_back(boundsOf(r));
    return rects;
}

// The area the rows or cells of one list cover, with a margin; empty where
// the tables hold no such list.
Rect listPane(const Tables& tables, Kind kind)
{
    // Starts inside out, with left and top at the far edges and right and bottom at zero, so the
    // first box found replaces all four sides. If none is found it stays that way and counts as
    // empty.
    Rect pane{kWidth, kHeight, 0, 0};
    for (auto rows : tables)
        for (const ControlRow& r : rows)
            if (r.kind == kind) {
                const Rect b = boundsOf(r);
                pane = {std::min(pane.left, b.left), std::min(pane.top, b.top), std::max(pane.right, b.right),
                        std::max(pane.bottom, b.bottom)};
            }
    // Has to come before the margin is added, so that a view without such a list gets a plain
    // empty rectangle, which writeBackground skips.
    if (pane.empty())
        return {};
    return {pane.left - 6, pane.top - 4, pane.right + 6, pane.bottom + 4};
}

// What a section's title must not cover: the controls and the names around them.
std::vector<Rect> obstacles(cairo_t* cr, const Tables& tables)
{
    // Titles keep clear of the switch names as well; label() is given only the control boxes.
    std::vector<Rect> rects = solidBounds(tables);
    for (auto rows : tables)
        for (const ControlRow& r : rows)
            if (r.kind == Kind::Knob && r.legend)
                for (const Placed& p : switchLegendPlaces(cr, r))
                    rects.push_back(p.box);
    return rects;
}

// Whether any two texts of a background touch, or a text runs under a
// control that would hide it (a painted button's own face excepted).
bool uncrowded(const char* name, const std::vector<Rect>& texts, const Tables& tables)
{
    bool ok = true;
    // Notes the failure and carries on, so a single run lists every clash in the background and
    // not just the first.
    auto report = [&](const Rect& t, const char* what) {
        std::fprintf(stderr, "make_skin: %s: text at (%d, %d, %d, %d) %s\n", name, t.left, t.top, t.right, t.bottom,
                     what);
        ok = false;
    };
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].overlaps(texts[j]))
                report(texts[i], "touches another text");
    for (const Rect& t : texts)
        for (auto rows : tables)
            for (const ControlRow& r : rows) {
                if (r.kind == Kind::ClearMidiLearn || r.kind == Kind::Background || r.kind == Kind::SizeArea ||
                    r.kind == Kind::CornerResizer || r.kind == Kind::Text)
                    continue;
                Rect b = boundsOf(r);
                // A knob's box is taken in by 14 on each side, so a box 100 wide counts as 72 and
                // text may reach into its corners.
                if (r.kind == Kind::Knob) // only its ring hides what lies beneath
                    b = {b.left + 14, b.top + 14, b.right - 14, b.bottom - 14};
                // The text must lie wholly inside such a control to be excused; one that sticks
                // out over the edge of a button is still reported.
                const bool face = (r.kind == Kind::HotSpot || (r.kind == Kind::OptionMenu && !r.bitmap) ||
                                   r.kind == Kind::ProgramName || r.kind == Kind::NumberDisplay) &&
                                  b.contains(t);
                if (b.overlaps(t) && !face)
                    report(t, "runs under a control");
            }
    return ok;
}

// One view's background: its sections, its controls' pictures and labels,
// and the product's name where the panel leaves room for it.
struct Panel {
    const char* file;
    // Drawn in this order, so pictures from a later table go over those of an earlier one.
    Tables tables;
    std::span<const Section> sections;
    double logoX, logoY, logoSize;
};

bool writeBackground(const std::string& out, const Panel& panel)
{
    Canvas canvas(kWidth, kHeight);
    cairo_t* cr = canvas.cr;
    std::vector<Rect> texts;
    // Points the recorder at a local list, so it must be set back to null before this function
    // returns.
    printedText = &texts;
    panelBase(cr);
    // Needed before the first section is drawn, because each title looks for its place among these
    // boxes.
    const auto avoid = obstacles(cr, panel.tables);
    for (const Section& s : panel.sections)
        section(cr, s, avoid);
    // The browser's lists, where the view has them: a dark pane under each.
    for (Kind list : {Kind::ProgramCell, Kind::FileRow})
        if (const Rect pane = listPane(panel.tables, list); !pane.empty())
            window(cr, pane, 6);
    logo(cr, panel.logoX, panel.logoY, panel.logoSize);
    const auto solid = solidBounds(panel.tables);
    for (auto rows : panel.tables)
        drawControls(cr, rows, solid);
    printedText = nullptr;
    // The check comes first, so a background with crowded texts is not written and the whole run
    // fails.
    return uncrowded(panel.file, texts, panel.tables) && writeFile(canvas, out, panel.file);
}

bool writeBackgrounds(const std::string& out)
{
    const Panel first{"back.jpg", {sharedControls(), firstViewControls()}, firstViewSections(), 60, 110, 96};
    const Panel second{"back2.jpg", {sharedControls(), secondViewControls(), browserControls()},
                       secondViewSections(), 1716, 1086, 64};
    // The second background is drawn only when the first one succeeded.
    return writeBackground(out, first) && writeBackground(out, second);
}

// ---- The probe skin ------------------------------------------------------

bool writeProbeSkin(const std::string& out)
{
    bool ok = true;
    // The index serves both the file table and probeColour, so each frame's colour is tied to its
    // file's place in the table.
    for (int i = 0; i < 24; ++i) {
        const SkinFile& file = kSkinFiles[i];
        Canvas canvas(file.frameWidth, file.frameHeight * file.frames);
        for (int f = 1; f <= file.frames; ++f) {
            const ProbeColour c = probeColour(i, f);
            cairo_rectangle(canvas.cr, 0, (f - 1) * file.frameHeight, file.frameWidth, file.frameHeight);
            cairo_set_source_rgb(canvas.cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
            cairo_fill(canvas.cr);
        }
        ok &= writeFile(canvas, out, file.name);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The count is checked first, so argv[1] is read only when it is there. Four arguments without
    // --probe fall through to the usage message.
    const bool probe = argc == 4 && std::strcmp(argv[1], "--probe") == 0;
    if (argc != 3 && !probe) {
        std::fprintf(stderr, "usage: %s [--probe] FONT_FOLDER OUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The folders are the last two arguments in both forms.
    const std::string fontFolder = argv[argc - 2], out = argv[argc - 1];
    std::error_code error;
    // With an error code the call does not throw. The code is not looked at; if the folder is
    // missing, writing the first file fails and says so.
    std::filesystem::create_directories(out, error);
    // Leaves before the fonts are opened, since flat frames need no text.
    if (probe)
        return writeProbeSkin(out) ? 0 : 1;
    if (!fonts.open(fontFolder))
        return 1;
    // The backgrounds are tried only when every strip was written.
    const bool ok = writeFrames(out) && writeBackgrounds(out);
    return ok ? 0 : 1;
}
