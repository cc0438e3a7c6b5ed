#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The machines we measure on are shared: report the best of a few runs,
// which is what the code costs when nothing else gets in the way.
inline void bestOfRuns(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true);
}
