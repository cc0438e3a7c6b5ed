#pragma once

#include <complex>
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

// Root mean square of a range of samples.
double rms(const std::vector<double>& samples, size_t from = 0, size_t to = size_t(-1));

} // namespace spectrum
