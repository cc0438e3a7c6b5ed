#include "core/morvax.h"

#include "editor/morvax.editor.h"
#include "platform/graphics/graphics_editor_host.h"

#include "engine/numeric.h"
#include "programs/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A four-character code as the 32-bit number whose bytes, most significant
// first, are its characters.
constexpr int fourCC(const char (&code)[5])
{
    return int(uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
               uint32_t(uint8_t(code[3])));
}

iplug::Config morvaxConfig()
{
    iplug::Config c;
    c.nParams = kNumParams;
    c.nPresets = 64;
    c.channelIOStr = "0-1 0-2";
    c.pluginName = "Morvax";
    c.productName = "Morvax";
    c.mfrName = "Brasswick Music";
    c.vendorVersion = 0x00010000;
    c.uniqueID = fourCC("mvx4");
    c.mfrID = fourCC("BrWk");
    c.latency = 0;
    c.plugDoesMidiIn = true;
    c.plugDoesMidiOut = true;
    c.plugDoesMPE = true;
    c.plugDoesChunks = true;
    c.plugType = 1;
    c.plugHasUI = true;
    c.plugWidth = 1032;
    c.plugHeight = 588;
    // The window's limits are the layout at the lowest and the highest draw
    // scale, the sizes the size menus reach.
    c.plugMinWidth = int(Layout::kWidth * GUI::kMinScale);
    c.plugMaxWidth = int(Layout::kWidth * GUI::kMaxScale);
    c.plugMinHeight = int(Layout::kHeight * GUI::kMinScale);
    c.plugMaxHeight = int(Layout::kHeight * GUI::kMaxScale);
    c.plugHostResize = false;
    c.bundleID = "com.brasswickmusic.vst3.morvax";
    c.appGroupID = "com.brasswickmusic.morvax";
    return c;
}

// Unison detune in pitch units: one row per stack size 1 to 8.
const int tuning[36] = {0,                                 //
                        -8,  8,                            //
                        -8,  0,  8,                        //
                        -8,  -4, 4,  8,                    //
                        -8,  -4, 0,  4,  8,                //
                        -10, -6, -3, 3,  6, 10,            //
                        -10, -6, -3, 0,  3, 6,  10,        //
                        -12, -8, -4, -2, 2, 4,  8,  12};
const int tuningOffset[9] = {0, 0, 1, 3, 6, 10, 15, 21, 28};

// The gains for a stereo position x in -1..1: full on the near side, the
// square root of the remaining distance on the far side.
void setPan(double& left, double& right, double x)
{
    x = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, 1.0);
    if (x < 0.0) {
        left = 1.0;
        right = std::sqrt(1.0 + x);
    } else {
        left = std::sqrt(1.0 - x);
        right = 1.0;
    }
}

} // namespace

const int Morvax::nPoly[8] = {1, 2, 6, 8, 16, 24, 32, 64};
const int Morvax::nUnisonStack[8] = {8, 8, 6, 6, 4, 4, 2, 2};
const int Morvax::nUnisonPoly[8] = {1, 8, 1, 10, 1, 16, 1, 32};
const int Morvax::nChordPoly[8] = {1, 1, 1, 2, 6, 12, 16, 32};

Morvax::Morvax(const iplug::InstanceInfo& info)
    : Synth(info, morvaxConfig()), VoiceOwner(pitchScale)
{
    loadConfig();
    samplesPerTick = 0;
    for (int i = 0; i < kNumVoices; ++i) {
        voices[size_t(i)].setMorvax(this);
        panLeft[size_t(i)] = panRight[size_t(i)] = 0.0;
        heldNotes[size_t(i)].store(-1);
    }
    initParameters();
    altView = openAltView.load();
    createGraphics();
    if (!LoadBankFromFXB(startupBankPath.Get())) {
        startupBankPath.Set("");
        std::vector<unsigned char> bank;
        loadFactoryPresetBlob(bank, Properties::Kavor9Bank);
        loadFXBfromBlob(bank.data(), int(bank.size()));
        OnRestoreState();
    }
    constructing = false;
}

Morvax::~Morvax() = default;

// --- Parameter effects ------------------------------------------------------

void Morvax::OnParamChange(int index)
{
    Synth::OnParamChange(index);
    const iplug::IParam* param = GetParam(index);
    const double v = param->Value();
    const double n = param->GetNormalized();
    switch (index) {
    case kVolume:
        volume = 0.5 * n;
        outputGain = volume * voiceGain;
        break;
    case kTune: tuneOffset = v * 128; break;
    case kBend: bendRange = v * 128; break;
    case kModWheelFrequency: mgs[1].setRateHz(v); break;
    case kModWheelDestination: wheelToVCF = n >= 0.5; break;
    case kMode:
        if (int(v) != playMode.load()) {
            playMode.store(int(v));
            setVoices();
        }
        break;
    case kVoices:
        voicesIndex = std::clamp(int(v), 0, 7);
        setVoices();
        break;
    case kSpread:
        spread = n;
        setSpread();
        break;
    case kDCO1Octave: sendParam2Voices(index, v, n); break;
    case kDCO1Waveform:
        dco1Wave = int(v);
        dco1PWM = dco1Wave == 2;
        sendParam2Voices(index, dco1Wave > 0 ? 1.0 : 0.0, n);
        break;
    case kDCO1PWPWM: pulseWidth = 0.85 * n; break;
    case kDCO1PWMFrequency:
        pwmLfoOn = n > 0;
        mgs[2].setRate(0.5 * n * n);
        break;
    case kDCO2Octave:
        dco2Octave = int(v);
        sendParam2Voices(kDCO2Waveform, getWaveForm(true), 0);
        sendParam2Voices(index, v, n);
        break;
    case kDCO2Waveform:
        dco2Wave = int(v);
        sendParam2Voices(index, getWaveForm(true), n);
        break;
    case kDCO2Interval: sendParam2Voices(index, v, n); break;
    case kDCO2Detune: sendParam2Voices(index, numeric::roundToInt(n * n * 76.8 / 1.28), n); break;
    case kVCFCutoff:
        vcfCutoff = v;
        setCutoff();
        break;
    case kVCFEGIntensity:
        vcfEgIntensity = v;
        setCutoff();
        sendParam2Voices(index, vcfEgIntensity * 17280 * 0.85 / 7, n);
        break;
    case kMGFrequency: mgs[0].setRate(std::pow(n, 1.5)); break;
    case kMGDelay:
        mgDelayIncrement = 1 / (1500 * n + 1);
        sendParam2Voices(index, v, n);
        break;
    case kMGDCO: mgDcoDepth = 128 * n * n * n; break;
    case kMGVCF: mgVcfDepth = 3968 * n * n; break;
    case kEffectsMode:
        effectsMode = int(v);
        setFX();
        break;
    case kEffectsSpeedIntensity:
        effectsSpeed = v;
        setFX();
        break;
    case kPhaserFeedback: fxPhaser.feedback = v; break;
    case kPhaserModAmount: phaserModAmount = v; break;
    case kPhaserMix: fxPhaser.mix = v; break;
    case kChorusModAmount: chorusModAmount = v; break;
    case kChorusMix: chorusMix = v; break;
    case kEnsembleRate1: mgs[4].setRateHz(v); break;
    case kEnsembleRate2: mgs[5].setRateHz(v); break;
    case kLFO12ModBalance: lfoBalance = v; break;
    default:
        // The resonance, tracking, slope, envelope and reserved parameters go
        // to the voices as they come.
        sendParam2Voices(index, v, n);
        break;
    }
    uiDirty.store(true);
}

int Morvax::getWaveForm(bool dco2) const
{
    if (!dco2)
        return dco1Wave > 0 ? Properties::WaveSquare : Properties::WaveSaw;
    switch (dco2Wave) {
    case 0: return Properties::WaveOff;
    case 2: return Properties::WaveSquare;
    default: return dco2Octave == 0 ? Properties::WaveStep16 : dco2Octave == 2 ? Properties::WaveStep4 : Properties::WaveStep8;
    }
}

void Morvax::sendParam2Voices(int index, double value, double normalised)
{
    for (Voice& v : voices)
        v.setParam(index, value, normalised);
}

// A positive envelope amount lowers the base, so that the envelope opens the
// filter from below.
void Morvax::setCutoff()
{
    const double base = std::clamp((vcfCutoff - vcfEgIntensity) / 63, 0.0, 1.0) * 17280;
    sendParam2Voices(kVCFCutoff, base, 0);
}

void Morvax::setFX()
{
    if (effectsMode == 1 || effectsMode == 2)
        mgs[3].setRate(effectsSpeed * effectsSpeed);
}

void Morvax::OnReset()
{
    Synth::OnReset();
    const double rate = GetSampleRate();
    if (rate == lastSampleRate)
        return;
    lastSampleRate = rate;
    keypadWord.store(packKeypad(false, -1));
    noteCounter = 0;
    pitchBend = 0;
    modWheel = 0;
    // Events of the old tick grid could lie beyond the new one and would
    // never fire; every voice falls silent here anyway.
    noteEvents.clear();
    for (Voice& v : voices) {
        v.setSampleRate(rate);
        v.reset();
    }
    fxPhaser.setSampleRate(rate);
    fxPhaser.reset();
    fxPhaser.offset = 0.02;
    for (Chorus& c : fxChorus) {
        c.setSampleRate(rate);
        c.reset();
        c.offset = 0.5;
    }
    mgDelayRamp = 1;
    mgDelayIncrement = 1;
}

// --- Voice allocation -------------------------------------------------------

void Morvax::setVoices()
{
    if (mustDefer())
        deferRequest(kAllocationRequest);
    else
        allocateVoices();
}

void Morvax::allocateVoices()
{
    if (!constructing)
        allNotesOff();
    lastSlot = 0;
    double gain = 1;
    switch (playMode.load()) {
    case Properties::Chord:
        voicesPerNote = activeChordCount + 1;
        polyphony = nChordPoly[voicesIndex];
        while (polyphony * voicesPerNote > kNumVoices && voicesIndex >= 3)
            polyphony = nChordPoly[--voicesIndex];
        break;
    case Properties::Unison:
        voicesPerNote = nUnisonStack[voicesIndex];
        polyphony = nUnisonPoly[voicesIndex];
        gain = 1 / std::sqrt(double(voicesPerNote));
        break;
    default:
        voicesPerNote = 1;
        polyphony = nPoly[voicesIndex];
        break;
    }
    voiceGain = gain;
    voicesInUse = voicesPerNote * polyphony;
    outputGain = gain * volume;
    publishAllocation();
    setVoicesDisplayText();
    setSpread();
    updateUI();
}

// One word, so that the editor never sees half of a new allocation.
void Morvax::publishAllocation()
{
    allocationWord.store(uint32_t(playMode.load()) | uint32_t(voicesIndex) << 4 | uint32_t(polyphony) << 8 |
                         uint32_t(voicesPerNote) << 16);
}

Morvax::Allocation Morvax::publishedAllocation() const
{
    const uint32_t w = allocationWord.load();
    return {int(w & 0xF), int(w >> 4 & 0xF), int(w >> 8 & 0xFF), int(w >> 16 & 0xFF)};
}

void Morvax::publishHeldNotes()
{
    for (int i = 0; i < kNumVoices; ++i) {
        const Voice& v = voices[size_t(i)];
        heldNotes[size_t(i)].store(i < voicesInUse && v.held ? v.note : -1, std::memory_order_relaxed);
    }
}

void Morvax::setSpread()
{
    const double s = spread;
    if (playMode.load() == Properties::Unison) {
        const int k = voicesPerNote, p = polyphony;
        if (k < 1 || p < 1)
            return;
        for (int i = 0; i < k; ++i) {
            const double x = k > 1 ? -s + i * (2 * s) / (k - 1) : 0.0;
            for (int v = i * p; v < i * p + p; ++v)
                setPan(panLeft[size_t(v)], panRight[size_t(v)], x);
        }
        return;
    }
    const int N = voicesInUse;
    if (N < 2) {
        panLeft.fill(1.0);
        panRight.fill(1.0);
        return;
    }
    // Positions handed out in pairs from both ends, so that consecutive
    // voices alternate across the field as the slots fill.
    const double d = 2 * s / (N - 1);
    for (int i = 0; i < N / 2; ++i) {
        setPan(panLeft[size_t(i)], panRight[size_t(i)], -s + 2 * i * d);
        setPan(panLeft[size_t(N - 1 - i)], panRight[size_t(N - 1 - i)], -s + (2 * i + 1) * d);
    }
    // An odd count leaves the middle voice without a pair: it takes the one
    // position no pair used, the far right end.
    if (N % 2)
        setPan(panLeft[size_t(N / 2)], panRight[size_t(N / 2)], s);
}

void Morvax::setNoteOn(int key, int velocity)
{
    if (noteShouldBeSkipped(key))
        return;
    if (!anyKeyPressed())
        mgDelayRamp = 0;
    addPressedKey(key, velocity);
    playNote(key, velocity);
}

void Morvax::playNote(int key, int velocity)
{
    const int p = polyphony;
    if (p < 1)
        return;
    int slot = -1;
    for (int s = 0; s < p && slot < 0; ++s)
        if (voices[size_t(s)].note == key)
            slot = s;
    if (slot < 0) {
        for (int j = 0; j < p && slot < 0; ++j) {
            const int s = (lastSlot + 1 + j) % p;
            if (!voices[size_t(s)].active)
                slot = s;
        }
    }
    if (slot < 0) {
        // The oldest: the largest distance back from the note counter, which
        // stays right when the counter wraps.
        unsigned oldestAge = 0;
        for (int j = 0; j < p; ++j) {
            const int s = (lastSlot + 1 + j) % p;
            const unsigned age = noteCounter - unsigned(voices[size_t(s)].serial);
            if (slot < 0 || age > oldestAge) {
                slot = s;
                oldestAge = age;
            }
        }
    }
    lastSlot = slot;
    const int mode = playMode.load();
    for (int j = 0; j < voicesPerNote; ++j) {
        Voice& v = voices[size_t(slot + j * p)];
        int offset = 0;
        if (mode == Properties::Unison) {
            v.unisonDetune = tuning[tuningOffset[voicesPerNote] + j];
        } else {
            v.unisonDetune = 0;
            if (mode == Properties::Chord && j >= 1 && j <= activeChordCount)
                offset = activeChord[size_t(j - 1)];
        }
        v.setNoteOn(key + offset, velocity, int(noteCounter));
        ++noteCounter;
    }
}

void Morvax::setNoteOff(int key)
{
    removePressedKey(key);
    if (polyphony == 1 && voices[0].active && anyKeyPressed()) {
        // One slot: the stack returns to the highest key still held.
        const int highest = highestPressedKey();
        if (voices[0].note != highest)
            playNote(highest, pressedVelocity(highest));
        return;
    }
    if (polyphony < 1)
        return;
    for (int s = 0; s < polyphony; ++s)
        if (voices[size_t(s)].note == key)
            for (int j = 0; j < voicesPerNote; ++j)
                voices[size_t(s + j * polyphony)].setNoteOff(false);
}

void Morvax::setSustain(bool on)
{
    if (mustDefer()) {
        if (!deferRequest(kSustainRequest, on))
            lostSustain.store(on);
        return;
    }
    applySustain(on);
}

void Morvax::applySustain(bool on)
{
    sustain.store(on);
    for (Voice& v : voices)
        v.setSustain(on);
    uiDirty.store(true);
}

void Morvax::allNotesOff()
{
    if (mustDefer()) {
        if (!deferRequest(kAllNotesOffRequest))
            lostSustain.store(0);
        return;
    }
    releaseAllNotes();
}

// A forced release whatever the sustain state: the voices fade out through
// their envelopes' release.
void Morvax::releaseAllNotes()
{
    clearKeyBuffer();
    noteEvents.clear();
    applySustain(false);
    for (Voice& v : voices)
        v.setNoteOff(true);
}

// --- Chord memory and work from other threads --------------------------------

void Morvax::setChord(const int* offsets, int count)
{
    count = std::clamp(count, 0, kMaxChordOffsets);
    {
        // Every writer holds the program lock, so readers that hold it see
        // a whole chord. The audio thread stores a chord only inside a
        // program restore, which holds the lock already.
        const auto program = holdPresets();
        for (int i = 0; i < count; ++i)
            chordOffsets[size_t(i)].store(std::clamp(offsets[i], -kMaxChordInterval, kMaxChordInterval));
        chordCount.store(count);
    }
    if (mustDefer())
        deferRequest(kChordRequest);
    else
        adoptChord();
}

Morvax::Chord Morvax::chord() const
{
    const auto program = holdPresets();
    Chord c;
    c.count = chordCount.load();
    for (int i = 0; i < c.count; ++i)
        c.offsets[size_t(i)] = chordOffsets[size_t(i)].load();
    return c;
}

int Morvax::chordSize() const
{
    return chordCount.load();
}

int Morvax::chordOffset(int i) const
{
    return i >= 0 && i < kMaxChordOffsets ? chordOffsets[size_t(i)].load() : 0;
}

// On the audio thread, which holds the program lock whenever another thread
// could be storing a chord.
void Morvax::adoptChord()
{
    activeChordCount = chordCount.load();
    for (int i = 0; i < activeChordCount; ++i)
        activeChord[size_t(i)] = chordOffsets[size_t(i)].load();
}

void Morvax::runRequest(int kind, int arg)
{
    switch (kind) {
    case kChordRequest: adoptChord(); break;
    case kAllocationRequest: allocateVoices(); break;
    case kSustainRequest: applySustain(arg != 0); break;
    case kAllNotesOffRequest: releaseAllNotes(); break;
    default: break;
    }
}

// Every parameter has been applied again; the chord and the allocation
// follow what is stored now (the allocation releases every note), and the
// pedal the last of the dropped pedal and all-notes-off requests.
void Morvax::requestsLost()
{
    adoptChord();
    allocateVoices();
    const int pedal = lostSustain.exchange(-1);
    if (pedal >= 0)
        applySustain(pedal != 0);
}

// --- Program operations -----------------------------------------------------

void Morvax::initPreset()
{
    // One whole-program change: the audio thread takes none of it or all.
    const Batch batch(*this);
    setChord(nullptr, 0);
    for (int i = 0; i < kNumParams; ++i)
        SetParameterValue(i, GetParam(i)->GetDefault(true));
    const int index = GetCurrentPresetIdx();
    char name[32];
    std::snprintf(name, sizeof name, "Program %i-%i", index / 8 + 1, index % 8 + 1);
    ModifyCurrentPreset(name);
    pushValuesToUI();
    OnRestoreState();
}

void Morvax::pastePreset()
{
    const Batch batch(*this);
    Synth::pastePreset();
    OnRestoreState();
}

