#pragma once

// Keeps repaints to at most 60 a second on a timer that may tick a little
// early or late: frames are due on a schedule one period apart, so a tick
// that comes a fraction late still paints instead of halving the rate.
class RepaintPacer {
public:
    static constexpr double kPeriodMs = 1000.0 / 60.0;

    // True when a repaint may happen at `nowMs`; counts it as done.
    bool allow(double nowMs);
    void reset() { started = false; }

private:
    // How early a tick may come and still take the frame due.
    static constexpr double kEarlyMs = 1.0;
    bool started = false;
    double nextDue = 0.0;
};
