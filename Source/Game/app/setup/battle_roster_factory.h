// The application's installation of the scenario's forces: the rosters of the
// forces block are read for the battle being set up, and the roster's set-up
// makes each side's entities through the battle's force maker.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "scenario/forces/roster_entities.h"
#include "scenario/forces/roster_record.h"

class Battle;
class BattleForceMaker;
class GameApp;
class Stream;

class BattleRosterFactory : public RosterEntityFactory {
public:
    explicit BattleRosterFactory(Battle& b);

    // One side's roster as the forces block holds it (after the block's
    // counter); false when the roster is refused.
    bool readSide(Stream& block, uint32_t side, int32_t dataVersion);
    // The side's entities from the roster read for it.
    void makeSide(uint32_t side);
    const Battle& battleOf() const { return battle; }

    uint32_t branchEnableWord(uint32_t, uint32_t) const override { return 2; }
    Formation* createFormation(const FormationSpec& spec) override;
    void setFormationParent(Formation& child, Formation& parent) override;
    Unit* createSquad(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) override;
    Unit* createTeam(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) override;
    Vehicle* createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState, bool vehicleFlag,
                           const EntityParams& p) override;
    void* createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) override;
    void* createFortification(float facing, uint32_t kind, const EntityParams& p, const Vec3& position) override;
    // IEDs are not made yet.
    void* createIed(uint32_t, const EntityParams&, const Vec3&) override { return nullptr; }
    // Off-map support: the battle owns what these make; the handle given back
    // is the support unit, which addSupportAsset hands to the formation.
    void* createBattery(float strength, uint32_t typeRow, bool standalone, const EntityParams& p) override;
    void* createAircraft(uint32_t typeRow, int32_t counter, const EntityParams& p) override;
    void addSupportAsset(Formation& formation, void* asset) override;
    bool unitHasSoldiers(Unit& unit) const override;
    uint32_t unitSide(Unit& unit) const override;
    Vec3 unitCentroid(Unit& unit) const override;
    void joinFormation(Unit& unit, Formation& formation) override;
    void setHoldFire(Unit& unit, bool holdFire) override;
    void orderMove(Unit& unit, const Vec3& position, float facing) override;
    std::vector<Unit*> squadTeams(Unit& squad) override;
    Unit* squadTeamForSetupCode(Unit& squad, uint8_t code) override;
    Unit* vehicleCrew(Vehicle& vehicle) override;
    uint32_t vehicleSide(Vehicle& vehicle) const override;
    bool vehicleOutOfPlay(Vehicle& vehicle) const override;
    void removeFromBattle(Vehicle& vehicle) override;
    void placeVehicle(Vehicle& vehicle, const Vec3& position, float facing) override;
    // Riding is not built yet: no vehicle offers seats, so nobody boards.
    bool boardVehicle(Unit&, Vehicle&) override { return false; }
    Vec3 resolvePlacement(const RosterPlacement& placement) override;
    float groundHeight(float x, float y) const override;
    uint32_t vehicleSeats(uint32_t, uint32_t) const override { return 0; }
    float vehicleLoadCapacity(uint32_t) const override { return 0.0f; }
    uint32_t teamSoldiers(uint32_t teamTypeRow) const override;
    float teamLoad(uint32_t, uint32_t) const override { return 0.0f; }

    std::array<std::vector<std::unique_ptr<RosterRecord>>, 2> rosters;

private:
    Battle& battle;
    BattleForceMaker& maker;
};

// Installs the reading and making of the forces in the application's roster
// hooks; the factory follows the battle being set up.
void installBattleRosterHooks(GameApp& app);
