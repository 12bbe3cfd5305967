// Start-up to the first frame of the main menu with the default data: the core
// system (data scan, clock, root widget), the game application (tables, text
// tables, user folders, fonts, cursors, main menu) and one frame step with the
// picture finished. The window and its OpenGL context are made once outside the
// timing; their cost is measured on its own. Run under Xvfb:
//   LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_startup
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "core/io/file_path.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "engine/render/graphics_caps.h"
#include "app/shell_state.h"
#include "support/gl_test_context.h"

namespace {

// A throw-away user folder for the preferences and the game folders.
struct UserFolder {
    UserFolder() {
        char pattern[] = "/tmp/brov-bench-XXXXXX";
        if (mkdtemp(pattern)) root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    ~UserFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

void BM_StartUpToFirstMenuFrame(benchmark::State& state) {
    UserFolder user;
    gltest::GlWindow w;
    if (!w.open(1024, 768)) {
        state.SkipWithError("no display or OpenGL context (run under Xvfb)");
        return;
    }
    baseFolder = FilePath(BROV_BINARY_DIR, true);
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data")) {
        state.SkipWithError("the default data is not built (target game_data)");
        w.close();
        return;
    }
    probeGraphicsCaps(graphicsCaps);
    for (auto _ : state) {
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        new CoreSystem();
        createGameApp();
        frameStep();
        glFinish();
        state.PauseTiming();
        delete appHandler;
        delete coreSystem;
        state.ResumeTiming();
    }
    w.close();
}
BENCHMARK(BM_StartUpToFirstMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WindowAndContext(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display (run under Xvfb)");
        return;
    }
    for (auto _ : state) {
        gltest::GlWindow w;
        if (!w.open(1024, 768)) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        glFinish();
        w.close();
    }
}
BENCHMARK(BM_WindowAndContext)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
