/*
 * Gathers outgoing MIDI messages in a fixed array, in order, until takeMidiOutput copies them out.
 */
#include "platform/iplug/iplug_processor.h"

#include <algorithm>

namespace iplug {

IPlugProcessor::IPlugProcessor(const Config&) {}

bool IPlugProcessor::SendMidiMsg(const IMidiMsg& msg)
{
    if (nMidiOut == kMaxMidiOut)
        return false;
    midiOut[size_t(nMidiOut++)] = msg;
    return true;
}

int IPlugProcessor::takeMidiOutput(IMidiMsg* out, int capacity)
{
    const int n = std::min(capacity, nMidiOut);
    std::copy_n(midiOut.begin(), n, out);
    // Empties the whole queue: with 5 held and capacity 3, the last 2 are dropped.
    nMidiOut = 0;
    return n;
}

} // namespace iplug
