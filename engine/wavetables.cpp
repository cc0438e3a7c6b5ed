#include "engine/wavetables.h"

#include <algorithm>
#include <cmath>
#include <memory>

const Wavetables& Wavetables::instance()
{
    // Heap-held: 1.8 MB is too much for static storage in a plug-in that a
    // host may load without ever playing it.
    static const std::unique_ptr<const Wavetables> set(new Wavetables);
    return *set;
}

int Wavetables::harmonicsInBand(int band)
{
    return static_cast<int>(std::round(1024.0 / std::pow(1.4142135623730951, band)));
}

Wavetables::Wavetables()
{
    for (int b = 0; b < kBands; ++b)
        buildBand(b);
    addStaircases();
}

// A sawtooth summed from its harmonics with a raised-cosine taper over the
// band (the first at full weight, the last at 0.54 / n), its square, and the
// square's half as the base of the three staircases.
void Wavetables::buildBand(int b)
{
    const int n = harmonicsInBand(b);
    double* s = saw[b];
    for (int k = 1; k <= n; ++k) {
        const double step = k * 6.283185307179586 * 0.00048828125;
        if (k == 1) {
            for (int j = 0; j < kLength; ++j)
                s[j] = std::sin(j * step);
            continue;
        }
        const double weight = (std::cos((k - 1) * 1.5707963267948966 / (n - 1)) * 0.46 + 0.54) / k;
        for (int j = 0; j < kLength; ++j)
            s[j] = std::sin(j * step) * weight + s[j];
    }
    for (int j = 0; j < kLength; ++j) {
        sqr[b][j] = 0.5 * (s[j] - s[(j + kLength / 2) % kLength]);
        s_4[b][j] = s_8[b][j] = s16[b][j] = 0.5 * sqr[b][j];
    }
}

// Each staircase adds squares at 2, 4 and 8 times the speed. A square read
// that fast comes from the band 2, 4 or 8 higher, which holds a half, a
// quarter or an eighth of the harmonics, so the staircase stays within its
// band; the highest bands have no band that far above them and reuse band 21.
void Wavetables::addStaircases()
{
    for (int b = 0; b < kBands; ++b) {
        for (int j = 0; j < kLength; ++j) {
            const double t2 = 0.25 * sqr[std::min(b, 19) + 2][(2 * j) % kLength];
            const double t4 = 0.125 * sqr[std::min(b, 17) + 4][(4 * j) % kLength] + t2;
            const double t8 = 0.0625 * sqr[std::min(b, 13) + 8][(8 * j) % kLength] + t4;
            s_4[b][j] += t2;
            s_8[b][j] += t4;
            s16[b][j] += t8;
        }
    }
}
