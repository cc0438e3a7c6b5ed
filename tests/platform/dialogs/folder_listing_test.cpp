/*
 * Checks how a folder's entries are chosen and sorted for a file dialog, and how folder paths are
 * cleaned up and joined. The fixture fills a scratch folder with entries that each try one rule of
 * the filter. One vector is reused for every listing, so listFolder must replace its contents
 * rather than add to them.
 */
#include "platform/dialogs/folder_listing.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace iplug::igraphics;

namespace {

class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        // "fxp" has no dot and "x.fxpx" runs on past the type, so neither may pass as an .fxp
        // file.
        for (const char* f : {"b.fxp", "A.FXB", "c.txt", ".hidden.fxp", "fxp", "x.fxpx"})
            std::ofstream(scratch.path() + "/" + f) << "x";
        for (const char* d : {"Sub", "another", ".git"})
            mkdir((scratch.path() + "/" + d).c_str(), 0700);
        // Its extension would be accepted, so only the kind of entry can keep it out.
        mkfifo((scratch.path() + "/pipe.fxp").c_str(), 0600);
        symlink("Sub", (scratch.path() + "/zlink").c_str());
    }
    ScratchFolder scratch;
};

} // namespace

TEST_F(FolderListingTest, FoldersFirstThenFilesOfTheTypesEachSortedWithoutCase)
{
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(listFolder(scratch.path(), "fxp fxb", false, entries));
    const std::vector<FolderEntry> expected = {
        {"..", true}, {"another", true}, {"Sub", true}, {"zlink", true}, {"A.FXB", false}, {"b.fxp", false}};
    EXPECT_EQ(entries, expected) << "no hidden entry, no FIFO, no other type";
    ASSERT_TRUE(listFolder(scratch.path(), "", false, entries));
    // Four folders, counting "..", and five visible files.
    EXPECT_EQ(entries.size(), 9u) << "every regular file without a filter";
    ASSERT_TRUE(listFolder(scratch.path(), "fxp", true, entries));
    EXPECT_EQ(entries.size(), 4u) << "folders only";
    ASSERT_TRUE(listFolder("/", "", true, entries));
    EXPECT_TRUE(entries.empty() || entries[0].name != "..") << "nothing above the root";
    EXPECT_FALSE(listFolder(scratch.path() + "/missing", "", false, entries));
    EXPECT_TRUE(entries.empty());
}

TEST(FolderPaths, AreNormalisedAndJoined)
{
    // ".." takes away the part before it and stops at the root.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/a/b/", "/a/b"}, {"/a/b", "/a/b"}, {"/a/b/..", "/a"}, {"/a/./b//c", "/a/b/c"},
                 {"", "/"},         {"/..", "/"},     {"/", "/"}};
    for (const Case& c : cases)
        EXPECT_EQ(normalFolder(c.in), c.out) << c.in;
    EXPECT_EQ(joinPath("/", "x"), "/x");
    EXPECT_EQ(joinPath("/a", "x"), "/a/x");
    EXPECT_EQ(joinPath("/a/", "x"), "/a/x");
}
