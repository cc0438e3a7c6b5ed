#pragma once

// Keeps repaints to at most 60 a second on whatever timer the host gives:
// credit for frames builds up at 60 a second, a tick a little short of a
// whole frame's credit still paints, and what a skipped tick leaves is kept
// for the next, so a 15 or 16 ms timer still paints about 60 a second. A
// quiet spell buys at most half a frame more.
class RepaintPacer {
public:
    static constexpr double kPeriodMs = 1000.0 / 60.0;

    // True when a repaint may happen at `nowMs`; counts it as done.
    bool allow(double nowMs);
    void reset() { started = false; }

private:
    // How much of a frame's credit a tick may be short and still paint.
    static constexpr double kEarly = 0.25;
    static constexpr double kMostCredit = 1.5;
    bool started = false;
    double lastMs = 0.0;
    double credit = 1.0;
};
