#pragma once

#include "platform/wdl/wdl_string.h"

#include <dirent.h>
#include <string>

// One level of a folder, entry by entry, in the order the system delivers
// them ("." and ".." left out). Names are kept as the bytes the system
// gives, of any length. What an entry is comes from the entry itself where
// the file system says so, else from stat(), so a link counts as what it
// points to.
class WDL_DirScan {
public:
    enum class Kind { Unknown, RegularFile, Folder, Other };

    WDL_DirScan() = default;
    ~WDL_DirScan() { Close(); }
    WDL_DirScan(const WDL_DirScan&) = delete;
    WDL_DirScan& operator=(const WDL_DirScan&) = delete;

    // Opens `folder` and moves to its first entry: 0 when there is one,
    // -1 when the folder cannot be read or holds nothing.
    int First(const char* folder);
    // Moves to the next entry: 0 when there is one, -1 at the end.
    int Next();
    void Close();

    const char* GetCurrentFN() const { return name.c_str(); }
    // The folder and the entry's name joined by one "/".
    void GetCurrentFullFN(WDL_String* out) const;
    int GetCurrentIsDirectory() const { return currentKind() == Kind::Folder; }
    // Regular files only: not folders, FIFOs, sockets or devices.
    bool GetCurrentIsRegularFile() const { return currentKind() == Kind::RegularFile; }
    Kind currentKind() const;

private:
    int readEntry();

    DIR* dir = nullptr;
    std::string folder;
    std::string name;
    unsigned char type = DT_UNKNOWN;
};
