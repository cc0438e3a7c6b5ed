#pragma once

// The editing of one line of text, as the text entry and the file dialog's
// fields share it: characters (not bytes), a cursor, everything selected at
// first, a maximum length, and what the keys do to them.

#include <cstdint>
#include <string>

namespace iplug::igraphics {

class EditLine {
public:
    enum class Outcome { Ignored, Changed, Commit, Cancel };

    // maxLength counts characters; 0 or less: no limit.
    explicit EditLine(const std::string& utf8 = "", int maxLength = 0);

    void set(const std::string& utf8);
    // A key as X names it, with the text it typed.
    Outcome key(uint32_t keysym, const std::string& typed, bool control);
    // Typing replaces the selection; what would pass the length is dropped.
    void type(const std::string& utf8);
    // A click in the line ends the first selection.
    void unselect();

    std::string text() const;
    std::string beforeCursor() const;
    bool allSelected() const { return selected && !chars.empty(); }

private:
    std::u32string chars;
    size_t cursor = 0;
    bool selected = true;
    int maxLength;
};

} // namespace iplug::igraphics
