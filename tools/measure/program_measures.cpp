#include "measure/program_measures.h"

#include "support/spectrum.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace measure {

namespace {

constexpr int kBlock = 512;
constexpr size_t kWindow = 65536; // 1.37 s at 48 kHz: partials 0.7 Hz apart stay apart
constexpr double kFloorDb = -60.0;

struct Take {
    std::vector<double> left, right;

    size_t size() const { return left.size(); }
    double mono(size_t i) const { return 0.5 * (left[i] + right[i]); }
    // Mean power of both channels over [from, to).
    double power(size_t from, size_t to) const
    {
        to = std::min(to, size());
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += 0.5 * (left[i] * left[i] + right[i] * right[i]);
        return to > from ? sum / double(to - from) : 0.0;
    }
};

double powerDb(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-30));
}

double peakDb(const Take& t, size_t from, size_t to)
{
    double peak = 0.0;
    for (size_t i = from; i < std::min(to, t.size()); ++i)
        peak = std::max({peak, std::abs(t.left[i]), std::abs(t.right[i])});
    return spectrum::toDb(peak);
}

// The mono spectrum of the kWindow frames that end at `end`.
spectrum::Spectrum spectrumBefore(const Take& t, size_t end, double rate)
{
    std::vector<double> mono(kWindow);
    const size_t from = end - kWindow;
    for (size_t i = 0; i < kWindow; ++i)
        mono[i] = t.mono(from + i);
    return spectrum::analyse(mono, rate);
}

double loudness(const Take& t, size_t to, double rate)
{
    ebur128_state* st = ebur128_init(2, (unsigned long)rate, EBUR128_MODE_I);
    if (!st)
        return -300.0;
    std::vector<double> frames;
    frames.reserve(2 * to);
    for (size_t i = 0; i < to; ++i) {
        frames.push_back(t.left[i]);
        frames.push_back(t.right[i]);
    }
    double lufs = -300.0;
    if (ebur128_add_frames_double(st, frames.data(), to) != EBUR128_SUCCESS ||
        ebur128_loudness_global(st, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        lufs = -300.0;
    ebur128_destroy(&st);
    return lufs;
}

// The level-weighted mean deviation, in cents, of the partials next to C2,
// C3, C4 and C5: the fundamental and its octaves, whichever octave each
// oscillator plays, and none of the partials of an interval above them.
// Each region is wide enough to hold both of two detuned oscillators and the
// window's main lobe, so that they count by their weighted mean.
double pitchCents(const spectrum::Spectrum& s, int key)
{
    const double c2 = 440.0 * std::pow(2.0, (key - 12 - 69) / 12.0);
    const double lobeHz = 2.5 * s.binHz() * 1.5;
    double weight = 0.0, cents = 0.0;
    for (int h = 1; h <= 8; h *= 2) {
        const double centre = h * c2;
        const int lo = s.binOf(centre * std::pow(2.0, -60.0 / 1200.0) - lobeHz);
        const int hi = s.binOf(centre * std::pow(2.0, 60.0 / 1200.0) + lobeHz);
        double power = 0.0, moment = 0.0;
        for (int k = lo; k <= hi; ++k) {
            const double p = s.magnitude[size_t(k)] * s.magnitude[size_t(k)];
            power += p;
            moment += p * s.frequencyOf(k);
        }
        if (power <= 0.0)
            continue;
        cents += power * 1200.0 * std::log2(moment / power / centre);
        weight += power;
    }
    return weight > 0.0 ? cents / weight : 0.0;
}

double centroidHz(const spectrum::Spectrum& s)
{
    double sum = 0.0, moment = 0.0;
    for (size_t k = size_t(s.binOf(20.0)); k < s.magnitude.size(); ++k) {
        sum += s.magnitude[k];
        moment += s.magnitude[k] * s.frequencyOf(double(k));
    }
    return sum > 0.0 ? moment / sum : 0.0;
}

// The level of the side signal against the mid signal: 0 for mono, 1 when
// the channels are unrelated.
double width(const Take& t, size_t to)
{
    double mid = 0.0, side = 0.0;
    for (size_t i = 0; i < to; ++i) {
        mid += (t.left[i] + t.right[i]) * (t.left[i] + t.right[i]);
        side += (t.left[i] - t.right[i]) * (t.left[i] - t.right[i]);
    }
    return mid > 0.0 ? std::sqrt(side / mid) : 0.0;
}

// Levels in dB of consecutive frames of `frame` samples over [from, to).
std::vector<double> framesDb(const Take& t, size_t from, size_t to, size_t frame)
{
    std::vector<double> levels;
    for (size_t at = from; at + frame <= to; at += frame)
        levels.push_back(powerDb(t.power(at, at + frame)));
    return levels;
}

// Third-octave bands from 40 Hz to 16 kHz, relative to the spectrum's total.
std::vector<double> bandsDb(const spectrum::Spectrum& s)
{
    std::vector<double> bands;
    double total = 0.0;
    for (double lo = 40.0; lo < 16000.0; lo *= std::cbrt(2.0)) {
        double power = 0.0;
        for (int k = s.binOf(lo); k < s.binOf(lo * std::cbrt(2.0)); ++k)
            power += s.magnitude[size_t(k)] * s.magnitude[size_t(k)];
        bands.push_back(power);
        total += power;
    }
    for (double& b : bands)
        b = std::max(kFloorDb, powerDb(b / std::max(total, 1e-30)));
    return bands;
}

std::vector<double> relativeToHighest(std::vector<double> levels)
{
    const double top = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    for (double& l : levels)
        l = std::max(kFloorDb, l - top);
    return levels;
}

double rmsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

bool render(host::Module& module, const std::vector<uint8_t>& hostState, const CheckPhrase& phrase, Take& take)
{
    // The oscillators take their start phases from the C library's generator.
    // Seeded alike for every program, a program renders the same in every
    // run and in whichever worker process renders it.
    std::srand(1);
    host::PluginHost plug(module);
    if (!plug.valid() || !plug.start(phrase.sampleRate, kBlock) || plug.loadState(hostState) != vst3::kResultOk)
        return false;
    take.left.reserve(size_t(phrase.total));
    take.right.reserve(size_t(phrase.total));
    host::renderEvents(plug, phrase.events, kBlock, phrase.total - phrase.events.back().sample,
                       [&](const double* left, const double* right, int frames) {
                           take.left.insert(take.left.end(), left, left + frames);
                           take.right.insert(take.right.end(), right, right + frames);
                       });
    plug.stop();
    return true;
}

// Non-finite samples are counted and then read as silence, so that the
// other measures still say something.
long clearNonFinite(Take& t)
{
    long count = 0;
    for (auto* channel : {&t.left, &t.right})
        for (double& s : *channel)
            if (!std::isfinite(s)) {
                s = 0.0;
                ++count;
            }
    return count;
}

} // namespace

ProgramMeasures measureProgram(host::Module& module, const std::vector<uint8_t>& hostState, const CheckPhrase& phrase)
{
    ProgramMeasures m;
    Take t;
    if (!render(module, hostState, phrase, t))
        return m;
    m.restored = true;
    m.nonFinite = clearNonFinite(t);
    const double rate = phrase.sampleRate;
    const auto at = [](long frame) { return size_t(frame); };

    m.phrasePeakDb = peakDb(t, 0, at(phrase.releaseEnd));
    m.bigChordPeakDb = peakDb(t, at(phrase.bigChordStart), at(phrase.total));
    m.loudness = loudness(t, at(phrase.releaseEnd), rate);
    m.width = width(t, at(phrase.releaseEnd));

    const spectrum::Spectrum held = spectrumBefore(t, at(phrase.heldEnd), rate);
    const spectrum::Spectrum chord = spectrumBefore(t, at(phrase.chordEnd), rate);
    m.pitchCents = pitchCents(held, CheckPhrase::kHeldKey);
    m.brightnessHz = centroidHz(held);

    const size_t tenMs = size_t(rate / 100.0);
    const std::vector<double> heldLevels = framesDb(t, at(phrase.heldStart), at(phrase.heldEnd), tenMs);
    const double heldTop = *std::max_element(heldLevels.begin(), heldLevels.end());
    const auto arrived = std::find_if(heldLevels.begin(), heldLevels.end(), [&](double l) { return l >= heldTop - 6.0; });
    m.attackMs = 10.0 * double(arrived - heldLevels.begin());

    const std::vector<double> phraseLevels = framesDb(t, 0, at(phrase.phraseEnd), tenMs);
    const double phraseTop = *std::max_element(phraseLevels.begin(), phraseLevels.end());
    const std::vector<double> release = framesDb(t, at(phrase.phraseEnd), at(phrase.releaseEnd), tenMs);
    const auto lastAudible = std::find_if(release.rbegin(), release.rend(), [&](double l) { return l > phraseTop - 60.0; });
    m.releaseSeconds = 0.01 * double(release.rend() - lastAudible);

    m.print.spectrum = bandsDb(held);
    const std::vector<double> chordBands = bandsDb(chord);
    m.print.spectrum.insert(m.print.spectrum.end(), chordBands.begin(), chordBands.end());
    m.print.envelope = relativeToHighest(framesDb(t, 0, at(phrase.releaseEnd), 2 * tenMs));
    return m;
}

Likeness compare(const Fingerprint& a, const Fingerprint& b)
{
    return {rmsDifference(a.spectrum, b.spectrum), rmsDifference(a.envelope, b.envelope)};
}

} // namespace measure
