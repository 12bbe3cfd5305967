// The application handler: the one interface through which the shell, the frame
// step, the core system and the widget toolkit reach the application.
#pragma once

#include <cstdint>

#include "ui/mouse_event.h"

class Image;

// Screen edges passed to screenEdge (y grows upwards).
enum ScreenEdge : int32_t {
    kEdgeLeft = 0,
    kEdgeTop = 1,
    kEdgeRight = 2,
    kEdgeBottom = 3,
};

// Every operation has a harmless default, so the engine runs with an empty
// handler. Exactly one handler exists at a time, reached through `appHandler`.
// Coordinates are display pixels with y growing upwards (0 is the bottom row).
class AppHandler {
public:
    AppHandler();
    AppHandler(const AppHandler&) = delete;
    AppHandler& operator=(const AppHandler&) = delete;

    // Called by CoreSystem::renderFrame before the widget tree is drawn.
    virtual void beginDraw() {}
    // Not called by the system.
    virtual Image* cursorImage(int32_t& hotX, int32_t& hotY);
    // The cursor picture CoreSystem::drawCursor draws, or null for none.
    virtual Image* cursorImageIndexed(int32_t& hotX, int32_t& hotY, int32_t& cursorIndex);
    // Offered every mouse event first while at most the base screen is open;
    // true means the event was used.
    virtual bool mouseEvent(int32_t code, int32_t x, int32_t y);
    // The pointer rests on a screen edge while no window and no capture is active.
    virtual void screenEdge(int32_t edge, int32_t position);
    // Commands no widget of the parent chain handled.
    virtual void handleCommand(int32_t command);
    // Right after the clock tick, with the game time added this frame.
    virtual void update(uint32_t gameDeltaMs);
    virtual void beforeDraw(bool inactive, int32_t x, int32_t y);
    virtual void afterDraw(bool inactive, int32_t x, int32_t y);
    // Not called by the system; answers true.
    virtual bool spareQuery();
    // Not called by the system; answers true.
    virtual bool isInputAllowed();
    // Number of texture detail levels the material loader drops.
    virtual int32_t textureReduction();
    // Anisotropic filtering level of the terrain textures (-1 the maximum).
    virtual float textureAnisotropy();
    virtual bool isMultisampleEnabled();
    virtual void setActive(bool active);
    // Keys no text field, default button or Option modifier took; the result
    // is not read.
    virtual bool keyPressed(int32_t key, bool numpad, bool repeat);
    // Every key pressed with Option (Alt) held; "a".."z" arrive as "A".."Z".
    virtual void optionKeyPressed(int32_t key, bool repeat);
    virtual void scrollWheel(int32_t delta);

    virtual ~AppHandler();
};

// The current handler; set by the constructor, cleared by the destructor.
extern AppHandler* appHandler;

// How the start-up creates the application handler. The process entry sets it
// before the shell starts (the game application's `createGameApp` goes here);
// when it is null the start-up runs with a plain AppHandler.
using AppHandlerFactory = AppHandler* (*)();
extern AppHandlerFactory appHandlerFactory;
