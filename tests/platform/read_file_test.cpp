// The bounded file read: only regular files within their size cap are read,
// and nothing that could block or grow without end is ever read from.
#include "platform/files/read_file.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using files::ReadResult;

// The cap handed to each read. A file of exactly 1000 bytes must be read and one of 1001 refused.
constexpr size_t kLimit = 1000;

class ReadFileTest : public ::testing::Test {
protected:
    // Writes size bytes of 'x' under the given name and returns the path. The same name used again
    // replaces the earlier file.
    std::string file(const std::string& name, size_t size) const
    {
        const std::string p = folder + "/" + name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p;
    }

    // Must stay declared before folder: members are initialized in declaration order, and folder
    // is taken from scratch.
    const ScratchFolder scratch{"morvax-read"};
    const std::string folder = scratch.path();
};

TEST_F(ReadFileTest, ARegularFileWithinItsLimitIsReadWhole)
{
    // Covers the empty file, the smallest non-empty one and one exactly at the limit. Because
    // bytes starts as "old", the read has to replace the content and not append to it.
    for (size_t size : {size_t(0), size_t(1), kLimit}) {
        std::string bytes = "old";
        EXPECT_EQ(files::readFile(file("f", size).c_str(), kLimit, bytes), ReadResult::Read) << size;
        EXPECT_EQ(bytes, std::string(size, 'x')) << size;
    }
}

// Each refused or missing path leaves the bytes empty and returns at once.
TEST_F(ReadFileTest, AnythingElseIsRefusedOrMissingWithoutBeingReadFrom)
{
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
    // careless open would hang the test.
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = folder + "/dangling";
    fs::create_symlink(folder + "/nothing", dangling);
    const std::string linked = folder + "/linked";
    fs::create_symlink(file("target", 10), linked);

    struct Case {
        const char* what;
        std::string path;
        ReadResult expected;
    };
    // /dev/zero has no end, so it has to be refused by its kind and not by a size. A path that
    // runs through a regular file counts as missing, like a dangling link.
    const Case cases[] = {
        {"a file one byte over its limit", file("big", kLimit + 1), ReadResult::Refused},
        {"a folder", folder, ReadResult::Refused},
        {"a FIFO with no writer", fifo, ReadResult::Refused},
        {"an endless device", "/dev/zero", ReadResult::Refused},
        {"a missing file", folder + "/missing", ReadResult::Missing},
        {"a path through a file", file("plain", 1) + "/below", ReadResult::Missing},
        {"a dangling link", dangling, ReadResult::Missing},
        {"the empty path", "", ReadResult::Missing},
        {"a link to a regular file", linked, ReadResult::Read},
    };
    for (const Case& c : cases) {
        std::string bytes = "old";
        EXPECT_EQ(files::readFile(c.path.c_str(), kLimit, bytes), c.expected) << c.what;
        if (c.expected != ReadResult::Read) {
            EXPECT_TRUE(bytes.empty()) << c.what;
        }
    }
    // A null path is handled as a missing file and must not be dereferenced.
    std::string bytes;
    EXPECT_EQ(files::readFile(nullptr, kLimit, bytes), ReadResult::Missing);
}

} // namespace
