/*
 * Draws the battle's read-only information cards and runs the countdown that waits for a key to
 * bind. The capture window shares keyCaptureState with the key handler: its constructor raises the
 * active flag and clears the key, onTimer polls the key, and the closing paths in onTimer and
 * handleCommand lower the flag. A captured key is left in place for its reader, while timing out
 * or cancelling sets it to 0.
 */
#include "battleview/panels/info_windows.h"

#include <algorithm>

#include "battle/battle.h"
#include "battleview/hud/hud_host.h"
#include "core/text/text_database.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

uint8_t keyCaptureWindowActive = 0;
int32_t keyCaptureWindowKey = 0;

constexpr int32_t kInfoCancel = 323;

void drawInfoText(int32_t x, int32_t y, const std::string& text, int32_t align) {
    drawHudString(kFontModern12, x, y, text, align);
}

// Without a text database the count is 0, which leaves the key card without camera rows.
int32_t textCountOf(const char* key) { return activeTextDatabase ? activeTextDatabase->variantCount(key) : 0; }

}  // namespace

// The pointers are dereferenced without a null test, so whoever redirects them must supply valid
// addresses that outlive the window.
KeyCaptureState keyCaptureState{&keyCaptureWindowActive, &keyCaptureWindowKey};

InfoWindow::InfoWindow(int w, int h) : Widget(nullptr, -1, -1, w, h, true, true, false) {
    setFillBackground(true);
    alpha = 0.75f;
}

void InfoWindow::mouseEvent(int code, int, int, int) {
    if (code == kMouseLeftDown || code == kMouseRightDown || code == kMouseLeftOutside || code == kMouseRightOutside)
        close();
}

void ConditionsWindow::draw() {
    Widget::draw();
    const int32_t w = width, h = height;
    // Without a battle a default mission supplies the text numbers.
    const BattleMission m = battleInstance ? battleInstance->mission : BattleMission{};
    drawInfoText(w / 2, h - 30, hudText("conditions line items", 0), 0);
    const std::string right[4] = {
        hudText("weather", m.weather), hudText("temperature", m.temperature),
        hudText("groundcondition", m.groundCondition),
        hudText("windstrength", m.windStrength) + " " + hudText("conditions line items", 5) + " " +
            hudText("directions", m.windDirection)};
    for (int32_t i = 0; i < 4; ++i) {
        drawInfoText(20, h - 60 - 20 * i, hudText("conditions line items", i + 1), -1);
        drawInfoText(w - 20, h - 60 - 20 * i, right[i], 1);
    }
}

// Rows k + 2, k + 10 and k + 17 stay empty as gaps. With 12 camera keys they fall on rows 14, 22
// and 29, level with the gaps of the left actions, whose rows are fixed; another count shifts the
// keys against their actions.
std::vector<HotkeyCardEntry> hotkeyCardLayout(int32_t n) {
    std::vector<HotkeyCardEntry> out;
    auto add = [&](int32_t column, int32_t row, const std::string& text) { out.push_back({column, row, text}); };
    for (int32_t i = 0; i < n; ++i) add(0, i, hudText("camera keys", i));
    const int32_t k = n;
    add(0, k, hudText("hotkeys key left", 0));
    add(0, k + 1, hudText("hotkeys key left", 1));
    add(0, k + 3, hudText("misc keys", 0));
    add(0, k + 4, hudText("misc keys", 1));
    add(0, k + 5, hudText("misc keys", 2) + " " + hudText("hotkeys key left", 2) + " " + hudText("misc keys", 3));
    add(0, k + 6, hudText("misc keys", 4));
    for (int32_t i = 0; i < 3; ++i) add(0, k + 7 + i, hudText("hotkeys key left", 3 + i));
    for (int32_t i = 0; i < 6; ++i) add(0, k + 11 + i, hudText("misc keys", 6 + i));
    add(0, k + 18, hudText("misc keys", 12));
    add(0, k + 19, hudText("misc keys", 13));
    // The left actions in four blocks with a gap row between them.
    for (int32_t i = 0; i <= 28; ++i) {
        const int32_t row = i <= 13 ? i : i <= 20 ? i + 1 : i <= 26 ? i + 2 : i + 3;
        add(1, row, hudText("hotkeys action left", i));
    }
    // At least 13 rows are laid out even when the database holds fewer; index 4 goes to row 5, 9
    // to 11 and 12 to 15.
    const int32_t rights = std::max(13, textCountOf("hotkeys key right"));
    for (int32_t i = 0; i < rights; ++i) {
        const int32_t row = i <= 3 ? i : i <= 8 ? i + 1 : i <= 11 ? i + 2 : i + 3;
        add(2, row, hudText("hotkeys key right", i));
        add(3, row, hudText("hotkeys action right", i));
    }
    return out;
}

void HotkeyReferenceWindow::draw() {
    Widget::draw();
    const int32_t w = width, h = height;
    drawInfoText(w / 2, h - 26, hudText("hotkeys window title", 0), 0);
    // For the height of 690 this is 631, so row 31, the last of the left actions, lies at 631 - 19
    // * 31 = 42.
    const int32_t y0 = int32_t(float(h - 26) - 32.3f);
    const int32_t xs[4] = {20, w / 2 - 35, w / 2 + 35, w - 20};
    const int32_t aligns[4] = {-1, 1, -1, 1};
    for (const HotkeyCardEntry& e : hotkeyCardLayout(textCountOf("camera keys")))
        drawInfoText(xs[e.column], y0 - 19 * e.row, e.text, aligns[e.column]);
}

KeyCaptureWindow::KeyCaptureWindow() : Widget(nullptr, -1, -1, 360, 170, true, true, false) {
    setFillBackground(true);
    setBackgroundColor(0.13f, 0.13f, 0.13f);
    setTimer(kTickMs);
    for (int32_t i = 0; i < 5; ++i) {
        const std::string text =
            hudText("command bind screen", 1) + " " + std::to_string(i + 1) + " " + hudText("command bind screen", 2);
        blocks[i] = new TextBlock(this, 32, 154, 296, 138, 0, text, hudFont(kFontModern12), nullptr);
        // The five blocks lie on the same spot with one visible; index 4, which shows the number
        // 5, matches the starting visibleIndex.
        blocks[i]->setVisible(i == 4);
    }
    ButtonStyle style;
    style.imageName = "large orange button";
    style.hasRollover = 1;
    style.label = hudText("confirmations", 1);
    style.normalFont = style.rolloverFont = style.pressedFont = kFontModern12;
    new ImageButton(this, (width - 240) / 3 * 2 + 120, 20, kInfoCancel, style);
    *keyCaptureState.active = 1;
    *keyCaptureState.key = 0;
}

KeyCaptureWindow::~KeyCaptureWindow() = default;

void KeyCaptureWindow::onTimer() {
    if (closed) return;
    if (*keyCaptureState.key >= 1) {
        *keyCaptureState.active = 0;
        close();
        return;
    }
    // before holds the old count and ticks the new one. The shown number drops at ticks 10, 20, 30
    // and 40; at 50 the max keeps index 0, and the next tick closes the window.
    const int64_t before = ticks++;
    if (before < 50) {
        if (ticks % 10 == 0) {
            blocks[visibleIndex]->setVisible(false);
            visibleIndex = std::max(visibleIndex - 1, 0);
            blocks[visibleIndex]->setVisible(true);
        }
        return;
    }
    *keyCaptureState.active = 0;
    *keyCaptureState.key = 0;
    close();
}

bool KeyCaptureWindow::handleCommand(int command) {
    if (command == kInfoCancel) {
        *keyCaptureState.active = 0;
        *keyCaptureState.key = 0;
        close();
    }
    return true;
}
