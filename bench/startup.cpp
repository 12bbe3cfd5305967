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
#include "app/file_path.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/graphics_caps.h"
#include "app/shell_state.h"

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bench", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_MakeCurrent(window, context);
        glewExperimental = GL_TRUE;
        glewInit();
        return true;
    }
    void close() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
    }
};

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
    Window w;
    if (!getenv("DISPLAY") || !w.open()) {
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
        Window w;
        if (!w.open()) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        glFinish();
        w.close();
    }
}
BENCHMARK(BM_WindowAndContext)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
