#pragma once

#include <cstddef>

namespace files {

// Writes `size` bytes as the whole content of the file at `path`, creating
// it when missing. Only a regular file is written: a FIFO, a device or a
// folder at that path is refused without blocking, and left as it was. True
// when every byte reached the file.
bool writeFile(const char* path, const void* data, size_t size) noexcept;

// Writes `size` bytes to the open descriptor `fd`, on through short and
// interrupted writes. True when every byte was written.
bool writeAll(int fd, const void* data, size_t size) noexcept;

} // namespace files
