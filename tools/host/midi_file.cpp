/*
 * Turns a Standard MIDI File into notes and parameter points stamped with their sample, ready for
 * `renderEvents`, asking the plug-in's MIDI mapping for the parameter ids.
 */
#include "host/midi_file.h"

#include <smf.h>

#include <cmath>

namespace host {

bool readMidiFile(const std::string& path, double sampleRate, PluginHost& plug, std::vector<TimedEvent>& out)
{
    smf_t* smf = smf_load(path.c_str());
    if (!smf)
        return false;
    // VST3 numbers channel pressure 128 and pitch bend 129, after the 128 MIDI controllers.
    const vst3::ParamID bend = plug.midiParam(129), pressure = plug.midiParam(128);
    for (smf_event_t* e; (e = smf_get_next_event(smf));) {
        if (smf_event_is_metadata(e) || e->midi_buffer_length < 1)
            continue;
        const long at = std::lround(e->time_seconds * sampleRate);
        const uint8_t status = e->midi_buffer[0] & 0xF0, channel = e->midi_buffer[0] & 0x0F;
        // Data bytes a short message lacks read as 0. In a bend the second byte is the high one: 0
        // and 64 give 8192 of 16383, about the middle.
        const uint8_t d1 = e->midi_buffer_length > 1 ? e->midi_buffer[1] : 0;
        const uint8_t d2 = e->midi_buffer_length > 2 ? e->midi_buffer[2] : 0;
        // A note-on with velocity 0 is a note-off.
        if (status == 0x90 || status == 0x80)
            out.push_back({at, true, {0, status == 0x90 && d2 > 0, d1, d2 / 127.0f, channel}, {}});
        else if (status == 0xB0)
            out.push_back({at, false, {}, {plug.midiParam(d1), 0, d2 / 127.0}});
        else if (status == 0xE0)
            out.push_back({at, false, {}, {bend, 0, (d2 * 128 + d1) / 16383.0}});
        else if (status == 0xD0)
            out.push_back({at, false, {}, {pressure, 0, d1 / 127.0}});
        else if (status == 0xC0)
            out.push_back({at, false, {}, {65537, 0, d1 / 63.0}});
    }
    smf_delete(smf);
    return true;
}

} // namespace host
