#pragma once

#include "engine/dco.h"
#include "engine/eg.h"
#include "engine/numeric.h"
#include "engine/vcf.h"

class VoiceOwner;

// One voice: two oscillators summed into the ladder filter, scaled by an
// envelope. EG1 always moves the cutoff; the amplifier follows EG2 or, by
// choice, EG1. The instrument updates it once per control tick and pulls one
// mono sample per audio sample while it is in use.
class Voice {
public:
    Voice();

    void setSampleRate(double fs);
    void setMorvax(const VoiceOwner* instrument) { owner = instrument; }

    void setNoteOn(int note, int velocity, int serial);
    void setNoteOff(bool force);
    void setSustain(bool on);
    void update(bool force);
    void setParam(int index, double value, double normalised);

    double process()
    {
        if (!active)
            return 0.0;
        eg1.update();
        eg2.update();
        const double m = egIntensity * eg1.level + filterBase;
        const double o1 = dco1.process();
        const double o2 = dco2.process();
        const double y = vcf.process(o2 + o1, numeric::truncToInt(m));
        return y * amplifier().level;
    }

    const VoiceOwner* owner = nullptr;
    DCO dco1;
    DCO dco2;
    VCF vcf;
    EG eg1;
    EG eg2;
    double kbdTrack = 0.0;
    double egIntensity = 0.0;      // pitch units per unit of EG1 level
    bool vcaUsesEG2 = true;
    int dco2Detune = 0;            // pitch units
    bool active = false;
    bool keyDown = false;
    bool sustainPedal = false;
    bool held = false;
    double keyTrack = 0.0;         // (note - 48) * 128
    double filterBase = 0.0;
    int pitch = 0;
    int unisonDetune = 0;          // written by the allocator before each note-on
    int note = 60;
    int serial = 0;

private:
    const EG& amplifier() const { return vcaUsesEG2 ? eg2 : eg1; }
    void clearNoteState();
    void release();
};
