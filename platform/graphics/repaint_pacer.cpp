#include "platform/graphics/repaint_pacer.h"

#include <algorithm>

bool RepaintPacer::allow(double nowMs)
{
    credit = started ? std::min(kMostCredit, credit + (nowMs - lastMs) / kPeriodMs) : 1.0;
    started = true;
    lastMs = nowMs;
    if (credit < 1.0 - kEarly)
        return false;
    credit -= 1.0;
    return true;
}
