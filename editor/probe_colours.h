#pragma once

// The probe skin paints every frame of every skin file in one flat colour of
// its own, so a test reads from one pixel which file and frame a control drew.
// Red carries the file (its index in the load order), green the frame.

#include <cstdint>

namespace Layout {

struct ProbeColour {
    uint8_t red, green, blue;
};

constexpr ProbeColour probeColour(int fileIndex, int frame)
{
    return {uint8_t(8 + 10 * fileIndex), uint8_t(1 + 3 * (frame - 1)), 160};
}

// The frame a probe pixel shows, or 0 when it is not that file's colour.
// A tolerance of one step either way absorbs filtering and JPEG rounding.
constexpr int probeFrame(int fileIndex, ProbeColour pixel)
{
    const int red = 8 + 10 * fileIndex;
    if (pixel.red < red - 4 || pixel.red > red + 4)
        return 0;
    return 1 + pixel.green / 3;
}

} // namespace Layout
