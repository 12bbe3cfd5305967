/*
 * Answers what soldiers, teams, vehicles and engine sounds ask about their surroundings, out of
 * one Battle: its lists, map, phase row and sight lines. BattleForceWorlds holds one answering
 * object per kind; its constructor installs the soldier, team and vehicle ones where the global
 * slot still has the plain default, and its destructor takes back what it put in. From then on the
 * units' calls come through these objects, which mostly forward to the battle or to free functions
 * and turn null vehicles, missing maps and bad cells into neutral answers. New teams go through
 * the battle's force maker when it has one. The withdrawal search is the one answer here that
 * keeps state between calls, a sight service tied to the map it was built for.
 */
#include "battle/forces/battle_force_worlds.h"

#include <algorithm>
#include <typeinfo>

#include "battle/battle.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/view/battle_view.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_stage.h"
#include "battle/phase_table.h"
#include "battle/services/battle_muzzle_effects.h"
#include "battle/services/battle_vehicle_riding.h"
#include "battle/support/team_fire_control.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/cells/map_cell.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/vehicle.h"

void BattleSoldierWorld::placeSoldierInList(bool primary, Soldier* s) { battle.placeSoldierInList(primary, s); }

// Searches the vehicles in play first, then the waiting ones, then those out of play, and stops at
// the first match. A rider of a vehicle that is not in play is therefore still matched to it; null
// means no listed vehicle has this carrier.
Vehicle* BattleSoldierWorld::vehicleOfCarrier(WorldObject* carrier) const {
    for (const std::vector<Vehicle*>* list : {&battle.primaryVehicles, &battle.waitingVehicles, &battle.secondaryVehicles})
        if (Vehicle* v = vehicleOfCarrierIn(*list, carrier)) return v;
    return nullptr;
}

WorldObject* BattleSoldierWorld::vehicleWorldPart(Vehicle* v) const { return v; }

// Gives 0 for no carrier and for a carrier that belongs to no listed vehicle; carrierOfVehicleId
// reads 0 back as none. The cast is there only because the lookup takes a non-const pointer.
uint32_t BattleSoldierWorld::carrierVehicleId(const WorldObject* carrier) const {
    const Vehicle* v = carrier ? vehicleOfCarrier(const_cast<WorldObject*>(carrier)) : nullptr;
    return v ? v->wireId() : 0;
}

WorldObject* BattleSoldierWorld::carrierOfVehicleId(uint32_t id) const {
    // The range test must come before the cut to 16 bits: 0x10001 would otherwise become 1 and
    // find a different vehicle.
    Vehicle* v = id != 0 && id <= 0xFFFF ? vehicleRegistry.find(idFromWire(uint16_t(id))) : nullptr;
    return v ? vehicleWorldPart(v) : nullptr;
}

void BattleSoldierWorld::updateSeatPose(Soldier& s) { keepRiderAboard(s); }

float BattleSoldierWorld::missionTemperatureF() const { return missionTemperatureFOfRow(battle.mission.temperature); }

// The unique pointer is let go first, so from here the battle's entity list is what keeps the
// soldier. He may have listed himself while being made, hence the search before adding: a second
// entry would have the teardown meet the same pointer twice.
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

void BattleTeamWorld::placeSquadInList(bool primary, Squad* s) { battle.placeSquadInList(primary, s); }

// With a force maker the team is made by makeTeam, which moves it behind its soldiers in the
// entity list and gives null for a type row outside the table. Without one the linked world's own
// making is used.
Team* BattleTeamWorld::createTeam(uint32_t teamTypeRow, uint32_t number, const UnitSpec& spec, float strength) {
    if (!battle.forceMaker) return LinkedTeamWorld::createTeam(teamTypeRow, number, spec, strength);
    return battle.forceMaker->makeTeam(strength, teamTypeRow, int32_t(number), spec);
}

const BattleMap* BattleTeamWorld::map() const { return battle.map; }

// Adds to what the caller already has in out and clears nothing, unlike collectSoldiersNearCell.
// The battle fills a set of its own first, so the caller's nodes never pass through that call.
void BattleTeamWorld::collectOccupiedNodes(uint32_t cell, const Soldier* except, const Unit* ownUnit,
                                           std::set<uint32_t>& out) const {
    std::set<uint32_t> taken;
    battle.collectOccupiedNodesInCell(except, cell, ownUnit, taken);
    out.insert(taken.begin(), taken.end());
}

// Empties out before any test, so a missing map or a cell outside the grid leaves an empty list
// and not an old one. Distance is measured flat from the cell's position, ignoring height, and the
// edge counts: with radius 5 a man 3 and 4 away is taken, since 9 + 16 = 25.
void BattleTeamWorld::collectSoldiersNearCell(uint32_t cell, float radius, std::vector<Soldier*>& out) const {
    out.clear();
    const BattleMap* m = battle.map;
    if (!m || cell >= m->cellGrid.size()) return;
    Vec3 centre;
    m->cellGrid[cell].position(*m, centre);
    for (Soldier* s : battle.primarySoldiers) {
        const Vec3 d = s->WorldObject::position - centre;
        if (d.x * d.x + d.y * d.y <= radius * radius) out.push_back(s);
    }
}

bool BattleTeamWorld::phaseAllowsDeployment() const { return battle.phaseRow().placement != 0; }

// The phase row's group does not pass through unchanged: 1 becomes 2, 2 becomes 1, and any other
// group gives 0.
uint32_t BattleTeamWorld::phasePlanningValue() const {
    switch (battle.phaseRow().group) {
        case 1: return 2;
        case 2: return 1;
        default: return 0;
    }
}

// The riders are seated by the battle right after its vehicles move. The men
// of a team that dismounts (or whose squad does) leave their vehicle.
void BattleTeamWorld::runPeriodicJobs(Team& team) {
    runTeamContactRefreshes(team);
    // The squad's dismounting counts for each of its teams, even when the team itself has no such
    // order. The loop walks a copy of the soldier list, so a change to the team's own list while
    // men climb out cannot upset it.
    if (team.isDismounting() || (team.parentSquad && team.parentSquad->isDismounting()))
        for (Soldier* s : std::vector<Soldier*>(team.soldiers))
            if (s && s->carrier) climbOutOfVehicle(s);
}

bool BattleTeamWorld::vehicleOwnedBy(const Vehicle* v, const Unit* u) const {
    return v && u && vehicleOwnedByUnit(*v, *u);
}

// No vehicle counts as stopped, so a caller without one is not kept waiting.
bool BattleTeamWorld::vehicleIsStopped(const Vehicle* v) const { return !v || vehicleReadyForBoarding(*v); }

void BattleTeamWorld::vehicleSetThreatMode1(Vehicle* v) {
    if (v) setThreatMode1(*v);
}

uint32_t BattleTeamWorld::vehicleThreatMode(const Vehicle* v) const { return v ? v->crewTransferMode : 0; }

void BattleTeamWorld::clearVehicleRoute(Vehicle* v) {
    if (v) v->clearRoute();
}

// False as well for no vehicle, no map or a cell number past the grid; the range test guards the
// indexing below.
bool BattleTeamWorld::vehicleCanStandInCell(const Vehicle* v, uint32_t cell) const {
    const BattleMap* m = battle.map;
    if (!v || !m || cell >= m->cellGrid.size()) return false;
    return v->canStandInCell(m->cellGrid[cell], false, false);
}

void BattleTeamWorld::seatTeamInVehicle(Team& team, Vehicle* v, const std::set<int32_t>& leftOut) {
    if (v) seatTeamAboard(*v, team, leftOut);
}

// Puts the man down at once, without the climb through the hatch that climbOutOfVehicle tries
// first.
void BattleTeamWorld::leaveVehicleNow(Soldier* s) {
    if (s) setRiderDown(*s);
}

// In play a man climbs out through his hatch and walks clear; out of play,
// or from a seat without a hatch, he stands beside it at once.
void BattleTeamWorld::climbOutOfVehicle(Soldier* s) {
    if (!s) return;
    // The order of the tests matters: startClimbOut begins the climb, so it is reached only in the
    // execution phase. When it returns false the man is set down at once below, so he leaves the
    // vehicle either way.
    if (battle.forceWorlds && battle.forceWorlds->vehicles.executionPhase() && startClimbOut(*s)) return;
    setRiderDown(*s);
}

Unit* BattleTeamWorld::vehicleOwnerUnit(const Vehicle* v) const { return v ? v->ownerUnit : nullptr; }

Vehicle* BattleTeamWorld::nearestAmmunitionDump(uint32_t side, const Vec3& point, float radius) const {
    return battle.nearestSpecialVehicleWithin(nullptr, side, point, radius);
}

void BattleTeamWorld::collectSupplyVehicles(const Vec3& point, uint32_t side, std::vector<Vehicle*>& out) const {
    collectSupplyVehiclesNear(battle, point, side, out);
}

bool BattleTeamWorld::vehicleHasAmmunitionType(const Vehicle* v, uint32_t type, bool skipOwnStock) const {
    return v && v->hasAmmunitionType(type, skipOwnStock);
}

AmmoTally BattleTeamWorld::vehicleCarriedStock(const Vehicle* v) const { return v ? v->carriedAmmo : AmmoTally(); }

bool BattleTeamWorld::allVisible() const { return fogViewer().ownSideAlwaysKnown; }

bool BattleTeamWorld::isArtilleryPiece(const Weapon* w) const { return isFireControlPiece(w); }

// With a saved stream the fire control is read back from it; without one the team gets a new one.
std::unique_ptr<TeamSupportLink> BattleTeamWorld::createSupportAsset(Team& team, Stream* saved) {
    if (saved) return TeamFireControl::read(team, *saved);
    return std::make_unique<TeamFireControl>(team);
}

uint32_t BattleVehicleWorld::playMode() const { return battleEnv().playMode(); }
bool BattleVehicleWorld::journalRecords() const { return EventJournal::mayPost(); }
bool BattleVehicleWorld::phaseReplays() const { return battle.phaseRow().replayKind != 0; }
// The turn's computation runs in a row that posts no records of its own: what
// makes a phase one in which vehicles drive is its stage, as for the units.
bool BattleVehicleWorld::executionPhase() const { return phaseStageOf(battle.phaseRow()) == PhaseStage::Execution; }
bool BattleVehicleWorld::setUpPhase() const { return phaseStageOf(battle.phaseRow()) == PhaseStage::Setup; }
bool BattleVehicleWorld::clockPaused() const { return !battleEnv().gameClockRunning(); }
void BattleVehicleWorld::placeVehicleInList(bool active, Vehicle* v) { battle.placeVehicleInList(active, v); }

// Only the list of vehicles in play counts; one that is waiting or out of play is not active.
bool BattleVehicleWorld::vehicleActive(const Vehicle* v) const {
    return std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), v) != battle.primaryVehicles.end();
}

bool BattleVehicleWorld::boardingUnderway(const Vehicle& v) const { return soldiersWalkingToSeats(battle, v) > 0; }

uint32_t BattleVehicleWorld::soldierLevel(const Soldier* s) const { return s ? s->level : 0; }

bool BattleVehicleWorld::soldierDrivesByTrade(const Soldier* s) const {
    return s && soldierRoleRow(s->role()).driver != 0;
}

BattleVehicleWorld::BattleVehicleWorld(Battle& b) : battle(b) {}
// Defined here, where LineOfSight is a complete type: the unique pointer to the withdrawal sight
// service needs that to delete it.
BattleVehicleWorld::~BattleVehicleWorld() = default;

namespace {
// The withdrawal's sight service keeps few answers: it is asked a few dozen
// questions a search, seconds apart.
constexpr uint32_t kWithdrawalSightEntries = 4096;
}  // namespace

// Looks for a covered cell to fall back to, and writes out only when it returns true. The caller's
// out stays as it was when there is no map or no cell better than the start.
bool BattleVehicleWorld::findWithdrawalCell(const WithdrawalSearch& ask, WithdrawalCell& out) {
    if (!battle.map) return false;
    BattleMap& map = *battle.map;
    // The service is built on first use and again when the battle has another map, since it holds
    // on to the map it was given. On the same map it is kept and only made to forget its answers.
    if (!withdrawalSight || withdrawalSightMap != &map) {
        const MapHost* host = mapHost();
        withdrawalSight = std::make_unique<LineOfSight>(map, host ? host->sightWorld() : nullptr,
                                                        kWithdrawalSightEntries);
        withdrawalSightMap = &map;
    } else {
        // Smoke, fallen buildings and trees: what it knew may no longer hold.
        withdrawalSight->startAnew();
    }
    const uint32_t start = map.cellAt(ask.from).number;
    Vec3 threat = ask.threatPoint;
    // The threat's own height is replaced by the ground's at that point, so a caller need give
    // only x and y. Without a threat point the height is left alone, as the search then gets a
    // null threat.
    if (ask.hasThreatPoint) threat.z = map.groundHeightAt(threat.x, threat.y);
    CoverSearch search;
    search.start = start;
    search.mobilityClass = ask.mobilityClass;
    search.sightClass = ask.eyeClass;
    // Points at the local copy above, so the search may use it only during the findCoverCell call.
    search.threat = ask.hasThreatPoint ? &threat : nullptr;
    search.rings = ask.tries;
    search.heading = ask.awayBearing;
    search.preferredAngle = ask.preferredAngle;
    search.frontCone = ask.frontCone;
    search.rearCone = ask.rearCone;
    const uint32_t cell = map.findCoverCell(*withdrawalSight, search, nullptr);
    // Getting the start cell back means nothing better was found. The range test also catches a
    // result that is no cell, before it is used as an index.
    if (cell == start || cell >= map.cellGrid.size()) return false;
    out.cell = cell;
    map.cellGrid[cell].position(map, out.position);
    return true;
}

bool BattleVehicleWorld::groundPointSees(float x, float y, int32_t eyeClass, const Vehicle& v) {
    if (!battle.map) return false;
    const BattleMap& map = *battle.map;
    // Written as a negated whole so that a coordinate that is not a number fails too: each
    // comparison with it is false. The far edges are outside, so x equal to the map width is
    // refused.
    if (!(x >= 0.0f && y >= 0.0f && x < map.mapWidth && y < map.mapHeight)) return false;
    const Vec3 point(x, y, map.groundHeightAt(x, y));
    // A negative class becomes 0; cast directly, -1 would turn into 4294967295. The same class
    // serves both ends of the line, the ground point and the vehicle.
    const uint32_t eye = uint32_t(std::max(eyeClass, 0));
    return battleSightLine(battle, point, eye, v.WorldObject::position, eye, 0);
}

// Takes both points with the heights given and does no map bounds test, unlike groundPointSees,
// which puts its point on the ground.
bool BattleVehicleWorld::sightLineClear(const Vec3& from, uint32_t fromClass, const Vec3& to,
                                        uint32_t toClass) const {
    return battleSightLine(battle, from, fromClass, to, toClass, 0);
}

namespace {
// The light a driving vehicle's dust and movement catch, by the surface class
// under it (none, damp, open ground, dry road).
constexpr float kDrivingSurfaceLight[] = {0.0f, 0.5f, 1.3f, 2.0f};
}  // namespace

float BattleVehicleWorld::terrainConcealmentAt(const Vec3& at) const {
    if (!battle.map) return 1.0f;
    const BattleMap& map = *battle.map;
    // Off the map the answer is 1, the same as with no map. The test must precede the casts below,
    // because converting a float that is not a number or is far out of range to an integer is
    // undefined.
    if (!(at.x >= 0.0f && at.y >= 0.0f && at.x < map.mapWidth && at.y < map.mapHeight)) return 1.0f;
    return terrainConcealment(map.terrainAt(int32_t(at.x), int32_t(at.y)));
}

// The surface's factor scales the ambient light: surface 2 at an ambient light of 0.5 gives 1.3 *
// 0.5 = 0.65. A surface past the end of the table gives 0, as surface 0 does.
float BattleVehicleWorld::drivingSignatureAt(const Vec3& at) const {
    const uint32_t surface = muzzleSurfaceAt(battle, at);
    const float light = surface < std::size(kDrivingSurfaceLight) ? kDrivingSurfaceLight[surface] : 0.0f;
    return battleAmbientLight(battle) * light;
}

float BattleVehicleWorld::visibilityRatio() const { return battle.visibilityRatio; }

float BattleVehicleWorld::soldierFireSignature(const Soldier* s) const {
    return s ? s->recentFireSignature(vehicleNow()) : 0.0f;
}

namespace {

// The forces are drawn in the battle's list order; the picking pass and the
// shadow stages go through the same calls. What the player's side does not
// know is not drawn, not even its shadow.
void drawBattleSoldiers(Battle& battle, int32_t) {
    for (Soldier* s : battle.primarySoldiers)
        if (isVisibleToViewingSide(battle, *s)) s->draw(1.0f);
}

void drawBattleVehicles(Battle& battle, int32_t) {
    for (Vehicle* v : battle.primaryVehicles)
        if (isVisibleToViewingSide(battle, *v)) v->draw(1.0f);
}

}  // namespace

// The battle counts as over once its end window exists.
bool BattleEngineSoundWorld::battleOver() const { return battle.endOfBattleWindow != nullptr; }

// Hearing follows the same visibility test as drawing, so a vehicle the viewing side does not see
// is not given away by its engine. The cast is needed because that test takes a non-const vehicle.
bool BattleEngineSoundWorld::engineHeard(const Vehicle& v) const {
    Vehicle& vehicle = const_cast<Vehicle&>(v);
    return !v.isKnockedOutFor(battleEnv().localSide()) && isVisibleToViewingSide(battle, vehicle);
}

void BattleForceWorlds::updateEngineSounds() { engineSounds.update(battle.primaryVehicles, engineSoundWorld); }

// Each slot is taken only if its present world is exactly the default class; typeid sees the real
// type, so a derived world already installed stays. The flags record which slots were taken, for
// the destructor.
BattleForceWorlds::BattleForceWorlds(Battle& b)
    : soldiers(b), teams(b), vehicles(b), spotting(b), engineSoundWorld(b), battle(b) {
    // The two drawing hooks go in as a pair, and only when both are empty; one hook set elsewhere
    // leaves both alone.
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
    // The drive links are made only while the default move world is in place; otherwise drive
    // stays null.
    if (typeid(vehicleMoveWorld()) == typeid(VehicleMoveWorld)) drive = std::make_unique<VehicleDriveLinks>(b);
}

// A slot is cleared only if this object filled it and its own world is still there, so a world
// installed later is not thrown out. A second BattleForceWorlds made while the first is installed
// sets none of these flags, and its end leaves the first one's worlds working. The clearing is
// needed because the worlds are members here and the global slots would otherwise point at
// destroyed objects.
BattleForceWorlds::~BattleForceWorlds() {
    if (drawingInstalled && battleForceDrawHooks.drawSoldiers == drawBattleSoldiers) {
        battleForceDrawHooks.drawSoldiers = nullptr;
        battleForceDrawHooks.drawVehicles = nullptr;
    }
    if (vehiclesInstalled && &vehicleWorld() == &vehicles) installVehicleWorld(nullptr);
    if (teamsInstalled && &teamWorld() == &teams) installTeamWorld(nullptr);
    if (soldiersInstalled && &soldierWorld() == &soldiers) installSoldierWorld(nullptr);
}
