/*
 * Shows progress during long work by asking the host for whole frames on the spot. A load calls
 * setCategory for a stage and step within it; both end in refresh, which turns the counts into
 * units, a percentage and the bar width that draw uses. The action view is driven by update and
 * measures elapsed game time instead of steps.
 */
#include "frontend/progress/load_progress_screen.h"

#include <algorithm>

#include "core/time/clock.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "ui/text_widgets.h"

bool progressViewBuilding = false;

// The categories share 130 units end to end: 0-1, 1-10, 10-20, 20-120 and 120-130; a higher
// category counts as finished. Multiplying before the integer division keeps the steps in between:
// category 3 at 25 of 50 gives 2500 / 50 + 20 = 70 units, shown as 53 percent.
int32_t loadProgressUnits(int32_t category, int32_t done, int32_t total) {
    const int32_t t = std::max(total, 1);
    if (category < 0) return 0;
    switch (category) {
        case 0: return done / t;
        case 1: return done * 9 / t + 1;
        case 2: return done * 10 / t + 10;
        case 3: return done * 100 / t + 20;
        case 4: return done * 10 / t + 120;
        default: return 130;
    }
}

int32_t loadProgressPercent(int32_t units) {
    const float f = static_cast<float>(units) / 130.0f;
    return static_cast<int32_t>(100.0f * f);
}

namespace {

void drawFramesNow(int count) {
    for (int i = 0; i < count; ++i)
        if (frontEndHost) frontEndHost->drawFrameNow();
}

}  // namespace

LoadProgressScreen::LoadProgressScreen(Widget* parent, uint32_t side)
    : Widget(parent, -1, -1, 1024, 768, false, true, true) {
    setBackground(frontEndHost ? frontEndHost->forceBackgroundName(side) : std::string("force-specific background"));
    backer = std::make_unique<Image>("black backer");
    dimBar = std::make_unique<Image>("load progress bar dim");
    barImage = std::make_unique<Image>("load progress screen red bar");

    const std::string word = frontEndText("load progress screen", 0);
    Font* font = frontEndFont(27);
    // The line is centred for its widest text, "100%", and the number has its own label after the
    // word, so the word stays still as the digits grow.
    const int w1 = font ? static_cast<int>(font->textWidth(word + " ")) : 0;
    const int w2 = font ? static_cast<int>(font->textWidth(word + " 100%")) : 0;
    const int x = 224 + (580 - w2) / 2;
    addScreenLabel(this, x, 125, w2, 40, word, -1, 27);
    percentLabel = addScreenLabel(this, x + w1, 125, std::max(w2 - w1, 1), 40, "", -1, 27);
    categoryLabel = addScreenLabel(this, 224, 30, 580, 16, "", 0, 28);
    // This comes last because it calls refresh, which needs the labels and the bar image and
    // already draws a frame.
    setCategory(0, 1);
}

LoadProgressScreen::~LoadProgressScreen() {
    if (frontEndHost) frontEndHost->setCursorShown(true);
}

void LoadProgressScreen::setCategory(int32_t newCategory, int32_t steps) {
    category = newCategory;
    total = std::max(steps, 1);
    done = 0;
    categoryLabel->setText(newCategory >= 0 && newCategory <= 4 ? frontEndText("load progress categories", newCategory)
                                                                : std::string());
    categoryLabel->markDirty();
    refresh();
}

void LoadProgressScreen::step() {
    // Extra steps stop at the total, so the bar cannot run into the next category's share.
    done = std::min(done + 1, total);
    refresh();
}

void LoadProgressScreen::refresh() {
    const int32_t units = loadProgressUnits(category, done, total);
    percent = loadProgressPercent(units);
    percentLabel->setText(std::to_string(percent) + "%");
    barWidth = percent * barImage->width / 100;
    markDirty();
    drawFramesNow(1);
    // Every buffer of the display shows the finished bar.
    if (static_cast<float>(units) / 130.0f > 0.995f) drawFramesNow(2);
}

void LoadProgressScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "load progress");
    backer->draw(262, -35, 1.0f);
    dimBar->draw(345, 61, 1.0f);
    if (barWidth > 0) barImage->drawRegion(352, 66, 0, 0, barWidth, barImage->height, 1.0f);
}

// ---- Action progress ----

ActionProgressView::ActionProgressView(uint32_t startMs, uint32_t endMs)
    : Widget(nullptr, -1, -1, 411, 70, false, true, true), start(startMs), span(std::max<uint32_t>(endMs - startMs, 1)) {
    setBackground("action progress view background");
    addScreenLabel(this, 0, 45, 411, 15, frontEndText("action progress view", 0), 0, 28);
    barImage = std::make_unique<Image>("action progress view bar");
    progressViewBuilding = true;
    if (frontEndHost) frontEndHost->setCursorShown(false);
    drawFramesNow(3);
    progressViewBuilding = false;
}

ActionProgressView::~ActionProgressView() {
    if (frontEndHost) frontEndHost->setCursorShown(true);
}

void ActionProgressView::update() {
    const uint32_t elapsed = coreClock.gameTimeMs - start;
    // The 64-bit product cannot overflow. A bar 400 wide, 15000 ms into a span of 60000 ms, gives
    // 100.
    const auto w = static_cast<int32_t>(static_cast<uint64_t>(elapsed) * static_cast<uint32_t>(barImage->width) / span);
    // The computing battle steps the core clock between its steps.
    const uint32_t now = coreClock.nowMs;
    // Growth of 25 pixels is drawn at once, smaller growth only when more than 200 ms have passed,
    // which limits the frames drawn between computed steps.
    if (w >= lastWidth + 25 || (w > lastWidth && now > lastDrawTime + 200)) {
        lastWidth = w;
        lastDrawTime = now;
        markDirty();
        drawFramesNow(1);
    }
}

void ActionProgressView::draw() {
    Widget::draw();
    // lastWidth passes the image's width when game time runs beyond the span, so it is cut here.
    if (lastWidth > 0) barImage->drawRegion(8, 7, 0, 0, std::min(lastWidth, barImage->width), barImage->height, 1.0f);
}
