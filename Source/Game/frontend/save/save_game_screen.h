// The save window: asks for a name and saves the running game under it, as a
// saved game or, in e-mail play, as the turn file for the other player. It
// stops the game clock while it is up. TurnFileNotice is the window shown when
// a turn file cannot be written: try another name, or give up the battle.
#pragma once

#include <cstdint>
#include <string>

#include "ui/widget.h"

class TextField;
class TextLabel;

class SaveGameScreen : public Widget {
public:
    static constexpr int kCancel = 372, kSave = 373;

    SaveGameScreen(bool turnFile, bool campaign);

    void draw() override;
    void onTimer() override;
    bool handleCommand(int command) override;

    // The proposed name.
    std::string defaultFileName() const;
    // Why the typed name is refused ("" when it is taken).
    std::string nameFault() const;

    TextField* nameField = nullptr;
    TextLabel* warningLabel = nullptr;
    uint8_t clockWasRunning = 0;
    uint8_t closing = 0;
    uint8_t turnFile = 0;
    uint8_t campaign = 0;
    int32_t closeDelay = 0;

private:
    void save();
    void finish();
    void warn(const std::string& why);
    bool announced = false;
};

class TurnFileNotice : public Widget {
public:
    static constexpr int kTryAgain = 605, kGiveUp = 603;

    explicit TurnFileNotice(const std::string& name);
    bool handleCommand(int command) override;
};
