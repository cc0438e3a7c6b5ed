/*
 * Reads a folder into a sorted list for a dialog, with the path helpers that this needs. Each
 * directory entry is joined to its folder and put among the folders or the files, or dropped; the
 * two groups are sorted apart and then appended. Paths are normalised as text alone, without
 * asking the file system.
 */
#include "platform/dialogs/folder_listing.h"

#include "platform/dialogs/file_dialog.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

bool statIs(const std::string& path, mode_t type)
{
    // stat follows links, so a link to a folder counts as a folder and a dangling link as neither
    // kind.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

} // namespace

bool isFolder(const std::string& path)
{
    return statIs(path, S_IFDIR);
}

bool isRegularFile(const std::string& path)
{
    return statIs(path, S_IFREG);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string normalFolder(const std::string& path)
{
    // Parts act as a stack: "a//./b/../c" pushes a and b, pops b, pushes c and gives "/a/c". A
    // ".." at the root has nothing to pop and is ignored.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // After the last part this is size + 1, which ends the loop.
        i = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool listFolder(const std::string& folder, const std::string& extension, bool foldersOnly,
                std::vector<FolderEntry>& entries)
{
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    const std::vector<std::string> types = extensionList(extension);
    std::vector<FolderEntry> folders, files;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = joinPath(folder, name);
        if (isFolder(path))
            folders.push_back({name, true});
        else if (!foldersOnly && isRegularFile(path) && hasType(name, types))
            files.push_back({name, false});
    }
    closedir(dir);
    auto byName = [](const FolderEntry& a, const FolderEntry& b) {
        const int c = strcasecmp(a.name.c_str(), b.name.c_str());
        // Names equal but for case fall back to an exact comparison, so "A" and "a" have a fixed
        // order.
        return c != 0 ? c < 0 : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (normalFolder(folder) != "/")
        entries.push_back({"..", true});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return true;
}

} // namespace iplug::igraphics
