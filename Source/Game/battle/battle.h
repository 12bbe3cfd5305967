// The battle controller: exists while a battle or an editor preview runs. Only
// the operations the game application calls are declared so far; the battle
// itself is built with its own subsystem.
#pragma once

#include <cstdint>

class Vec3;
class Widget;
class TransferOffer;
class Unit;

class Battle {
public:
    Battle() = default;
    ~Battle() = default;
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;

    void update(uint32_t gameDeltaMs);
    void firstFrameSetup();
    void afterDrawStep(bool flag);
    bool handleMiscKey(int32_t key, bool numpad, bool repeat);
    void autoPauseCheck();
    void openSupportPanel(uint32_t code);
    void closeSupportPanel();
    bool isSupportPanelOpen() const;
    bool closeSupportPanelIfOpen();
    bool canIssueOrders() const;
    void moveCameraToPoint(const Vec3& point, float distance);
    void distributeEquipment(const TransferOffer& offer, Unit* unit);
    void scrollWheel(int32_t delta);
    void screenEdge(int32_t edge, int32_t position);
    void leaveAfterPeerLeft();
    // The end of the start sequence: a battle built from a scenario starts its
    // first phase; one read from a saved game resumes where it was saved.
    void startFromScenario(bool fromMemory);
    void finishLoading();
    // A saved battle may already have ended; endBattle opens its end-of-battle
    // window.
    bool isBattleOver() const;
    void endBattle();

    // The game screen (null until built), its control panel and end-of-battle window.
    Widget* gameScreen = nullptr;
    Widget* controlPanel = nullptr;
    Widget* endOfBattleWindow = nullptr;
};

// The current battle, or null.
extern Battle* battle;
