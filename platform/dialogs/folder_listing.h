#pragma once

// What our own file dialog lists of a folder: its subfolders, then the
// files of the wanted types (every file when none is given), each group
// sorted without regard to case; hidden entries left out, and ".." first
// below the root.

#include <string>
#include <vector>

namespace iplug::igraphics {

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    bool operator==(const FolderEntry&) const = default;
};

// false when the folder cannot be read (entries then empty).
bool listFolder(const std::string& folder, const std::string& extension, bool foldersOnly,
                std::vector<FolderEntry>& entries);
// "/a/b/" and "/a/b" give "/a/b"; "/a/b/.." gives "/a"; "" gives "/".
std::string normalFolder(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);
bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);

} // namespace iplug::igraphics
