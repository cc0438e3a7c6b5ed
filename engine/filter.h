#pragma once

#include "engine/numeric.h"

// A second-order section with Q = 1/sqrt(2). `init` sets the coefficients and
// is the one virtual operation, supplied by the kind of filter; processing is
// plain and flushes denormal, infinite and not-a-number values of its input
// and history to zero, so the recursion can neither stall in denormal
// arithmetic nor stay poisoned by one bad sample.
class Filter {
public:
    virtual void init(double sampleRate, double frequency) = 0;

    // Fill the history with v, so that a steady input v yields v at once.
    void set(double v) { x1 = x2 = y1 = y2 = v; }

    double process(double x)
    {
        using numeric::isNormal;
        // One test for the usual case, so the flush stays off the recursion.
        if (!(isNormal(x) & isNormal(x1) & isNormal(x2) & isNormal(y1) & isNormal(y2))) [[unlikely]] {
            x = numeric::flushed(x);
            x1 = numeric::flushed(x1);
            x2 = numeric::flushed(x2);
            y1 = numeric::flushed(y1);
            y2 = numeric::flushed(y2);
        }
        const double y = A2 * y2 + (A1 * y1 + (b1 * x1 + b0 * (x + x2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    double A1 = 0.0;     // feedback coefficients, stored with the sign that is added
    double A2 = 0.0;
    double b0 = 0.0;     // for the current input and the one two samples back
    double b1 = 0.0;     // for the previous input
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

protected:
    Filter() = default;
    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;
    ~Filter() = default;
};

// The Audio EQ Cookbook low-pass.
class LowPass : public Filter {
public:
    void init(double sampleRate, double frequency) override;
};
