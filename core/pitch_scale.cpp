#include "core/pitch_scale.h"

#include "platform/mts/mts_client.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kNoChannel = -1;

// The tuning library's note type holds 0..127 only. A note outside that
// range is asked for in the nearest octave inside it and moved back by whole
// octaves, rather than wrapped onto an unrelated key.
struct FoldedNote {
    char note;
    int octaves;
};

FoldedNote foldIntoMidiRange(int note)
{
    note = std::clamp(note, -1000000, 1000000);
    int octaves = 0;
    if (note < 0)
        octaves = -((11 - note) / 12);
    else if (note > 127)
        octaves = (note - 127 + 11) / 12;
    return {static_cast<char>(note - 12 * octaves), octaves};
}

// The pitch whose convert2Hz is `hertz`, by a fixed binary search over the
// table range; it ends on the last position reached, between 4 and 17276.
int searchPitch(double hertz)
{
    int r = 8640;
    int span = 8640;
    for (;;) {
        const int half = span / 2;
        const double d = PitchScale::convert2Hz(r);
        if (d > hertz)
            r -= half;
        else if (d < hertz)
            r += half;
        else
            return r;
        if (span <= 1)
            return r;
        span = half;
    }
}

} // namespace

PitchScale::PitchScale() : mtsClient(MTS_RegisterClient()) {}

PitchScale::~PitchScale()
{
    MTS_DeregisterClient(mtsClient);
}

int PitchScale::getFrequency(int note) const
{
    if (!MTS_HasMaster(mtsClient))
        return note * pitch::kUnitsPerSemitone;
    const FoldedNote folded = foldIntoMidiRange(note);
    const double hertz = MTS_NoteToFrequency(mtsClient, folded.note, kNoChannel);
    return searchPitch(std::ldexp(hertz, folded.octaves));
}

bool PitchScale::noteShouldBeSkipped(int note) const
{
    if (!MTS_HasMaster(mtsClient))
        return false;
    return MTS_ShouldFilterNote(mtsClient, foldIntoMidiRange(note).note, kNoChannel);
}
