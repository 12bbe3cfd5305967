// Progress while the frame loop is blocked: the load progress screen (a bar
// over the side's background, with a line naming the current category of work)
// and the action progress view shown while a turn's action phase is computed.
// Both draw whole frames themselves at once, through the front-end host.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/widget.h"

class Image;
class TextLabel;

// Progress of a load in units of 130 for a category and its steps.
int32_t loadProgressUnits(int32_t category, int32_t done, int32_t total);
// The percentage shown for a number of units.
int32_t loadProgressPercent(int32_t units);

class LoadProgressScreen : public Widget {
public:
    LoadProgressScreen(Widget* parent, uint32_t side);
    ~LoadProgressScreen() override;

    void draw() override;
    void setCategory(int32_t category, int32_t steps);
    void step();
    void refresh();

    std::unique_ptr<Image> barImage;
    TextLabel* percentLabel = nullptr;
    TextLabel* categoryLabel = nullptr;
    int32_t category = 0;
    int32_t done = 0;
    int32_t total = 1;
    int32_t barWidth = 0;
    int32_t percent = 0;
    std::unique_ptr<Image> dimBar;
    std::unique_ptr<Image> backer;
    bool announced = false;
};

class ActionProgressView : public Widget {
public:
    // Game milliseconds of the phase's start and end.
    ActionProgressView(uint32_t start, uint32_t end);
    ~ActionProgressView() override;

    void draw() override;
    // After each computed step: redraws when the bar has grown enough.
    void update();

    std::unique_ptr<Image> barImage;
    int32_t lastWidth = 0;
    uint32_t lastDrawTime = 0;
    uint32_t start = 0;
    uint32_t span = 1;
};

// Set while an action progress view draws its first frames: the battle view
// keeps its camera-dependent state as it is meanwhile.
extern bool progressViewBuilding;
