// The heartbeat: one cycle turns the shell's tables and flags into clock,
// update, mouse, wheel, draw and sound calls in a fixed order, then replays the
// held keys; around it stand the start-up and the shutdown.
#pragma once

#include <cstdint>

// The core system's running flag.
bool isRunning();

// Whether a cycle draws its frame. A skipped frame steps the game all the same;
// only the render, the lens flares and the presentation are left out (the
// platform's idle cap, which only the tests set).
enum class FrameDrawing {
    Draw,
    Skip,
};

// The frame step: clock tick, handler update, mouse move and the button latch,
// wheel, and (while running) the handler hooks, widget upkeep, the render, the
// sound update and the lens flares.
void frameStep(FrameDrawing drawing = FrameDrawing::Draw);

// Routes one key: Option keys to the handler, Return to the default button, a
// focused text field, else the handler.
void dispatchKey(int32_t key, bool numpad, bool repeat);

// The part of a cycle after the mouse and modifiers were sampled and before the
// picture is presented: the frame step and the key loop. When the program is to
// end it instead writes the display size, shuts the game down and returns false.
bool runCycleSteps(FrameDrawing drawing = FrameDrawing::Draw);

// Replays every held key through dispatchKey and clears the released ones
// (the key loop of a cycle, after the frame step).
void runKeyLoop();

// Activation changes of the application.
void setApplicationActive(bool active);

// Renders and presents one frame outside the cycle (progress screens).
void drawFrameNow();

// Deletes the handler, then the core system.
void shutdownGame();
