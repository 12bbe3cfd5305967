// The plain tables and flags the platform shell fills from window-system events
// and the frame step consumes once per cycle.
#pragma once

#include <cstdint>

// Key codes: characters below 255, 8 backspace, 127 forward delete, 28..31 the
// arrows (left, right, up, down), 256..267 F1..F12.
constexpr int kKeyCodeCount = 268;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyLeft = 28;
constexpr int kKeyRight = 29;
constexpr int kKeyUp = 30;
constexpr int kKeyDown = 31;
constexpr int kKeyForwardDelete = 127;
constexpr int kKeyF1 = 256;
constexpr int kKeyF12 = 267;

// Rows of keyStateTable.
enum KeyStateRow : int { keyPressed = 0, keyRepeat = 1, keyReleased = 2, keyNumpad = 3 };

extern const char* bundlePath;  // the resources folder (the executable's folder)
extern int32_t viewWidth, viewHeight;            // window size in points
extern int32_t displayWidth, displayHeight;      // rendering size in pixels
extern int32_t displayExtra;                     // third value of "display size.txt"
extern float mouseScaleX, mouseScaleY;           // display size / view size
extern int32_t mouseX, mouseY;                   // display pixels, y from the top
extern uint8_t shiftDown, controlDown, optionDown;
extern uint8_t leftClickFlag, doubleClickFlag, leftUpFlag, rightDownFlag, rightUpFlag;
extern uint8_t commandClickFlag;  // the current left press was made with Command (Super)
extern int32_t wheelDelta;        // the last scroll amount since the last frame step
extern uint8_t keyStateTable[4][kKeyCodeCount];
extern uint8_t keyUpsAccepted;  // key-up events are ignored while 0
extern uint8_t keyConsumed;     // cleared by a handler: held keys repeat every cycle
// Mouse-button latch: 0 idle, 1 left held, 2 left held after a double click, 3 right held.
extern int32_t mouseButtonState;

// Puts every table and flag above back to its start value (for tests and the
// benchmark; the program starts with them zero).
void resetShellState();
