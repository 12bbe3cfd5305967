// The game application's answers to the battle: its clocks from the core
// system, the play mode, sides and connections of the session, and the screens
// the battle asks for.
#pragma once

#include "journal/battle_environment.h"

class GameApp;

class GameBattleEnvironment : public BattleEnvironment {
public:
    explicit GameBattleEnvironment(GameApp& app) : app(app) {}

    uint32_t gameTime() const override;
    void setGameTime(uint32_t ms) override;
    uint32_t frameDeltaMs() const override;
    uint32_t gameDeltaMs() const override;
    // The turn's computation steps by it: the core's game delta, with the wall
    // clock back-dated to match.
    void setGameDelta(uint32_t ms) override;
    bool gameClockRunning() const override;
    void setGameClockRunning(bool runs) override;
    float framesPerSecond(uint32_t frames) const override;
    float framesPerSecondOver(uint32_t ms) const override;
    uint32_t renderingSetting() const override;
    void setDetailDistance(float distance) override;
    void resetFrameHistory(float fps) override;
    bool programRunning() const override;
    uint32_t playMode() const override;
    uint32_t storedPlayMode() const override;
    uint32_t localSide() const override;
    void setLocalSide(uint32_t side) override;
    bool hasHostConnection() const override;
    bool hasClientConnection() const override;
    bool editorOpen() const override;
    bool purchaseBattle() const override;
    void sendNetMessage(uint16_t code, MemoryStream* payload, bool urgent) override;
    uint32_t lagAllowance() const override;
    void setLagAllowance(uint32_t ms) override;
    uint32_t lagFlag() const override;
    void setLagFlag(uint32_t flag) override;
    Unit* selectedOwnLiveUnit() const override;
    uint32_t loadedDataVersion() const override;
    void setLoadedDataVersion(uint32_t v) override;
    void clearSelection() override;
    void setInteractionMode(uint32_t mode) override;
    int screenWidth() const override;
    int screenHeight() const override;
    void setSelectedWaypoint(int32_t index) override;
    void requestResourceReload() override;
    void playBattleMusic() override;
    void stopMusic() override;
    void showBriefing() override;
    void showPlayerIdentityScreen() override;
    // An e-mail turn's orders are over: the turn file for the other player is saved.
    void openTurnFileSaveScreen() override;
    uint8_t difficultyFlag() const override;
    bool shadowsSwitch() const override;
    bool brightNightsSwitch() const override;

private:
    GameApp& app;
};
