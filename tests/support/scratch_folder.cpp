/*
 * Creates a uniquely named folder through mkdtemp and deletes it at the end, or does neither if
 * creation failed.
 */
#include "support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>

ScratchFolder::ScratchFolder(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (const char* made = mkdtemp(pattern.data()))
        dir = made;
}

ScratchFolder::~ScratchFolder()
{
    if (!dir.empty())
        std::filesystem::remove_all(dir);
}
