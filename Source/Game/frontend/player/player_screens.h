// Two small screens of the game start: the player-options screen (who plays
// and at which skill) and the player-identity screen (a side's password, set
// the first time and checked later).
#pragma once

#include <cstdint>
#include <string>

#include "ui/text_widgets.h"
#include "ui/widget.h"

class FramedPopupSelector;

class PlayerOptionsScreen : public Widget {
public:
    static constexpr int kGo = 363, kBack = 364, kSkillChanged = 365, kPlayersChanged = 366;

    PlayerOptionsScreen(Widget* parent, bool networkBarred, bool quickBattle);
    void draw() override;
    bool handleCommand(int command) override;
    void updateChoices();

    FramedPopupSelector* playerConfigSelector = nullptr;
    FramedPopupSelector* skillSelector = nullptr;
    uint8_t networkBarred = 0;
    uint8_t quickBattle = 0;
    bool announced = false;
};

// A text field that shows a star for each typed character.
class PasswordField : public TextField {
public:
    PasswordField(Widget* parent, int x, int y, int width, int height, int maxLength, Font* font, const float* rgb);
    void draw() override;
};

class PlayerIdentityScreen : public Widget {
public:
    static constexpr int kSet = 374, kCheck = 375, kCancel = 376;

    // side: the side asked for (null: the local side); forceRow: its nation
    // (null: the side's own).
    PlayerIdentityScreen(bool setPassword, const uint32_t* side, const int32_t* forceRow);
    void draw() override;
    bool handleCommand(int command) override;
    void onTimer() override;

    PasswordField* passwordField = nullptr;
    TextLabel* errorLabel = nullptr;
    Widget* errorCover = nullptr;
    uint32_t errorShownAt = 0;
    uint32_t side = 2;
    uint8_t soundWasOn = 0;
    uint8_t setting = 0;

private:
    void showError(int32_t text);
    bool announced = false;
};
