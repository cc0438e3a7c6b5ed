#pragma once

#include <complex>
#include <functional>
#include <vector>

// Spectral measurements on rendered audio: a Hann-windowed magnitude spectrum
// and the frequencies and levels read from it.
namespace spectrum {

struct Spectrum {
    double sampleRate = 0.0;
    std::vector<double> magnitude;     // bins 0 .. N/2, linear

    double binHz() const { return sampleRate / (2.0 * (magnitude.size() - 1)); }
    double frequencyOf(double bin) const { return bin * binHz(); }
    int binOf(double hz) const;

    // The loudest bin inside [loHz, hiHz], refined by parabolic interpolation.
    double peakHz(double loHz, double hiHz) const;
    // The largest magnitude inside [loHz, hiHz], in dB relative to `reference`.
    double maxDbIn(double loHz, double hiHz, double reference) const;
    double maxMagnitude() const;
};

// `samples.size()` must be a power of two.
Spectrum analyse(const std::vector<double>& samples, double sampleRate);

double toDb(double ratio);

// Linear gain of a system for a steady sine of `hz`: the system is fed
// amplitude x sin, and once `settle` samples have passed, a cosine and a sine
// at `hz` are fitted to `window` samples of its output by least squares.
double sineGain(const std::function<double(double)>& system, double hz, double sampleRate, int settle, int window,
                double amplitude = 1.0);

// Root mean square of a range of samples.
double rms(const std::vector<double>& samples, size_t from = 0, size_t to = size_t(-1));

} // namespace spectrum
