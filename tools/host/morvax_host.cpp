// A small command-line host: loads a VST3 bundle through its entry points and
// renders a Standard MIDI File through it into a WAV file.
#include "host/plugin_host.h"
#include "platform/vst3/vst3_strings.h"

#include <smf.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string bundle, midi, wav;
    double rate = 48000.0;
    int block = 512;
    int program = -1;
    int sampleSize = vst3::kSample32;
    double tail = 2.0;
    std::vector<host::PluginHost::ParamPoint> params;
    std::string saveState, loadState;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: morvax-host [options] BUNDLE.vst3 INPUT.mid OUTPUT.wav\n"
                 "  --rate HZ            sample rate (48000)\n"
                 "  --block FRAMES       block size (512)\n"
                 "  --program N          program 0..63 to select before playing\n"
                 "  --param ID=VALUE     a parameter's normalised value before playing (repeatable)\n"
                 "  --sample-size 32|64  processing precision (32)\n"
                 "  --tail SECONDS       rendering after the last event (2)\n"
                 "  --load-state FILE    restore a saved component state first\n"
                 "  --save-state FILE    save the component state at the end\n");
}

bool parse(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--rate" || a == "--block" || a == "--program" || a == "--sample-size" || a == "--tail" ||
            a == "--param" || a == "--save-state" || a == "--load-state") {
            const char* v = value();
            if (!v)
                return false;
            if (a == "--rate")
                o.rate = std::atof(v);
            else if (a == "--block")
                o.block = std::atoi(v);
            else if (a == "--program")
                o.program = std::atoi(v);
            else if (a == "--sample-size")
                o.sampleSize = std::atoi(v) == 64 ? vst3::kSample64 : vst3::kSample32;
            else if (a == "--tail")
                o.tail = std::atof(v);
            else if (a == "--save-state")
                o.saveState = v;
            else if (a == "--load-state")
                o.loadState = v;
            else {
                const char* eq = std::strchr(v, '=');
                if (!eq)
                    return false;
                o.params.push_back({vst3::ParamID(std::strtoul(v, nullptr, 10)), 0, std::atof(eq + 1)});
            }
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3 || !(o.rate > 0) || o.block <= 0)
        return false;
    o.bundle = positional[0];
    o.midi = positional[1];
    o.wav = positional[2];
    return true;
}

// One event of the MIDI file at its sample.
struct Timed {
    long sample;
    host::PluginHost::Note note;
    bool isNote;
    host::PluginHost::ParamPoint param;
};

bool readMidi(const Options& o, host::PluginHost& plug, std::vector<Timed>& out)
{
    smf_t* smf = smf_load(o.midi.c_str());
    if (!smf)
        return false;
    const vst3::ParamID bend = plug.midiParam(129), pressure = plug.midiParam(128);
    for (smf_event_t* e; (e = smf_get_next_event(smf));) {
        if (smf_event_is_metadata(e) || e->midi_buffer_length < 1)
            continue;
        const long at = std::lround(e->time_seconds * o.rate);
        const uint8_t status = e->midi_buffer[0] & 0xF0, channel = e->midi_buffer[0] & 0x0F;
        const uint8_t d1 = e->midi_buffer_length > 1 ? e->midi_buffer[1] : 0;
        const uint8_t d2 = e->midi_buffer_length > 2 ? e->midi_buffer[2] : 0;
        Timed t{at, {0, false, d1, d2 / 127.0f, channel}, true, {}};
        if (status == 0x90 && d2 > 0)
            t.note.on = true;
        else if (status == 0x80 || status == 0x90)
            t.note.on = false;
        else if (status == 0xB0)
            t = {at, {}, false, {plug.midiParam(d1), 0, d2 / 127.0}};
        else if (status == 0xE0)
            t = {at, {}, false, {bend, 0, (d2 * 128 + d1) / 16383.0}};
        else if (status == 0xD0)
            t = {at, {}, false, {pressure, 0, d1 / 127.0}};
        else if (status == 0xC0)
            t = {at, {}, false, {65537, 0, d1 / 63.0}};
        else
            continue;
        out.push_back(t);
    }
    smf_delete(smf);
    return true;
}

std::string currentProgramName(host::PluginHost& plug, int& index)
{
    index = int(std::lround(plug.controller->getParamNormalized(65537) * 63));
    vst3::String128 name = {};
    if (plug.units)
        plug.units->getProgramName(1, index, name);
    return vst3::fromUtf16(name);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    std::string error;
    auto module = host::Module::load(o.bundle, error);
    if (!module) {
        std::fprintf(stderr, "Cannot load %s: %s\n", o.bundle.c_str(), error.c_str());
        return 1;
    }
    host::PluginHost plug(*module);
    if (!plug.valid() || !plug.start(o.rate, o.block, o.sampleSize)) {
        std::fprintf(stderr, "The plug-in in %s does not start\n", o.bundle.c_str());
        return 1;
    }
    if (!o.loadState.empty()) {
        std::ifstream in(o.loadState, std::ios::binary);
        const std::vector<uint8_t> state{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in || plug.loadState(state) != vst3::kResultOk) {
            std::fprintf(stderr, "Cannot restore the state in %s\n", o.loadState.c_str());
            return 1;
        }
    }
    std::vector<host::PluginHost::ParamPoint> first = o.params;
    if (o.program >= 0)
        first.push_back({65537, 0, std::clamp(o.program, 0, 63) / 63.0});
    plug.process(0, {}, first);

    std::vector<Timed> events;
    if (!readMidi(o, plug, events)) {
        std::fprintf(stderr, "Cannot read %s\n", o.midi.c_str());
        return 1;
    }
    int program = 0;
    const std::string name = currentProgramName(plug, program);
    std::printf("Program %d-%d: %s\n", program / 8 + 1, program % 8 + 1, name.c_str());

    const long last = events.empty() ? 0 : events.back().sample;
    const long total = last + std::lround(o.tail * o.rate);
    std::vector<float> samples;
    samples.reserve(size_t(total) * 2);
    size_t next = 0;
    for (long start = 0; start < total; start += o.block) {
        const int frames = int(std::min<long>(o.block, total - start));
        std::vector<host::PluginHost::Note> notes;
        std::vector<host::PluginHost::ParamPoint> params;
        for (; next < events.size() && events[next].sample < start + frames; ++next) {
            const int offset = int(events[next].sample - start);
            if (events[next].isNote) {
                host::PluginHost::Note n = events[next].note;
                n.offset = offset;
                notes.push_back(n);
            } else {
                host::PluginHost::ParamPoint p = events[next].param;
                p.offset = offset;
                params.push_back(p);
            }
        }
        plug.process(frames, notes, params);
        for (int i = 0; i < frames; ++i) {
            samples.push_back(float(plug.left()[size_t(i)]));
            samples.push_back(float(plug.right()[size_t(i)]));
        }
    }

    if (!o.saveState.empty()) {
        std::vector<uint8_t> state;
        std::ofstream out(o.saveState, std::ios::binary);
        if (!plug.saveState(state) || !out.write(reinterpret_cast<const char*>(state.data()), std::streamsize(state.size()))) {
            std::fprintf(stderr, "Cannot save the state into %s\n", o.saveState.c_str());
            return 1;
        }
    }
    plug.stop();

    SF_INFO info{};
    info.samplerate = int(o.rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(o.wav.c_str(), SFM_WRITE, &info);
    const sf_count_t frames = sf_count_t(samples.size() / 2);
    const bool written = file && sf_writef_float(file, samples.data(), frames) == frames;
    if (file)
        sf_close(file);
    if (!written) {
        std::fprintf(stderr, "Cannot write %s\n", o.wav.c_str());
        return 1;
    }
    std::printf("Wrote %s: %.1f s at %d Hz\n", o.wav.c_str(), double(frames) / o.rate, int(o.rate));
    return 0;
}
