/*
 * Checks WDL_DirScan against real folders. First opens a folder and stands on its first entry,
 * Next moves on, and both give 0 as long as there is an entry to describe and -1 once there is
 * none. Apart from the device test, which reads /dev, the entries are made in a fresh scratch
 * folder.
 */
#include "platform/wdl/dirscan.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Kind = WDL_DirScan::Kind;

class DirScanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    // A failed assertion leaves only this helper; the test is marked as failed but goes on.
    void makeFile(const std::string& name) const
    {
        int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    // The map sorts by name, so comparisons do not depend on the system's order, and "." or ".."
    // would show up as an extra key.
    std::map<std::string, Kind> scanAll() const
    {
        std::map<std::string, Kind> seen;
        WDL_DirScan scan;
        for (int more = scan.First(folder.c_str()); more == 0; more = scan.Next())
            seen[scan.GetCurrentFN()] = scan.currentKind();
        return seen;
    }

    ScratchFolder scratch{"morvax-dirscan"};
    const std::string& folder = scratch.path();
};

TEST_F(DirScanTest, TellsFilesFromFoldersFifosAndLinks)
{
    makeFile("a.fxp");
    ASSERT_EQ(mkdir((folder + "/d.fxb").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder + "/pipe.fxb").c_str(), 0644), 0);
    ASSERT_EQ(symlink("a.fxp", (folder + "/to-file.fxp").c_str()), 0);
    ASSERT_EQ(symlink("d.fxb", (folder + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder + "/dangling.fxp").c_str()), 0);

    // Links are followed, so each takes the kind of its target, and one without a target is
    // Unknown rather than Other. Extensions play no part: "d.fxb" is a folder.
    const std::map<std::string, Kind> expected = {
        {"a.fxp", Kind::RegularFile},    {"d.fxb", Kind::Folder},       {"pipe.fxb", Kind::Other},
        {"to-file.fxp", Kind::RegularFile}, {"to-folder", Kind::Folder}, {"dangling.fxp", Kind::Unknown},
    };
    EXPECT_EQ(scanAll(), expected);
}

TEST_F(DirScanTest, DevicesAreNeitherFilesNorFolders)
{
    WDL_DirScan scan;
    bool sawNull = false;
    for (int more = scan.First("/dev"); more == 0; more = scan.Next()) {
        if (std::string(scan.GetCurrentFN()) != "null")
            continue;
        sawNull = true;
        EXPECT_FALSE(scan.GetCurrentIsRegularFile());
        EXPECT_FALSE(scan.GetCurrentIsDirectory());
    }
    // Without this the test would pass even if the loop never met the entry.
    EXPECT_TRUE(sawNull);
}

TEST_F(DirScanTest, KeepsTheSystemsOrder)
{
    for (const char* name : {"c.fxp", "a.fxp", "zz.fxb", "b.FXB", "m"})
        makeFile(name);
    // The folder must not change between the two readings, or their orders could differ.
    std::vector<std::string> systemOrder;
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            systemOrder.push_back(e->d_name);
    closedir(dir);

    std::vector<std::string> scanned;
    WDL_DirScan scan;
    for (int more = scan.First(folder.c_str()); more == 0; more = scan.Next())
        scanned.push_back(scan.GetCurrentFN());
    EXPECT_EQ(scanned, systemOrder);
}

TEST_F(DirScanTest, KeepsNamesOfAnyLengthAndBytes)
{
    // 251 letters and ".fxp" make 255 bytes, the usual Linux limit for one name.
    std::string longest(255 - 4, 'n');
    longest += ".fxp";
    std::string oddBytes = "\x01\xff\xfe line\nbreak \\ \"q\" *?.fxb";
    makeFile(longest);
    makeFile(oddBytes);

    auto seen = scanAll();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.count(longest), 1u);
    EXPECT_EQ(seen.count(oddBytes), 1u);

    WDL_DirScan scan;
    // The folder is given with its slash, which must not be doubled in the full name.
    ASSERT_EQ(scan.First((folder + "/").c_str()), 0);
    WDL_String full;
    scan.GetCurrentFullFN(&full);
    EXPECT_EQ(full.str(), folder + "/" + scan.GetCurrentFN()) << "one slash between folder and name";
}

TEST_F(DirScanTest, MissingOrEmptyFolderGivesNoEntry)
{
    // One scanner goes through every failure, so nothing may linger from the call before.
    WDL_DirScan scan;
    EXPECT_EQ(scan.First(folder.c_str()), -1) << "empty";
    EXPECT_EQ(scan.Next(), -1);
    EXPECT_EQ(scan.First((folder + "/missing").c_str()), -1);
    EXPECT_EQ(scan.Next(), -1);
    EXPECT_EQ(scan.First(nullptr), -1);
    EXPECT_STREQ(scan.GetCurrentFN(), "");
    EXPECT_FALSE(scan.GetCurrentIsRegularFile());
}

TEST_F(DirScanTest, ScanCanStartAgain)
{
    makeFile("one.fxp");
    WDL_DirScan scan;
    ASSERT_EQ(scan.First(folder.c_str()), 0);
    EXPECT_EQ(scan.Next(), -1);
    // First must rewind a scan that has already run out.
    ASSERT_EQ(scan.First(folder.c_str()), 0);
    EXPECT_STREQ(scan.GetCurrentFN(), "one.fxp");
}

} // namespace
