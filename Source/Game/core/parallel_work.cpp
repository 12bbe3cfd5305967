#include "core/parallel_work.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

int32_t splitThreadLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int32_t>(cores), 1, 8);
}

void runSplit(int32_t count, int32_t minPerThread, const std::function<void(int32_t, int32_t)>& work) {
    if (count <= 0) return;
    const int32_t least = std::max(minPerThread, 1);
    const int32_t threads = std::clamp(count / least, 1, splitThreadLimit());
    if (threads == 1) {
        work(0, count);
        return;
    }
    const auto edge = [&](int32_t k) {
        return static_cast<int32_t>(static_cast<int64_t>(count) * k / threads);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int32_t k = 1; k < threads; ++k) {
        // A thread that cannot be started leaves its stretch to the caller.
        try {
            helpers.emplace_back(work, edge(k), edge(k + 1));
        } catch (const std::system_error&) {
            work(edge(k), edge(k + 1));
        }
    }
    work(edge(0), edge(1));
    for (std::thread& t : helpers) t.join();
}
