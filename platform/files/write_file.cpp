/*
 * Replaces a file's content through one descriptor: open, check, truncate, write, close. The first
 * step that fails decides the result.
 */
#include "platform/files/write_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

bool writeAll(int fd, const void* data, size_t size) noexcept
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, next, size);
        if (n < 0) {
            // Nothing was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        next += n;
        size -= size_t(n);
    }
    return true;
}

bool writeFile(const char* path, const void* data, size_t size) noexcept
{
    if (!path || !*path)
        return false;
    // Not truncated on opening: what is found there is checked first.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info;
    // The order matters: nothing is truncated before the descriptor is known to be a regular file.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0 &&
              writeAll(fd, data, size);
    // close comes first in the expression, so it runs even after a failure.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace files
