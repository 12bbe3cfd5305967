#include "battle/forces/battle_force_worlds.h"

#include <algorithm>
#include <typeinfo>

#include "battle/battle.h"
#include "battle/battle_view.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "soldiers/soldier.h"
#include "vehicles/vehicle.h"

void BattleSoldierWorld::placeSoldierInList(bool primary, Soldier* s) { battle.placeSoldierInList(primary, s); }

void BattleTeamWorld::adoptSoldier(std::unique_ptr<Soldier> s) {
    Soldier* soldier = s.release();
    GameEntity* entity = soldier;
    auto& entities = battle.primaryEntities;
    if (std::find(entities.begin(), entities.end(), entity) == entities.end()) entities.push_back(entity);
    // A soldier made inactive is listed as out of play already.
    if (std::find(battle.secondarySoldiers.begin(), battle.secondarySoldiers.end(), soldier) ==
        battle.secondarySoldiers.end())
        battle.placeSoldierInList(true, soldier);
}

void BattleTeamWorld::placeTeamInList(bool primary, Team* t) { battle.placeTeamInList(primary, t); }

uint32_t BattleVehicleWorld::playMode() const { return battleEnv().playMode(); }
bool BattleVehicleWorld::journalRecords() const { return EventJournal::mayPost(); }
bool BattleVehicleWorld::phaseReplays() const { return battle.phaseRow().replayKind != 0; }
bool BattleVehicleWorld::executionPhase() const { return battle.phaseRow().records != 0; }
bool BattleVehicleWorld::clockPaused() const { return !battleEnv().gameClockRunning(); }
void BattleVehicleWorld::placeVehicleInList(bool active, Vehicle* v) { battle.placeVehicleInList(active, v); }

bool BattleVehicleWorld::vehicleActive(const Vehicle* v) const {
    return std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), v) != battle.primaryVehicles.end();
}

namespace {

// The forces are drawn in the battle's list order; the picking pass and the
// shadow stages go through the same calls.
void drawBattleSoldiers(Battle& battle, int32_t) {
    for (Soldier* s : battle.primarySoldiers) s->draw(1.0f);
}

void drawBattleVehicles(Battle& battle, int32_t) {
    for (Vehicle* v : battle.primaryVehicles) v->draw(1.0f);
}

}  // namespace

BattleForceWorlds::BattleForceWorlds(Battle& b) : soldiers(b), teams(b), vehicles(b) {
    if (!battleForceDrawHooks.drawSoldiers && !battleForceDrawHooks.drawVehicles) {
        battleForceDrawHooks.drawSoldiers = drawBattleSoldiers;
        battleForceDrawHooks.drawVehicles = drawBattleVehicles;
        drawingInstalled = true;
    }
    if (typeid(soldierWorld()) == typeid(SoldierWorld)) {
        installSoldierWorld(&soldiers);
        soldiersInstalled = true;
    }
    if (typeid(teamWorld()) == typeid(TeamWorld)) {
        installTeamWorld(&teams);
        teamsInstalled = true;
    }
    if (typeid(vehicleWorld()) == typeid(VehicleWorld)) {
        installVehicleWorld(&vehicles);
        vehiclesInstalled = true;
    }
}

BattleForceWorlds::~BattleForceWorlds() {
    if (drawingInstalled && battleForceDrawHooks.drawSoldiers == drawBattleSoldiers) {
        battleForceDrawHooks.drawSoldiers = nullptr;
        battleForceDrawHooks.drawVehicles = nullptr;
    }
    if (vehiclesInstalled && &vehicleWorld() == &vehicles) installVehicleWorld(nullptr);
    if (teamsInstalled && &teamWorld() == &teams) installTeamWorld(nullptr);
    if (soldiersInstalled && &soldierWorld() == &soldiers) installSoldierWorld(nullptr);
}
