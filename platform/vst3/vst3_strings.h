#pragma once

#include "platform/vst3/vst3_types.h"

#include <cstring>
#include <string>

namespace vst3 {

// UTF-8 into a terminated UTF-16 field of `capacity` units, cut to fit.
void toUtf16(const char* text, TChar* out, int capacity);
// A terminated UTF-16 text of at most `capacity` units as UTF-8.
std::string fromUtf16(const TChar* text, int capacity = 128);

// Copies a terminated text into a char field, cut to fit and terminated.
template <size_t N>
void copyField(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

} // namespace vst3
