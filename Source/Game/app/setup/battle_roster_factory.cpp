#include "app/setup/battle_roster_factory.h"

#include <algorithm>
#include <memory>

#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_maker.h"
#include "scenario/forces/roster_ai_groups.h"
#include "scenario/game_files.h"
#include "units/formation.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"

namespace {

// A record's computer-player group as a formation number: the tags of units and
// obstacles store it in 5 bits (plus one), so a byte past that means none.
int32_t aiGroupNumberOf(const EntityParams& p) { return p.groupByte2 >= 0 && p.groupByte2 < 31 ? p.groupByte2 : -1; }

UnitSpec rosterUnitSpecOf(const EntityParams& p) {
    UnitSpec spec;
    spec.side = p.side;
    spec.force = p.nation;
    spec.branch = p.branch;
    // In the order the soldiers take them: experience, motivation, equipment,
    // fitness, leadership, (headcount), supply.
    spec.quality[0] = uint32_t(std::max(p.experience, 0));
    spec.quality[1] = uint32_t(std::max(p.motivation, 0));
    spec.quality[2] = uint32_t(std::max(p.equipmentQuality, 0));
    spec.quality[3] = uint32_t(std::max(p.fitness, 0));
    spec.quality[4] = uint32_t(p.leadership);
    spec.quality[6] = uint32_t(std::max(p.supply, 0));
    // The record's computer-player group: the side's AI takes the unit into the
    // group of that number and gives it that group's plan.
    spec.formationB = aiGroupNumberOf(p);
    spec.name = p.name;
    return spec;
}

FieldWorkTag rosterFieldWorkTagOf(const EntityParams& p) {
    FieldWorkTag tag;
    tag.side = p.side;
    tag.nation = p.nation;
    tag.branchCode = uint8_t(p.branch);
    // Obstacles join their group as the units do.
    if (const int32_t group = aiGroupNumberOf(p); group >= 0) tag.formationB = uint32_t(group);
    return tag;
}

}  // namespace

BattleRosterFactory::BattleRosterFactory(Battle& b) : battle(b), maker(*b.forceMaker) {}

bool BattleRosterFactory::readSide(Stream& block, uint32_t side, int32_t dataVersion) {
    if (side > 1) return false;
    rosters[side].clear();
    return readRosterRecordList(block, rosters[side], nullptr, dataVersion).ok();
}

void BattleRosterFactory::makeSide(uint32_t side) {
    if (side <= 1) createSideEntities(*this, side, rosters[side], false);
}

Formation* BattleRosterFactory::createFormation(const FormationSpec& spec) {
    return maker.makeFormation(spec.side, spec.nation, spec.branch, spec.templateRow, spec.number, spec.name,
                               spec.secondNumber, spec.noHeadquarters);
}

void BattleRosterFactory::setFormationParent(Formation& child, Formation& parent) { parent.addChild(child, true); }

Unit* BattleRosterFactory::createSquad(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) {
    return maker.makeSquad(strength, typeRow, number, rosterUnitSpecOf(p));
}

Unit* BattleRosterFactory::createTeam(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) {
    return maker.makeTeam(strength, typeRow, number, rosterUnitSpecOf(p));
}

Vehicle* BattleRosterFactory::createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState,
                                            bool vehicleFlag, const EntityParams& p) {
    return maker.makeVehicle(typeRow, crewTeam, number, vehicleState, vehicleFlag, rosterUnitSpecOf(p),
                             uint32_t(std::max(p.equipmentQuality, 0)));
}

void* BattleRosterFactory::createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) {
    return maker.makeMinefield(typeRow, rosterFieldWorkTagOf(p), x, y);
}

void* BattleRosterFactory::createFortification(float facing, uint32_t kind, const EntityParams& p,
                                               const Vec3& position) {
    return maker.makeFortification(kind, rosterFieldWorkTagOf(p), position, facing);
}

void* BattleRosterFactory::createBattery(float strength, uint32_t typeRow, bool standalone, const EntityParams& p) {
    BatterySetup setup;
    setup.batteryRow = typeRow;
    // A battery whose formation stands on its own answers at its row's echelon;
    // one whose formation sits under another answers as the lowest (8).
    setup.useEchelon = standalone;
    setup.crewLevel = uint32_t(std::clamp(p.experience, 0, 5));
    setup.supplyLevel = uint32_t(std::clamp(p.supply, 0, 4));
    setup.strength = strength;
    setup.side = p.side;
    setup.force = p.nation;
    auto battery = std::make_unique<ArtilleryBattery>(setup);
    SupportUnit* unit = battery.release();
    battle.registerSupportAsset(unit);  // the battle's teardown deletes it
    return unit;
}

void* BattleRosterFactory::createAircraft(uint32_t typeRow, int32_t, const EntityParams& p) {
    auto aircraft = std::make_unique<Aircraft>(typeRow, p.side, p.nation, uint32_t(std::clamp(p.experience, 0, 5)));
    Aircraft* unit = aircraft.release();
    battle.registerAircraft(unit);  // the battle's teardown deletes it
    return static_cast<SupportUnit*>(unit);
}

void BattleRosterFactory::addSupportAsset(Formation& formation, void* asset) {
    // Both makers above hand back a SupportUnit.
    if (asset) formation.addSupportAsset(static_cast<SupportUnit*>(asset)->supportAsset());
}

bool BattleRosterFactory::unitHasSoldiers(Unit& unit) const { return maker.unitHasSoldiers(unit); }
uint32_t BattleRosterFactory::unitSide(Unit& unit) const { return maker.unitSide(unit); }
Vec3 BattleRosterFactory::unitCentroid(Unit& unit) const { return maker.unitCentroid(unit); }
void BattleRosterFactory::joinFormation(Unit& unit, Formation& formation) { maker.joinFormation(unit, formation); }
void BattleRosterFactory::setHoldFire(Unit& unit, bool holdFire) { maker.setHoldFire(unit, holdFire); }

void BattleRosterFactory::orderMove(Unit& unit, const Vec3& position, float facing) {
    maker.placeUnit(unit, position, facing);
}

std::vector<Unit*> BattleRosterFactory::squadTeams(Unit& squad) {
    const std::vector<Team*>& teams = maker.squadTeams(squad);
    return std::vector<Unit*>(teams.begin(), teams.end());
}

Unit* BattleRosterFactory::squadTeamForSetupCode(Unit& squad, uint8_t code) {
    const std::vector<Team*>& teams = maker.squadTeams(squad);
    const size_t index = code >= 3 ? size_t(code - 3) : 0u;
    return index < teams.size() ? teams[index] : nullptr;
}

Unit* BattleRosterFactory::vehicleCrew(Vehicle& vehicle) { return maker.vehicleCrew(vehicle); }
uint32_t BattleRosterFactory::vehicleSide(Vehicle& vehicle) const { return maker.vehicleSide(vehicle); }
bool BattleRosterFactory::vehicleOutOfPlay(Vehicle& vehicle) const { return !maker.vehicleInPlay(vehicle); }
void BattleRosterFactory::removeFromBattle(Vehicle& vehicle) { maker.removeFromBattle(vehicle); }

void BattleRosterFactory::placeVehicle(Vehicle& vehicle, const Vec3& position, float facing) {
    maker.placeVehicle(vehicle, position, facing);
}

Vec3 BattleRosterFactory::resolvePlacement(const RosterPlacement& placement) {
    return Vec3(placement.x, placement.y, maker.groundHeight(placement.x, placement.y));
}

float BattleRosterFactory::groundHeight(float x, float y) const { return maker.groundHeight(x, y); }

uint32_t BattleRosterFactory::teamSoldiers(uint32_t teamTypeRow) const {
    return teamTypeRow < teamTypeTable().size() ? teamTypeSoldierCount(teamTypeRow) : 0u;
}

void installBattleRosterHooks(GameApp& app) {
    // A scenario's set-up reads side 0 first: a new factory with empty rosters
    // starts each reading, for the battle being set up then.
    auto current = std::make_shared<std::unique_ptr<BattleRosterFactory>>();
    app.rosterReader = [current, &app](Stream& block, uint32_t side, bool) {
        Battle* b = battleInstance;
        if (!b || !b->forceMaker) return false;
        if (side == 0 || !*current || &(*current)->battleOf() != b) *current = std::make_unique<BattleRosterFactory>(*b);
        if (!(*current)->readSide(block, side, GameFiles::fileVersion)) return false;
        // Bought forces carry no computer-player groups of an author: the
        // computer's side is spread over its plan before its entities are made.
        if (app.purchaseBattle() && side <= 1) {
            std::vector<RosterRecord*> records;
            for (const auto& r : (*current)->rosters[side]) records.push_back(r.get());
            RosterAiGroupPieces pieces(std::move(records));
            b->assignRosterToAiGroups(side, pieces);
        }
        return true;
    };
    app.sideEntityMaker = [current](uint32_t side, bool) {
        if (*current && &(*current)->battleOf() == battleInstance) (*current)->makeSide(side);
    };
}
