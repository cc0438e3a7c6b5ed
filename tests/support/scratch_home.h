#pragma once
// A home of its own for a test: HOME and XDG_MUSIC_DIR point into a scratch
// folder while it lives, so instruments read and create their settings file
// there and the user's real settings never take part and are never touched.
#include <string>

class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::string& home() const { return homeDir; }
    std::string musicDir() const { return homeDir + "/Music"; }
    std::string iniFolder() const { return musicDir() + "/BrasswickMusic"; }
    std::string iniFile() const { return iniFolder() + "/morvax.ini"; }
    // Writes the INI file (creating its folder) before an instrument reads it.
    void writeIni(const std::string& text) const;
    std::string readIni() const;

private:
    std::string homeDir;
    std::string oldHome, oldMusic;
    bool hadHome = false, hadMusic = false;
};
