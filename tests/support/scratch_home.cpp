/*
 * Redirects two environment variables to a temporary folder while the object lives, then puts them
 * back. The change affects the whole process, so the object must exist before an instrument looks
 * for its settings. The INI helpers work on paths inside that folder.
 */
#include "support/scratch_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void restore(const char* name, bool had, const std::string& old)
{
    // A variable that was unset is removed again, since an empty value is not the same as none.
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

ScratchHome::ScratchHome()
{
    char pattern[] = "/tmp/morvax-home-XXXXXX";
    if (const char* made = mkdtemp(pattern))
        homeDir = made;
    if (const char* h = std::getenv("HOME")) {
        hadHome = true;
        oldHome = h;
    }
    if (const char* m = std::getenv("XDG_MUSIC_DIR")) {
        hadMusic = true;
        oldMusic = m;
    }
    setenv("HOME", homeDir.c_str(), 1);
    fs::create_directories(musicDir());
    setenv("XDG_MUSIC_DIR", musicDir().c_str(), 1);
}

ScratchHome::~ScratchHome()
{
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(homeDir, ignored);
    restore("HOME", hadHome, oldHome);
    restore("XDG_MUSIC_DIR", hadMusic, oldMusic);
}

void ScratchHome::writeIni(const std::string& text) const
{
    fs::create_directories(iniFolder());
    std::ofstream(iniFile(), std::ios::binary) << text;
}

std::string ScratchHome::readIni() const
{
    std::ifstream in(iniFile(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
