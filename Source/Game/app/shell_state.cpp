/*
 * Holds the single definition of the window, mouse and keyboard state shared across the program,
 * and its reset.
 */
#include "app/shell_state.h"

#include <cstring>

const char* bundlePath = nullptr;
int32_t viewWidth = 0, viewHeight = 0;
int32_t displayWidth = 0, displayHeight = 0;
int32_t displayExtra = 0;
float mouseScaleX = 0.0f, mouseScaleY = 0.0f;
int32_t mouseX = 0, mouseY = 0;
uint8_t shiftDown = 0, controlDown = 0, optionDown = 0;
uint8_t leftClickFlag = 0, doubleClickFlag = 0, leftUpFlag = 0, rightDownFlag = 0, rightUpFlag = 0;
uint8_t commandClickFlag = 0;
int32_t wheelDelta = 0;
// Row first, then key code: F12, code 267, is the last valid column.
uint8_t keyStateTable[4][kKeyCodeCount] = {};
uint8_t keyUpsAccepted = 0;
uint8_t keyConsumed = 0;
int32_t mouseButtonState = 0;

// Leaves bundlePath as it is.
void resetShellState() {
    viewWidth = viewHeight = 0;
    displayWidth = displayHeight = displayExtra = 0;
    mouseScaleX = mouseScaleY = 0.0f;
    mouseX = mouseY = 0;
    shiftDown = controlDown = optionDown = 0;
    leftClickFlag = doubleClickFlag = leftUpFlag = rightDownFlag = rightUpFlag = 0;
    commandClickFlag = 0;
    wheelDelta = 0;
    // sizeof covers all four rows only because this is a true array, not a pointer.
    std::memset(keyStateTable, 0, sizeof keyStateTable);
    // Key-ups are ignored again until this is set anew.
    keyUpsAccepted = 0;
    keyConsumed = 0;
    mouseButtonState = 0;
}
