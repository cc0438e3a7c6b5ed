#include "platform/files/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Closes the descriptor whatever way the read ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ReadResult openFailure(int error)
{
    return error == ENOENT || error == ENOTDIR ? ReadResult::Missing : ReadResult::Refused;
}

// Reads until the end of the file, but never more than `limit` + 1 bytes: a
// file that grew past its limit since fstat is refused, not cut.
bool readUpTo(int fd, size_t limit, std::string& bytes)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (bytes.size() + size_t(n) > limit)
            return false;
        bytes.append(buffer, size_t(n));
    }
}

} // namespace

ReadResult readFile(const char* path, size_t limit, std::string& bytes) noexcept
{
    bytes.clear();
    if (!path || !*path)
        return ReadResult::Missing;
    // Opening without blocking: a FIFO with no writer would wait here for
    // ever otherwise. Whatever it is, it is refused below before any read.
    const Descriptor file{::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return openFailure(errno);
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        size_t(info.st_size) > limit)
        return ReadResult::Refused;
    try {
        bytes.reserve(size_t(info.st_size));
        if (readUpTo(file.fd, limit, bytes))
            return ReadResult::Read;
    } catch (const std::bad_alloc&) {
        // Treated as any other file that cannot be read.
    }
    bytes.clear();
    return ReadResult::Refused;
}

} // namespace files
