#pragma once

#include "engine/biquad_step.h"

// A second-order section with Q = 1/sqrt(2). `init` sets the coefficients and
// is the one virtual operation, supplied by the kind of filter; processing is
// plain and flushes denormal, infinite and not-a-number values of its input
// and history to zero, so the recursion can neither stall in denormal
// arithmetic nor stay poisoned by one bad sample.
class Filter : public BiquadState<double> {
public:
    virtual void init(double sampleRate, double frequency) = 0;

    // Fill the history with v, so that a steady input v yields v at once.
    void set(double v) { x1 = x2 = y1 = y2 = v; }

    double process(double x) { return biquadStep<double>(*this, x); }

protected:
    Filter() : BiquadState<double>{} {}
    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;
    ~Filter() = default;
};

// The Audio EQ Cookbook low-pass.
class LowPass : public Filter {
public:
    void init(double sampleRate, double frequency) override;
};
