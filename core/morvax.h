#pragma once

#include "core/event_fifo.h"
#include "core/file_item.h"
#include "core/program_entry.h"
#include "core/synth.h"
#include "engine/chorus.h"
#include "engine/mg.h"
#include "engine/phaser.h"
#include "engine/voice.h"
#include "engine/voice_owner.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {
class GraphicsEditorHost;
class IGraphics;
} // namespace iplug::igraphics

// The instrument: 64 voices, six modulation generators, the phaser and four
// chorus lines, the chord memory, and what turns parameters, MIDI and host
// calls into voice activity. It conducts the engine; the sound is made there.
//
// Threads. The audio thread owns everything the renderer touches. Work that
// reaches the engine from another thread while the host processes (a
// parameter change, a chord, an allocation, sustain, all notes off) is
// queued in the order it was asked for and done by the audio thread at the
// start of its next block; see IPlugAPIBase.
class Morvax : public Synth, public VoiceOwner {
public:
    static constexpr int kNumVoices = 64;
    static constexpr int kMGs = 6;
    static constexpr int kChorusLines = 4;
    static constexpr int kMaxChordOffsets = kNumVoices - 1;
    static constexpr int kMaxChordInterval = 127;

    // Allocation tables, indexed by the kVoices value 0..7.
    static const int nPoly[8];
    static const int nUnisonStack[8];
    static const int nUnisonPoly[8];
    static const int nChordPoly[8];

    explicit Morvax(const iplug::InstanceInfo& info);
    ~Morvax() override;

    using Synth::getFrequency;

    // Hooks.
    void OnParamChange(int paramIdx) override;
    void OnRestoreState() override;
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
    void OnIdle() override;
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    void OnReset() override;
    void allNotesOff() override;
    void initParameters() override;
    void initPreset() override;
    void pastePreset() override;
    void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
    void runRequest(int kind, int arg) override;
    void requestsLost() override;

    // Parameter effects.
    int getWaveForm(bool dco2) const;
    // Every voice's parameter, voice 0 first. Virtual so that the order of
    // the sends can be watched.
    virtual void sendParam2Voices(int index, double value, double normalised);
    void setCutoff();
    void setFX();
    void setVoicesDisplayText();

    // Voice allocation.
    void setVoices();
    void setSpread();
    int getMaxChordPolyMode() const { return maxChordSettingFor(polyphony, voicesPerNote); }
    // The highest chord setting an allocation of this many voices allows.
    static int maxChordSettingFor(int polyphony, int voicesPerNote)
    {
        return polyphony * voicesPerNote <= kNumVoices ? 7 : 2;
    }
    void setNoteOn(int key, int velocity);
    void playNote(int key, int velocity);
    void setNoteOff(int key);
    void setSustain(bool on);

    // MIDI and rendering.
    void handleMidiEvents();

    // Program state.
    int putStateToPreset(const iplug::IByteChunk& chunk, iplug::IPreset* preset, int pos) const;
    bool isModified() const;
    int stateEnd(const iplug::IByteChunk& chunk, int pos) const override;
    int copyStateToPreset(const iplug::IByteChunk& chunk, iplug::IPreset& preset, int index, int pos) override;

    // Program and bank files read into program records, without touching the
    // instrument.
    bool getChunkFromFXP(const char* path, iplug::IByteChunk& out);
    int getStartPositionOfPresets(iplug::IByteChunk& data) const;
    bool getChunkFromFXB(const char* path, iplug::IByteChunk& out);

    // The factory banks in the bundle's resources.
    void loadFactoryPresetBlob(std::vector<unsigned char>& blob, Properties::FactoryBank bank) const;
    void restoreFactorySounds(Properties::FactoryBank bank);
    void restoreFactoryProgram(Properties::FactoryBank bank);

    // Redraw request; the redraw itself happens on the UI thread.
    void updateUI();

    // The editor. Its graphics context exists only while it is open.
    void createGraphics() override;
    iplug::igraphics::EditorHost* GetEditorHost() override;
    iplug::igraphics::IGraphics* GetUI() const;
    bool editorOpen() const;
    float currentEditorScale() const override;
    // Shows the view altView names and hides the other.
    void switchView();
    using Synth::resizeUI;
    void resizeUI(GUI::GUISize size) override;
    void resizeEditorWindow(float scale) override;
    // The bundle's folder of skin, font and factory banks.
    std::string resourcePath() const;

    // The chord memory, in stored order. Replacing it is engine work, and
    // it is replaced whole under the program lock.
    struct Chord {
        std::array<int, kMaxChordOffsets> offsets{};
        int count = 0;
    };
    // The chord as one whole, never half of one being stored.
    Chord chord() const;
    // Single reads; a reader that walks the chord while another thread may
    // store one takes chord() instead.
    int chordSize() const;
    int chordOffset(int i) const;
    void setChord(const int* offsets, int count);

    // The values of the last applied program state chunk, as stored.
    int storedValueCount() const { return storedCount.load(); }
    double storedValue(int i) const { return storedValues[size_t(i)].load(); }

    // Display texts of kVolume, kTune and kVoices.
    static void setDisplayTextForDB(double value, WDL_String& text);
    static void setDisplayTextForTune(double value, WDL_String& text);
    static void setDisplayTextForVoices(double value, WDL_String& text);
    static void setDisplayTextForChord(double value, WDL_String& text);
    static void setDisplayTextForUnison(double value, WDL_String& text);

    // Control ticks until the next auto-repeat step of the minus and plus
    // buttons, -1 when off: armed by the UI thread, counted by the audio
    // thread.
    std::atomic<int> repeatCountdown{-1};
    // The auto-repeat step is due; the next idle call performs it.
    std::atomic<bool> repeatDue{false};
    // One auto-repeat step, on the UI thread.
    void sendButtonUpdate();

    // The front panel. Ids are EPanelIds; a display asks with its negated id.
    // Each press ends with a redraw; false: the button is not drawn pressed.
    bool onButtonPressed(int id, bool alt);
    bool getButtonState(int id) const;
    uint8_t getDigits(int paramIdx) const;
    uint16_t getVoicesDigits() const;
    // The parameter of a keypad code, -1 for none.
    static int getPanelParamIdx(int group, int number);
    void setCurrentParameter(int paramIdx);
    // The held notes become the chord memory; nothing held keeps the old one.
    void memorizeChord();
    // Keypad codes of parameters 8 to 33, then the octave and interval glyphs.
    static const uint8_t param2digits[34];
    // The allocation as the audio thread last made it, for the editor.
    struct Allocation {
        int playMode = 0, voicesIndex = 0, polyphony = 0, voicesPerNote = 1;
        // getMaxChordPolyMode of this allocation.
        int maxChordSetting() const { return maxChordSettingFor(polyphony, voicesPerNote); }
    };
    Allocation publishedAllocation() const;
    EventFifo noteEvents;
    std::array<Voice, kNumVoices> voices;
    std::array<double, kNumVoices> panLeft{};
    std::array<double, kNumVoices> panRight{};
    std::array<MG, kMGs> mgs;
    Phaser fxPhaser;
    std::array<Chorus, kChorusLines> fxChorus;
    std::vector<FileItem> fileList;
    std::vector<ProgramEntry> programList;
    int browserSource = 0;
    bool loadMode = false;
    int fileScroll = 0;
    int programScroll = 0;
    int selectedFile = -1;
    int selectedProgram = -1;
    // The program browser's operations.
    void openFiles(bool prompt);
    void openFactoryPrograms();
    void loadInternalPrograms();
    void loadFactoryPrograms(Properties::FactoryBank bank);
    void loadFile(WDL_String& path);
    void fillPrograms(int start);
    void fillFiles(int start);
    void updateBrowser();
    void scrollItems(bool programs, bool back);
    int getStartItem(bool programs) const;
    int getSelectedItem(bool programs) const;
    int getSelectedFile() const;
    int getSelectedProgram() const;
    void selectFileItem(int row);
    void selectProgramItem(int cell);
    // The second view's browser filled as it is shown.
    void fillBrowser();
    std::atomic<int> playMode{Properties::Poly};
    int effectsMode = 0;
    int currentParameter = 8;
    // The keypad's entry is one word, so that a reset on another thread
    // never leaves a pending entry without its digit.
    std::atomic<uint32_t> keypadWord{packKeypad(false, 1)};
    template <int Shift, typename T>
    class KeypadPart {
    public:
        explicit KeypadPart(std::atomic<uint32_t>& word) : word(word) {}
        operator T() const { return T(int8_t(word.load() >> Shift & 0xFF)); }
        KeypadPart& operator=(T v)
        {
            uint32_t w = word.load();
            while (!word.compare_exchange_weak(w, (w & ~(0xFFu << Shift)) | (uint32_t(uint8_t(v)) << Shift))) {
            }
            return *this;
        }

    private:
        std::atomic<uint32_t>& word;
    };
    static constexpr uint32_t packKeypad(bool pending, int digit)
    {
        return uint32_t(pending) | uint32_t(uint8_t(digit)) << 8;
    }
    KeypadPart<8, int> firstDigit{keypadWord};
    bool constructing = true;
    bool parameterMode = false;
    KeypadPart<0, bool> digitPending{keypadWord};
    bool altView = false;
    double lastSampleRate = -1.0;
    double outputGain = 0.0;
    double voiceGain = 1.0;
    double mgDelayIncrement = 1.0;
    bool wheelToVCF = false;
    bool dco1PWM = false;
    bool pwmLfoOn = false;
    int voicesIndex = 0;
    int dco1Wave = 0;
    int dco2Wave = 0;
    int dco2Octave = 0;
    double volume = 0.0;
    double bendRange = 0.0;
    double tuneOffset = 0.0;
    double spread = 0.0;
    double pulseWidth = 0.0;
    double vcfCutoff = 0.0;
    double vcfEgIntensity = 0.0;
    double mgDcoDepth = 0.0;
    double mgVcfDepth = 0.0;
    double mgDelayRamp = 1.0;
    double effectsSpeed = 0.0;
    double phaserModAmount = 0.0;
    double chorusModAmount = 0.0;
    double chorusMix = 0.0;
    double lfoBalance = 0.0;
    int polyphony = 0;
    int voicesPerNote = 1;
    int voicesInUse = 0;
    int lastSlot = 0;
    unsigned noteCounter = 0;
    std::atomic<bool> sustain{false};
    double pitchBend = 0.0;
    double modWheel = 0.0;

private:
    std::unique_ptr<iplug::igraphics::GraphicsEditorHost> editorHost;

    // Engine work asked for on another thread, done by the audio thread.
    enum Request {
        kChordRequest = kFirstPluginRequest,    // the audio thread takes the chord now stored
        kAllocationRequest,                     // setVoices
        kSustainRequest,                        // arg: on
        kAllNotesOffRequest,
    };

    void renderRun(int n, double* left, double* right);
    void fireNoteEvents(int runIndex);
    void applyEffect(int n, double* left, double* right);
    void startTick();
    void updateEffectModulation();
    void adoptChord();
    void applySustain(bool on);
    void releaseAllNotes();
    void allocateVoices();
    bool onEditorThread() const { return onUIThread() && !(isProcessing() && onAudioThread()); }
    void restoreWork();

    // The chord as last stored, by any thread; what SerializeState writes.
    // Written only under the program lock.
    std::array<std::atomic<int>, kMaxChordOffsets> chordOffsets{};
    std::atomic<int> chordCount{0};
    // The pedal as the last dropped request left it (all notes off lifts
    // it), -1 while none was dropped.
    std::atomic<int> lostSustain{-1};
    // The chord the audio thread plays.
    std::array<int, kMaxChordOffsets> activeChord{};
    int activeChordCount = 0;
    std::array<std::atomic<double>, kNumParams> storedValues{};
    std::atomic<int> storedCount{0};
    std::atomic<bool> restorePending{false};
    // What the editor reads of the render state, as the audio thread last
    // left it: the allocation, and each voice's held note (-1: not held).
    std::atomic<uint32_t> allocationWord{0};
    std::array<std::atomic<int>, kNumVoices> heldNotes{};
    void publishAllocation();
    void publishHeldNotes();
    // The notes held, in voice order.
    int heldNotesNow(std::array<int, kNumVoices>& notes) const;
    bool stepPanelParameter(int direction);
    void selectDigit(int digit);
    void setPlayMode(int mode);
    // One run's voice sums and the effect's lines, at most one control tick
    // (768 samples at the highest rate).
    static constexpr int kMaxRun = 1024;
    std::array<stereo, kMaxRun> dry{};
    std::array<std::array<stereo, kMaxRun>, 3> wet{};
};
