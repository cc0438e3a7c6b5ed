#include "engine/chorus.h"

#include "engine/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace {

// Long enough for a second at the highest rate we accept.
constexpr double kMaxCells = 1 << 20;

} // namespace

Chorus::Chorus()
{
    init(sample_rate::kDefault, 0.04);
}

void Chorus::init(double sampleRate, double seconds)
{
    const double fs = sample_rate::sanitized(sampleRate);
    const double cells = seconds * fs;
    // A line needs at least one cell; this also holds for a length that is
    // not a number.
    size = cells >= 1.0 ? static_cast<int>(std::min(cells, kMaxCells)) : 1;
    line.assign(size, stereo{});
    writeIdx = 0;
    phase = 0.0;
    rate = 1.0;
    invRate = 1.0;
    inLeft.init(fs, 7000.0);
    inRight.init(fs, 7000.0);
    outLeft.init(fs, 7000.0);
    outRight.init(fs, 7000.0);
    update(0.0);
}

void Chorus::update(double modulation)
{
    const double v = modulation * 0.2 + offset;
    // Written so that a value that is not a number gives the shortest delay.
    rate = v >= 0.0 ? std::min(v, 1.0) * 0.875 + 0.125 : 0.125;
    invRate = 1.0 / rate;
}
