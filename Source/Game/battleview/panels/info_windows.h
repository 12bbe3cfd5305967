// Read-only windows of the battle's high-level commands (the conditions of the
// battle, the card of the battle's keys) and the small countdown window of the
// command-binding screen that waits five seconds for the key to bind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class TextBlock;

// A window of that size centred on the screen that any click closes.
class InfoWindow : public Widget {
public:
    InfoWindow(int width, int height);
    void mouseEvent(int code, int x, int y, int captureState) override;
};

class ConditionsWindow : public InfoWindow {
public:
    ConditionsWindow() : InfoWindow(400, 184) {}
    void draw() override;
};

// A text of the key card in its place: column 0..3 (left keys, left actions,
// right keys, right actions), row from the top.
struct HotkeyCardEntry {
    int32_t column = 0, row = 0;
    std::string text;
};
// The card's entries; cameraKeys is the number of texts under "camera keys".
std::vector<HotkeyCardEntry> hotkeyCardLayout(int32_t cameraKeys);

class HotkeyReferenceWindow : public InfoWindow {
public:
    HotkeyReferenceWindow() : InfoWindow(800, 690) {}
    void draw() override;
};

// The capture flag and the captured key, shared with the game application's
// key handler and the command-binding screen, which own them and point these
// at theirs; until then they point at flags of this window's own.
struct KeyCaptureState {
    uint8_t* active;
    int32_t* key;
};
extern KeyCaptureState keyCaptureState;

class KeyCaptureWindow : public Widget {
public:
    static constexpr int kTickMs = 100;
    KeyCaptureWindow();
    ~KeyCaptureWindow() override;
    // Every 100 ms: a key closes it; else the count goes down a second every
    // ten ticks, and after fifty ticks it closes with nothing captured.
    void onTimer() override;
    bool handleCommand(int command) override;

    int64_t ticks = 0;
    int32_t visibleIndex = 4;
    TextBlock* blocks[5] = {};
};
