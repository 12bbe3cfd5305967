// The options screen: one row per setting (a label and a popup selector) with
// notes, and buttons to apply and return, to bind keys, and to the message
// toggles. Nothing reaches the options before apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class FramedPopupSelector;

// The display sizes offered: the screen's own (0 x 0), three fixed sizes, and
// the current size when it is none of those.
struct DisplaySizeItems {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t chosen = 0;
};
DisplaySizeItems displaySizeItems(int32_t currentWidth, int32_t currentHeight, int32_t screenWidth,
                                  int32_t screenHeight);

class OptionsScreen : public Widget {
public:
    static constexpr int kApply = 358, kKeys = 359, kToggles = 361;

    explicit OptionsScreen(Widget* parent);
    void draw() override;
    bool handleCommand(int command) override;
    void applyChoices();

    FramedPopupSelector* sound = nullptr;
    FramedPopupSelector* music = nullptr;
    FramedPopupSelector* rendering = nullptr;
    FramedPopupSelector* verticalSync = nullptr;
    FramedPopupSelector* graphicsQuality = nullptr;
    FramedPopupSelector* multisample = nullptr;
    FramedPopupSelector* displaySize = nullptr;
    FramedPopupSelector* atiPicking = nullptr;
    FramedPopupSelector* language = nullptr;
    DisplaySizeItems sizes;
    bool announced = false;
};

// The options' second page: tree detail and bump mapping, stored and applied
// by its own OK button, the only way out of it.
class MessageTogglesDialog : public Widget {
public:
    static constexpr int kOk = 362;

    explicit MessageTogglesDialog(Widget* parent);
    void draw() override;
    bool handleCommand(int command) override;

    FramedPopupSelector* treeDetail = nullptr;
    FramedPopupSelector* bumpMapping = nullptr;
    bool announced = false;
};
