// Compiled into the game's library only in the coverage build (BROV_COVERAGE, tools/reach.sh).
//
// A process writes its coverage counters to their files when it exits normally, but the
// end-to-end tests end the game they drive with SIGKILL, and a killed game would leave no
// trace of what it reached. So every process of the coverage build writes its counters out
// once a second and starts them afresh (the runtime adds each write to what the files hold,
// under a file lock, so processes of one program running side by side merge). A game killed
// mid-write leaves the part not yet rewritten at the previous second's values: only its
// last second is lost.
//
// With BROV_COUNTERS_DIR set, each program writes under a folder of its own there
// (BROV_COUNTERS_DIR/<program>/<the object's own path>): the inline functions that a program
// and the game's library both hold are bound to one copy per program, so two programs lay out
// the library's counter files differently, and merging one program's counters into another's
// files fails ("Merge mismatch") and loses them.
extern "C" {
// GCC's header declares the runtime's C functions without C linkage.
#include <gcov.h>
}

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Flusher {
    std::mutex lock;
    bool stopped = false;
};

// Never destroyed: the writing thread may still be asleep while the process exits.
Flusher& flusher() {
    static Flusher* f = new Flusher;
    return *f;
}

void chooseFolder() {
    const char* root = getenv("BROV_COUNTERS_DIR");
    if (!root || !*root) return;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    std::string program = exe;
    program = program.substr(program.rfind('/') + 1);
    setenv("GCOV_PREFIX", (std::string(root) + "/" + program).c_str(), 1);
}

struct StartFlusher {
    StartFlusher() {
        chooseFolder();
        flusher();
        // Runs before the runtime's own last write at exit: from then on this thread writes
        // nothing, so the two never write one file at once (the file lock does not part two
        // threads of one process) and the thread never walks counters being unregistered.
        atexit([] {
            std::lock_guard<std::mutex> hold(flusher().lock);
            flusher().stopped = true;
        });
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                std::lock_guard<std::mutex> hold(flusher().lock);
                if (flusher().stopped) return;
                __gcov_dump();
                __gcov_reset();
            }
        }).detach();
    }
};

const StartFlusher start;

}  // namespace
