// Renders a short phrase through the sound engine into a stereo WAV file:
// a pad through the chorus, an arpeggio through the phaser and a lead
// through the three-line ensemble, driven the way the instrument drives its
// voices (modulation once per 1 ms control tick, audio per sample).
#include "core/pitch_scale.h"
#include "engine/chorus.h"
#include "engine/mg.h"
#include "engine/phaser.h"
#include "engine/voice.h"
#include "engine/voice_owner.h"

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
// At 48 kHz, 48 samples are 1 ms. The note matching in tick() counts on that spacing, so kRate and
// kTick must change together.
constexpr int kTick = 48;
constexpr int kVoices = 6;

// A patch in the panel's own units.
struct Patch {
    int dco1Wave;          // 0 sawtooth, 1 square (pulse)
    int dco2Wave;          // oscillator code: 3 eight-step staircase, 1 square, 5 off
    int interval;          // 0 unison, 4 a fifth
    int detune;            // pitch units
    double cutoff;         // 0..63
    double resonance;      // 0..1
    double egIntensity;    // -7..7
    bool fourPole;
    double eg1[4];         // attack, decay, sustain, release on the 0..15 scale (sustain 0..1)
    double eg2[4];
};

void apply(const Patch& p, Voice& v)
{
    // The envelope intensity is taken off the cutoff first, so a positive intensity starts the
    // filter lower and a negative one higher; the clamp holds the result within 0..17280. The pad
    // gives (34 - 2.5) / 63 = 0.5, hence 8640.
    const double base = std::clamp((p.cutoff - p.egIntensity) / 63.0, 0.0, 1.0) * 17280.0;
    v.setParam(8, 1, 0.5);
    v.setParam(9, p.dco1Wave, 0);
    v.setParam(12, 1, 0.5);
    v.setParam(13, p.dco2Wave, 0);
    v.setParam(14, p.interval, p.interval / 4.0);
    v.setParam(15, p.detune, 0);
    v.setParam(16, base, 0);
    v.setParam(17, p.resonance, p.resonance);
    v.setParam(18, 0.5, 0.5);
    // Full intensity, 7, spans 0.85 of the 17280 range, and the sign is kept. The pad's 2.5
    // becomes about 5246.
    v.setParam(19, p.egIntensity * 17280.0 * 0.85 / 7.0, 0);
    v.setParam(20, p.fourPole, p.fourPole ? 1.0 : 0.0);
    v.setParam(25, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Index 2 is the sustain level, already 0..1, so it passes unscaled; the times are divided
        // by 15, which turns the pad's attack of 9 into 0.6.
        const double x1 = i == 2 ? p.eg1[i] : p.eg1[i] / 15.0, x2 = i == 2 ? p.eg2[i] : p.eg2[i] / 15.0;
        v.setParam(21 + i, x1, x1);
        v.setParam(26 + i, x2, x2);
    }
}

struct Note {
    double start;      // seconds
    double length;
    int key;
};

struct Section {
    Patch patch;
    int effect;        // 1 chorus, 2 phaser, 3 ensemble
    std::vector<Note> notes;
    double seconds;
};

// PitchScale must stay the first base: bases are built in this order, and VoiceOwner's constructor
// is given a reference to it. The voices receive this object's address in the constructor body.
struct Demo : PitchScale, VoiceOwner {
    Demo() : VoiceOwner(static_cast<const PitchScale&>(*this))
    {
        for (Voice& v : voices) {
            v.setMorvax(this);
            v.setSampleRate(kRate);
        }
        phaser.setSampleRate(kRate);
        phaser.feedback = 0.5;
        phaser.mix = 0.5;
        for (Chorus& c : chorus) {
            c.offset = 0.5;
            c.init(kRate, 0.04);
        }
        vibrato.setRateHz(5.5);
        fxLfo.setRate(0.12);
        ensembleA.setRateHz(0.6);
        ensembleB.setRateHz(5.0);
    }

    std::array<Voice, kVoices> voices;
    Phaser phaser;
    std::array<Chorus, 4> chorus;
    MG vibrato, fxLfo, ensembleA, ensembleB;

    // Appends interleaved left and right samples to the output. Voices, effects and modulators are
    // not reset between sections, so each section begins in the state the last one left, with only
    // the patch replaced.
    void render(const Section& s, std::vector<float>& out)
    {
        for (Voice& v : voices)
            apply(s.patch, v);
        const long samples = long(s.seconds * kRate);
        for (long i = 0; i < samples; ++i) {
            // Control runs ahead of the audio of the same sample, so a note at 0.0 is started
            // before the first sample is made.
            if (i % kTick == 0)
                tick(s, i);
            stereo sum;
            for (int j = 0; j < kVoices; ++j) {
                const double x = voices[j].process();
                // Spreads the voices evenly from left to right at equal power, as the squares of
                // the two gains add up to 1. Voice 0 has pan 1/12 and gains of about 0.957 left
                // and 0.289 right.
                const double pan = (j + 0.5) / kVoices;
                sum.left += x * std::sqrt(1.0 - pan);
                sum.right += x * std::sqrt(pan);
            }
            const stereo y = effect(s.effect, sum);
            out.push_back(float(0.25 * y.left));
            out.push_back(float(0.25 * y.right));
        }
    }

private:
    void tick(const Section& s, long sample)
    {
        const double t = sample / kRate;
        for (size_t n = 0; n < s.notes.size(); ++n) {
            const Note& note = s.notes[n];
            // Notes take the voices in turn, so the seventh note reuses voice 0 even if that is
            // still sounding.
            Voice& v = voices[n % kVoices];
            // Half a tick either way lets a start on a whole millisecond match exactly one tick:
            // 0.18 s matches tick 180, at sample 8640.
            if (std::abs(t - note.start) < 0.5 / 1000.0)
                v.setNoteOn(note.key, 100, int(n));
            // The key is compared because a later note may have taken over the voice; its sound
            // must not be ended by the earlier note's release.
            if (std::abs(t - (note.start + note.length)) < 0.5 / 1000.0 && v.note == note.key)
                v.setNoteOff(false);
        }
        vibrato.update();
        // Set before the voices update, so that the value is this tick's and not the previous
        // one's.
        pitchMod = 6.0 * vibrato.bipolar;
        for (Voice& v : voices)
            v.update(false);
        // These advance whichever effect is in use, so their phases run on across sections; only
        // the selected effect is given the new values.
        fxLfo.update();
        ensembleA.update();
        ensembleB.update();
        if (s.effect == 1)
            chorus[0].update(0.8 * fxLfo.unipolar);
        else if (s.effect == 2)
            phaser.update(0.9 * fxLfo.unipolar * fxLfo.unipolar);
        else {
            // Each line takes a different output of both modulators, so the three do not move
            // together. The 0.6 Hz sweep weighs three times as much as the 5 Hz one.
            chorus[1].update(0.6 * ensembleA.getPos360() + 0.2 * ensembleB.getPos120());
            chorus[2].update(0.6 * ensembleA.getPos120() + 0.2 * ensembleB.getPos240());
            chorus[3].update(0.6 * ensembleA.getPos240() + 0.2 * ensembleB.getPos360());
        }
    }

    // Mode 1 blends dry and wet equally: an input of 0.4 and a chorus output of 0.8 give 0.6.
    // Modes other than 1 and 2 end in the ensemble, as in tick(), which averages its three lines
    // without dry signal.
    stereo effect(int mode, stereo in)
    {
        if (mode == 1) {
            const stereo c = chorus[0].process(in);
            return {in.left + 0.5 * (c.left - in.left), in.right + 0.5 * (c.right - in.right)};
        }
        if (mode == 2)
            return phaser.process(in);
        const stereo a = chorus[1].process(in), b = chorus[2].process(in), c = chorus[3].process(in);
        return {(c.left + (b.left + a.left)) * 0.333, (c.right + (b.right + a.right)) * 0.333};
    }
};

std::vector<Section> phrase()
{
    const Patch pad{0, 3, 0, 6, 34, 0.2, 2.5, true, {9, 11, 0.6, 11}, {10, 11, 0.85, 11.5}};
    const Patch pluck{1, 3, 4, 0, 22, 0.55, 5.0, true, {0, 7.5, 0.0, 7}, {0, 9, 0.3, 8}};
    const Patch lead{0, 1, 0, 8, 30, 0.35, 3.0, false, {2, 9, 0.5, 8}, {1, 10, 0.9, 8}};
    std::vector<Section> sections;
    // The notes end at 2.6 s, which leaves 1.4 s for the release.
    sections.push_back({pad, 1, {{0.0, 2.6, 57}, {0.0, 2.6, 60}, {0.0, 2.6, 64}, {0.0, 2.6, 69}}, 4.0});
    std::vector<Note> arp;
    const int keys[] = {45, 52, 57, 60, 64, 60, 57, 52};
    // Two passes over the eight keys, the second five keys higher. The last note starts at 2.7 s
    // and ends at 2.82 s, so its tail fits into the 3.6 s.
    for (int i = 0; i < 16; ++i)
        arp.push_back({i * 0.18, 0.12, keys[i % 8] + (i >= 8 ? 5 : 0)});
    sections.push_back({pluck, 2, arp, 3.6});
    sections.push_back({lead, 3, {{0.0, 0.6, 72}, {0.6, 0.3, 74}, {0.9, 0.3, 76}, {1.2, 1.2, 79}}, 3.6});
    return sections;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "demo.wav";
    Demo demo;
    std::vector<float> samples;
    for (const Section& s : phrase())
        demo.render(s, samples);

    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        // A failed open gives no handle, so the reason is asked for with a null one.
        std::fprintf(stderr, "Cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    // A frame is one left and right pair, hence half the number of floats; sf_writef_float also
    // counts in frames, which makes the comparison below valid.
    const sf_count_t frames = sf_count_t(samples.size() / 2);
    const bool complete = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    if (!complete) {
        std::fprintf(stderr, "Cannot write %s\n", path);
        return 1;
    }
    std::printf("Wrote %s: %.1f s of stereo audio at %d Hz\n", path, frames / kRate, int(kRate));
    return 0;
}
