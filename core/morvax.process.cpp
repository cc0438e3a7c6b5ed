// MIDI intake and block rendering: the instrument's real-time path.
//
// The life of a note. The host's process call reaches the VST3 layer, which
// turns the block's note events into MIDI messages at their sample offsets
// and cuts the block where the host's parameter changes fall. Each message
// comes here through ProcessMidiMsg: MIDI thru forwards it, program changes
// and all-notes-off act at once, and the rest waits in midiQueue in offset
// order (controllers and bend half a tick late). ProcessBlock then renders
// the block on a grid of control ticks of samplesPerTick samples (1 ms),
// carried across blocks by tickCountdown. Each tick starts with
// handleMidiEvents, which releases the queued messages whose offsets fall
// into the tick: a note-on or note-off moves to noteEvents, a controller
// sets its value at once. The tick then advances the modulation generators,
// sums the modulation every voice reads, and updates the voices and the
// effect's LFOs. Sample by sample, renderRun fires each note event at its
// sample (setNoteOn picks a slot and starts its voices), sums the voices in
// use with their pan gains, and the selected effect and the output gain run
// over the run before it goes to the host's buffers.
#include "core/morvax.h"

#include "engine/voice_mixer.h"

#include <algorithm>

namespace {

using iplug::IMidiMsg;

constexpr uint8_t kSustainController = 64;
constexpr uint8_t kModWheelController = 1;
constexpr uint8_t kLastLearnableController = 119;
constexpr int kLatestOffset = 1 << 24;

} // namespace

void Morvax::ProcessMidiMsg(const IMidiMsg& incoming)
{
    if (midiThru.load())
        SendMidiMsg(incoming);
    // A controller number beyond 127 is no controller; data bytes beyond
    // seven bits are cut to them.
    if (incoming.StatusMsg() == IMidiMsg::kControlChange && incoming.mData1 > 127)
        return;
    IMidiMsg msg = incoming;
    msg.mData1 &= 0x7F;
    msg.mData2 &= 0x7F;
    // An offset before the block would wait forever at the head of the note
    // events; one beyond any block could overflow when it is held back.
    msg.mOffset = std::clamp(msg.mOffset, 0, kLatestOffset);
    // Controllers and bend arrive half a tick late, so that those sent at the
    // same offset as a note act after it.
    const auto shifted = [this](IMidiMsg m) {
        if (m.mOffset > samplesPerTick)
            m.mOffset += samplesPerTick / 2;
        return m;
    };
    switch (msg.StatusMsg()) {
    case IMidiMsg::kNoteOff: midiQueue.Add(msg); break;
    case IMidiMsg::kNoteOn:
        if (msg.mData2 == 0)
            msg.mStatus = uint8_t(0x80 | msg.Channel());
        midiQueue.Add(msg);
        break;
    case IMidiMsg::kControlChange: {
        const int n = msg.mData1;
        if (n <= kLastLearnableController && midiLearnActive.load())
            setMidiLearnCC(n);
        else if (n == kSustainController)
            midiQueue.Add(msg);
        else if (n <= kLastLearnableController)
            midiQueue.Add(shifted(msg));
        else if (n == 120 || n == 123)
            allNotesOff();
        break;
    }
    case IMidiMsg::kProgramChange:
        if (!ignoreProgramChange.load())
            RestorePreset(msg.mData1);
        break;
    case IMidiMsg::kChannelAftertouch:
    case IMidiMsg::kPitchWheel: midiQueue.Add(shifted(msg)); break;
    default: break;
    }
}

void Morvax::handleMidiEvents()
{
    while (!midiQueue.Empty() && midiQueue.Peek().mOffset < samplesPerTick) {
        const IMidiMsg msg = midiQueue.Peek();
        midiQueue.Remove();
        switch (msg.StatusMsg()) {
        case IMidiMsg::kNoteOff:
        case IMidiMsg::kNoteOn: noteEvents.push(msg); break;
        case IMidiMsg::kControlChange:
            if (msg.mData1 == kSustainController) {
                noteEvents.push(msg);
            } else if (msg.mData1 == kModWheelController) {
                modWheel = msg.mData2 / 127.0;
            } else if (msg.mData1 < kLearnableControllers) {
                const int p = ccMap[msg.mData1].load();
                const double x = msg.mData2 / 127.0;
                if (p >= 0 && p < kNumParams && x != GetParam(p)->GetNormalized()) {
                    SendParameterValueFromAPI(p, x, true);
                    SetParameterValue(p, x);
                }
            }
            break;
        case IMidiMsg::kPitchWheel: pitchBend = (msg.mData2 * 128 + msg.mData1 - 8192) / 8192.0; break;
        default: break;
        }
    }
    midiQueue.Flush(samplesPerTick);
}

void Morvax::ProcessBlock(double**, double** outputs, int frames)
{
    double* left = outputs[0];
    double* right = outputs[1];
    std::fill_n(left, frames, 0.0);
    std::fill_n(right, frames, 0.0);
    // Without a tick length (no reset yet, or a rate below 1 kHz) nothing
    // could advance: the block stays silent.
    if (samplesPerTick <= 0)
        return;
    int remaining = frames;
    while (remaining > 0) {
        int n;
        if (tickCountdown > 0) {
            n = std::min(tickCountdown, remaining);
            tickCountdown = std::max(0, tickCountdown - remaining);
        } else {
            setChangeFrame(frames - remaining);
            startTick();
            if (samplesPerTick > remaining) {
                tickCountdown = samplesPerTick - remaining;
                n = remaining;
            } else {
                n = samplesPerTick;
            }
        }
        renderRun(n, left, right);
        left += n;
        right += n;
        remaining -= n;
    }
    publishHeldNotes();
}

void Morvax::startTick()
{
    handleMidiEvents();
    // Counted down only from where it stands, so that an arming or a
    // release on the UI thread in between is never overwritten.
    int countdown = repeatCountdown.load();
    while (countdown > 0 && !repeatCountdown.compare_exchange_weak(countdown, countdown - 1)) {
    }
    if (countdown == 1)
        repeatDue.store(true);
    mgs[0].update();
    mgs[1].update();
    mgs[2].update();
    double m = 0;
    if (mgDelayRamp < 1)
        mgDelayRamp = std::min(1.0, mgDelayRamp + mgDelayIncrement);
    else
        m = mgs[0].bipolar;
    const double r = mgDelayRamp;
    pitchMod = mgDcoDepth * m + (bendRange * pitchBend + tuneOffset);
    cutoffMod = m * mgVcfDepth;
    const double w = modWheel, b = mgs[1].bipolar;
    if (wheelToVCF)
        cutoffMod = cutoffMod + w * 3968 * b;
    else
        pitchMod = pitchMod + w * 128 * b;
    const double f = !dco1PWM ? 1.0 : pwmLfoOn ? mgs[2].unipolar : r * mgs[0].unipolar;
    pulseWidthMod = pulseWidth * f;
    for (int j = 0; j < voicesInUse; ++j)
        voices[size_t(j)].update(false);
    updateEffectModulation();
}

void Morvax::updateEffectModulation()
{
    switch (effectsMode) {
    case 1:
        mgs[3].update();
        fxChorus[0].update(chorusModAmount * mgs[3].unipolar);
        break;
    case 2:
        mgs[3].update();
        fxPhaser.update(phaserModAmount * mgs[3].unipolar * mgs[3].unipolar);
        break;
    case 3: {
        const MG& a = mgs[4];
        const MG& b = mgs[5];
        mgs[4].update();
        mgs[5].update();
        const double m2 = effectsSpeed * lfoBalance;
        const double m1 = effectsSpeed - m2;
        fxChorus[1].update(a.getPos360() * m1 + b.getPos120() * m2);
        fxChorus[2].update(a.getPos120() * m1 + b.getPos240() * m2);
        fxChorus[3].update(a.getPos240() * m1 + b.getPos360() * m2);
        break;
    }
    default: break;
    }
}

void Morvax::fireNoteEvents(int runIndex)
{
    while (!noteEvents.empty() && noteEvents.front().mOffset == runIndex) {
        const IMidiMsg msg = noteEvents.front();
        noteEvents.pop();
        switch (msg.mStatus >> 4) {
        case 0x8: setNoteOff(msg.mData1); break;
        case 0x9: setNoteOn(msg.mData1, msg.mData2); break;
        case 0xB: setSustain(msg.mData2 != 0); break;
        default: break;
        }
    }
}

// n samples of one tick: events fire at their sample, the voices are summed
// between them, then the effect and the output gain run over the whole run.
void Morvax::renderRun(int n, double* left, double* right)
{
    for (int i = 0; i < n;) {
        fireNoteEvents(i);
        int next = n;
        if (!noteEvents.empty() && noteEvents.front().mOffset > i && noteEvents.front().mOffset < n)
            next = noteEvents.front().mOffset;
        voice_mixer::mix(voices.data(), voicesInUse, panLeft.data(), panRight.data(), next - i, left + i, right + i);
        i = next;
    }
    applyEffect(n, left, right);
}

void Morvax::applyEffect(int n, double* left, double* right)
{
    for (int i = 0; i < n; ++i)
        dry[size_t(i)] = {left[i], right[i]};
    switch (effectsMode) {
    case 1:
        fxChorus[0].process(dry.data(), wet[0].data(), n);
        for (int i = 0; i < n; ++i) {
            const stereo& s = dry[size_t(i)];
            const stereo& c = wet[0][size_t(i)];
            left[i] = outputGain * (s.left + chorusMix * (c.left - s.left));
            right[i] = (s.right + chorusMix * (c.right - s.right)) * outputGain;
        }
        return;
    case 2:
        fxPhaser.process(dry.data(), wet[0].data(), n);
        for (int i = 0; i < n; ++i) {
            left[i] = outputGain * wet[0][size_t(i)].left;
            right[i] = wet[0][size_t(i)].right * outputGain;
        }
        return;
    case 3:
        for (int line = 0; line < 3; ++line)
            fxChorus[size_t(line + 1)].process(dry.data(), wet[size_t(line)].data(), n);
        for (int i = 0; i < n; ++i) {
            const stereo &c1 = wet[0][size_t(i)], &c2 = wet[1][size_t(i)], &c3 = wet[2][size_t(i)];
            left[i] = outputGain * ((c3.left + (c2.left + c1.left)) * 0.333);
            right[i] = (c3.right + (c2.right + c1.right)) * 0.333 * outputGain;
        }
        return;
    default:
        for (int i = 0; i < n; ++i) {
            left[i] = outputGain * left[i];
            right[i] = right[i] * outputGain;
        }
        return;
    }
}
