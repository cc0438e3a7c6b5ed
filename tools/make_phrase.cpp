// Builds a Standard MIDI File from a readable phrase source (the format is
// described at the top of resources/demo/phrase.txt): notes by name and time
// in beats, mod wheel and pitch bend as single values or ramps.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// After the C++ headers: the C header pulls in headers that would otherwise
// open C++ ones inside its C linkage block.
#include <smf.h>

namespace {

// Used by both ready() and pulses(), because the resolution declared in the file and the event
// positions must rest on the same number, or the phrase plays at the wrong speed.
constexpr int kPulsesPerBeat = 480;

int pulses(double beats)
{
    // Rounds instead of truncating: beat 0.333 gives 159.84 and lands on pulse 160.
    return int(std::lround(beats * kPulsesPerBeat));
}

// "C4" is 60; sharps as "F#3", flats as "Bb2"; -1 when it is no key.
int keyOf(const std::string& name)
{
    // Semitones above C. A and B stand at 9 and 11 because the octave number changes at C, not at
    // A.
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || std::toupper(name[0]) < 'A' || std::toupper(name[0]) > 'G')
        return -1;
    int key = steps[std::toupper(name[0]) - 'A'];
    size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        key += name[at++] == '#' ? 1 : -1;
    try {
        size_t used = 0;
        // "Bb2" gives 11 - 1 + 12 * 3 = 46. stoi throws when no number follows the letter, which
        // the catch turns into -1.
        const int octave = std::stoi(name.substr(at), &used);
        key += 12 * (octave + 1);
        // Comparing the characters used with the length refuses a tail, as in "C4x".
        return at + used == name.size() && key >= 0 && key <= 127 ? key : -1;
    } catch (...) {
        return -1;
    }
}

class Phrase {
public:
    Phrase() : smf(smf_new()), track(smf_track_new())
    {
        // Once added, the track belongs to the file, so deleting the file in the destructor frees
        // both.
        smf_add_track(smf, track);
    }
    ~Phrase() { smf_delete(smf); }

    // Must succeed before the first event is added, as main sees to, since pulse positions count
    // in this resolution.
    bool ready() const { return smf_set_ppqn(smf, kPulsesPerBeat) == 0; }

    void tempo(double bpm)
    {
        // A tempo event holds microseconds per beat: 120 bpm gives 500000, stored high byte first
        // as 07 A1 20.
        const long micros = std::lround(60e6 / bpm);
        unsigned char bytes[] = {0xFF, 0x51, 0x03, (unsigned char)(micros >> 16), (unsigned char)(micros >> 8),
                                 (unsigned char)micros};
        add(0, smf_event_new_from_pointer(bytes, sizeof bytes));
    }

    void note(double beat, double length, int velocity, int key)
    {
        add(pulses(beat), smf_event_new_from_bytes(0x90, key, velocity));
        // The end is rounded from the whole sum, so a note ending at beat 2.5 and one starting
        // there share pulse 1200.
        add(pulses(beat + length), smf_event_new_from_bytes(0x80, key, 0));
    }

    // The wheel 0..127, the bend -8192..8191 around its rest.
    void set(bool wheel, double beat, int value)
    {
        if (wheel) {
            add(pulses(beat), smf_event_new_from_bytes(0xB0, 1, std::clamp(value, 0, 127)));
        } else {
            // Fourteen bits, sent low seven first: the rest value 0 becomes 8192, sent as 0 and
            // 64.
            const int bend = std::clamp(value + 8192, 0, 16383);
            add(pulses(beat), smf_event_new_from_bytes(0xE0, bend & 0x7F, bend >> 7));
        }
    }

    void ramp(bool wheel, double from, double to, int start, int end, double step)
    {
        // Going 0 to 100 over one beat with step 0.25 sends 0, 25, 50, 75 and 100. A step of 0.3
        // rounds to three steps, so the end value falls at beat 0.9. With zero steps only the
        // start value is sent, and std::max avoids dividing by zero.
        const int steps = int(std::lround((to - from) / step));
        for (int i = 0; i <= steps; ++i)
            set(wheel, from + i * step, int(std::lround(start + double(end - start) * i / std::max(steps, 1))));
    }

    bool save(const char* path, double endBeat)
    {
        return smf_track_add_eot_pulses(track, pulses(endBeat)) == 0 && smf_save(smf, path) == 0;
    }

private:
    void add(int at, smf_event_t* event)
    {
        if (event)
            smf_track_add_event_pulses(track, event, at);
    }

    smf_t* smf;
    smf_track_t* track;
};

// Events go into the phrase line by line, so after false it holds part of the source and must not
// be saved. Without an "end" line endBeat keeps the caller's value.
bool read(const char* path, Phrase& phrase, double& endBeat)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb))
            continue;
        // Stays false for an unknown verb, which then ends in the error below.
        bool ok = false;
        if (verb == "tempo") {
            double bpm = 0;
            ok = words >> bpm && bpm > 0;
            if (ok)
                phrase.tempo(bpm);
        } else if (verb == "notes") {
            double beat = 0, length = 0;
            int velocity = 0;
            ok = words >> beat >> length >> velocity && beat >= 0 && length > 0 && velocity > 0 && velocity <= 127;
            int count = 0;
            for (std::string name; ok && words >> name; ++count) {
                const int key = keyOf(name);
                ok = key >= 0;
                if (ok)
                    phrase.note(beat, length, velocity, key);
            }
            ok = ok && count > 0;
        } else if (verb == "ramp" || verb == "set") {
            std::string what;
            double from = 0, to = 0, step = 1;
            int start = 0, end = 0;
            ok = words >> what && (what == "wheel" || what == "bend");
            if (ok && verb == "ramp")
                ok = words >> from >> to >> start >> end >> step && from >= 0 && to > from && step > 0;
            else if (ok)
                ok = words >> from >> start && from >= 0;
            if (ok && verb == "ramp")
                phrase.ramp(what == "wheel", from, to, start, end, step);
            else if (ok)
                phrase.set(what == "wheel", from, start);
        } else if (verb == "end") {
            ok = words >> endBeat && endBeat >= 0;
        }
        std::string rest;
        // Words left over after a complete command make the line an error too.
        if (!ok || words >> rest) {
            std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", path, number, line.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s phrase.txt phrase.mid\n", argv[0]);
        return 2;
    }
    Phrase phrase;
    double endBeat = 0;
    if (!phrase.ready() || !read(argv[1], phrase, endBeat))
        return 1;
    if (!phrase.save(argv[2], endBeat)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
