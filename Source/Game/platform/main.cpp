// Process entry: opens the game view and runs the cycle until the game ends.
#include <cstdio>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "core/io/file_path.h"
#include "platform/game_view.h"

int main() {
    // A save beyond the file-size limit fails cleanly instead of ending the game.
    ignoreFileSizeSignal();
    // The game application is the one application handler.
    appHandlerFactory = createGameApp;
    if (!openGameView()) {
        std::fprintf(stderr, "Brov: cannot open the OpenGL window: %s\n", lastGameViewError().c_str());
        return 1;
    }
    int status = runGameView();
    closeGameView();
    return status;
}
