#include "battle/battle.h"

Battle* battle = nullptr;

// The battle's own steps come with the battle controller; until then a battle
// object has nothing to run.
void Battle::update(uint32_t) {}
void Battle::firstFrameSetup() {}
void Battle::afterDrawStep(bool) {}
bool Battle::handleMiscKey(int32_t, bool, bool) { return false; }
void Battle::autoPauseCheck() {}
void Battle::openSupportPanel(uint32_t) {}
void Battle::closeSupportPanel() {}
bool Battle::isSupportPanelOpen() const { return false; }
bool Battle::closeSupportPanelIfOpen() { return false; }
bool Battle::canIssueOrders() const { return false; }
void Battle::moveCameraToPoint(const Vec3&, float) {}
void Battle::distributeEquipment(const TransferOffer&, Unit*) {}
void Battle::scrollWheel(int32_t) {}
void Battle::screenEdge(int32_t, int32_t) {}
void Battle::leaveAfterPeerLeft() {}
void Battle::startFromScenario(bool) {}
void Battle::finishLoading() {}
// A battle that has no phases yet has not ended.
bool Battle::isBattleOver() const { return false; }
void Battle::endBattle() {}
