/*
 * Builds printf-style text for the set and append calls, which both pass their arguments to one
 * helper. The helper writes into its own buffer before the string changes, so an argument may
 * point into the string itself.
 */
#include "platform/wdl/wdl_string.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::string formatted(int maxLength, const char* format, va_list args)
{
    if (maxLength <= 0)
        return {};
    // The extra byte holds the terminator: with a limit of 4, "12345" becomes "1234".
    std::vector<char> buffer(size_t(maxLength) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return buffer.data();
}

} // namespace

void WDL_String::SetFormatted(int maxLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    text = formatted(maxLength, format, args);
    va_end(args);
}

void WDL_String::AppendFormatted(int maxLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    text += formatted(maxLength, format, args);
    va_end(args);
}
