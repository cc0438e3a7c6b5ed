#include "platform/graphics/font_face.h"

#include "platform/files/read_file.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>

namespace iplug::igraphics {

namespace {

// One FreeType library for the process: faces are made and dropped only on
// the UI thread, and the library itself lives until the process ends, as
// cairo may still hold a face of it in its caches.
FT_Library library()
{
    static FT_Library lib = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        if (FT_Init_FreeType(&lib) != 0)
            lib = nullptr;
    });
    return lib;
}

const cairo_user_data_key_t kFaceKey{};

// A font file is a few hundred KiB; the cap keeps a wrong file from filling
// memory.
constexpr size_t kMaxFontBytes = 32u << 20;

// A face made from memory, with the bytes it reads from: FreeType reads them
// for as long as the face lives, which cairo decides.
struct MemoryFace {
    std::string bytes;
    FT_Face face = nullptr;
};

void doneFace(void* data)
{
    auto* memoryFace = static_cast<MemoryFace*>(data);
    FT_Done_Face(memoryFace->face);
    delete memoryFace;
}

int sequenceLength(const unsigned char* s)
{
    const unsigned char c = s[0];
    int n = 0;
    unsigned min = 0;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, min = 0x10000;
    else
        return 0;
    unsigned cp = c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::unique_ptr<FontFace> FontFace::load(const std::string& path)
{
    FT_Library lib = library();
    if (!lib)
        return nullptr;
    auto memoryFace = std::make_unique<MemoryFace>();
    if (files::readFile(path.c_str(), kMaxFontBytes, memoryFace->bytes) != files::ReadResult::Read)
        return nullptr;
    const auto* data = reinterpret_cast<const FT_Byte*>(memoryFace->bytes.data());
    if (FT_New_Memory_Face(lib, data, FT_Long(memoryFace->bytes.size()), 0, &memoryFace->face) != 0)
        return nullptr;
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(memoryFace->face, 0);
    if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, memoryFace.get(), doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(memoryFace->face);
        return nullptr;
    }
    memoryFace.release();
    return std::unique_ptr<FontFace>(new FontFace(cairoFace));
}

FontFace::~FontFace()
{
    cairo_font_face_destroy(cairoFace);
}

std::string validUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        if (*s < 0x80) {
            out += char(*s++);
            continue;
        }
        if (const int n = sequenceLength(s)) {
            out.append(reinterpret_cast<const char*>(s), size_t(n));
            s += n;
            continue;
        }
        out += char(0xC0 | (*s >> 6));
        out += char(0x80 | (*s & 0x3F));
        ++s;
    }
    return out;
}

size_t nextCharacter(const std::string& utf8, size_t i)
{
    do
        ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80);
    return i;
}

} // namespace iplug::igraphics
