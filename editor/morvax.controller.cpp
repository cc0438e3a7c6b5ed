// The front panel's controller: what each panel button does, the lamps, the
// LED display codes, the keypad, the chord memory and the auto-repeat step of
// minus and plus. Everything here runs on the UI thread; what it reads of the
// render state is what the audio thread published.
#include "editor/morvax.controller.h"

#include "core/morvax.h"
#include "editor/morvax.controls.h"
#include "editor/panel_ids.h"
#include "platform/graphics/igraphics.h"

#include <algorithm>
#include <cmath>

using Glyph::pair;

const uint8_t Morvax::param2digits[34] = {
    0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x35,
    0x41, 0x42, 0x43, 0x44, 0x51, 0x52, 0x53, 0x54, 0x55, 0x61, 0x62, 0x63, 0x64,
    0x16, 0xB8, 0xB4,                   // octaves 16', 8', 4'
    0xB1, 0xA3, 0xB3, 0xB4, 0xB5,       // the intervals of oscillator 2
};

namespace {

constexpr int kFirstPanelParam = kDCO1Octave;
constexpr int kLastPanelParam = kMGVCF;
constexpr int kPanelParams = kLastPanelParam - kFirstPanelParam + 1;
constexpr int kOctaveGlyphs = kPanelParams;
constexpr int kIntervalGlyphs = kPanelParams + 3;

bool isPanelParam(int p)
{
    return p >= kFirstPanelParam && p <= kLastPanelParam;
}

// Minus, plus and the keypad act on parameters only in the first view.
bool panelParameterMode(const Morvax& m)
{
    return m.parameterMode && !m.altView;
}

// The keypad's entry, read in one load so that its parts belong together.
struct KeypadEntry {
    bool pending;
    int first;
};

KeypadEntry keypadEntry(const Morvax& m)
{
    const uint32_t word = m.keypadWord.load();
    return {bool(word & 1), int(int8_t(word >> 8 & 0xFF))};
}

} // namespace

bool Morvax::onButtonPressed(int id, bool alt)
{
    bool pressed = true;
    switch (id) {
    case kPanelFiles:
        openFiles(true);
        updateBrowser();
        pressed = false;
        break;
    case kPanelInternalPrograms:
        loadInternalPrograms();
        updateBrowser();
        break;
    case kPanelFactoryPrograms:
        openFactoryPrograms();
        updateBrowser();
        break;
    case kPanelViewSwitch:
        altView = !altView;
        switchView();
        break;
    case kPanelMidiLearn:
        if (alt)
            doMidiUnlearn(!midiLearnActive.load());
        else
            doMidiLearn(!midiLearnActive.load());
        break;
    case kPanelDown:
    case kPanelUp: {
        const int direction = id == kPanelUp ? 1 : -1;
        if (panelParameterMode(*this))
            stepPanelParameter(direction);
        else
            changePreset((GetCurrentPresetIdx() + direction + NPresets()) % NPresets());
        break;
    }
    case kPanelProgramMode:
        parameterMode = false;
        digitPending = false;
        break;
    case kPanelParamMode:
        parameterMode = true;
        digitPending = false;
        break;
    case kPanelHold:
        setSustain(!sustain.load());
        break;
    case kPanelChordMemory:
        memorizeChord();
        setPlayMode(Properties::Chord);
        break;
    case kPanelPoly:
        setPlayMode(Properties::Poly);
        break;
    case kPanelUnison:
        setPlayMode(Properties::Unison);
        break;
    default:
        if (id >= kPanelDigit1 && id <= kPanelDigit8)
            selectDigit(id - kPanelDigit1 + 1);
        break;
    }
    updateUI();
    return pressed;
}

bool Morvax::getButtonState(int id) const
{
    switch (id) {
    case kPanelFiles: return browserSource == ProgramFiles;
    case kPanelInternalPrograms: return browserSource == InternalPrograms;
    case kPanelFactoryPrograms: return browserSource == FactoryBanks;
    case kPanelEditedLed: return isModified();
    case kPanelMidiLearn: return midiLearnActive.load();
    case kPanelProgramMode: return !panelParameterMode(*this);
    case kPanelParamMode: return panelParameterMode(*this);
    case kPanelHold: return sustain.load();
    case kPanelChordMemory: return playMode.load() == Properties::Chord;
    case kPanelPoly: return playMode.load() == Properties::Poly;
    case kPanelUnison: return playMode.load() == Properties::Unison;
    default: return false;
    }
}

// The parameter step of minus and plus: one unit of the plain value, kept
// within the parameter's bounds (no wrap-around), told to the host and
// applied like any edit.
bool Morvax::stepPanelParameter(int direction)
{
    const int p = currentParameter;
    iplug::IParam* param = GetParam(p);
    if (!param)
        return false;
    param->Set(std::round(param->Value() + direction));
    InformHostOfParamChange(p, normalizedValue(p));
    dispatchParamChange(p, iplug::kUI);
    pushValuesToUI();
    return true;
}

// A digit completes a pending entry or starts one; the mode is the one that
// holds at this press.
void Morvax::selectDigit(int d)
{
    const bool paramMode = panelParameterMode(*this);
    const auto [pending, first] = keypadEntry(*this);
    if (pending && !paramMode) {
        digitPending = false;
        changePreset(first * 8 + d - 9);
    } else if (pending) {
        const int p = getPanelParamIdx(first, d);
        if (p >= 1) {
            currentParameter = p;
            digitPending = false;
        }
    } else if (!paramMode || d <= 6) {
        keypadWord.store(packKeypad(true, d));
    }
}

// Set even when it already holds, so that the allocation is made again.
void Morvax::setPlayMode(int mode)
{
    SetParameterValue(kMode, GetParam(kMode)->ToNormalized(mode));
}

void Morvax::setCurrentParameter(int paramIdx)
{
    currentParameter = paramIdx;
    parameterMode = true;
}

int Morvax::getPanelParamIdx(int group, int number)
{
    if (group < 1 || group > 6 || number < 1 || number > 8)
        return -1;
    const uint8_t code = pair(group, number);
    for (int i = 0; i < kPanelParams; ++i)
        if (param2digits[i] == code)
            return kFirstPanelParam + i;
    return -1;
}

uint8_t Morvax::getDigits(int paramIdx) const
{
    const bool paramMode = panelParameterMode(*this);
    const auto [pending, first] = keypadEntry(*this);
    const int p = currentParameter;
    switch (-paramIdx) {
    case kPanelProgramDisplay: {
        if (pending && !paramMode)
            return pair(first, Glyph::kDash);
        const int c = GetCurrentPresetIdx();
        return pair(c / 8 + 1, c % 8 + 1);
    }
    case kPanelParamNumberDisplay:
        if (pending && paramMode)
            return pair(first, Glyph::kDash);
        return isPanelParam(p) ? param2digits[p - kFirstPanelParam] : pair(Glyph::kBlank, Glyph::kBlank);
    case kPanelValueDisplay:
        break;
    default:
        return pair(Glyph::kBlank, Glyph::kBlank);
    }
    if (!isPanelParam(p))
        return pair(Glyph::kBlank, Glyph::kBlank);
    const int x = int(std::trunc(GetParam(p)->Value()));
    switch (p) {
    case kDCO1Octave:
    case kDCO2Octave: return param2digits[kOctaveGlyphs + std::clamp(x, 0, 2)];
    case kDCO1Waveform: return pair(Glyph::kBlank, x + 1);
    case kDCO2Interval: return param2digits[kIntervalGlyphs + std::clamp(x, 0, 4)];
    case kVCFEGIntensity: return x < 0 ? pair(Glyph::kDash, -x) : pair(Glyph::kBlank, x);
    case kVCFType: return x <= 0 ? 0x12 : 0x24;
    case kDCO1PWPWM:
    case kDCO2Waveform:
    case kDCO2Detune:
    case kVCFResonance:
    case kVCFKBDTrack:
    case kVCAEGMode:
    case kMGDelay:
    case kMGDCO:
    case kMGVCF: return pair(Glyph::kBlank, x);
    default: return Glyph::number(std::max(x, 0));
    }
}

// Poly: blank, blank and the polyphony. Chord and Unison: the voices per
// note, a dash and the polyphony; ten or more voices per note take both
// left glyphs, without the dash, since one glyph holds one digit.
uint16_t Morvax::getVoicesDigits() const
{
    const Allocation a = publishedAllocation();
    const uint16_t right = Glyph::number(a.polyphony);
    if (a.playMode == Properties::Poly)
        return uint16_t(0xBB00 | right);
    const uint16_t left = a.voicesPerNote < 10 ? pair(a.voicesPerNote, Glyph::kDash) : Glyph::number(a.voicesPerNote);
    return uint16_t(left << 8 | right);
}

// The held notes, in voice order, of the voices in use. While the host
// processes, the audio thread's last published picture; otherwise nothing
// else plays and the voices are read as they are.
int Morvax::heldNotesNow(std::array<int, kNumVoices>& notes) const
{
    int n = 0;
    if (isProcessing() && !onAudioThread()) {
        for (const std::atomic<int>& note : heldNotes)
            if (const int k = note.load(std::memory_order_relaxed); k >= 0)
                notes[size_t(n++)] = k;
        return n;
    }
    for (int i = 0; i < std::min(voicesInUse, kNumVoices); ++i)
        if (voices[size_t(i)].held)
            notes[size_t(n++)] = voices[size_t(i)].note;
    return n;
}

void Morvax::memorizeChord()
{
    std::array<int, kNumVoices> notes{};
    int n = heldNotesNow(notes);
    if (n == 0)
        return;
    if (n == 1) {
        const int unison[4] = {0, 0, 0, 0};
        setChord(unison, 4);
        return;
    }
    n = int(std::unique(notes.begin(), notes.begin() + n) - notes.begin());
    std::sort(notes.begin(), notes.begin() + n);
    std::array<int, kNumVoices> offsets{};
    for (int i = 1; i < n; ++i)
        offsets[size_t(i - 1)] = notes[size_t(i)] - notes[0];
    setChord(offsets.data(), n - 1);
}

// The step presses minus and plus again, which exist only while the first
// view's buttons are there; without them the repeat ends.
void Morvax::sendButtonUpdate()
{
    iplug::igraphics::IGraphics* g = editorOpen() ? GetUI() : nullptr;
    auto* up = g ? dynamic_cast<IBWButtonKick*>(g->GetControlWithTag(kPanelUp)) : nullptr;
    auto* down = g ? dynamic_cast<IBWButtonKick*>(g->GetControlWithTag(kPanelDown)) : nullptr;
    if (!up || !down) {
        repeatCountdown.store(-1);
        return;
    }
    up->update();
    down->update();
}
