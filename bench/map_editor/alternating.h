#pragma once

// Side-by-side timing on a shared, busy machine: two variants of the same
// work run in rounds, the order alternating from round to round, each timed
// by this thread's CPU time (what the work cost, without the time other
// processes took the processor away). The median of the per-round ratios is
// the figure.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace alternating {

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One round per iteration of state: plain() and changed() once each, the
// order alternating. Reports the median of changed / plain as the counter
// "median_on_over_off".
template <class Plain, class Changed>
void reportMedianRatio(benchmark::State& state, Plain&& plain, Changed&& changed) {
    std::vector<double> ratios;
    for (auto _ : state) {
        double seconds[2] = {};
        const bool changedFirst = ratios.size() % 2 == 1;
        for (int pass = 0; pass < 2; ++pass) {
            const bool on = (pass == 0) == changedFirst;
            const double begin = threadSeconds();
            if (on)
                changed();
            else
                plain();
            seconds[on ? 1 : 0] = threadSeconds() - begin;
        }
        ratios.push_back(seconds[1] / seconds[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_on_over_off"] = ratios[ratios.size() / 2];
}

} // namespace alternating
