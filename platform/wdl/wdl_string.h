#pragma once

#include <string>

// The growable string the instrument passes around for paths, names and
// value texts. The formatted setters cut their result to `maxLength`
// characters, which is how value texts are bounded.
class WDL_String {
public:
    WDL_String() = default;
    WDL_String(const char* text) : text(text ? text : "") {}

    const char* Get() const { return text.c_str(); }
    int GetLength() const { return int(text.size()); }
    void Set(const char* s) { text = s ? s : ""; }
    void Append(const char* s) { text += s ? s : ""; }
    void SetFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AppendFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Clear() { text.clear(); }

    const std::string& str() const { return text; }

private:
    std::string text;
};
