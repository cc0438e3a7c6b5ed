#pragma once

#include "host/plugin_host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host {

// One event of a MIDI file at its sample: a note, or a parameter point for a
// controller, pressure, bend (through the plug-in's MIDI mapping) or a
// program change (the program parameter).
struct TimedEvent {
    long sample;
    bool isNote;
    PluginHost::Note note;
    PluginHost::ParamPoint param;
};

// The events of a Standard MIDI File at `sampleRate`, in time order; false
// when the file cannot be read.
bool readMidiFile(const std::string& path, double sampleRate, PluginHost& plug, std::vector<TimedEvent>& out);

// Renders `events` in blocks of `block` frames, then `tail` more frames;
// each block's output is handed to `sink(left, right, frames)`.
template <typename Sink>
void renderEvents(PluginHost& plug, const std::vector<TimedEvent>& events, int block, long tail, Sink sink)
{
    const long total = (events.empty() ? 0 : events.back().sample) + tail;
    size_t next = 0;
    for (long start = 0; start < total; start += block) {
        const int frames = int(std::min<long>(block, total - start));
        std::vector<PluginHost::Note> notes;
        std::vector<PluginHost::ParamPoint> params;
        for (; next < events.size() && events[next].sample < start + frames; ++next) {
            const int offset = int(events[next].sample - start);
            if (events[next].isNote) {
                notes.push_back(events[next].note);
                notes.back().offset = offset;
            } else {
                params.push_back(events[next].param);
                params.back().offset = offset;
            }
        }
        plug.process(frames, notes, params);
        sink(plug.left().data(), plug.right().data(), frames);
    }
}

} // namespace host
