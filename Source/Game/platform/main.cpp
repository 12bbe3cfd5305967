// Process entry: opens the game view and runs the cycle until the game ends.
#include <cstdio>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "platform/game_view.h"

namespace {

// The handler the shell runs with until the game application exists: it ends
// the program on Option-Q (Alt-Q, or the window manager's close request).
class ShellOnlyHandler : public AppHandler {
public:
    void optionKeyPressed(int32_t key, bool) override;
};

}  // namespace

void ShellOnlyHandler::optionKeyPressed(int32_t key, bool) {
    if (key == 'Q' && coreSystem) coreSystem->running = 0;
}

// The one place where the application handler is chosen: the game
// application's factory (createGameApp) replaces this.
static AppHandler* createApplicationHandler() { return new ShellOnlyHandler(); }

int main() {
    appHandlerFactory = createApplicationHandler;
    if (!openGameView()) {
        std::fprintf(stderr, "Brov: cannot open the OpenGL window: %s\n", lastGameViewError().c_str());
        return 1;
    }
    int status = runGameView();
    closeGameView();
    return status;
}
