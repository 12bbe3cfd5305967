// The command-binding screen: one line per battle command, camera action and
// miscellaneous action with its key; pressing a line waits for a key to bind
// to it. Done writes the user's hot-key file when anything changed, and the
// application reloads its texts from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/options/key_bindings.h"
#include "ui/widget.h"

class FramedPopupSelector;
class Image;
class ImageButton;
class TextLabel;

// While set (a key prompt is open), the application's key handler stores the
// next key code in capturedKey and does nothing else with it. The prompt is
// the battle's key window (KeyCaptureWindow), which counts down five seconds.
extern uint8_t keyCaptureActive;
extern int32_t capturedKey;

class HotkeysScreen : public Widget {
public:
    static constexpr int kPreviousPage = 333, kNextPage = 334, kDone = 360, kCameraChosen = 365;

    explicit HotkeysScreen(Widget* parent);
    void draw() override;
    void mouseEvent(int code, int x, int y, int captureState) override;
    void onTimer() override;
    bool handleCommand(int command) override;
    void updatePageButtons();
    // Writes the user's hot-key file; false (with the reason) when it fails.
    bool writeHotkeyFile(std::string& fault) const;

    std::vector<KeyBindingRow> rows;
    std::vector<std::string> miscCardTexts;
    int32_t page = 0;
    int32_t pressedRow = -1;
    int32_t hoverRow = -1;
    std::unique_ptr<Image> selectionRing;
    ImageButton* previousButton = nullptr;
    ImageButton* nextButton = nullptr;
    FramedPopupSelector* cameraSelector = nullptr;
    TextLabel* faultLabel = nullptr;
    int32_t selectedIndex = -1;
    int32_t countdown = 0;
    uint8_t changed = 0;
    bool announced = false;
};
