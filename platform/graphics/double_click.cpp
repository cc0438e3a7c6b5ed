#include "platform/graphics/double_click.h"

#include <cstdlib>

bool DoubleClickDetector::press(int button, unsigned long timeMs, int x, int y)
{
    // The server's clock is 32 bits of milliseconds and wraps: the difference
    // taken in 32 bits stays right across the wrap.
    const unsigned long elapsed = (timeMs - lastTime) & 0xFFFFFFFFul;
    const bool completes = armed && button == lastButton && elapsed <= kIntervalMs &&
                           std::abs(x - lastX) <= kDistancePx && std::abs(y - lastY) <= kDistancePx;
    armed = !completes;
    lastButton = button;
    lastTime = timeMs;
    lastX = x;
    lastY = y;
    return completes;
}
