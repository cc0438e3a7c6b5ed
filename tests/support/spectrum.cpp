/*
 * Measures test signals in two ways. analyse() windows a block, transforms it and returns scaled
 * magnitudes, which the Spectrum methods search by frequency for peaks and levels. sineGain()
 * instead feeds a sine through a system sample by sample and fits the output, giving the gain at
 * one exact frequency without a transform.
 */
#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace spectrum {

namespace {

// In-place radix-2 transform; the length must be a power of two, which analyse() checks.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the input in bit-reversed order. j counts with its carry running downwards from the top
    // bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Testing i < j swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Merges transforms of half the length into ones of length len, doubling until the whole array
    // is one.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

Spectrum analyse(const std::vector<double>& samples, double sampleRate)
{
    const size_t n = samples.size();
    // A power of two has a single bit set, so n & (n - 1) is 0: 8 & 7 is 0, but 6 & 5 is 4.
    if (n < 2 || (n & (n - 1)))
        throw std::invalid_argument("spectrum size must be a power of two");
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        a[i] = samples[i] * hann;
    }
    fft(a);
    Spectrum s;
    s.sampleRate = sampleRate;
    s.magnitude.resize(n / 2 + 1);
    // A unit sine on a bin sums to n/2, and the Hann window's mean of 0.5 halves that to n/4,
    // hence the factor 4/n. A constant 1 reads 2 in bin 0.
    for (size_t k = 0; k <= n / 2; ++k)
        s.magnitude[k] = std::abs(a[k]) * 4.0 / double(n);   // a full-scale sine reads about 1
    return s;
}

int Spectrum::binOf(double hz) const
{
    return std::clamp(int(std::lround(hz / binHz())), 0, int(magnitude.size()) - 1);
}

double Spectrum::peakHz(double loHz, double hiHz) const
{
    // Keeps one bin free at both ends, because the interpolation reads best - 1 and best + 1.
    const int lo = std::max(1, binOf(loHz));
    const int hi = std::min(int(magnitude.size()) - 2, binOf(hiHz));
    int best = lo;
    for (int k = lo; k <= hi; ++k)
        if (magnitude[k] > magnitude[best])
            best = k;
    // Fits a parabola through the logs of three bins to place the peak between them. Logs of -1, 0
    // and -0.5 give an offset of 1/6 bin towards the stronger neighbour. The tiny addend keeps
    // log(0) finite.
    const double a = std::log(magnitude[best - 1] + 1e-300);
    const double b = std::log(magnitude[best] + 1e-300);
    const double c = std::log(magnitude[best + 1] + 1e-300);
    const double denom = a - 2.0 * b + c;
    const double offset = denom == 0.0 ? 0.0 : 0.5 * (a - c) / denom;
    return frequencyOf(best + offset);
}

double Spectrum::maxDbIn(double loHz, double hiHz, double reference) const
{
    double m = 0.0;
    for (int k = binOf(loHz); k <= binOf(hiHz); ++k)
        m = std::max(m, magnitude[k]);
    return toDb(m / reference);
}

double Spectrum::maxMagnitude() const
{
    // Bin 0 is skipped so a constant offset doesn't count as the maximum.
    return *std::max_element(magnitude.begin() + 1, magnitude.end());
}

double toDb(double ratio)
{
    // The floor turns a ratio of 0 into -6000 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(ratio, 1e-300));
}

// Least-squares fit of a cosine and a sine to the output after `settle` samples, so the window
// need not hold whole periods. Keep hz strictly between 0 and half the sample rate: at either end
// the sine vanishes and so does the determinant.
double sineGain(const std::function<double(double)>& system, double hz, double sampleRate, int settle, int window,
                double amplitude)
{
    const double w = 2.0 * M_PI * hz / sampleRate;
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (int n = 0; n < settle + window; ++n) {
        const double s = std::sin(w * n);
        const double y = system(amplitude * s);
        if (n < settle)
            continue;
        const double c = std::cos(w * n);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
    }
    const double det = cc * ss - cs * cs;
    return std::hypot((yc * ss - ys * cs) / det, (ys * cc - yc * cs) / det) / amplitude;
}

double rms(const std::vector<double>& samples, size_t from, size_t to)
{
    // An end past the data is cut back, and an empty range gives 0.
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += samples[i] * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

} // namespace spectrum
