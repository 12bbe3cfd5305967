// A set-up that makes nothing: it answers the roster's entity calls with plain
// records of what would stand where. Scenario checks, the roster fuzz target
// and the benchmark use it to see a force without a battle.
#pragma once

#include <deque>
#include <string>

#include "scenario/forces/roster_entities.h"

// One record serves all kinds, and many fields stay at their defaults. The pointers do not own
// anything; they refer to other records in the same deque. `parent` is the squad for a squad team
// and the higher formation for a formation.
struct DryRunEntity {
    enum class Kind : uint8_t { Formation, Squad, Team, SquadTeam, Vehicle, Crew, Minefield, Ied, Battery, Aircraft, Fortification };
    Kind kind = Kind::Team;
    uint32_t side = 0, typeRow = 0;
    float strength = 1.0f;
    Vec3 position{0, 0, 0};
    bool placed = false;       // a position was given
    // Removal only sets this flag and the record stays in the list, so code that counts a force
    // has to test it.
    bool removed = false;      // left the battle during the set-up
    DryRunEntity* formation = nullptr;
    DryRunEntity* parent = nullptr;
    DryRunEntity* riding = nullptr;
    DryRunEntity* crew = nullptr;
    std::vector<DryRunEntity*> teams;
};

// Copying this object copies the raw links as they are, so the records in the copy would still
// point into the original's deque.
class RosterDryRun : public RosterEntityFactory {
public:
    // Holds the records in creation order, with a squad before its teams and a vehicle before its
    // crew. Erasing entries would leave handles and links dangling.
    std::deque<DryRunEntity> entities;

    // A word of 2 passes the test in paramsOf, so each record keeps its own branch.
    uint32_t branchEnableWord(uint32_t, uint32_t) const override { return 2; }
    Formation* createFormation(const FormationSpec& spec) override;
    void setFormationParent(Formation& child, Formation& parent) override;
    Unit* createSquad(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) override;
    Unit* createTeam(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) override;
    Vehicle* createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState, bool vehicleFlag,
                           const EntityParams& p) override;
    void* createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) override;
    void* createIed(uint32_t typeRow, const EntityParams& p, const Vec3& position) override;
    void* createBattery(float strength, uint32_t typeRow, bool standalone, const EntityParams& p) override;
    void* createAircraft(uint32_t typeRow, int32_t counter, const EntityParams& p) override;
    void* createFortification(float facing, uint32_t kind, const EntityParams& p, const Vec3& position) override;
    // Answering true lets orders reach each unit, since applySetupPlacement returns early for a
    // unit without soldiers.
    bool unitHasSoldiers(Unit&) const override { return true; }
    uint32_t unitSide(Unit& unit) const override { return of(unit).side; }
    Vec3 unitCentroid(Unit& unit) const override { return of(unit).position; }
    void joinFormation(Unit& unit, Formation& formation) override;
    void setHoldFire(Unit&, bool) override {}
    void orderMove(Unit& unit, const Vec3& position, float facing) override;
    std::vector<Unit*> squadTeams(Unit& squad) override;
    Unit* squadTeamForSetupCode(Unit& squad, uint8_t code) override;
    Unit* vehicleCrew(Vehicle& vehicle) override;
    uint32_t vehicleSide(Vehicle& vehicle) const override { return of(vehicle).side; }
    bool vehicleOutOfPlay(Vehicle& vehicle) const override { return of(vehicle).removed; }
    void removeFromBattle(Vehicle& vehicle) override { of(vehicle).removed = true; }
    void placeVehicle(Vehicle& vehicle, const Vec3& position, float facing) override;
    bool boardVehicle(Unit& unit, Vehicle& vehicle) override;
    Vec3 resolvePlacement(const RosterPlacement& placement) override;
    float groundHeight(float, float) const override { return 0.0f; }
    // Ten seats for any vehicle, while teamSoldiers reads the real tables. As teamLoad is 0, seats
    // alone decide who fits in assignInfantryToTransports: a squad of 8 leaves room for 2.
    uint32_t vehicleSeats(uint32_t, uint32_t) const override { return 10; }
    float vehicleLoadCapacity(uint32_t) const override { return 1000.0f; }
    uint32_t teamSoldiers(uint32_t teamTypeRow) const override;
    float teamLoad(uint32_t, uint32_t) const override { return 0.0f; }

    // Only handles returned by this class may be passed in. The cast checks nothing, and a real
    // Unit would be read as a DryRunEntity.
    static DryRunEntity& of(Unit& u) { return *reinterpret_cast<DryRunEntity*>(&u); }
    static DryRunEntity& of(Vehicle& v) { return *reinterpret_cast<DryRunEntity*>(&v); }
    static DryRunEntity& of(Formation& f) { return *reinterpret_cast<DryRunEntity*>(&f); }

private:
    DryRunEntity& add(DryRunEntity::Kind kind, uint32_t side, uint32_t typeRow);
};
