#pragma once

#include <memory>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug::igraphics {

// A font file read through FreeType, as a cairo font face.
class FontFace {
public:
    // Null when the file is missing or no font.
    static std::unique_ptr<FontFace> load(const std::string& path);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    cairo_font_face_t* face() const { return cairoFace; }

private:
    explicit FontFace(cairo_font_face_t* face) : cairoFace(face) {}
    cairo_font_face_t* cairoFace;
};

// The text as valid UTF-8: each byte that does not start or continue a
// well-formed sequence stands for its Latin-1 character, so text from old
// program files shows as it was meant and never stops the drawing.
std::string validUtf8(const char* text);
// Where the next character of a UTF-8 text starts after the one at i.
size_t nextCharacter(const std::string& utf8, size_t i);

} // namespace iplug::igraphics
