#pragma once
// A home of its own for a test: instances read and create their settings file
// in the user's Music folder, so the user's real settings never take part and
// are never touched. HOME and XDG_MUSIC_DIR come back as they were.
#include <memory>
#include <string>

class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // Lays down a settings file for the next instance to read.
    void writeIni(const std::string& text) const;

private:
    std::string folder;
    std::unique_ptr<std::string> oldHome, oldMusic;
};
