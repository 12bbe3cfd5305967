/*
 * Answers the battle's questions about its surroundings by forwarding them to the core system, the
 * application and the session, options and files the application holds. The class adds one member
 * of its own, a reference to the application, which must outlive it; a value set here is therefore
 * written straight into state the rest of the program shares. Calls that go directly to the core
 * system test for it first: without one, reads return a fixed fallback and writes are dropped.
 */
#include "app/game_battle_environment.h"

#include <algorithm>


#include "app/core_system.h"
#include "app/game_app.h"
#include "app/options.h"
#include "editor/scenario_editor.h"
#include "frontend/save/save_game_screen.h"

uint32_t GameBattleEnvironment::gameTime() const { return coreSystem ? coreSystem->gameTimeMs : 0; }

void GameBattleEnvironment::setGameTime(uint32_t ms) {
    if (coreSystem) coreSystem->setGameTime(ms);
}

uint32_t GameBattleEnvironment::frameDeltaMs() const { return coreSystem ? coreSystem->frameDeltaMs : 0; }
uint32_t GameBattleEnvironment::gameDeltaMs() const { return coreSystem ? coreSystem->gameDeltaMs : 0; }

void GameBattleEnvironment::setGameDelta(uint32_t ms) {
    if (coreSystem) coreSystem->setGameDelta(ms);
}
// Without a core system the clock counts as stopped, whereas programRunning() then counts the
// program as running.
bool GameBattleEnvironment::gameClockRunning() const { return coreSystem && coreSystem->gameClockRunning; }

void GameBattleEnvironment::setGameClockRunning(bool runs) {
    if (coreSystem) coreSystem->gameClockRunning = runs ? 1 : 0;
}

float GameBattleEnvironment::framesPerSecond(uint32_t frames) const {
    return coreSystem ? coreSystem->framesPerSecond(frames) : 0.0f;
}

float GameBattleEnvironment::framesPerSecondOver(uint32_t ms) const {
    return coreSystem ? coreSystem->framesPerSecondOver(ms) : 0.0f;
}

uint32_t GameBattleEnvironment::renderingSetting() const {
    // The stored level can lie outside the range, since reading preferences accepts any signed
    // byte: -3 becomes 0 and 12 becomes 7. applyOptionEffects() clamps to the same range.
    return uint32_t(std::clamp<int32_t>(app.options.detailLevel, 0, 7));
}

// Writes the global that applyOptionEffects() also sets from the detail table, so whichever ran
// last decides the distance.
void GameBattleEnvironment::setDetailDistance(float distance) { terrainDetailDistance = distance; }

void GameBattleEnvironment::resetFrameHistory(float fps) {
    // A rate of zero or below is ignored and the existing history stays.
    if (coreSystem && fps > 0.0f) coreSystem->resetFrameHistory(fps);
}

bool GameBattleEnvironment::programRunning() const { return !coreSystem || coreSystem->running; }
// The effective mode: a stored 4 or 6 becomes 4 while a connection exists, otherwise an open
// editor gives 5, otherwise the stored mode stands. storedPlayMode() skips these rules.
uint32_t GameBattleEnvironment::playMode() const { return app.playMode(); }
uint32_t GameBattleEnvironment::storedPlayMode() const { return app.storedPlayMode(); }
uint32_t GameBattleEnvironment::localSide() const { return app.files.localSide; }
void GameBattleEnvironment::setLocalSide(uint32_t side) { app.files.localSide = side; }
bool GameBattleEnvironment::hasHostConnection() const { return app.session.hostConnection != nullptr; }
bool GameBattleEnvironment::hasClientConnection() const { return app.session.clientConnection != nullptr; }
bool GameBattleEnvironment::editorOpen() const { return scenarioEditor != nullptr; }
bool GameBattleEnvironment::purchaseBattle() const { return app.purchaseBattle(); }

void GameBattleEnvironment::sendNetMessage(uint16_t code, MemoryStream* payload, bool urgent) {
    app.session.sendNetMessage(code, payload, urgent);
}

uint32_t GameBattleEnvironment::lagAllowance() const { return app.session.lagTimeout; }
void GameBattleEnvironment::setLagAllowance(uint32_t ms) { app.session.lagTimeout = ms; }
uint32_t GameBattleEnvironment::lagFlag() const { return app.session.lagState; }
// Just the low byte is kept, so a flag of 256 would read back as 0.
void GameBattleEnvironment::setLagFlag(uint32_t flag) { app.session.lagState = uint8_t(flag); }
Unit* GameBattleEnvironment::selectedOwnLiveUnit() const { return app.selectedOwnLiveUnit(); }
// The version is a static of GameFiles, one value for the whole program and not one per
// application object. It is signed there, hence the casts in both directions.
uint32_t GameBattleEnvironment::loadedDataVersion() const { return uint32_t(GameFiles::fileVersion); }
void GameBattleEnvironment::setLoadedDataVersion(uint32_t v) { GameFiles::fileVersion = int32_t(v); }

// Drops the same four things as GameApp::deleteBattle(), so neither the camera nor the storey view
// keeps hold of something no longer selected. A waypoint index of -1 means none.
void GameBattleEnvironment::clearSelection() {
    app.selectionSet.clear();
    app.followCamera.stop();
    app.storeyBuilding = nullptr;
    app.selectedWaypointIndex = -1;
}

void GameBattleEnvironment::setInteractionMode(uint32_t mode) { app.interactionMode = mode; }
// The fallback of 1024 by 768 keeps both sizes non-zero when there is no core system.
int GameBattleEnvironment::screenWidth() const { return coreSystem ? coreSystem->screenWidth : 1024; }
int GameBattleEnvironment::screenHeight() const { return coreSystem ? coreSystem->screenHeight : 768; }
void GameBattleEnvironment::setSelectedWaypoint(int32_t index) { app.selectedWaypointIndex = index; }
void GameBattleEnvironment::requestResourceReload() { app.requestResourceReload(); }
void GameBattleEnvironment::playBattleMusic() { app.playMusic(1, true, true, 0.42f); }
void GameBattleEnvironment::stopMusic() { app.stopMusic(); }
void GameBattleEnvironment::showBriefing() { app.showBriefing(true); }
void GameBattleEnvironment::showPlayerIdentityScreen() { app.showPlayerIdentityScreen(nullptr, nullptr); }
void GameBattleEnvironment::openTurnFileSaveScreen() { new SaveGameScreen(true, false); }
uint8_t GameBattleEnvironment::difficultyFlag() const { return 0; }
// Option-W flips the shadows; the bright nights go with the sky's set-up.
bool GameBattleEnvironment::shadowsSwitch() const { return app.options.setting07; }
bool GameBattleEnvironment::brightNightsSwitch() const { return app.options.setting04; }
