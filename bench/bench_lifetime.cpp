/*
 * Callbacks collect in one function-local list, which the run's end drains from the back.
 */
#include "bench/bench_lifetime.h"

#include <vector>

namespace txbench {

namespace {
std::vector<std::function<void()>>& releases() {
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void atBenchEnd(std::function<void()> release) { releases().push_back(std::move(release)); }

void runBenchEnd() {
    auto& list = releases();
    while (!list.empty()) {
        auto release = std::move(list.back());
        // Removed before the call, so a release may register another, which this loop then runs
        // too.
        list.pop_back();
        release();
    }
}

}  // namespace txbench
