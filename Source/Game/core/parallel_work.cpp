#include "core/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

int32_t splitThreadLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int32_t>(cores), 1, 8);
}

namespace {

using SplitWork = std::function<void(int32_t, int32_t)>;

// Helper threads kept from one split to the next: a battle's load splits work
// a dozen times, and starting and ending seven threads for each cost more than
// some of the work they shared. One split at a time uses them; a split that
// finds them busy (another thread's, or one nested in a stretch) or runs in a
// child process (which has none of its parent's threads) starts threads of
// its own as before.
class SplitHelpers {
public:
    // Never destroyed: the helpers wait for work until the program ends.
    static SplitHelpers& instance() {
        static SplitHelpers* helpers = new SplitHelpers();
        return *helpers;
    }

    // Claims the helpers for one split; false when they are busy or belong to
    // another process.
    bool claim() { return getpid() == owner && !busy.exchange(true, std::memory_order_acquire); }
    void releaseClaim() { busy.store(false, std::memory_order_release); }

    // Runs the stretch [edges[0], edges[1]) on the caller and the others on
    // helpers, returning once all are done; false (nothing run) when a helper
    // could not be started. A stretch that throws ends the program, as it did
    // on a thread of its own.
    bool runStretches(const SplitWork& work, const std::vector<int32_t>& edges) noexcept {
        const int32_t wanted = static_cast<int32_t>(edges.size()) - 2;
        if (!ensureHelpers(wanted)) return false;
        {
            std::lock_guard<std::mutex> lock(state);
            job = &work;
            jobEdges = &edges;
            jobCount = wanted;
            remaining = wanted;
            ++generation;
        }
        wake.notify_all();
        // The caller's own stretch meanwhile.
        work(edges[0], edges[1]);
        std::unique_lock<std::mutex> lock(state);
        finished.wait(lock, [this] { return remaining == 0; });
        job = nullptr;
        jobEdges = nullptr;
        return true;
    }

private:
    SplitHelpers() : owner(getpid()) {}

    bool ensureHelpers(int32_t wanted) {
        while (static_cast<int32_t>(threads.size()) < wanted) {
            const int32_t index = static_cast<int32_t>(threads.size());
            uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> lock(state);
                seen = generation;
            }
            try {
                threads.emplace_back([this, index, seen] { serve(index, seen); });
                threads.back().detach();
            } catch (const std::system_error&) {
                return false;
            }
        }
        return true;
    }

    void serve(int32_t index, uint64_t seen) {
        for (;;) {
            const SplitWork* work = nullptr;
            int32_t first = 0, last = 0;
            {
                std::unique_lock<std::mutex> lock(state);
                wake.wait(lock, [&] { return generation != seen; });
                seen = generation;
                if (index >= jobCount) continue;
                work = job;
                first = (*jobEdges)[static_cast<std::size_t>(index + 1)];
                last = (*jobEdges)[static_cast<std::size_t>(index + 2)];
            }
            (*work)(first, last);
            std::lock_guard<std::mutex> lock(state);
            if (--remaining == 0) finished.notify_one();
        }
    }

    const pid_t owner;
    std::atomic<bool> busy{false};
    std::mutex state;
    std::condition_variable wake, finished;
    std::vector<std::thread> threads;
    const SplitWork* job = nullptr;
    const std::vector<int32_t>* jobEdges = nullptr;
    int32_t jobCount = 0;
    int32_t remaining = 0;
    uint64_t generation = 0;
};

// The old way: threads of this split's own, joined before return.
void runOnNewThreads(const SplitWork& work, const std::vector<int32_t>& edges) {
    const int32_t threads = static_cast<int32_t>(edges.size()) - 1;
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int32_t k = 1; k < threads; ++k) {
        // A thread that cannot be started leaves its stretch to the caller.
        try {
            helpers.emplace_back(work, edges[static_cast<std::size_t>(k)], edges[static_cast<std::size_t>(k + 1)]);
        } catch (const std::system_error&) {
            work(edges[static_cast<std::size_t>(k)], edges[static_cast<std::size_t>(k + 1)]);
        }
    }
    work(edges[0], edges[1]);
    for (std::thread& t : helpers) t.join();
}

}  // namespace

void runSplit(int32_t count, int32_t minPerThread, const std::function<void(int32_t, int32_t)>& work) {
    if (count <= 0) return;
    const int32_t least = std::max(minPerThread, 1);
    const int32_t threads = std::clamp(count / least, 1, splitThreadLimit());
    if (threads == 1) {
        work(0, count);
        return;
    }
    std::vector<int32_t> edges(static_cast<std::size_t>(threads) + 1);
    for (int32_t k = 0; k <= threads; ++k)
        edges[static_cast<std::size_t>(k)] = static_cast<int32_t>(static_cast<int64_t>(count) * k / threads);
    SplitHelpers& helpers = SplitHelpers::instance();
    if (helpers.claim()) {
        const bool ran = helpers.runStretches(work, edges);
        helpers.releaseClaim();
        if (ran) return;
        // No helper could be started: nothing ran yet.
    }
    runOnNewThreads(work, edges);
}
