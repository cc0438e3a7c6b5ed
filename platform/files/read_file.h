#pragma once

#include <cstddef>
#include <string>

// The one way the instrument reads a file: whole, into memory, and only when
// it is a regular file no larger than what its kind can hold. It never blocks
// (a FIFO or a device is refused before it is read from), never throws, and
// says why it read nothing, so that every caller can fall back the same way.
namespace files {

enum class ReadResult {
    Read,       // the whole file is in `bytes`
    Missing,    // nothing at that path (a dangling link included)
    Refused,    // not a regular file, too large, or unreadable
};

// The largest files of each kind the instrument reads.
inline constexpr size_t kSettingsFileLimit = 64 * 1024;

// Reads the file at `path` into `bytes` (replacing what it held). On any
// result but Read, `bytes` is empty.
ReadResult readFile(const char* path, size_t limit, std::string& bytes) noexcept;

} // namespace files
