#include "core/synth.h"

#include "engine/numeric.h"
#include "engine/sample_rate.h"
#include "platform/iplug/paths.h"
#include "platform/wdl/profile.h"
#include "programs/state.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int kPathLimit = 1024;
// Buffer sizes handed to the profile reader: a value comes back with at most
// one character less.
constexpr int kLongReadLimit = 1023;
constexpr int kSmallLimit = 64;

// Control ticks are 1 ms: (int)(rate) / 1000 samples, 0 below 1 kHz. The
// engine runs at most at its rate limit, and one tick is rendered into
// buffers sized for a tick at that rate. The one place the length is made.
int tickLength(double sampleRate)
{
    return std::clamp(numeric::truncToInt(sampleRate), 0, int(sample_rate::kMaximum)) / 1000;
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

// A boolean read from the INI file: exactly "true" is true, any other text
// false, and an empty value leaves the setting as it is.
void readBool(const char* section, const char* key, std::atomic<bool>& member, const char* file, int limit)
{
    char value[kPathLimit] = {};
    GetPrivateProfileString(section, key, "", value, limit, file);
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

Synth::Synth(const iplug::InstanceInfo& info, const iplug::Config& config) : iplug::IPlugVST3(info, config)
{
    for (std::atomic<int>& entry : ccMap)
        entry.store(-1);
    iplug::PluginPath(bundlePath, config.bundleID);
    const char* home = std::getenv("HOME");
    homePath.Set(home ? home : "");

    WDL_String music;
    iplug::SharedMusicPath(music);
    iniPath.SetFormatted(kPathLimit, "%s/%s", music.Get(), "BrasswickMusic");
    // The modes are filtered by the user's file-creation mask, as for any
    // file the user creates; a failure shows as a missing INI file later.
    struct stat info_;
    if (stat(iniPath.Get(), &info_) != 0)
        mkdir(iniPath.Get(), 0774);
    iniPath.Append("/morvax.ini");
    programPath.Set(homePath.Get());
    if (!fileExists(iniPath)) {
        if (FILE* f = std::fopen(iniPath.Get(), "w"))
            std::fclose(f);
    } else {
        loadConfig();
    }
}

Synth::~Synth() = default;

// --- Hooks ------------------------------------------------------------------

void Synth::OnPresetsModified()
{
    if (editor() && onUIThread() && !(isProcessing() && onAudioThread()))
        editor()->setAllControlsDirty();
    else
        uiDirty.store(true);
}

void Synth::ProcessBlock(double**, double**, int) {}

void Synth::OnReset()
{
    // Room for at least 512 messages, and for a whole block of them.
    midiQueue.Resize(std::max(512, GetBlockSize()));
    clearKeyBuffer();
    endLearn();
    samplesPerTick = tickLength(GetSampleRate());
    tickCountdown = 0;
}

void Synth::OnActivate(bool active)
{
    if (active)
        OnParamReset(iplug::kHost);
}

// --- MIDI learn -------------------------------------------------------------

namespace {

// The learn state word: the phase, whether the armed operation is an
// unlearn, and the controller and parameter seen since arming, each stored
// plus one so that none (-1) is 0.
constexpr uint32_t kPhaseMask = 3;
constexpr uint32_t kIdle = 0;
constexpr uint32_t kArmed = 1;
// A completion writes the controller map; nothing else may change the
// state meanwhile.
constexpr uint32_t kCompleting = 2;
constexpr uint32_t kUnlearnBit = 4;
constexpr int kKeep = INT_MIN;

constexpr uint32_t learnWord(uint32_t phase, bool unlearn, int cc, int param)
{
    return phase | (unlearn ? kUnlearnBit : 0) | uint32_t(cc + 1) << 8 | uint32_t(param + 1) << 16;
}

uint32_t phaseOf(uint32_t word)
{
    return word & kPhaseMask;
}

} // namespace

bool Synth::learnArmed(uint32_t word)
{
    return phaseOf(word) == kArmed;
}

bool Synth::learnIsUnlearn(uint32_t word)
{
    return (word & kUnlearnBit) != 0;
}

int Synth::learnController(uint32_t word)
{
    return int(word >> 8 & 0xFF) - 1;
}

int Synth::learnParameter(uint32_t word)
{
    return int(word >> 16) - 1;
}

void Synth::doMidiLearn(bool on)
{
    setLearnState(learnWord(on ? kArmed : kIdle, false, -1, -1));
}

void Synth::doMidiUnlearn(bool on)
{
    setLearnState(learnWord(on ? kArmed : kIdle, true, -1, -1));
}

// On the UI thread (and the host's for a reset), which may wait for a
// completion on another thread: once this returns, no learn armed before it
// writes the controller map any more. `next` makes the new word from the
// current one.
template <typename Next>
void Synth::replaceLearnState(Next next)
{
    uint32_t word = learnState.load();
    for (;;) {
        if (phaseOf(word) == kCompleting) {
            std::this_thread::yield();
            word = learnState.load();
        } else if (learnState.compare_exchange_weak(word, next(word))) {
            return;
        }
    }
}

void Synth::setLearnState(uint32_t next)
{
    replaceLearnState([next](uint32_t) { return next; });
}

void Synth::endLearn()
{
    replaceLearnState([](uint32_t word) { return word & ~kPhaseMask; });
}

void Synth::clearMidiLearn()
{
    replaceLearnState([](uint32_t word) { return word & ~(kPhaseMask | kUnlearnBit); });
}

void Synth::setMidiLearnCC(int cc)
{
    applyMidiLearn(cc, kKeep);
}

// The learn side of every parameter change, whatever its source.
void Synth::OnParamChange(int paramIdx)
{
    applyMidiLearn(kKeep, paramIdx);
}

// Learn completes once both a controller and a parameter have been seen;
// unlearn with the first of the two. The completion is claimed by one
// exchange of the whole word, so a cancel or a new arming either comes
// before it (and nothing is written) or waits until the map is written.
// Never waits itself: it runs on the audio thread too.
void Synth::applyMidiLearn(int seenCC, int seenParam)
{
    uint32_t word = learnState.load();
    for (;;) {
        if (phaseOf(word) != kArmed)
            return;
        const bool unlearn = learnIsUnlearn(word);
        const int cc = seenCC == kKeep ? learnController(word) : seenCC;
        const int param = seenParam == kKeep ? learnParameter(word) : seenParam;
        const bool ccValid = cc >= 0 && cc < kLearnableControllers;
        const bool completes = unlearn ? ccValid || param != -1 : ccValid && param != -1;
        const uint32_t seen = learnWord(completes ? kCompleting : kArmed, unlearn, ccValid ? cc : -1, param);
        if (!learnState.compare_exchange_weak(word, seen))
            continue;
        if (!completes)
            return;
        const auto freeParameter = [this](int p) {
            for (std::atomic<int>& entry : ccMap)
                if (entry.load() == p)
                    entry.store(-1);
        };
        if (unlearn && ccValid) {
            ccMap[size_t(cc)].store(-1);
        } else {
            freeParameter(param);
            if (!unlearn)
                ccMap[size_t(cc)].store(param);
        }
        learnState.store(learnWord(kIdle, false, ccValid ? cc : -1, param));
        return;
    }
}

// --- Pressed keys -----------------------------------------------------------

void Synth::addPressedKey(int key, int velocity)
{
    if (key < 0 || key >= kKeys)
        return;
    pressedKeys[size_t(key)] = std::max(velocity, 0);
}

void Synth::removePressedKey(int key)
{
    if (key >= 0 && key < kKeys)
        pressedKeys[size_t(key)] = 0;
}

void Synth::clearKeyBuffer()
{
    pressedKeys.fill(0);
}

bool Synth::anyKeyPressed() const
{
    return highestPressedKey() >= 0;
}

int Synth::highestPressedKey() const
{
    for (int key = kKeys - 1; key >= 0; --key)
        if (pressedKeys[size_t(key)] > 0)
            return key;
    return -1;
}

// --- INI configuration ------------------------------------------------------

bool Synth::fileExists(const WDL_String& path)
{
    struct stat info;
    return stat(path.Get(), &info) == 0;
}

int Synth::loadConfig()
{
    if (!fileExists(iniPath))
        return 11;
    try {
        readConfigFile();
    } catch (...) {
        // What was read so far stays; the rest keeps its values.
    }
    return 0;
}

void Synth::readConfigFile()
{
    const char* file = iniPath.Get();
    char value[kPathLimit] = {};

    startupBankPath.Set("");
    GetPrivateProfileString("Startup Bank", "File", "", value, kLongReadLimit, file);
    if (value[0])
        startupBankPath.Set(value);

    GetPrivateProfileString("Editor", "Scale", "", value, kLongReadLimit, file);
    if (value[0]) {
        // A scale that is no number, or not above 0, is ignored; others are
        // kept inside the editor's limits.
        const double x = std::strtod(value, nullptr);
        if (std::isfinite(x) && x > 0)
            resizeUI(float(std::clamp(x, 0.25, 2.0)));
    }
    readBool("Editor", "Show Parameters", showParameters, file, kLongReadLimit);
    readBool("Editor", "Open Alt View", openAltView, file, kLongReadLimit);

    GetPrivateProfileString("Global", "Path to Program Files", "", value, kLongReadLimit, file);
    if (value[0])
        programPath.Set(value);

    GetPrivateProfileString("MIDI Global", "MIDI Thru", boolText(midiThru.load()), value, kSmallLimit, file);
    if (value[0])
        midiThru.store(std::strcmp(value, "true") == 0);
    GetPrivateProfileString("MIDI Global", "Ignore Program Change", boolText(ignoreProgramChange.load()), value,
                            kSmallLimit, file);
    if (value[0])
        ignoreProgramChange.store(std::strcmp(value, "true") == 0);

    for (int n = 0; n < kLearnableControllers; ++n) {
        char key[8];
        std::snprintf(key, 7, "CC%i", n);
        GetPrivateProfileString("MIDI Control", key, "-1", value, kSmallLimit, file);
        if (value[0])
            ccMap[size_t(n)].store(controllerEntry(value));
    }
}

int Synth::saveConfig(int which)
{
    const char* file = iniPath.Get();
    bool written = true;
    try {
        written &= WritePrivateProfileSection("Startup Bank", "\0", file);
        written &= WritePrivateProfileString("Startup Bank", "File", startupBankPath.Get(), file);
    } catch (...) {
        written = false;
    }
    try {
        const bool all = which < 0;
        if (all || which == File::CmdSaveWindowSize) {
            char scale[32];
            std::snprintf(scale, sizeof scale, "%f", double(currentEditorScale()));
            written &= WritePrivateProfileString("Editor", "Scale", scale, file);
        }
        if (all || which == File::CmdShowAllParameters)
            written &= WritePrivateProfileString("Editor", "Show Parameters", boolText(showParameters.load()), file);
        if (all || which == File::CmdOpenAltView)
            written &= WritePrivateProfileString("Editor", "Open Alt View", boolText(openAltView.load()), file);
        if (all || which == File::CmdMidiThru)
            written &= WritePrivateProfileString("MIDI Global", "MIDI Thru", boolText(midiThru.load()), file);
        if (all || which == File::CmdIgnoreProgramChange)
            written &= WritePrivateProfileString("MIDI Global", "Ignore Program Change", boolText(ignoreProgramChange.load()),
                                      file);
        if (all) {
            written &= WritePrivateProfileSection("MIDI Control", "\0", file);
            for (int n = 0; n < kLearnableControllers; ++n) {
                const int entry = ccMap[size_t(n)].load();
                if (entry < 0)
                    continue;
                char key[8], value[16];
                std::snprintf(key, 7, "CC%i", n);
                std::snprintf(value, sizeof value, "%i", entry);
                written &= WritePrivateProfileString("MIDI Control", key, value, file);
            }
        }
    } catch (...) {
        written = false;
    }
    return written ? 0 : -1;
}

void Synth::storeProgramPath(WDL_String* path)
{
    if (path)
        programPath.Set(path->Get());
    try {
        WritePrivateProfileString("Global", "Path to Program Files", programPath.Get(), iniPath.Get());
    } catch (...) {
    }
}

int Synth::setStartupFxb(const char* path)
{
    startupBankPath.Set(path ? path : "");
    try {
        WritePrivateProfileSection("Startup Bank", "\0", iniPath.Get());
        WritePrivateProfileString("Startup Bank", "File", startupBankPath.Get(), iniPath.Get());
    } catch (...) {
    }
    return 0;
}

void Synth::unsetStartupFxb()
{
    startupBankPath.Set("");
    try {
        WritePrivateProfileSection("Startup Bank", "\0", iniPath.Get());
    } catch (...) {
    }
}

// --- Whole programs ---------------------------------------------------------

double Synth::normalizedValue(int paramIdx) const
{
    return std::clamp(GetParam(paramIdx)->GetNormalized(), 0.0, 1.0);
}

void Synth::pushValuesToUI()
{
    if (!onUIThread() || (isProcessing() && onAudioThread())) {
        uiPushPending.store(true);
        return;
    }
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, normalizedValue(i), true);
}

void Synth::initPreset()
{
    const Batch batch(*this);
    for (int i = 0; i < NParams(); ++i)
        SetParameterValue(i, GetParam(i)->GetDefault(true));
    ModifyCurrentPreset("Init");
    pushValuesToUI();
}

void Synth::copyPreset()
{
    // No restore may change the sound while it is copied.
    const auto program = holdPresets();
    clipboardIndex = GetCurrentPresetIdx();
    clipboardChunk.Clear();
    SerializeState(clipboardChunk);
}

void Synth::pastePreset()
{
    if (clipboardChunk.Size() == 0)
        return;
    const Batch batch(*this);
    UnserializeState(clipboardChunk, 0);
    char name[iplug::MAX_PRESET_NAME_LEN] = {};
    {
        const auto presets = holdPresets();
        std::strncpy(name, GetPresetName(clipboardIndex), sizeof name - 1);
    }
    ModifyCurrentPreset(name);
    pushValuesToUI();
}

void Synth::changePreset(int index)
{
    if (index < 0 || index >= NPresets())
        return;
    // The program lock is held from storing the program being left to the
    // restore of the new one. A host that hands the program parameter's edit
    // back to the audio thread in between finds the lock held there; the
    // program change it makes is put off and then found done by the restore
    // below, so the program is applied once.
    const Batch batch(*this);
    ModifyCurrentPreset();
    const double v = index / double(NPresets() - 1);
    setProgramParameter(v);
    InformHostOfParamChange(kProgramParamId, v);
    RestorePreset(index);
    InformHostOfPresetChange();
    pushValuesToUI();
}

// Only a bank that the bank files' readers take is read, so that a factory
// bank of another plug-in or kind never passes for program records. A bank
// refused, too short or broken part-way changes no record; the current
// program is restored from its record either way.
bool Synth::loadFXBfromBlob(const void* data, int size)
{
    iplug::IByteChunk chunk;
    chunk.PutBytes(data, std::max(size, 0));
    const int start = bankRecordsStart(chunk, uniqueID());
    const bool loaded = UnserializePresets(chunk, start > 0 ? start : -1) >= 0;
    InformHostOfPresetChange();
    return loaded;
}

// The scale is kept inside the editor's limits, as the INI reader keeps it;
// a scale that is no finite number, or not above 0, is ignored. With no
// editor yet there is no window to resize: the scale applies at the next
// opening.
void Synth::resizeUI(float scale)
{
    if (!std::isfinite(scale) || !(scale > 0))
        return;
    editorScale = std::clamp(scale, 0.25f, 2.0f);
    resizeEditorWindow(editorScale);
}
