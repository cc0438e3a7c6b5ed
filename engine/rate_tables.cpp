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
        const double f = pitch::convert2Hz(i);
        // A step of a cycle or more aliases but is harmless, since the phase
        // is masked to one cycle; only a step that would carry a phase sum past
        // the int range (below about 1.33 kHz) is held at the largest safe one.
        const double step = f * kPhaseCycle / fs;
        freq2PhInc[i] = static_cast<int>(std::min(step, double(kMaxPhaseInc)));
        freq2rad[i] = f * 3.141592653589793 / fs;
        stages[i] = ladderStage(freq2rad[i], resonanceShare(f));
    }
}
