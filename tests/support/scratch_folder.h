#pragma once
// An empty folder of a test's own under /tmp, removed with everything in it
// when the object goes.
#include <string>

class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix = "morvax");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& path() const { return dir; }

private:
    std::string dir;
};
