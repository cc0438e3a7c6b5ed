// The global settings in the INI file: how each key is read into its
// setting, and which keys each save writes.
#include "core/synth.h"

#include "platform/wdl/profile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kValueBuffer = 1024;
// Buffer sizes handed to the profile reader: a value comes back with at most
// one character less.
constexpr int kLongReadLimit = 1023;
constexpr int kSmallLimit = 64;

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

// A boolean read from the INI file: exactly "true" is true, any other text
// false, and an empty value leaves the setting as it is.
void readBool(const PrivateProfile& ini, const char* section, const char* key, std::atomic<bool>& member, int limit)
{
    char value[kValueBuffer] = {};
    ini.getString(section, key, boolText(member.load()), value, limit);
    if (value[0])
        member.store(std::strcmp(value, "true") == 0);
}

// A controller entry: the number as written, saturated to 32 bits; text that
// is no number (or -0) unassigns the controller.
int controllerEntry(const char* text)
{
    const long long v = std::strtoll(text, nullptr, 10);
    const int entry = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
    return entry != 0 || text[0] == '0' ? entry : -1;
}

} // namespace

bool Synth::fileExists(const WDL_String& path)
{
    struct stat info;
    return stat(path.Get(), &info) == 0;
}

int Synth::loadConfig()
{
    if (!fileExists(iniPath))
        return kConfigMissing;
    PrivateProfile ini;
    switch (ini.load(iniPath.Get())) {
    case PrivateProfile::Status::Read: break;
    case PrivateProfile::Status::Missing: return kConfigMissing;
    case PrivateProfile::Status::Refused:
    case PrivateProfile::Status::NotText: return kConfigRefused;
    }
    readConfig(ini);
    return 0;
}

void Synth::readConfig(const PrivateProfile& ini)
{
    char value[kValueBuffer] = {};

    startupBankPath.Set("");
    ini.getString("Startup Bank", "File", "", value, kLongReadLimit);
    if (value[0])
        startupBankPath.Set(value);

    ini.getString("Editor", "Scale", "", value, kLongReadLimit);
    if (value[0]) {
        // A scale that is no number, or not above 0, is ignored; others are
        // kept inside the editor's limits.
        const double x = std::strtod(value, nullptr);
        if (std::isfinite(x) && x > 0)
            resizeUI(float(std::clamp(x, 0.25, 2.0)));
    }
    // An absent key leaves the setting as it is: its default is the
    // setting's own value.
    readBool(ini, "Editor", "Show Parameters", showParameters, kLongReadLimit);
    readBool(ini, "Editor", "Open Alt View", openAltView, kLongReadLimit);

    ini.getString("Global", "Path to Program Files", "", value, kLongReadLimit);
    if (value[0])
        programPath.Set(value);

    readBool(ini, "MIDI Global", "MIDI Thru", midiThru, kSmallLimit);
    readBool(ini, "MIDI Global", "Ignore Program Change", ignoreProgramChange, kSmallLimit);

    for (int n = 0; n < kLearnableControllers; ++n) {
        char key[8];
        std::snprintf(key, 7, "CC%i", n);
        ini.getString("MIDI Control", key, "-1", value, kSmallLimit);
        if (value[0])
            ccMap[size_t(n)].store(controllerEntry(value));
    }
}

bool Synth::writeStartupBank()
{
    const char* file = iniPath.Get();
    const bool emptied = WritePrivateProfileSection("Startup Bank", "\0", file);
    return WritePrivateProfileString("Startup Bank", "File", startupBankPath.Get(), file) && emptied;
}

bool Synth::saveConfig(int which)
{
    const char* file = iniPath.Get();
    bool written = writeStartupBank();
    const auto write = [&](const char* section, const char* key, const char* value) {
        written = WritePrivateProfileString(section, key, value, file) && written;
    };
    const bool all = which < 0;
    if (all || which == File::CmdSaveWindowSize) {
        char scale[32];
        std::snprintf(scale, sizeof scale, "%f", double(currentEditorScale()));
        write("Editor", "Scale", scale);
    }
    if (all || which == File::CmdShowAllParameters)
        write("Editor", "Show Parameters", boolText(showParameters.load()));
    if (all || which == File::CmdOpenAltView)
        write("Editor", "Open Alt View", boolText(openAltView.load()));
    if (all || which == File::CmdMidiThru)
        write("MIDI Global", "MIDI Thru", boolText(midiThru.load()));
    if (all || which == File::CmdIgnoreProgramChange)
        write("MIDI Global", "Ignore Program Change", boolText(ignoreProgramChange.load()));
    if (all) {
        written = WritePrivateProfileSection("MIDI Control", "\0", file) && written;
        for (int n = 0; n < kLearnableControllers; ++n) {
            const int entry = ccMap[size_t(n)].load();
            if (entry < 0)
                continue;
            char key[8], value[16];
            std::snprintf(key, 7, "CC%i", n);
            std::snprintf(value, sizeof value, "%i", entry);
            write("MIDI Control", key, value);
        }
    }
    return written;
}

bool Synth::storeProgramPath(WDL_String* path)
{
    if (path)
        programPath.Set(path->Get());
    return WritePrivateProfileString("Global", "Path to Program Files", programPath.Get(), iniPath.Get());
}

bool Synth::setStartupFxb(const char* path)
{
    startupBankPath.Set(path ? path : "");
    return writeStartupBank();
}

bool Synth::unsetStartupFxb()
{
    startupBankPath.Set("");
    return WritePrivateProfileSection("Startup Bank", "\0", iniPath.Get());
}

