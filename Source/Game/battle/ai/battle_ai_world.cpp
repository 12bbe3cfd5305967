/*
 * Answers the computer player's questions about the live battle and gets that player ready to act.
 * Loading draws one plan set per side by weighted chance, shifts it by whole squares and queues it
 * in the player. Later prepareComputerPlayer sorts units and field works into groups by side and
 * number and then starts the player. Plans and groups meet only through those two keys, so both
 * must follow the same numbering. Most queries answer a missing map, vehicle or unit with null,
 * zero or false.
 */
#include "battle/ai/battle_ai_world.h"

#include <algorithm>
#include <set>

#include "battle/ai/ai_objectives.h"
#include "battle/ai/ai_tables.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_field_works.h"
#include "battle/battle.h"
#include "battle/queries/building_grid.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {
// The vehicle system category of the special-move tools.
constexpr uint32_t kAiSpecialMoveSystemCategory = 15;
}  // namespace

uint32_t BattleAiWorld::gameTime() const { return battleEnv().gameTime(); }
uint32_t BattleAiWorld::playMode() const { return battleEnv().playMode(); }
int32_t BattleAiWorld::phaseKind() const { return battle.phaseRow().kind; }
int32_t BattleAiWorld::phasePlacement() const { return battle.phaseRow().placement; }
// A mission length of zero or less counts as one minute.
uint32_t BattleAiWorld::missionMinutes() const { return uint32_t(std::max(1, battle.mission.lengthMinutes)); }
float BattleAiWorld::random01() { return battle.random.fraction(); }
bool BattleAiWorld::purchaseBattle() const { return battleEnv().purchaseBattle(); }
AiPlanQueues& BattleAiWorld::planQueues() { return player.queues; }
AiGroup* BattleAiWorld::existingGroup(uint32_t side, uint32_t number) { return player.existingGroup(side, number); }
BattleMap* BattleAiWorld::map() { return battle.map; }
TimerQueue* BattleAiWorld::timerQueue() { return &battle.timerQueue; }

bool BattleAiWorld::objectiveHolds(uint32_t side, int32_t index) const {
    // The negative test comes before the cast, since -1 as an unsigned number would be huge; an
    // index out of range simply holds nothing.
    if (!battle.aiObjectives || side > 1 || index < 0 || uint32_t(index) >= kAiObjectivesPerSide) return false;
    int32_t kind = 0;
    bool done = false;
    return battle.aiObjectives->objectiveState(side, uint32_t(index), kind, done) && aiObjectiveHolds(kind, done);
}

// What the side has left as the end of the battle weighs it: its men and its
// vehicles by their weights, an immobilised vehicle half lost.
float BattleAiWorld::keptShare(uint32_t side) const { return 1.0f - battle.casualtyRatio(side, 2, true); }

// The mission names the sides' edges by the compass; the computer player's
// far point is laid by the map's angles.
int32_t BattleAiWorld::opponentEdgeDirection(uint32_t side) const {
    // The mask and the exclusive or give the other side: 0 reads entry 1, and 1 reads entry 0.
    return octantOfCompassDirection(battle.mission.sideDirection[(side & 1u) ^ 1u]);
}

AiBuilding BattleAiWorld::buildingAt(const Vec3& p) {
    thread_local std::vector<uint32_t> near;
    // The area query only narrows the choice, and containsPoint decides. The first building that
    // contains the point wins; with none, a default AiBuilding is returned.
    standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        Building* b = battle.standingBuildings[i];
        if (!b->containsPoint(p.x, p.y)) continue;
        AiBuilding out;
        out.id = b;
        // A building with no storey left standing still reports one, so storeys and limit are at
        // least 1.
        out.storeys = std::max(1, b->standingStoreyCount());
        out.limit = out.storeys;
        out.storeyHeight = b->storeyHeight;
        return out;
    }
    return {};
}

// The id is the building's address from buildingAt. It is only compared and not dereferenced until
// found in the standing list, so the id of a building no longer listed gives null.
MapCell* BattleAiWorld::storeyCell(const void* building, int32_t storey) {
    if (!battle.map) return nullptr;
    for (Building* b : battle.standingBuildings) {
        if (b != building) continue;
        const uint32_t n = b->storeyCellNumber(storey);
        return n < battle.map->cellGrid.size() ? &battle.map->cellGrid[n] : nullptr;
    }
    return nullptr;
}

uint32_t BattleAiWorld::memberCount(const Unit& u, bool all) const {
    std::vector<Soldier*> members;
    u.collectMembers(members, all);
    return uint32_t(members.size());
}

bool BattleAiWorld::hasSoldierInCell(const Unit& u, uint32_t cell) const {
    if (!battle.map || cell >= battle.map->cellGrid.size()) return false;
    std::vector<Soldier*> members;
    u.collectMembers(members, false);
    for (Soldier* s : members) {
        const Vec3 p = s->WorldObject::position;
        if (battle.map->cellAt(p).number == cell) return true;
    }
    return false;
}

// Without a leader the unit's centroid stands in, so callers get a position either way.
Vec3 BattleAiWorld::leaderPosition(const Unit& u) const {
    if (Soldier* s = u.leaderSoldier()) return s->WorldObject::position;
    Vec3 c;
    u.centroid(c);
    return c;
}

float BattleAiWorld::heading(const Unit& u) const { return u.facing(); }

Vec3 BattleAiWorld::centroid(const Unit& u) const {
    Vec3 c;
    u.centroid(c);
    return c;
}

bool BattleAiWorld::canEnterCell(const Unit& u, uint32_t cell) const {
    return battle.map && cell < battle.map->cellGrid.size() && u.canEnterCell(cell);
}

uint32_t BattleAiWorld::mobilityClass(const Unit& u) const { return u.mobilityClass(); }

uint32_t BattleAiWorld::fatigueLevel(const Unit& u) const {
    // asTeam is not const, hence the cast; a unit that is no team, such as a squad, reports level
    // 0.
    const Team* t = const_cast<Unit&>(u).asTeam();
    return t ? t->fatigueLevel() : 0u;
}

// Share of the collected members who have a target: 2 of 8 gives 0.25. A unit without members
// gives 0, which also avoids dividing by zero.
float BattleAiWorld::engagedShare(const Unit& u) const {
    std::vector<Soldier*> members;
    const_cast<Unit&>(u).collectMembers(members, false);
    if (members.empty()) return 0.0f;
    uint32_t engaged = 0;
    for (const Soldier* s : members)
        if (s && s->target.kind != kTargetNoneWanted && s->target.kind != kTargetNothing) ++engaged;
    return float(engaged) / float(members.size());
}

Unit* BattleAiWorld::squadOf(const Unit& u) const {
    const Team* t = const_cast<Unit&>(u).asTeam();
    if (!t || !t->parentSquad) return nullptr;
    return t->parentSquad;
}

void BattleAiWorld::collectDetachedTeams(const Unit& squad, std::vector<Unit*>& out) const {
    // Picks teams that belong to the squad by homeSquad but have no parent squad at present; a
    // team attached to another squad is left out.
    for (Team* t : battle.primaryTeams)
        if (t && t->homeSquad == &squad && !t->parentSquad) out.push_back(t);
}

// True means a bridge lies at the point, even if deckCell comes back null because there is no map
// or no valid cell. When it returns false, deckCell keeps the caller's value.
bool BattleAiWorld::bridgeAt(const Vec3& point, float& deck, MapCell*& deckCell) {
    const Bridge* b = battle.bridgeAtPoint(point, &deck);
    if (!b) return false;
    deckCell = nullptr;
    if (battle.map && b->firstCell >= 0) {
        float along = 0.0f, across = 0.0f;
        b->worldToLocal(point, along, across);
        // The bridge's cells are numbered on from firstCell, so the local offset is added to it. A
        // negative sum turns into a huge unsigned number and fails the bounds test below.
        const uint32_t n = uint32_t(b->firstCell + b->cellAtLocal(along, across));
        if (n < battle.map->cellGrid.size()) deckCell = &battle.map->cellGrid[n];
    }
    return true;
}

// A vehicle keeps to ground no costlier than the middle of open ground (type
// 2) and rough ground (type 8) for it.
int32_t BattleAiWorld::vehicleCostLimit(const Unit& u) const {
    const uint32_t own = u.vehicle ? u.vehicle->mapMobilityClass() : mobilityClass(u);
    // Classes beyond the table's columns use the last one, so the lookup stays in range.
    const uint32_t c = std::min(own, kMobilityClassCount - 1);
    // The mean is cut to a whole number: costs of 10 and 25 give a limit of 17.
    return (terrainTypeTable[2].baseCost[c] + terrainTypeTable[8].baseCost[c]) / 2;
}

// A system of category 15 (the special-move tool: a flail, a dozer blade)
// that still works, on a vehicle not yet past a condition of 1.
bool BattleAiWorld::hasSystemCategory15(const Vehicle* v) const {
    // A condition of 2 or more rules the tool out before its components are looked at.
    if (!v || !v->type || v->condition > 1) return false;
    const uint32_t n = componentCount(*v->type);
    for (uint32_t i = 0; i < n; ++i)
        if (vehicleSystemRow(v->type->components[i].systemCode).category == kAiSpecialMoveSystemCategory &&
            v->isComponentWorking(int32_t(i)))
            return true;
    return false;
}

int32_t BattleAiWorld::fortificationKind(const ForceMember& object) const { return aiFortificationKind(object); }
float BattleAiWorld::fortificationLineFactor(int32_t kind) const { return aiFortificationLineFactor(kind); }

// The vehicle's owner commands it; its crew drives it for the owner, so it
// controls it too unless only the owner is asked for.
bool BattleAiWorld::controls(const Vehicle* v, const Unit* u, bool ownerOnly) const {
    if (!v || !u) return false;
    return v->ownerUnit == u || (!ownerOnly && v->crewUnit == u);
}

uint32_t BattleAiWorld::subunitCount(const Unit& u) const {
    const Squad* squad = const_cast<Unit&>(u).asSquad();
    // Anything that is not a squad counts as a single subunit.
    return squad ? squad->subunitCount() : 1u;
}

// No vehicle gives 0, the same answer as a vehicle whose status is 0, so callers that must tell
// them apart have to test the pointer.
int32_t BattleAiWorld::mobilityStatus(const Vehicle* v) const { return v ? int32_t(v->mobilityStatus()) : 0; }

void BattleAiWorld::dismountOnArrival(Unit& u, std::vector<Unit*>& left) {
    Vehicle* v = u.vehicle;
    // These early returns leave the list in left as the caller passed it; it is replaced only once
    // the dismount has been carried out.
    if (!v || v->mobilityStatus() == 3 || v->isOnDeepTerrain()) return;
    if (!controls(v, &u, false)) return;
    // The passengers leave; the crew stays with its vehicle.
    std::set<Unit*> out;
    // The set holds each unit once however many of its men get out, so each takes ammunition once
    // in the loop below.
    dismountCrew(*v, false, false, &out, false);
    left.assign(out.begin(), out.end());
    // Each takes what it can carry of the vehicle's ammunition along.
    for (Unit* l : left) l->takeAmmunitionFrom(v, false);
}

void BattleAiWorld::leaveImmobilisedVehicle(Unit& u, std::vector<Unit*>& left) {
    Vehicle* v = u.vehicle;
    // Status 2 alone qualifies here, whereas dismountOnArrival refuses only status 3. As there, an
    // early return leaves the caller's list as it was.
    if (!v || v->mobilityStatus() != 2 || v->isOnDeepTerrain() || !controls(v, &u, false)) return;
    // A crew of its own that drives for another unit stays with its vehicle.
    const bool separateCrew = v->type && v->type->controllerFlag;
    // When the crew is also the owner, or no crew unit is set, this test does not stop the unit
    // from leaving.
    if (separateCrew && v->crewUnit && v->crewUnit != v->ownerUnit) return;
    std::set<Unit*> out;
    dismountCrew(*v, true, true, &out, false);
    left.assign(out.begin(), out.end());
    for (Unit* l : left) l->takeAmmunitionFrom(v, false);
}

// Looks for the posture in three places in turn: the unit's existing group, the first step queued
// for that group's number, and a default-made AiPlan. A soldier without a unit, or a battle
// without a computer player, goes straight to the default.
float computerFirePostureFactor(Battle& battle, const Soldier& soldier) {
    Unit* unit = soldier.unit();
    // Groups hold the squad in place of its teams, as enterComputerUnits adds them, so a team in a
    // squad has to be looked up under the squad.
    if (Team* t = unit ? unit->asTeam() : nullptr; t && t->parentSquad) unit = t->parentSquad;
    const AiPlan defaultStep;
    if (!unit || !battle.computerPlayer) return aiPostureRow(defaultStep.posture).settledFireFactor;
    AiPlayer& player = *battle.computerPlayer;
    const uint32_t side = unit->tag.side, number = aiGroupNumberOf(*unit);
    // existingGroup is used because groupFor would create the group, and this is only a question.
    if (const AiGroup* g = player.existingGroup(side, number)) return g->firePostureFactor(unit);
    // The group would take this step first; asking must not make one, which
    // would then call fire support of its own.
    const AiPlan* first = player.queues.peekNext(side, number);
    return aiPostureRow(first ? first->posture : defaultStep.posture).settledFireFactor;
}

// The order matters: enterComputerFieldWorks reads the groups made by enterComputerUnits to learn
// which sides are played, and prepare comes last so that it finds the groups filled. A player
// already marked as prepared is left alone.
void Battle::prepareComputerPlayer() {
    if (!computerPlayer || computerPlayer->prepared) return;
    enterComputerUnits(*this, *computerPlayer);
    enterComputerFieldWorks(*this, *computerPlayer);
    computerPlayer->prepare();
}

void enterComputerUnits(Battle& battle, AiPlayer& player, bool bothSides) {
    const BattleEnvironment& env = battleEnv();
    if (env.playMode() > 1) return;
    for (Team* t : battle.primaryTeams) {
        if (!t) continue;
        // A team in a squad moves with it: the squad is the group's unit.
        Unit* u = t->parentSquad ? static_cast<Unit*>(t->parentSquad) : t;
        // The local player's units stay out unless the caller asks for both sides.
        if (u->tag.side == env.localSide() && !bothSides) continue;
        // The loop goes over teams, so a squad with three primary teams is passed to addUnit three
        // times.
        player.groupFor(u->tag.side, aiGroupNumberOf(*u)).addUnit(u);
    }
}

// Draws a set by weight, where chances 1, 2 and 3 weigh 1, 2 and 4 and others nothing. With one
// set of each, the total is 7; u = 0.5 gives pick 3, which falls to 2, then 0, then -4, so index 2
// is chosen.
int32_t chooseAiPlanSet(const std::vector<AiPlanSet>& sets, float u) {
    auto weight = [](int32_t chance) { return chance == 1 ? 1 : chance == 2 ? 2 : chance == 3 ? 4 : 0; };
    int32_t total = 0;
    for (const AiPlanSet& set : sets) total += weight(set.chanceOfUse);
    // No sets, or only sets of weight 0, means no choice; callers must test for -1 before
    // indexing.
    if (total == 0) return -1;
    // The cap matters when u is 1: the pick would equal the total, never drop below 0, and no set
    // would be found.
    int32_t pick = std::min(int32_t(u * float(total)), total - 1);
    for (size_t i = 0; i < sets.size(); ++i) {
        pick -= weight(sets[i].chanceOfUse);
        // A set of weight 0 leaves the pick unchanged and so cannot be the one that takes it below
        // 0.
        if (pick < 0) return int32_t(i);
    }
    return -1;
}

namespace {

// Moves an area by whole squares; the squares that leave the map go (without
// a map yet, those that leave it below 0).
void moveAiArea(const BattleMap* map, CellSet& area, int32_t dx, int32_t dy) {
    if (map) {
        area.translate(*map, dx, dy);
        return;
    }
    // Elements of a std::set cannot be changed in place, so the shifted squares go into a new set
    // that then replaces the old one.
    std::set<std::pair<int32_t, int32_t>> moved;
    for (const auto& [x, y] : area.cells)
        if (int64_t(x) + dx >= 0 && int64_t(y) + dy >= 0) moved.insert({x + dx, y + dy});
    area.cells = std::move(moved);
}

// Whether a square's reference tile (8x + 1, 8y + 1) lies in the map.
bool squareInMap(const BattleMap* map, int32_t x, int32_t y) {
    // Square (2, 3) is tested at tile (17, 25). The 64-bit product keeps a large square number
    // read from plan data from overflowing.
    const int64_t tx = 8 * int64_t(x) + 1, ty = 8 * int64_t(y) + 1;
    if (tx < 0 || ty < 0) return false;
    // Without a map only the lower bounds can be tested.
    return !map || (tx < map->tileRowLength && ty < map->tileRows);
}

// Moves a step's areas and facing square by whole squares.
void moveAiStep(const BattleMap* map, AiPlan& step, int32_t dx, int32_t dy) {
    moveAiArea(map, step.destination, dx, dy);
    moveAiArea(map, step.targetArea, dx, dy);
    // A facing square moved off the map keeps its numbers but is no longer faced.
    step.facingX += dx;
    step.facingY += dy;
    // This runs even for a shift of 0, so a facing square that was already off the map is dropped
    // too.
    if (!squareInMap(map, step.facingX, step.facingY)) step.facingMode = 0;
}

}  // namespace

void fitComputerPlansToMap(Battle& battle) {
    if (!battle.map || !battle.computerPlayer) return;
    AiPlayer& player = *battle.computerPlayer;
    // The shift of 0 moves nothing but still runs the map test, removing squares that could not be
    // checked against the upper edges while there was no map.
    player.queues.forEachStep([&](AiPlan& step) { moveAiStep(battle.map, step, 0, 0); });
    for (AiOrderList& list : player.orderLists)
        for (AiPlanOrder& order : list.orders) moveAiArea(battle.map, order.area, 0, 0);
}

// Gives each group that has steps but no dismount one of its own: on the last step when there are
// one or two, else on the last but one. Four steps mark index 2, and two steps mark index 1.
void planDismountsForBoughtForces(AiPlanSet& set) {
    for (std::vector<AiPlan>& steps : set.groups) {
        if (steps.empty()) continue;
        if (std::any_of(steps.begin(), steps.end(), [](const AiPlan& p) { return p.dismount != 0; })) continue;
        steps[steps.size() <= 2 ? steps.size() - 1 : steps.size() - 2].dismount = 1;
    }
}

// Returns false only when the block cannot be read, and that happens before the battle is changed.
// An empty block counts as success and leaves the present plans alone.
bool loadComputerPlans(Battle& battle, Stream& block, int32_t dx, int32_t dy, const AiPlanVersions& versions) {
    if (block.remaining() == 0) return true;
    AiPlanData data;
    if (readAiPlanData(block, data, versions) != AiPlanReadResult::Ok) return false;
    for (uint32_t side = 0; side < 2; ++side) {
        // The random number is drawn for both sides, even one without sets, so a block that is
        // read uses two draws here. Skipping one would shift the later draws of the battle's
        // generator.
        const int32_t chosen = chooseAiPlanSet(data.sets[side], battle.random.fraction());
        if (chosen < 0) continue;
        // The chosen set is copied, and the shift and added dismounts are applied to the copy
        // before it is queued.
        AiPlanSet set = data.sets[side][size_t(chosen)];
        for (auto& steps : set.groups)
            for (AiPlan& step : steps) moveAiStep(battle.map, step, dx, dy);
        if (battleEnv().purchaseBattle()) planDismountsForBoughtForces(set);
        // The player is made only when there is something to give it, so a block without usable
        // plans or orders does not create one.
        battle.ensureComputerPlayer().queues.assign(side, set);
    }
    for (AiOrderList& list : data.orders) {
        if (list.orders.empty()) continue;
        for (AiPlanOrder& order : list.orders) moveAiArea(battle.map, order.area, dx, dy);
        AiPlayer& player = battle.ensureComputerPlayer();
        // The slot comes from the list's own side, not its place in the data, so a later list for
        // the same side replaces an earlier one. The list is moved from and must not be read
        // afterwards.
        player.orderLists[list.side & 1] = std::move(list);
    }
    return true;
}

void exchangeComputerPlanSides(Battle& battle) {
    if (!battle.computerPlayer) return;
    AiPlayer& player = *battle.computerPlayer;
    player.queues.swapSides();
    std::swap(player.orderLists[0], player.orderLists[1]);
    // After the swap each list still names its former side, so the number is flipped, 0 to 1 and 1
    // to 0, to match its new slot.
    for (AiOrderList& list : player.orderLists) list.side = 1 - (list.side & 1);
}
