#pragma once

#include "core/midi_learn.h"
#include "core/pitch_scale.h"
#include "core/pressed_keys.h"
#include "core/properties.h"
#include "platform/iplug/imidiqueue.h"
#include "platform/iplug/iplug_vst3.h"
#include "platform/wdl/profile.h"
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
    static constexpr int kLearnableControllers = MidiLearn::kControllers;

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
    void doMidiLearn(bool on) { learn.arm(false, on); }
    void doMidiUnlearn(bool on) { learn.arm(true, on); }
    void setMidiLearnCC(int cc) { learn.seeController(cc); }
    // What the editor's opening does: nothing waits to be learnt or unlearnt.
    void clearMidiLearn() { learn.clear(); }

    // Pressed-key buffer: key -> velocity, 0 for a key that is up.
    void addPressedKey(int key, int velocity) { pressedKeys.add(key, velocity); }
    void removePressedKey(int key) { pressedKeys.remove(key); }
    void clearKeyBuffer() { pressedKeys.clear(); }
    bool anyKeyPressed() const { return pressedKeys.any(); }
    // The highest key held, or -1.
    int highestPressedKey() const { return pressedKeys.highest(); }
    int pressedVelocity(int key) const { return pressedKeys.velocity(key); }

    // INI configuration. loadConfig reads the file once, whole: 0 when it
    // was read, kConfigMissing when there is none, kConfigRefused when it is
    // no regular file, too large or not text; with either nothing is read
    // and every setting keeps its value. The writers report whether all they
    // wrote reached the file; a file that cannot be read is never rewritten.
    static constexpr int kConfigMissing = 11;
    static constexpr int kConfigRefused = 12;
    static bool fileExists(const WDL_String& path);
    int loadConfig();
    bool saveConfig(int which);
    bool storeProgramPath(WDL_String* path);
    bool setStartupFxb(const char* path);
    bool unsetStartupFxb();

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

    // Asks the update server for the newest version and tells the user in
    // the open editor: 0 judged, -1 no reply (or not a 200), -2 an exception,
    // -3 an HTML page, -5 a reply cut short or too long. See update/http.h.
    int checkVersionAgainstWeb();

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
    MidiLearn::ControllerMap ccMap;
    float editorScale = 0.5f;

    MidiLearn learn{ccMap};
    MidiLearn::Part<bool, &MidiLearn::armed> midiLearnActive{learn};
    MidiLearn::Part<bool, &MidiLearn::isUnlearn> midiUnlearn{learn};
    MidiLearn::Part<int, &MidiLearn::controller> learnCC{learn};
    MidiLearn::Part<int, &MidiLearn::parameter> learnParam{learn};
    PressedKeys pressedKeys;
    // The editor must redraw all controls at its next idle call.
    std::atomic<bool> uiDirty{true};
    // The UI push was asked for off the UI thread; the next idle call makes it.
    std::atomic<bool> uiPushPending{false};

protected:
    PitchScale pitchScale;

private:
    void readConfig(const PrivateProfile& ini);
    // Empties the section "Startup Bank" and writes its "File".
    bool writeStartupBank();
};
