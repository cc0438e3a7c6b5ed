/*
 * Exercises the private-profile functions and the PrivateProfile class against real files in a
 * temporary folder. The tests share one path, ini: helpers write or read its raw bytes, while get
 * and put go through the functions under test, so what a caller sees can be compared with what is
 * on disk. The early tests cover lookup, truncation and layout. Later ones cover permission bits,
 * links, unreadable files and failed writes, where the old content must survive. A randomized test
 * ties reader and writer together, and the last group checks PrivateProfile's status values and
 * the limits on what may be read, created or rewritten.
 */
#include "platform/wdl/profile.h"

#include "platform/files/read_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder that is also HOME, so nothing the code
// might derive from the home folder can touch the real one.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/profile_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The value is copied into savedHome before setenv runs, because changing the variable may
        // invalidate the pointer that getenv returned.
        const char* home = std::getenv("HOME");
        hadHome = home != nullptr;
        if (hadHome)
            savedHome = home;
        setenv("HOME", folder.c_str(), 1);
        ini = folder + "/morvax.ini";
    }

    // Puts HOME back as it was found. An unset variable and an empty one are different states,
    // which is why hadHome is kept beside savedHome.
    void TearDown() override
    {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        // The overload taking an error code does not report a failed removal by throwing, so
        // cleanup cannot turn a finished test into an exception.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Looks a key up in ini and checks the returned count on the way: it must equal the length of
    // the text before the terminator. The buffer starts filled with a non-zero byte, so a call
    // that wrote nothing would show up as a full-length string and a wrong count. The odd-looking
    // default "<default>" lets a test tell an absent key from one that is present but empty.
    std::string get(const char* section, const char* key, const char* def = "<default>", int size = 1024) const
    {
        std::string out(size_t(size), '\x7f');
        const int n = GetPrivateProfileString(section, key, def, out.data(), size, ini.c_str());
        EXPECT_EQ(n, int(std::strlen(out.c_str()))) << "returned count";
        // Going through c_str() drops the filler bytes after the first terminator; returning out
        // itself would keep all size bytes.
        return out.c_str();
    }

    // Passes its arguments on unchanged, null pointers included, so the tests of refused writes
    // can use it too.
    bool put(const char* section, const char* key, const char* value) const
    {
        return WritePrivateProfileString(section, key, value, ini.c_str());
    }

    // Replaces the whole file with exactly these bytes. The stream is a temporary, so it is
    // flushed and closed at the end of the statement and the next call sees the full content.
    void writeFile(const std::string& content) const
    {
        std::ofstream(ini, std::ios::binary) << content;
    }

    // Returns the raw bytes, line endings included. A file that cannot be opened gives an empty
    // string and not a failure, so a test that cares about existence has to check that separately.
    std::string readFile() const
    {
        std::ifstream in(ini, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Collects the names in a set because directory order is unspecified. Comparing the whole set
    // also exposes a stray temporary file, whatever its name.
    std::set<std::string> folderEntries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    // stat follows links, so for a link this is the mode of its target. The mask drops the file
    // type bits and keeps the permission, set-id and sticky bits.
    static mode_t modeOf(const std::string& path)
    {
        struct stat st{};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    std::string folder;
    // SetUp fills in the path but creates no file, so a test starts with ini absent.
    std::string ini;
    std::string savedHome;
    bool hadHome = false;
};

// One row of a test table. Depending on the test, value is what gets written, what a lookup must
// return, or input that must be refused; in that last case section or value may be null.
struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

TEST_F(Profile, ValuesRoundTripThroughTheFile)
{
    // The prefix is 11 characters long, so the path comes to 300. It is a named variable because
    // the table keeps a pointer into it.
    const std::string longPath = "/home/user/" + std::string(300 - 11, 'p');
    const Entry entries[] = {
        {"Startup Bank", "File", "/home/user/Banks/Factory 1.fxb"},
        {"Editor", "Scale", "0.500000"},
        {"Editor", "Show Parameters", "true"},
        {"Global", "Path to Program Files", longPath.c_str()},
        {"MIDI Control", "CC7", "0"},
        {"MIDI Control", "CC119", "50"},
        {"MIDI Global", "MIDI Thru", ""},
        {"Odd", "equals", "a=b=c"},
        {"Odd", "spaces", "  padded  "},
        {"Odd", "brackets", "[not a section]"},
    };
    // All rows are written before the first is read, so a later write that damaged an earlier
    // entry would be noticed.
    for (const Entry& e : entries)
        ASSERT_TRUE(put(e.section, e.key, e.value)) << e.section << "/" << e.key;
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << e.section << "/" << e.key);
        EXPECT_EQ(get(e.section, e.key), e.value);
    }

    // Overwriting a key changes only that key.
    ASSERT_TRUE(put("Editor", "Scale", "1.000000"));
    EXPECT_EQ(get("Editor", "Scale"), "1.000000");
    EXPECT_EQ(get("Editor", "Show Parameters"), "true");
    EXPECT_EQ(readFile().find("0.500000"), std::string::npos) << "the old value is gone";
}

TEST_F(Profile, AbsentFileSectionOrKeyGivesTheDefault)
{
    // This has to come before the first put, while the file does not exist yet.
    EXPECT_EQ(get("Editor", "Scale", "fallback"), "fallback") << "no file";
    EXPECT_FALSE(fs::exists(ini)) << "reading creates nothing";

    ASSERT_TRUE(put("Editor", "Scale", "0.5"));
    EXPECT_EQ(get("Editor", "Open Alt View", "false"), "false") << "no key";
    EXPECT_EQ(get("MIDI Control", "CC1", "-1"), "-1") << "no section";
    EXPECT_EQ(get("Editor", "Scale", "x"), "0.5") << "present key ignores the default";
    EXPECT_EQ(get("Editor", "Missing", nullptr), "") << "no default at all";

    // With no room even for a terminator, the call must return 0 and leave the old bytes alone.
    char out[4] = "abc";
    EXPECT_EQ(GetPrivateProfileString("Editor", "Scale", "d", out, 0, ini.c_str()), 0);
    EXPECT_STREQ(out, "abc") << "a buffer of size 0 is not touched";
}

TEST_F(Profile, ValuesAreCutToTheBufferSizeLessOne)
{
    ASSERT_TRUE(put("MIDI Global", "MIDI Thru", "false"));
    struct Cut {
        int size;
        const char* expected;
    };
    // One byte of the size goes to the terminator: "false" has 5 letters, so size 5 yields "fals"
    // and size 6 is the smallest that holds it whole. Size 1 leaves room for the terminator alone.
    const Cut cuts[] = {{1, ""}, {2, "f"}, {5, "fals"}, {6, "false"}, {64, "false"}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        EXPECT_EQ(get("MIDI Global", "MIDI Thru", "", c.size), c.expected);
        // "truer" also has 5 letters, so it is cut at the same sizes: size 5 gives "true". At size
        // 64, substr stops at the end of the string and the whole default is expected.
        EXPECT_EQ(get("MIDI Global", "absent", "truer", c.size), std::string("truer").substr(0, size_t(c.size - 1)))
            << "the default is cut the same way";
    }
}

TEST_F(Profile, WritingASectionReplacesItsKeysAndNothingElse)
{
    // [Startup Bank] appears twice on purpose. Replacing the section must clear the keys under
    // both headers, or "Stray" would still be found through the second one.
    writeFile("[Startup Bank]\n"
              "File=/a.fxb\n"
              "Old=1\n"
              "\n"
              "[Editor]\n"
              "Scale=0.5\n"
              "\n"
              "[Startup Bank]\n"
              "Stray=2\n");
    // The list is a run of null-terminated strings closed by an empty string. This literal begins
    // with a null byte, so it is an empty list: the keys go, while the headers and blank lines
    // stay.
    ASSERT_TRUE(WritePrivateProfileSection("Startup Bank", "\0", ini.c_str()));
    EXPECT_EQ(readFile(), "[Startup Bank]\n"
                          "\n"
                          "[Editor]\n"
                          "Scale=0.5\n"
                          "\n"
                          "[Startup Bank]\n");
    EXPECT_EQ(get("Startup Bank", "File"), "<default>");
    EXPECT_EQ(get("Startup Bank", "Stray"), "<default>");

    // Then the way a startup bank is chosen: empty the section, write the key.
    ASSERT_TRUE(put("Startup Bank", "File", "/b.fxb"));
    EXPECT_EQ(get("Startup Bank", "File"), "/b.fxb");

    // The literal's own terminator follows the written \0, which gives the double null that closes
    // the list after two entries.
    ASSERT_TRUE(WritePrivateProfileSection("Editor", "Scale=1.0\0Show Parameters=true\0", ini.c_str()));
    EXPECT_EQ(get("Editor", "Scale"), "1.0");
    EXPECT_EQ(get("Editor", "Show Parameters"), "true");
    EXPECT_EQ(get("Startup Bank", "File"), "/b.fxb");

    ASSERT_TRUE(WritePrivateProfileSection("MIDI Control", "\0", ini.c_str()));
    EXPECT_NE(readFile().find("[MIDI Control]"), std::string::npos) << "a missing section is created";
    ASSERT_TRUE(WritePrivateProfileSection("MIDI Control", nullptr, ini.c_str())) << "no list at all: emptied";
}

// Everything a write does not concern stays as it was, in its place:
// comments, blank lines, malformed lines, other sections and keys.
TEST_F(Profile, WritesKeepOrderAndUntouchedLines)
{
    // The blank lines and the missing final newline decide where added text must go, so they are
    // part of the test and should not be tidied.
    writeFile("; written by hand\n"
              "[Editor]\n"
              "Scale=0.5\n"
              "garbage line\n"
              "Open Alt View=false\n"
              "\n"
              "[Global]\n"
              "Path to Program Files=/home/u\n"
              "\n"
              "[MIDI Global]\n"
              "MIDI Thru=true");   // no newline at the end
    // Four kinds of write follow: replacing a value in place, adding a key to a section in the
    // middle, adding one to a last line without a newline, and adding a new section.
    ASSERT_TRUE(put("Editor", "Scale", "2.000000"));
    ASSERT_TRUE(put("Editor", "Show Parameters", "true"));
    ASSERT_TRUE(put("MIDI Global", "Ignore Program Change", "false"));
    ASSERT_TRUE(put("MIDI Control", "CC7", "0"));
    // "Show Parameters" lands after the last non-blank line of [Editor], ahead of the blank
    // separator. "MIDI Thru=true" first gains its missing newline, or the added key would run on
    // in the same line. The new section is set off by a blank line.
    EXPECT_EQ(readFile(), "; written by hand\n"
                          "[Editor]\n"
                          "Scale=2.000000\n"
                          "garbage line\n"
                          "Open Alt View=false\n"
                          "Show Parameters=true\n"
                          "\n"
                          "[Global]\n"
                          "Path to Program Files=/home/u\n"
                          "\n"
                          "[MIDI Global]\n"
                          "MIDI Thru=true\n"
                          "Ignore Program Change=false\n"
                          "\n"
                          "[MIDI Control]\n"
                          "CC7=0\n");
}

TEST_F(Profile, ParsesLenientlyAndMatchesExactly)
{
    // A line is split at its first '=' and neither side is trimmed, so "Scale = 0.75" holds the
    // key "Scale " with a trailing space and the value " 0.75". Headers are treated more loosely:
    // blanks before the bracket and text after it are accepted.
    writeFile("Orphan=before any section\n"
              "[Editor]\n"
              "Scale = 0.75\n"
              "scale=0.25\n"
              "Scale=0.5\n"
              "Scale=0.9\n"
              "[unterminated\n"
              "Open Alt View=true\n"
              "  [MIDI Global]  ; indented\n"
              "MIDI Thru=\n"
              "=no key\n"
              "[editor]\n"
              "Show Parameters=true\n");
    struct Lookup {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Lookup lookups[] = {
        {"Editor", "Scale", "0.5"},                 // the first exact key; "Scale " and "scale" are others
        {"Editor", "Scale ", " 0.75"},
        {"Editor", "Open Alt View", "true"},        // a malformed header does not end the section
        {"", "Orphan", "<default>"},                // lines before any header belong to no section
        {"MIDI Global", "MIDI Thru", ""},           // present and empty: not the default
        {"MIDI Global", "", "<default>"},
        {"Editor", "Show Parameters", "<default>"}, // sections are case-sensitive
        {"editor", "Show Parameters", "true"},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(testing::Message() << "[" << l.section << "] " << l.key);
        EXPECT_EQ(get(l.section, l.key), l.expected);
    }
}

TEST_F(Profile, ReadsAndKeepsAFileWithCRLFLines)
{
    // The carriage return belongs to the line ending and not to the value. If it were kept, a
    // comparison with "true" would fail.
    writeFile("[Editor]\r\n"
              "Scale=0.5\r\n"
              "Open Alt View=true\r\n"
              "\r\n"
              "[Global]\r\n"
              "Path to Program Files=/home/u\r\n");
    EXPECT_EQ(get("Editor", "Scale"), "0.5");
    EXPECT_EQ(get("Editor", "Open Alt View"), "true") << "exactly \"true\", no carriage return";
    EXPECT_EQ(get("Global", "Path to Program Files"), "/home/u");

    ASSERT_TRUE(put("Editor", "Scale", "1.0"));
    ASSERT_TRUE(put("Editor", "Show Parameters", "false"));
    ASSERT_TRUE(put("MIDI Global", "MIDI Thru", "true"));
    ASSERT_TRUE(WritePrivateProfileSection("Global", "Path to Program Files=/tmp\0", ini.c_str()));
    // Lines that the writes add or replace take the file's CRLF ending too, including the blank
    // separator before the new section, so the file does not end up with mixed endings.
    EXPECT_EQ(readFile(), "[Editor]\r\n"
                          "Scale=1.0\r\n"
                          "Open Alt View=true\r\n"
                          "Show Parameters=false\r\n"
                          "\r\n"
                          "[Global]\r\n"
                          "Path to Program Files=/tmp\r\n"
                          "\r\n"
                          "[MIDI Global]\r\n"
                          "MIDI Thru=true\r\n");
}

TEST_F(Profile, ARewriteKeepsThePermissionBits)
{
    // 0444 is in the list because a rewrite must succeed and keep the mode even where the file
    // itself is read-only. 0666 would lose bits if the process umask were applied to a rewrite.
    const mode_t modes[] = {0600, 0640, 0666, 0444};
    for (mode_t mode : modes) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        ASSERT_TRUE(put("Editor", "Scale", "0.5"));
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        ASSERT_TRUE(put("Editor", "Scale", "1.0"));
        EXPECT_EQ(modeOf(ini), mode);
        ASSERT_TRUE(WritePrivateProfileSection("Editor", "\0", ini.c_str()));
        EXPECT_EQ(modeOf(ini), mode);
        // Makes the file writable for its owner again before the next round.
        ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
    }
}

TEST_F(Profile, ANewFileGetsTheUsualModeUnderTheProcessUmask)
{
    const mode_t masks[] = {022, 027, 0};
    for (mode_t mask : masks) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        // An existing file keeps its mode on a rewrite, so it has to go first for the write to
        // create a new one.
        fs::remove(ini);
        const mode_t old = umask(mask);
        // The result is stored and checked after the umask is restored. A failing ASSERT returns
        // from the test at once and would leave the changed umask to the tests that follow.
        const bool written = put("Editor", "Scale", "0.5");
        umask(old);
        ASSERT_TRUE(written);
        // For example, 0666 under umask 027 gives 0640, and under 022 it gives 0644.
        EXPECT_EQ(modeOf(ini), 0666 & ~mask);
    }
}

TEST_F(Profile, WritesIntoAMissingFolderFail)
{
    const std::string missing = folder + "/no such folder/morvax.ini";
    EXPECT_FALSE(WritePrivateProfileString("Editor", "Scale", "0.5", missing.c_str()));
    EXPECT_FALSE(WritePrivateProfileSection("Editor", "\0", missing.c_str()));
    EXPECT_FALSE(fs::exists(folder + "/no such folder"));

    writeFile("[Editor]\n");
    // Here a regular file stands where a folder would be needed, which is a different failure from
    // a folder that does not exist.
    const std::string underAFile = ini + "/inner.ini";
    EXPECT_FALSE(WritePrivateProfileString("Editor", "Scale", "0.5", underAFile.c_str()));

    char out[8];
    // Reading from the missing folder is no error: the default "d" is copied and its length, 1, is
    // returned.
    EXPECT_EQ(GetPrivateProfileString("Editor", "Scale", "d", out, 8, missing.c_str()), 1);
    EXPECT_STREQ(out, "d");
}

// A file that exists but cannot be read must not be replaced by one that
// holds only the new key. Permission bits do not stop root, so a link that
// points at itself and a folder in the file's place stand in for it.
TEST_F(Profile, AFileThatCannotBeReadIsNotReplaced)
{
    ASSERT_EQ(symlink(ini.c_str(), ini.c_str()), 0);
    EXPECT_FALSE(put("Editor", "Scale", "0.5"));
    EXPECT_FALSE(WritePrivateProfileSection("Editor", "\0", ini.c_str()));
    EXPECT_TRUE(fs::is_symlink(ini)) << "the link is still there";
    // Removes the link itself and does not follow it, which frees the name for the folder case.
    fs::remove(ini);

    fs::create_directory(ini);
    EXPECT_FALSE(put("Editor", "Scale", "0.5"));
    EXPECT_TRUE(fs::is_directory(ini));
    // The single entry also shows that the refused write left no temporary file beside the folder.
    EXPECT_EQ(folderEntries(), std::set<std::string>{"morvax.ini"});
}

// A configuration file kept elsewhere and linked in stays linked.
TEST_F(Profile, WritesThroughASymbolicLink)
{
    const std::string real = folder + "/real.ini";
    std::ofstream(real) << "[Editor]\nScale=0.5\n";
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The target is relative, so it is resolved from the folder that holds the link and not from
    // the working directory.
    ASSERT_EQ(symlink("real.ini", ini.c_str()), 0);
    ASSERT_TRUE(put("Editor", "Scale", "1.0"));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(get("Editor", "Scale"), "1.0");
    // The target's mode must survive as well, since the rewrite concerns the file behind the link.
    EXPECT_EQ(modeOf(real), mode_t(0640));
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"morvax.ini", "real.ini"}));
}

TEST_F(Profile, RefusedWritesLeaveTheFileAsItWas)
{
    // Content is compared after each attempt, so a call that returns false but has already changed
    // the file fails too.
    const std::string before = "[Editor]\nScale=0.5\n";
    writeFile(before);
    const Entry refused[] = {
        {"Edi]tor", "Scale", "1"},
        {"Editor", "Sc=ale", "1"},
        {"Editor", "", "1"},
        {"Editor", "Scale\n", "1"},
        {"Editor", "[Injected]", "1"},         // read back as a section header
        {"Editor", " \t[Injected", "1"},
        {"Editor", "Scale\r", "1"},
        {"Editor", "Scale", nullptr},
        {nullptr, "Scale", "1"},
    };
    for (const Entry& e : refused) {
        SCOPED_TRACE(testing::Message() << (e.section ? e.section : "(null)") << "/" << (e.key ? e.key : "(null)"));
        EXPECT_FALSE(put(e.section, e.key, e.value));
        EXPECT_EQ(readFile(), before);
    }
    // A line break would make a second line, which the reader would not
    // read back as part of the value: the value is refused whole.
    for (const char* value : {"0.75\n[Injected]\nx=1", "0.75\r", "a\rb"}) {
        // A carriage return at the very end counts as well: the reader would take "0.75\r" for a
        // value with a CRLF ending and give back "0.75".
        EXPECT_FALSE(put("Editor", "Scale", value));
        EXPECT_EQ(readFile(), before);
    }
}

TEST_F(Profile, NoTemporaryFileIsLeftBehind)
{
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(put("MIDI Control", ("CC" + std::to_string(i)).c_str(), "1"));
        ASSERT_TRUE(WritePrivateProfileSection("Startup Bank", "\0", ini.c_str()));
    }
    EXPECT_EQ(folderEntries(), std::set<std::string>{"morvax.ini"});

    // A write that fails half-way (the file size limit stops it) keeps the
    // old file whole and removes its temporary file.
    const std::string before = readFile();
    // The value alone is four times the limit of 1024 bytes set below, so the new content cannot
    // be written in full.
    const std::string big(4096, 'x');
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // an error that the code under test can handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowering just the soft limit leaves the hard one in place, so the old value can be restored
    // without special rights.
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = put("Global", "Path to Program Files", big.c_str());
    // The limit holds for the whole process, so it is lifted before any check runs; otherwise test
    // output sent to a file could hit it too.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(), before);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"morvax.ini"});
}

// The writer writes only what the reader reads back: over random keys and
// values, a write either succeeds and every key written so far reads back
// as written, or is refused and leaves the file byte for byte as it was.
TEST_F(Profile, WhatIsWrittenIsReadBackOrRefused)
{
    // The seed is fixed and the numbers are reduced with %, not with a library distribution whose
    // results may differ between implementations, so a failure can be repeated.
    std::mt19937 random(20261219);
    // Mostly characters that mean something to the parser, so that short strings hit the edge
    // cases often.
    const std::string alphabet = "aZ9 \t=[];#.\r\n";
    // Gives a string of 0 to longest characters. Empty keys and values therefore occur as well.
    const auto text = [&](size_t longest) {
        std::string t(random() % (longest + 1), ' ');
        for (char& c : t)
            c = alphabet[random() % alphabet.size()];
        return t;
    };
    // What the reader can find again, said independently of the writer.
    const auto readable = [](const std::string& key, const std::string& value) {
        // Leading blanks are skipped because the reader does so before a header: in " \t[a" the
        // first other character is at index 2 and is '[', so the key is not readable. A key made
        // of blanks alone is fine. A value may hold '=' or '[', since the line is split at its
        // first '='.
        const size_t first = key.find_first_not_of(" \t");
        return !key.empty() && key.find_first_of("=\r\n") == std::string::npos &&
               (first == std::string::npos || key[first] != '[') && value.find_first_of("\r\n") == std::string::npos;
    };

    writeFile("; kept as written\n[Editor]\nScale=0.5\n");
    // Starts with the entry already in the file, so that one is checked too. Writing the same
    // section and key again replaces the expected value.
    std::map<std::pair<std::string, std::string>, std::string> written{{{"Editor", "Scale"}, "0.5"}};
    const char* const sections[] = {"Editor", "MIDI Control", "New"};
    for (int i = 0; i < 300; ++i) {
        const std::string section = sections[random() % 3];
        const std::string key = text(5);
        const std::string value = text(8);
        SCOPED_TRACE(testing::Message() << "[" << section << "] \"" << key << "\" = \"" << value << "\"");
        const std::string before = readFile();
        const bool ok = put(section.c_str(), key.c_str(), value.c_str());
        // Checked in both directions: accepting an unreadable pair is as wrong as refusing a
        // readable one.
        ASSERT_EQ(ok, readable(key, value));
        if (ok)
            written[{section, key}] = value;
        else
            ASSERT_EQ(readFile(), before);
        // All entries are read again in each round, after refused writes too, so damage to an
        // older key is reported at the write that caused it.
        for (const auto& [where, v] : written)
            ASSERT_EQ(get(where.first.c_str(), where.second.c_str()), v) << "[" << where.first << "] " << where.second;
    }
    // rfind with position 0 can match at the start only, so the comment must still be the first
    // line.
    EXPECT_EQ(readFile().rfind("; kept as written\n", 0), 0u);
}

// The file read once for many lookups gives what each one-off read gives.
TEST_F(Profile, OneReadServesEveryLookup)
{
    // [Editor] occurs twice: "Scale" must come from its first line and "Open Alt View" must still
    // be found under the second header.
    const std::string text = "[Editor]\nScale=0.5\nScale=0.9\n[MIDI Control]\nCC7=0\n[Editor]\nOpen Alt View=true\n";
    writeFile(text);
    PrivateProfile fromFile, fromText;
    ASSERT_EQ(fromFile.load(ini.c_str()), PrivateProfile::Status::Read);
    ASSERT_EQ(fromText.parse(text), PrivateProfile::Status::Read);
    fs::remove(ini);     // nothing more is read from the file
    char out[16];
    const Entry lookups[] = {{"Editor", "Scale", "0.5"}, {"Editor", "Open Alt View", "true"},
                             {"MIDI Control", "CC7", "0"}, {"MIDI Control", "CC8", "none"}};
    for (const PrivateProfile* profile : {&fromFile, &fromText}) {
        for (const Entry& e : lookups) {
            profile->getString(e.section, e.key, "none", out, sizeof out);
            EXPECT_STREQ(out, e.value) << e.section << "/" << e.key;
        }
    }
    // The length is given because a view built from the bare literal would end at the null byte
    // after 8 characters. All 17 bytes are needed for the null to be seen as content.
    EXPECT_EQ(fromText.parse(std::string_view("[Editor]\0Scale=1\n", 17)), PrivateProfile::Status::NotText);
    // fromText held "Scale=0.5" from the earlier parse, so getting the default shows that a failed
    // parse also drops the old entries.
    fromText.getString("Editor", "Scale", "none", out, sizeof out);
    EXPECT_STREQ(out, "none") << "nothing is taken from a text that is none";
}

// Files that are no settings file: each is refused without being read
// from, reads as absent, and is never rewritten.
TEST_F(Profile, AFileThatIsNoSettingsFileIsNeitherReadNorRewritten)
{
    // One kind of unusable path: make puts it in place of ini, and status is what load must report
    // for it.
    struct Case {
        const char* what;
        std::function<void()> make;
        PrivateProfile::Status status;
    };
    // The two regular-file cases begin with these valid lines, so getting the default for "Scale"
    // shows that no part of a refused file is used. With the 19 bytes here, the oversized case
    // ends up 19 bytes over the limit.
    const std::string text = "[Editor]\nScale=0.5\n";
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }, PrivateProfile::Status::Refused},
        {"a folder", [&] { fs::create_directory(ini); }, PrivateProfile::Status::Refused},
        {"a file too large", [&] { writeFile(text + std::string(files::kSettingsFileLimit, ';')); },
         PrivateProfile::Status::Refused},
        {"a file that is not text", [&] { writeFile(text + std::string(1, '\0')); }, PrivateProfile::Status::NotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all copes with each kind the cases leave behind, the folder included.
        fs::remove_all(ini);
        c.make();
        const auto type = fs::symlink_status(ini).type();
        // Content is compared for regular files alone; opening the FIFO here would block, as it
        // has no writer.
        const std::string before = fs::is_regular_file(ini) ? readFile() : "";
        PrivateProfile profile;
        EXPECT_EQ(profile.load(ini.c_str()), c.status);
        EXPECT_EQ(get("Editor", "Scale"), "<default>");
        EXPECT_FALSE(put("Editor", "Scale", "1.0"));
        EXPECT_FALSE(WritePrivateProfileSection("Editor", "\0", ini.c_str()));
        EXPECT_FALSE(CreatePrivateProfile(ini.c_str()));
        // A rewrite that put a new file in place of the FIFO or folder would change the type, even
        // where there is no content to compare.
        EXPECT_EQ(fs::symlink_status(ini).type(), type);
        if (fs::is_regular_file(ini)) {
            EXPECT_EQ(readFile(), before);
        }
    }
}

// Nothing is created or written outside the file's folder through a link:
// neither the target of a dangling link nor a file linked in from elsewhere.
TEST_F(Profile, NoLinkLeadsAWriteOutOfTheFolder)
{
    const std::string inner = folder + "/settings";
    fs::create_directory(inner);
    const std::string linkPath = inner + "/morvax.ini";
    // Outside the link's own folder but still inside the fixture's, so TearDown removes it as
    // well.
    const std::string outside = folder + "/outside.ini";
    ASSERT_EQ(symlink(outside.c_str(), linkPath.c_str()), 0);

    // These checks need the target to be absent, so they come before the file is created below.
    EXPECT_FALSE(CreatePrivateProfile(linkPath.c_str())) << "a dangling link";
    EXPECT_FALSE(WritePrivateProfileString("Editor", "Scale", "1.0", linkPath.c_str()));
    EXPECT_FALSE(WritePrivateProfileSection("Editor", "\0", linkPath.c_str()));
    EXPECT_FALSE(fs::exists(outside)) << "no target created";
    EXPECT_TRUE(fs::is_symlink(linkPath));

    // From here on the link leads to a readable file, and the refusal can no longer be due to a
    // missing target.
    std::ofstream(outside) << "[Editor]\nScale=0.5\n";
    char out[16];
    GetPrivateProfileString("Editor", "Scale", "", out, sizeof out, linkPath.c_str());
    EXPECT_STREQ(out, "0.5") << "read through the link";
    EXPECT_FALSE(WritePrivateProfileString("Editor", "Scale", "1.0", linkPath.c_str()));
    // The readFile helper reads ini, which this test does not use, so the target is read directly.
    std::ifstream in(outside);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "[Editor]\nScale=0.5\n") << "not written through the link";

    // A plain new name in the same folder works, which shows that the refusals above come from the
    // link and not from the folder.
    const std::string fresh = inner + "/fresh.ini";
    EXPECT_TRUE(CreatePrivateProfile(fresh.c_str()));
    EXPECT_TRUE(fs::is_regular_file(fresh));
    EXPECT_FALSE(CreatePrivateProfile(fresh.c_str())) << "never over a file";
}

} // namespace
