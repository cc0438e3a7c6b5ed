#include "engine/rate_tables.h"

#include "engine/sample_rate.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace {

constexpr double kPhaseCycle = 134217728.0;   // 2^27

// A list, not a vector: a set's address must never move once readers hold it.
struct Registry {
    std::mutex mutex;
    std::list<RateTables*> sets;
    ~Registry()
    {
        for (RateTables* set : sets)
            delete set;
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

const RateTables& RateTables::forRate(double sampleRate)
{
    const double fs = sample_rate::sanitized(sampleRate);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (const RateTables* set : reg.sets)
        if (set->sampleRate == fs)
            return *set;
    reg.sets.push_back(new RateTables(fs));
    return *reg.sets.back();
}

RateTables::RateTables(double fs) : sampleRate(fs)
{
    for (int i = 0; i < kSize; ++i) {
        const double f = PitchScale::convert2Hz(i);
        // Below about 19.9 kHz the top pitches step more than a cycle per
        // sample; keep the step inside one cycle so phase sums cannot overflow.
        const double step = f * kPhaseCycle / fs;
        freq2PhInc[i] = static_cast<int>(std::min(step, kPhaseCycle - 1.0));
        freq2rad[i] = f * 3.141592653589793 / fs;
    }
}
