// Compiled into the game's library only in the coverage build (BROV_COVERAGE, tools/reach.sh).
// A process writes its coverage counters to their files when it exits normally, but the
// end-to-end tests end the game they drive with SIGKILL, and a killed game would leave no
// trace of what it reached. So every process of the coverage build writes its counters out
// once a second and starts them afresh (the runtime adds each write to what the files hold,
// under a file lock, so processes running side by side merge). A game killed mid-write leaves
// the part not yet rewritten at the previous second's values: only its last second is lost.
#include <gcov.h>

#include <chrono>
#include <thread>

namespace {

struct CounterFlusher {
    CounterFlusher() {
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                __gcov_dump();
                __gcov_reset();
            }
        }).detach();
    }
};

const CounterFlusher flusher;

}  // namespace
