#include "platform/graphics/repaint_pacer.h"

#include <algorithm>

bool RepaintPacer::allow(double nowMs)
{
    if (started && nowMs < nextDue - kEarlyMs)
        return false;
    // After a quiet spell the schedule restarts from now, never from the past,
    // so no burst of frames makes up for the time nothing changed.
    nextDue = started ? std::max(nextDue + kPeriodMs, nowMs + kPeriodMs - kEarlyMs) : nowMs + kPeriodMs;
    started = true;
    return true;
}
