/*
 * Walks one folder with `opendir` and `readdir`, holding it open between calls so that each step
 * reads on from the last. The name and type are copied out of the system's record, and the getters
 * work from those copies. An empty name means there is no current entry: before `First`, at the
 * end and after `Close`.
 */
#include "platform/wdl/dirscan.h"

#include <cstring>
#include <sys/stat.h>

int WDL_DirScan::First(const char* path)
{
    Close();
    if (!path)
        return -1;
    dir = opendir(path);
    if (!dir)
        return -1;
    folder = path;
    return readEntry();
}

int WDL_DirScan::Next()
{
    return dir ? readEntry() : -1;
}

void WDL_DirScan::Close()
{
    if (dir)
        closedir(dir);
    dir = nullptr;
    name.clear();
}

int WDL_DirScan::readEntry()
{
    while (dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        name = entry->d_name;
        type = entry->d_type;
        return 0;
    }
    name.clear();
    return -1;
}

void WDL_DirScan::GetCurrentFullFN(WDL_String* out) const
{
    std::string full = folder;
    if (full.empty() || full.back() != '/')
        full += '/';
    full += name;
    out->Set(full.c_str());
}

WDL_DirScan::Kind WDL_DirScan::currentKind() const
{
    // Also keeps `dirfd` from being reached with no folder open, since `Close` clears the name.
    if (name.empty())
        return Kind::Unknown;
    switch (type) {
    case DT_REG: return Kind::RegularFile;
    case DT_DIR: return Kind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return Kind::Other;
    }
    // The name is looked up relative to the open folder, so a path longer
    // than PATH_MAX still works.
    struct stat st {};
    // Flags of 0 follow links, so a dangling link fails here and counts as Unknown.
    if (fstatat(dirfd(dir), name.c_str(), &st, 0) != 0)
        return Kind::Unknown;
    if (S_ISREG(st.st_mode))
        return Kind::RegularFile;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}
