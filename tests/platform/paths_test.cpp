/*
 * Checks two lookups: which .vst3 bundle a module file lies in, and where the user's Music folder
 * is. Two fixtures build real files and links in a scratch folder under /tmp, because the answers
 * depend on what exists on disk. They also change the working folder or the environment, which
 * belong to the whole process, and restore them in TearDown; tests in one process must therefore
 * not run side by side.
 */
#include "platform/iplug/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// --- The bundle folder of a module file ----------------------------------------

// A scratch folder that the module paths of a test are laid out under, and
// the test's working folder while it lives.
class ModuleFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/paths_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolved up front because the lookup follows links to folders. If /tmp were itself a
        // link, the expected paths would otherwise not match.
        root = fs::canonical(pattern).string();
        previous = fs::current_path();
        fs::current_path(root);
    }

    void TearDown() override
    {
        // Leaves the scratch folder before it is deleted, so the process is not left in a folder
        // that no longer exists.
        fs::current_path(previous);
        std::error_code ignored;
        // The form with an error code does not throw, so a failed clean-up cannot fail the test.
        fs::remove_all(root, ignored);
    }

    // `path` below the scratch folder when it starts with "/", else below the
    // working folder (the same one): its folders are made and, unless the
    // path ends in a slash, its file.
    std::string layOut(const std::string& path) const
    {
        // A relative path is handed back unchanged, as the lookup has to resolve it against the
        // working folder by itself.
        const std::string full = !path.empty() && path[0] == '/' ? root + path : path;
        const size_t slash = full.rfind('/');
        // A bare file name such as "M.so" has no folder to make.
        if (slash != std::string::npos && slash > 0)
            fs::create_directories(full.substr(0, slash));
        if (!full.empty() && full.back() != '/')
            std::ofstream{full};
        return full;
    }

    // Has no slash at the end, so a path that starts with "/" can be appended directly.
    std::string root;
    fs::path previous;
};

struct ModuleCase {
    const char* name;
    const char* modulePath;   // laid out below the scratch folder
    // Expected with its closing slash.
    const char* folder = nullptr;   // below the scratch folder; nullptr: not inside a bundle
    const char* bundle = nullptr;
};

const ModuleCase kModules[] = {
    {"user plug-in folder", "/home/u/.vst3/Morvax.vst3/Contents/x86_64-linux/Morvax.so", "/home/u/.vst3/",
     "Morvax.vst3"},
    {"system folder, spaces in the name", "/usr/lib/vst3/My Synth.vst3/Contents/x86_64-linux/My Synth.so",
     "/usr/lib/vst3/", "My Synth.vst3"},
    {"another architecture", "/opt/v/M.vst3/Contents/aarch64-linux/M.so", "/opt/v/", "M.vst3"},
    {"bundle at the top", "/Morvax.vst3/Contents/x86_64-linux/Morvax.so", "/", "Morvax.vst3"},
    {"doubled slashes", "/a//b.vst3/Contents//x86_64-linux/b.so", "/a/", "b.vst3"},
    {"\".vst3\" inside the folder name", "/opt/a.vst3.d/M.vst3/Contents/x86_64-linux/M.so", "/opt/a.vst3.d/",
     "M.vst3"},
    {"bundle inside a bundle-like folder", "/x.vst3/y/M.vst3/Contents/x86_64-linux/M.so", "/x.vst3/y/", "M.vst3"},
    {"installed under another name", "/p/Renamed.vst3/Contents/x86_64-linux/Morvax.so", "/p/", "Renamed.vst3"},
    {"relative path", "plugins/M.vst3/Contents/x86_64-linux/M.so", "/plugins/", "M.vst3"},
    {"relative, current folder", "M.vst3/Contents/x86_64-linux/M.so", "/", "M.vst3"},
    {"relative, through . and ..", "./q/../r/M.vst3/Contents/./x86_64-linux/M.so", "/r/", "M.vst3"},

    {"plain shared library", "/usr/lib/libmorvax.so"},
    {"test program", "/work/build/tests/platform_tests"},
    {"no Contents folder", "/opt/M.vst3/Resources/x86_64-linux/M.so"},
    {"Contents in lower case", "/opt/M.vst3/contents/x86_64-linux/M.so"},
    {"suffix in upper case", "/opt/M.VST3/Contents/x86_64-linux/M.so"},
    {"suffix with more after it", "/opt/M.vst3x/Contents/x86_64-linux/M.so"},
    {"bundle without a name", "/opt/.vst3/Contents/x86_64-linux/M.so"},
    {"one folder too deep", "/opt/M.vst3/Contents/x86_64-linux/sub/M.so"},
    {"architecture folder missing", "/opt/M.vst3/Contents/M.so"},
    {"ends in a slash", "/opt/M.vst3/Contents/x86_64-linux/"},
    {"no folder at all", "M.so"},
    {"empty", ""},
};

TEST_F(ModuleFolder, IsTheAbsoluteFolderThatHoldsTheBundle)
{
    for (const ModuleCase& c : kModules) {
        const std::string module = layOut(c.modulePath);
        SCOPED_TRACE(testing::Message() << c.name << ": " << module);
        // Filled beforehand to show that both outputs keep their content when no bundle is found.
        WDL_String folder("unchanged"), bundle("unchanged");
        const bool found = iplug::testing::BundleOfModule(module.c_str(), folder, bundle);
        EXPECT_EQ(found, c.folder != nullptr);
        EXPECT_EQ(folder.str(), c.folder ? root + c.folder : "unchanged");
        EXPECT_STREQ(bundle.Get(), c.bundle ? c.bundle : "unchanged");
    }
    WDL_String folder("unchanged"), bundle("unchanged");
    EXPECT_FALSE(iplug::testing::BundleOfModule(nullptr, folder, bundle));
    EXPECT_STREQ(folder.Get(), "unchanged");
    EXPECT_STREQ(bundle.Get(), "unchanged");
}

// A bundle is where its folders really are: reached through a link, it is the
// bundle the link leads to; a module file that is a link stays where it was
// loaded from; a module whose folders do not exist lies in no bundle.
TEST_F(ModuleFolder, FollowsLinksToFoldersButNotTheModuleFile)
{
    const std::string real = layOut("/real/M.vst3/Contents/x86_64-linux/M.so");
    fs::create_directories(root + "/links");
    fs::create_directory_symlink(root + "/real/M.vst3", root + "/links/Linked.vst3");
    // The closing slash makes the folders without a file, which leaves the name H.so free for the
    // link.
    layOut("/hosted/H.vst3/Contents/x86_64-linux/");
    // Following this link would lead to /real/ and M.vst3. The case expects /hosted/ and H.vst3,
    // the place the link itself lies in.
    fs::create_symlink(real, root + "/hosted/H.vst3/Contents/x86_64-linux/H.so");

    struct LinkCase {
        const char* name;
        std::string module;
        const char* folder;   // nullptr: not inside a bundle
        const char* bundle;
    };
    const LinkCase cases[] = {
        {"linked bundle folder", root + "/links/Linked.vst3/Contents/x86_64-linux/M.so", "/real/", "M.vst3"},
        {"linked module file", root + "/hosted/H.vst3/Contents/x86_64-linux/H.so", "/hosted/", "H.vst3"},
        {"folders that do not exist", root + "/gone/M.vst3/Contents/x86_64-linux/M.so", nullptr, nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        WDL_String folder("unchanged"), bundle("unchanged");
        EXPECT_EQ(iplug::testing::BundleOfModule(c.module.c_str(), folder, bundle), c.folder != nullptr);
        EXPECT_EQ(folder.str(), c.folder ? root + c.folder : "unchanged");
        EXPECT_STREQ(bundle.Get(), c.bundle ? c.bundle : "unchanged");
    }
}

// The test program itself is no bundle: the path and name must stay as they were.
TEST(BundleFolder, PluginPathLeavesThePathOutsideABundle)
{
    // Filled with earlier values, since a lookup that fails must not clear what the caller already
    // had.
    WDL_String path("/previous/");
    iplug::PluginPath(path, "com.example.id");
    EXPECT_STREQ(path.Get(), "/previous/");
    WDL_String name("Previous.vst3");
    iplug::PluginBundleName(name);
    EXPECT_STREQ(name.Get(), "Previous.vst3");
}

// --- The user's Music folder ---------------------------------------------------

// Sets the variables the lookup reads for one test and puts them back after.
class MusicFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/paths_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        for (Saved& s : saved) {
            // A variable that is not set leaves the optional empty, which TearDown turns back into
            // unsetenv.
            if (const char* v = std::getenv(s.name))
                s.value = v;
        }
        // Points HOME at the scratch folder and removes the other two variables, so the machine's
        // own settings cannot reach the test.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_MUSIC_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }

    void TearDown() override
    {
        for (const Saved& s : saved) {
            if (s.value)
                setenv(s.name, s.value->c_str(), 1);
            else
                unsetenv(s.name);
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    static std::string musicPath()
    {
        // Old content that the lookup has to replace in full.
        WDL_String path("stale");
        iplug::SharedMusicPath(path);
        return path.Get();
    }

    void writeUserDirs(const std::string& folder, const std::string& content) const
    {
        fs::create_directories(folder);
        // Opening the stream empties an existing file, so the rows of a table can write to the
        // same place one after another.
        std::ofstream(folder + "/user-dirs.dirs") << content;
    }

    struct Saved {
        const char* name;
        // Keeps "not set" apart from "set to an empty text", so TearDown can restore either state.
        std::optional<std::string> value;
    };
    Saved saved[3] = {{"HOME", {}}, {"XDG_MUSIC_DIR", {}}, {"XDG_CONFIG_HOME", {}}};
    std::string home;
};

TEST_F(MusicFolder, TheEnvironmentComesFirst)
{
    // Present throughout the test, so a variable that is ignored shows up as "FromFile" instead of
    // "Music".
    writeUserDirs(home + "/.config", "XDG_MUSIC_DIR=\"$HOME/FromFile\"\n");
    struct EnvCase {
        const char* value;
        std::string expected;
    };
    const EnvCase cases[] = {
        {"/data/Music", "/data/Music"},
        {"/data/Music/", "/data/Music"},
        {"/data/Music//", "/data/Music"},
        {"", home + "/FromFile"},   // empty counts as unset
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "XDG_MUSIC_DIR=\"" << c.value << "\"");
        setenv("XDG_MUSIC_DIR", c.value, 1);
        EXPECT_EQ(musicPath(), c.expected);
    }
}

struct UserDirsCase {
    const char* name;
    const char* content;
    // A leading "!" marks an absolute path and is cut off before comparing; without it the home
    // folder is put in front.
    const char* expected;   // below the home folder unless absolute
};

// A value that does not start with "/" once $HOME is replaced counts as relative to the home
// folder. "$HOMEX/y" is left as it is and so becomes a folder literally named "$HOMEX" below home.
// Rows that expect "/Music" have no usable line and show the fallback.
const UserDirsCase kUserDirs[] = {
    {"the usual line", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", "/Musik"},
    {"spaces in the name", "XDG_MUSIC_DIR=\"$HOME/Audio Files/\"\n", "/Audio Files"},
    {"braced variable", "XDG_MUSIC_DIR=\"${HOME}/Songs\"\n", "/Songs"},
    {"absolute, trailing slash", "XDG_MUSIC_DIR=\"/mnt/music/\"\n", "!/mnt/music"},
    {"relative to home", "XDG_MUSIC_DIR=\"Tunes\"\n", "/Tunes"},
    {"unquoted", "XDG_MUSIC_DIR=$HOME/Plain\n", "/Plain"},
    {"escaped quote", "XDG_MUSIC_DIR=\"$HOME/The \\\"Best\\\"\"\n", "/The \"Best\""},
    {"CRLF line", "XDG_MUSIC_DIR=\"$HOME/Windows\"\r\n", "/Windows"},
    {"the last line wins", "XDG_MUSIC_DIR=\"$HOME/First\"\nXDG_MUSIC_DIR=\"$HOME/Second\"\n", "/Second"},
    {"$HOMEX is not $HOME", "XDG_MUSIC_DIR=\"$HOMEX/y\"\n", "/$HOMEX/y"},
    {"no music line", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/Music"},
    {"commented out", "# XDG_MUSIC_DIR=\"$HOME/Commented\"\n", "/Music"},
    {"empty value", "XDG_MUSIC_DIR=\"\"\n", "/Music"},
    {"another variable's name ending in it", "MY_XDG_MUSIC_DIR=\"$HOME/Other\"\n", "/Music"},
};

TEST_F(MusicFolder, ReadsTheUserDirsFileUnderXdgConfigHome)
{
    const std::string config = home + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (const UserDirsCase& c : kUserDirs) {
        SCOPED_TRACE(c.name);
        writeUserDirs(config, c.content);
        const std::string expected = c.expected[0] == '!' ? std::string(c.expected + 1) : home + c.expected;
        EXPECT_EQ(musicPath(), expected);
    }
}

TEST_F(MusicFolder, FindsTheUserDirsFileInTheDefaultConfigFolder)
{
    writeUserDirs(home + "/.config", "XDG_MUSIC_DIR=\"$HOME/Default\"\n");
    EXPECT_EQ(musicPath(), home + "/Default");

    // XDG_CONFIG_HOME names the folder to use, even when it holds no file.
    const std::string elsewhere = home + "/elsewhere";
    // This folder is never created. The expected "/Music" shows that the file in .config, which
    // still exists, is not tried as a second choice.
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(musicPath(), home + "/Music");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(musicPath(), home + "/Default") << "empty counts as unset";
}

// A FIFO or a folder in the user-dirs file's place is never read from: the
// Music folder falls back at once instead of waiting for a writer.
TEST_F(MusicFolder, AUserDirsFileThatIsNoFileIsPassedOver)
{
    const std::string config = home + "/.config";
    fs::create_directories(config);
    // Opening a FIFO for reading blocks until something opens it for writing, so a lookup that
    // tried would hang the test rather than fail it.
    ASSERT_EQ(mkfifo((config + "/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(musicPath(), home + "/Music");
    // The FIFO has to go first, because the folder takes the same name.
    fs::remove(config + "/user-dirs.dirs");
    fs::create_directory(config + "/user-dirs.dirs");
    EXPECT_EQ(musicPath(), home + "/Music");
}

TEST_F(MusicFolder, FallsBackToMusicInTheHomeFolder)
{
    // Neither variable is set and no user-dirs file has been written, so the last resort applies.
    EXPECT_EQ(musicPath(), home + "/Music");

    const std::string slashed = home + "/";
    setenv("HOME", slashed.c_str(), 1);
    EXPECT_EQ(musicPath(), home + "/Music") << "no doubled slash";

    unsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    // getpwuid returns null when the user has no account entry, and pw_dir is read just below.
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(musicPath(), std::string(pw->pw_dir) + "/Music")
        << "the account's home folder when HOME is unset";
}

} // namespace
