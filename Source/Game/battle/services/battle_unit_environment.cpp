/*
 * Answers what units ask about the world around them and carries their requests outward. Selection
 * questions go to the installed player hook; play mode, side and network messages go to the battle
 * environment; cells, buildings, enemies and burning vehicles are looked up in the battle's map
 * and lists. Without a map, its sizes, cell numbers and ground heights read as 0. The constructor
 * installs the unit record links and the destructor removes them, so they are in place only during
 * the object's life.
 */
#include "battle/services/battle_unit_environment.h"

#include <algorithm>

#include "audio/cues/sound_cues.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/phase_stage.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/team_spotting.h"
#include "battle/services/battle_player_hook.h"
#include "battle/services/battle_unit_records.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "soldiers/soldier.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "structures/building.h"
#include "vehicles/vehicle.h"

BattleUnitEnvironment::BattleUnitEnvironment(Battle& b) : battle(b) { installBattleUnitRecordLinks(); }

BattleUnitEnvironment::~BattleUnitEnvironment() { removeBattleUnitRecordLinks(); }

void BattleUnitEnvironment::postUnitRecord(uint8_t type, const Unit& unit, MemoryStream& payload) {
    postBattleUnitRecord(type, unit, payload);
}

void BattleUnitEnvironment::speakerSays(Soldier* s, uint32_t cue, uint32_t delayMs, uint32_t nation) {
    if (!s) return;
    // Only the speaker's own side hears the radio, so whether the other side
    // sees him does not matter.
    playNationalSoundCue(cue, cueSpeakerOf(*s, false), delayMs, true, true, nation);
}

uint32_t BattleUnitEnvironment::playMode() const { return battleEnv().playMode(); }
uint32_t BattleUnitEnvironment::localSide() const { return battleEnv().localSide(); }

bool BattleUnitEnvironment::forwardsOrders() const {
    const BattleEnvironment& env = battleEnv();
    const uint32_t stored = env.storedPlayMode();
    // All the conditions must hold: this computer is a client and not also a host, the stored mode
    // is 4 or 6, and the phase row is of kind 2. The mode tested is the stored one, not the one
    // playMode() gives.
    return env.hasClientConnection() && !env.hasHostConnection() && (stored == 4 || stored == 6) &&
           battle.phaseRow().kind == 2;
}

void BattleUnitEnvironment::sendOrderMessage(uint16_t code, MemoryStream& payload) {
    // The ammunition and item hand-overs wait in the send queue; every other
    // order leaves at once.
    constexpr uint16_t kAmmunitionHandOver = 38, kItemHandOver = 39;
    // The last argument is true for an order that leaves at once: codes 38 and 39 pass false,
    // while 12, for instance, passes true.
    battleEnv().sendNetMessage(code, &payload, code != kAmmunitionHandOver && code != kItemHandOver);
}
// The hook is fetched anew on each call and never kept, so installing another one takes effect
// with the next question.
int32_t BattleUnitEnvironment::selectedWaypointIndex() const { return battlePlayerHook().selectedWaypointIndex(); }
void BattleUnitEnvironment::setSelectedWaypointIndex(int32_t index) { battlePlayerHook().setSelectedWaypointIndex(index); }
const Unit* BattleUnitEnvironment::selectedUnit() const { return battlePlayerHook().selectedUnit(); }
void BattleUnitEnvironment::forgetSelected(const ForceMember* member) { battlePlayerHook().forgetSelected(member); }
int32_t BattleUnitEnvironment::phaseKind() const { return int32_t(phaseStageOf(battle.phaseRow())); }
bool BattleUnitEnvironment::journalRecording() const { return EventJournal::mayPost(); }
Unit* BattleUnitEnvironment::teamWithParent(Unit* u) const { return battle.findTeamWithParent(u); }
float BattleUnitEnvironment::mapWidth() const { return battle.map ? battle.map->mapWidth : 0.0f; }
float BattleUnitEnvironment::mapHeight() const { return battle.map ? battle.map->mapHeight : 0.0f; }

uint32_t BattleUnitEnvironment::cellCount() const {
    return battle.map ? uint32_t(battle.map->cellGrid.cells.size()) : 0;
}

uint32_t BattleUnitEnvironment::cellAt(float x, float y) const {
    return battle.map ? battle.map->cellAt(Vec3(x, y, 0.0f)).number : 0;
}

Vec3 BattleUnitEnvironment::cellPosition(uint32_t cell) const {
    BattleMap* map = battle.map;
    Vec3 at;
    // The cell number serves as an index and is checked first: with 500 cells, 499 is the last one
    // accepted, and 500 gives the default position.
    if (map && cell < map->cellGrid.cells.size()) map->cellGrid.cells[cell].position(*map, at);
    return at;
}

float BattleUnitEnvironment::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

float BattleUnitEnvironment::vehicleHeading(const Vehicle* vehicle) const { return vehicle ? vehicle->heading() : 0.0f; }

bool BattleUnitEnvironment::vehicleHasSmokeDischarger(const Vehicle* vehicle) const {
    return vehicle && vehicle->type && vehicle->type->chargeStoreCount > 0;
}

Building* BattleUnitEnvironment::buildingOfStoreyCell(uint32_t cell, uint32_t& storey) const {
    for (Building* b : battle.standingBuildings)
        for (uint32_t k = 0; k < b->storeyCount(); ++k)
            if (b->storeyCellNumber(int32_t(k)) == cell) {
                // The storey is written only on a match, so it means nothing after a null result.
                storey = k;
                return b;
            }
    return nullptr;
}

// The outputs count only when the result is true. The standing count is signed and is raised to at
// least 0 before the cast, since -1 would become 4294967295 storeys.
bool BattleUnitEnvironment::buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& storeyCount) const {
    const Building* b = buildingOfStoreyCell(cell, storey);
    if (!b) return false;
    // A damaged building has fewer storeys standing than it was built with.
    storeyCount = uint32_t(std::max(b->standingStoreyCount(), 0));
    return true;
}

void BattleUnitEnvironment::noteBuildingDestination(uint32_t cell) {
    uint32_t storey = 0;
    // Only the building matters here; the storey is taken because the lookup requires a place for
    // it.
    Building* b = buildingOfStoreyCell(cell, storey);
    if (!b) return;
    // Without a camera nothing is near enough to look inside.
    const Camera* camera = battle.currentCamera();
    const float distance = camera ? (camera->position - b->position).length() : 1e9f;
    b->noteDestination(distance);
}

void BattleUnitEnvironment::collectEnemySoldiers(uint32_t side, std::vector<SoldierSpot>& out) const {
    // Emptied first, so that a reused vector does not keep spots from an earlier call.
    out.clear();
    for (Soldier* s : battle.primarySoldiers) {
        if (!s || !s->isInAction() || s->side() == side) continue;
        const MapCell* cell = s->mapCell();
        // A soldier without a map cell is still reported, with cell 0.
        out.push_back({s->combatantPosition(), cell ? cell->number : 0u});
    }
}

// Rates a soldier by the better of his two weapons at this distance, less 2; null or any other
// combatant gets 3. At 200, with weapons rated 5 and 3 in that band, the result is 5 - 2 = 3.
int32_t BattleUnitEnvironment::threatLevelAt(Combatant* c, float distance) const {
    constexpr int32_t kMiddlingLevel = 3;
    constexpr int32_t kSoldierLevelDrop = 2;
    const Soldier* s = c ? c->asSoldier() : nullptr;
    if (!s) return kMiddlingLevel;
    // Starting from zeros, a soldier with neither weapon ends at 0 - 2 = -2, so callers must
    // expect negative levels.
    int32_t levels[7] = {};
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon}) {
        if (!w) continue;
        const RangeRecord& r = weaponClassRange(w->weaponClass(), 0);
        for (size_t i = 0; i < 7; ++i) levels[i] = std::max(levels[i], int32_t(r[i]));
    }
    // Six ends make seven bands, and an end belongs to the band after it: 50 is in band 1, 200
    // stops at the 300 end in band 2, and 2400 or more gives band 6, the last index of levels.
    constexpr float kBandEnds[6] = {50.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f};
    size_t band = 0;
    while (band < 6 && !(distance < kBandEnds[band])) ++band;
    return levels[band] - kSoldierLevelDrop;
}

bool BattleUnitEnvironment::sightLine(const Vec3& from, uint32_t fromClass, const Vec3& to, uint32_t toClass,
                                      uint32_t visionClass) const {
    return battleSightLine(battle, from, fromClass, to, toClass, visionClass);
}

bool BattleUnitEnvironment::withinVisualRange(const Vec3& from, const Vec3& to, uint32_t visionDevice) const {
    return battleWithinVisualRange(battle, from, to, visionDevice, true);
}

bool BattleUnitEnvironment::burningVehicleNear(const Vec3& point, float radius) const {
    // Only the primary vehicles are searched, and one exactly at the radius counts as near.
    for (const Vehicle* v : battle.primaryVehicles)
        if (v && v->isBurning() && (v->WorldObject::position - point).length() <= radius) return true;
    return false;
}

bool BattleUnitEnvironment::vehicleIsBurning(const Vehicle* vehicle) const { return vehicle && vehicle->isBurning(); }
