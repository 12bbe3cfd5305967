// Process entry: opens the game view and runs the cycle until the game ends.
#include <cstdio>
#include <cstdlib>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "core/heap_keeping.h"
#include "core/io/file_path.h"
#include "platform/game_view.h"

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
    int status = runGameView(announce && *announce);
    closeGameView();
    return status;
}
