#pragma once

#include <algorithm>
#include <cmath>

// A low-frequency triangle run at the control rate: advanced once per control
// tick, read directly as a bipolar (-1..1) and a unipolar (0..1) output, with
// three sine taps about 120 degrees apart for the ensemble.
class MG {
public:
    void update()
    {
        const double a = std::abs(phase);
        unipolar = a;
        bipolar = a + a - 1.0;
        phase = phase + increment;
        if (phase >= 1.0)
            phase = phase - 2.0;
    }

    double getPos360() const { return sineAt(0.0); }
    double getPos120() const { return sineAt(0.667); }
    double getPos240() const { return sineAt(1.333); }

    // 0..1 maps to 0.15..14.85 cycles per second at 1000 ticks per second.
    // Both setters clamp to their range and ignore a value that is not a
    // number: the phase only wraps once per tick and only upward, so a step
    // that is negative, two or more, or not finite would carry it out of
    // -1..1 for good.
    void setRate(double x)
    {
        if (std::isnan(x))
            return;
        x = std::clamp(x, 0.0, 1.0);
        increment = ((x + x) * 14.7 + 0.3) / 1000.0;
    }

    // Up to half the nominal tick rate, a step of 1.
    void setRateHz(double f)
    {
        if (std::isnan(f))
            return;
        f = std::clamp(f, 0.0, kMaxHz);
        increment = (f + f) / 1000.0;
    }

    static constexpr double kMaxHz = 500.0;

    double bipolar = 0.0;
    double unipolar = 0.0;
    double phase = -1.0;       // one cycle covers -1..1
    double increment = 0.0;    // per control tick

private:
    double sineAt(double offset) const;
};
