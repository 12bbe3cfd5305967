/*
 * Advances the game by one cycle and hands the shell's sampled input to the core system, the
 * widgets and the application handler. A cycle runs the frame step, which ticks the clock, routes
 * the mouse and draws, and then replays the keys marked in the shell's key table. The shared state
 * is the globals coreSystem and appHandler plus the shell's flags, which are cleared here once
 * turned into events. The handler may be absent, but the frame step needs a core system, which the
 * cycle's running test ensures.
 */
#include "app/frame_step.h"

#include <cstring>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/display_size.h"
#include "app/shell_state.h"
#include "audio/sound_system.h"
#include "app/view_hooks.h"
#include "ui/text_widgets.h"
#include "ui/widget.h"

bool isRunning() { return coreSystem && coreSystem->running; }

namespace {

// Flips the shell's y: with a height of 768, mouseY 0 becomes 767 and mouseY 767 becomes 0.
int32_t eventY() { return coreSystem->screenHeight - 1 - mouseY; }

void route(int32_t code, int32_t x, int32_t y) { coreSystem->routeMouseEvent(code, x, y); }

// Turns the shell's button flags into events, one flag after another.
void runButtonLatch(int32_t x, int32_t y) {
    // The state is 0 with no button held, 1 after a left press, 2 after a double click and 3 after
    // a right press. Presses are routed only from 0, so left and right never overlap.
    if (leftClickFlag) {
        leftClickFlag = 0;
        if (mouseButtonState == 0) {
            mouseButtonState = 1;
            route(kMouseLeftDown, x, y);
        } else if (mouseButtonState == 2) {
            mouseButtonState = 1;
        }
    }
    if (leftUpFlag) {
        leftUpFlag = 0;
        if (mouseButtonState == 1 || mouseButtonState == 2) {
            mouseButtonState = 0;
            route(kMouseLeftUp, x, y);
        }
    }
    // Tested after the release, so an old press that ends in the same frame returns the state to 0
    // and the double click is still routed.
    if (doubleClickFlag) {
        doubleClickFlag = 0;
        if (mouseButtonState == 0) {
            mouseButtonState = 2;
            route(kMouseDoubleClick, x, y);
        } else if (mouseButtonState == 1) {
            mouseButtonState = 2;
        }
    }
    if (rightDownFlag) {
        rightDownFlag = 0;
        if (mouseButtonState == 0) {
            mouseButtonState = 3;
            route(kMouseRightDown, x, y);
        }
    }
    if (rightUpFlag) {
        rightUpFlag = 0;
        if (mouseButtonState == 3) {
            mouseButtonState = 0;
            route(kMouseRightUp, x, y);
        }
    }
}

}  // namespace

void frameStep(FrameDrawing drawing) {
    CoreSystem& core = *coreSystem;
    core.tick();
    if (appHandler) appHandler->update(core.gameDeltaMs);

    int32_t x = mouseX;
    int32_t y = eventY();
    core.setModifiers(shiftDown, controlDown, optionDown);
    route(kMouseMove, x, y);
    runButtonLatch(x, y);

    if (wheelDelta != 0) {
        if (appHandler) appHandler->scrollWheel(wheelDelta);
        wheelDelta = 0;
    }

    // The update or an event may have ended the program; the next cycle then shuts it down.
    if (!core.running) return;

    if (appHandler) appHandler->beforeDraw(core.inactive != 0, x, y);
    if (!core.inactive) {
        core.tickWidgets();
        // Closed widgets go before the render, so the frame is drawn without them.
        core.deleteClosedWidgets();
    }
    const bool drawn = drawing == FrameDrawing::Draw && core.renderFrame(x, y);
    if (appHandler) appHandler->afterDraw(core.inactive != 0, x, y);
    if (!core.inactive && core.soundSystem) core.soundSystem->update();
    if (drawn) core.drawLensFlares();
}

void dispatchKey(int32_t key, bool numpad, bool repeat) {
    keyConsumed = 1;
    if (optionDown) {
        if (key >= 'a' && key <= 'z') key -= 32;
        if (appHandler) appHandler->optionKeyPressed(key, repeat);
        return;
    }
    if (!coreSystem) return;
    if (key == kKeyReturn) {
        if (Widget* button = coreSystem->defaultButton()) {
            button->mouseEvent(kMouseLeftUp, 1, 1, 1);
            return;
        }
    }
    Widget* field = coreSystem->focusedTextField();
    if (field && (key == kKeyBackspace || key == kKeyTab || (key > 31 && key != kKeyForwardDelete))) {
        if (key == kKeyTab)
            coreSystem->focusNextTextField();
        else
            static_cast<TextField*>(field)->typeChar(key & 0xFF);
        return;
    }
    if (appHandler) appHandler->keyPressed(key, numpad, repeat);
}

void runKeyLoop() {
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (!keyStateTable[keyPressed][code]) continue;
        dispatchKey(code, keyStateTable[keyNumpad][code] != 0, keyStateTable[keyRepeat][code] != 0);
        // Cleared only after the dispatch, so a key tapped between two cycles still arrives once.
        if (keyStateTable[keyReleased][code]) {
            keyStateTable[keyPressed][code] = 0;
            keyStateTable[keyReleased][code] = 0;
            keyStateTable[keyNumpad][code] = 0;
        }
    }
    if (keyConsumed) {
        std::memset(keyStateTable[keyPressed], 0, sizeof keyStateTable[keyPressed]);
        std::memset(keyStateTable[keyNumpad], 0, sizeof keyStateTable[keyNumpad]);
    }
}

bool runCycleSteps(FrameDrawing drawing) {
    if (!isRunning()) {
        writeDisplaySize();
        shutdownGame();
        return false;
    }
    keyUpsAccepted = 0;
    frameStep(drawing);
    runKeyLoop();
    keyUpsAccepted = 1;
    return true;
}

void setApplicationActive(bool active) {
    if (appHandler) appHandler->setActive(active);
    if (!coreSystem) return;
    coreSystem->setActive(active);
    if (coreSystem->soundSystem) {
        if (active)
            coreSystem->soundSystem->resumeAll();
        else
            coreSystem->soundSystem->pauseAll();
    }
}

void drawFrameNow() {
    // Neither the clock nor the widgets are ticked here, so no game time passes.
    if (!coreSystem) return;
    int32_t x = mouseX;
    int32_t y = eventY();
    coreSystem->setModifiers(shiftDown, controlDown, optionDown);
    coreSystem->renderFrame(x, y);
    presentFrame();
}

void shutdownGame() {
    // The handler goes first because its destructor still releases fonts and images while the core
    // system exists.
    if (appHandler) delete appHandler;
    if (coreSystem) delete coreSystem;
}
