#include "support/scratch_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void keep(const char* name, std::unique_ptr<std::string>& old)
{
    if (const char* v = std::getenv(name))
        old = std::make_unique<std::string>(v);
}

void restore(const char* name, const std::unique_ptr<std::string>& old)
{
    if (old)
        setenv(name, old->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

ScratchHome::ScratchHome()
{
    char pattern[] = "/tmp/morvax-home-XXXXXX";
    if (const char* made = mkdtemp(pattern))
        folder = made;
    keep("HOME", oldHome);
    keep("XDG_MUSIC_DIR", oldMusic);
    setenv("HOME", folder.c_str(), 1);
    fs::create_directories(folder + "/Music");
    setenv("XDG_MUSIC_DIR", (folder + "/Music").c_str(), 1);
}

ScratchHome::~ScratchHome()
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    restore("HOME", oldHome);
    restore("XDG_MUSIC_DIR", oldMusic);
}

void ScratchHome::writeIni(const std::string& text) const
{
    fs::create_directories(folder + "/Music/BrasswickMusic");
    std::ofstream(folder + "/Music/BrasswickMusic/morvax.ini") << text;
}
