#pragma once

#include "core/pitch_scale.h"
#include "core/properties.h"
#include "platform/iplug/imidiqueue.h"
#include "platform/iplug/iplug_vst3.h"
#include "platform/wdl/wdl_string.h"

#include <array>
#include <atomic>
#include <cstdint>

// The instrument base between the platform's plug-in class and Morvax:
// global settings from the INI file, MIDI learn and its controller map, the
// pressed-key buffer, the pitch scale with its tuning client, the program
// clipboard and the operations on whole programs.
class Synth : public iplug::IPlugVST3 {
public:
    static constexpr int kLearnableControllers = 120;
    static constexpr int kKeys = 128;

    Synth(const iplug::InstanceInfo& info, const iplug::Config& config);
    ~Synth() override;

    // Pitch scale.
    static double convert2Hz(int pitch) { return PitchScale::convert2Hz(pitch); }
    int getFrequency(int note) const { return pitchScale.getFrequency(note); }
    bool noteShouldBeSkipped(int note) const { return pitchScale.noteShouldBeSkipped(note); }

    // Hooks.
    void OnParamChange(int paramIdx) override;      // the MIDI-learn side
    void OnPresetsModified() override;
    void OnIdle() override {}
    virtual void createGraphics() {}
    virtual void resizeUI(GUI::GUISize size) { (void)size; }
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    void OnReset() override;
    virtual void allNotesOff() {}
    virtual void initParameters() {}
    void OnActivate(bool active) override;
    virtual void initPreset();
    virtual void pastePreset();

    // MIDI learn.
    void doMidiLearn(bool on);
    void doMidiUnlearn(bool on);
    void setMidiLearnCC(int cc);
    // No learn and no unlearn waits any more; what was seen stays.
    void clearMidiLearn();

    // Pressed-key buffer: key -> velocity, 0 for a key that is up.
    void addPressedKey(int key, int velocity);
    void removePressedKey(int key);
    void clearKeyBuffer();
    bool anyKeyPressed() const;
    // The highest key held, or -1.
    int highestPressedKey() const;
    int pressedVelocity(int key) const { return key >= 0 && key < kKeys ? pressedKeys[size_t(key)] : 0; }

    // INI configuration.
    static bool fileExists(const WDL_String& path);
    int loadConfig();
    // 0 when every write succeeded, -1 otherwise.
    int saveConfig(int which);
    void storeProgramPath(WDL_String* path);
    int setStartupFxb(const char* path);
    void unsetStartupFxb();

    // Whole programs.
    void copyPreset();
    void changePreset(int index);
    // True when all the bank's program records were taken.
    bool loadFXBfromBlob(const void* data, int size);
    void resizeUI(float scale);
    // The open editor's window follows a new scale; nothing without one.
    virtual void resizeEditorWindow(float scale) { (void)scale; }

    // The parameter's current normalised value, clamped to 0..1.
    double normalizedValue(int paramIdx) const;
    // Every parameter's value sent to the open editor's controls.
    void pushValuesToUI();

    // The open editor's drawing scale; with no editor, the stored one.
    virtual float currentEditorScale() const { return editorScale; }

    iplug::IMidiQueue midiQueue{512};
    int clipboardIndex = -1;
    iplug::IByteChunk clipboardChunk;
    std::atomic<bool> midiThru{false};
    std::atomic<bool> ignoreProgramChange{false};
    std::atomic<bool> showParameters{false};
    std::atomic<bool> openAltView{false};
    int tickCountdown = 0;
    int samplesPerTick = 0;
    WDL_String bundlePath;
    WDL_String homePath;
    WDL_String iniPath;
    WDL_String programPath;
    WDL_String startupBankPath;
    std::array<std::atomic<int>, kLearnableControllers> ccMap;
    float editorScale = 0.5f;

    // The MIDI-learn state is one atomic word, so that arming, cancelling
    // and completing each act on all of it at once from any thread: a learn
    // completes only from the word that was armed, and a cancel that finds a
    // completion under way waits for it to end. The four members read their
    // part of the word.
    template <typename T, T (*part)(uint32_t)>
    class LearnPart {
    public:
        explicit LearnPart(const std::atomic<uint32_t>& word) : word(word) {}
        T load() const { return part(word.load()); }

    private:
        const std::atomic<uint32_t>& word;
    };
    static bool learnArmed(uint32_t word);
    static bool learnIsUnlearn(uint32_t word);
    static int learnController(uint32_t word);
    static int learnParameter(uint32_t word);

    std::atomic<uint32_t> learnState{0};     // idle, nothing seen
    LearnPart<bool, &Synth::learnArmed> midiLearnActive{learnState};
    LearnPart<bool, &Synth::learnIsUnlearn> midiUnlearn{learnState};
    LearnPart<int, &Synth::learnController> learnCC{learnState};
    LearnPart<int, &Synth::learnParameter> learnParam{learnState};
    std::array<int, kKeys> pressedKeys{};
    // The editor must redraw all controls at its next idle call.
    std::atomic<bool> uiDirty{true};
    // The UI push was asked for off the UI thread; the next idle call makes it.
    std::atomic<bool> uiPushPending{false};

protected:
    PitchScale pitchScale;

private:
    void readConfigFile();
    // Arms (or cancels) a learn or an unlearn; OnReset only ends it.
    void setLearnState(uint32_t next);
    void endLearn();
    template <typename Next>
    void replaceLearnState(Next next);
    // Records the controller and the parameter seen since arming (either
    // may be nothing new), then completes the learn once it can.
    void applyMidiLearn(int cc, int param);
};
