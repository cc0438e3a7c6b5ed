#pragma once

#include "engine/dco.h"
#include "engine/eg.h"
#include "engine/numeric.h"
#include "engine/params.h"
#include "engine/vcf.h"
#include "engine/voice_step.h"

class VoiceOwner;

// One voice: two oscillators summed into the ladder filter, scaled by an
// envelope. EG1 always moves the cutoff; the amplifier follows EG2 or, by
// choice, EG1. The instrument updates it once per control tick and pulls one
// mono sample per audio sample while it is in use.
class Voice {
public:
    Voice();

    // Tables and coefficients of the rate; reset() silences the voice.
    void setSampleRate(double fs);
    void reset();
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
        const VoiceSource<double> s = voiceSource<double>(*this, dco1.waves(), dco1.second != 0.0, dco2.second != 0.0);
        lookUpCoefficients(vcf, numeric::roundToInt(s.cutoffIndex), vcf.tables().stages);
        return ladderStep(vcf, vcf, s.x) * amplitude<double>(*this);
    }

    // What a sample reads and writes, for the lane kernels' loads and stores:
    // visits each field of a with the same field of b.
    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        visit(a.eg1, b.eg1);
        visit(a.eg2, b.eg2);
        visit(a.dco1, b.dco1);
        visit(a.dco2, b.dco2);
        visit(a.vcf, b.vcf);
        visit(a.egIntensity, b.egIntensity);
        visit(a.filterBase, b.filterBase);
        visit(a.vcaUsesEG2, b.vcaUsesEG2);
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
