// Process entry: opens the game view and runs the cycle until the game ends.
#include <cstdio>
#include <cstdlib>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "core/heap_keeping.h"
#include "core/io/file_path.h"
#include "platform/game_view.h"
#include "platform/idle_draw_pacer.h"

int main() {
    keepFreedHeapMemory();
    // A save beyond the file-size limit fails cleanly instead of ending the game.
    ignoreFileSizeSignal();
    // The game application is the one application handler.
    appHandlerFactory = createGameApp;
    if (!openGameView()) {
        std::fprintf(stderr, "Brov: cannot open the OpenGL window: %s\n", lastGameViewError().c_str());
        return 1;
    }
    // End-to-end tests drive the game with synthetic input and must know when the
    // first frame (the main menu) is on the screen; a fixed wait is too short on a
    // loaded machine. Only they set this.
    const char* announce = std::getenv("BROV_ANNOUNCE_FRAMES");
    GameViewRun run;
    run.announceFirstFrame = announce && *announce;
    // They also wait on the game for seconds at a time under a software renderer:
    // they cap the frames drawn while no input comes (the player's game draws every cycle).
    run.idleFramesPerSecond = idleFramesPerSecondFromEnvironment();
    int status = runGameView(run);
    closeGameView();
    return status;
}
