// The end-of-battle window: the outcome, why the battle ended, the skill, three
// check rows per side with pulsing check marks, the scores, and a casualty
// panel that a hovered check row replaces by its detail list. Its buttons hide
// it or go on (the campaign's record, the next phase or the main menu).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend/results/battle_results.h"
#include "ui/widget.h"

// Who the outcome text names and which "victory" text it shows.
struct OutcomeNaming {
    int32_t side = -1;  // -1: no side named (a draw)
    int32_t text = 4;   // "victory" entry
};
// Against the computer (play mode below 2) the level is told for the local
// side; in two-player games the winner is named.
OutcomeNaming outcomeNaming(int32_t level, uint32_t playMode, uint32_t localSide);
// The "end game reason" text of the two end states (2 surrendered): 1 when
// both or neither... see the rule in the screen; -1 with a side when one side
// alone surrendered.
struct EndReason {
    int32_t text = 0;
    int32_t surrenderedSide = -1;
};
EndReason endReason(int32_t endState0, int32_t endState1);

class VictoryCheckMark : public Widget {
public:
    VictoryCheckMark(Widget* parent, int x, int y, uint8_t state);
    void draw() override;
    uint8_t state = 0;
};

class VictoryScreen;

class VictoryArrow : public Widget {
public:
    VictoryArrow(VictoryScreen* screen, Widget* parent, int x, int y, int width, int side, int group);
    void mouseEvent(int code, int x, int y, int captureState) override;
    VictoryScreen* screen = nullptr;
    int side = 0;
    int group = 0;
    Widget* arrowImage = nullptr;
};

class VictoryScreen : public Widget {
public:
    static constexpr int kHide = 377, kGoOn = 378;

    VictoryScreen(Widget* parent, const BattleResultMessage& results);
    void setVisible(bool visible) override;
    void mouseEvent(int code, int x, int y, int captureState) override;
    void onTimer() override;
    bool handleCommand(int command) override;
    void showDetailPanel(int side, int group);

    uint32_t fadeStart = 0;
    uint8_t firstShow = 0;
    Widget* panel = nullptr;
    Widget* casualtyPanel = nullptr;
    std::array<std::array<Widget*, 3>, 2> detailPanels{};
    BattleResultMessage results;
    std::string outcomeText;

private:
    void buildLayout();
    void announceResults();
    bool announced = false;
};

// A decimal value right-aligned before a text label; y moves down by step.
void addCountRow(uint32_t value, int32_t textIndex, Widget* parent, int x, int& y, int step, int valueWidth, int gap,
                 int fontSlot, const char* key);
