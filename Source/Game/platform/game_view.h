// The window and its OpenGL view on SDL2: a borderless window over the main
// display, an OpenGL compatibility context, a surface of the display size that
// is scaled to the window, the 1/65 s cycle trigger, and the cycle itself.
#pragma once

#include <cstdint>
#include <string>

#include "app/frame_step.h"

// Options for opening the view (the defaults are the game's).
struct GameViewOptions {
    bool fullscreen = true;   // cover the main display
    bool hidden = false;      // no visible window (tests)
    int32_t width = 0;        // window size when not full screen (0: 1024 x 768)
    int32_t height = 0;
};

// Opens the window and the context, reads the display size, and starts the
// engine (probeGraphicsAndCreateGame). False when no window or context can be
// made; SDL's reason is then in lastGameViewError().
bool openGameView(const GameViewOptions& options = GameViewOptions());

// How the cycles run (the defaults are the player's game).
struct GameViewRun {
    // The line "first frame shown" goes to the standard output once the first
    // frame is flushed (for the end-to-end tests).
    bool announceFirstFrame = false;
    // While no input comes, at most this many frames a second are drawn; the
    // cycles still step the game 65 times a second. 0: every cycle draws.
    uint32_t idleFramesPerSecond = 0;
};

// Runs cycles at 65 per second, feeding the window events in between, until the
// program ends itself. Returns the exit status (0).
int runGameView(const GameViewRun& run = GameViewRun());

// One cycle: make the context current, sample mouse and modifiers, the frame
// step and the key loop, present the picture (unless the frame is skipped).
// False once the program has ended (display size written, game shut down).
bool runCycle(FrameDrawing drawing = FrameDrawing::Draw);

// Closes the window and the context (after the program ended).
void closeGameView();

// Presents the frame: scales the display-size surface to the window and swaps.
void flushBuffer();

// The swap interval of the context: 1 waits for the vertical retrace.
void setSwapInterval(bool on);

// The framebuffer that stands for the screen: 0 when the game renders straight
// into the window, else the off-screen surface of the display size. Code that
// binds framebuffers of its own must bind this one, not 0, to get back.
uint32_t screenFramebuffer();
// Binds screenFramebuffer().
void bindScreenFramebuffer();

// Whether the view has a window and a context.
bool gameViewIsOpen();

std::string lastGameViewError();
