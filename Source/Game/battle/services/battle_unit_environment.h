// What the units ask of the world while a battle exists: the play mode and the
// local side, the player's selection, the phase's stage, the journal's recording
// rule, the map's size, cells and ground, the team standing in for a vanished unit,
// a vehicle's heading and smoke dischargers, the buildings whose storeys are
// destinations, and the vehicles units ride, leave, stow their kit in and draw
// supplies from (battle_unit_vehicles.cpp). The battle installs it at
// construction and takes it away with it.
#pragma once

#include "battle/links/soldier_team_links.h"

class Battle;
class Building;

class BattleUnitEnvironment : public LinkedUnitEnvironment {
public:
    // Installs the readers and setters of the units' journal records too.
    explicit BattleUnitEnvironment(Battle& b);
    ~BattleUnitEnvironment() override;
    BattleUnitEnvironment(const BattleUnitEnvironment&) = delete;
    BattleUnitEnvironment& operator=(const BattleUnitEnvironment&) = delete;
    uint32_t playMode() const override;
    uint32_t localSide() const override;
    // A joining copy of a running network battle sends its orders to the host,
    // which computes the battle and carries them out there.
    bool forwardsOrders() const override;
    void sendOrderMessage(uint16_t code, MemoryStream& payload) override;
    int32_t selectedWaypointIndex() const override;
    void setSelectedWaypointIndex(int32_t index) override;
    const Unit* selectedUnit() const override;
    void forgetSelected(const ForceMember* member) override;
    // The stage of the current row: 0 set-up, 1 orders, 2 execution.
    int32_t phaseKind() const override;
    bool journalRecording() const override;
    // Every report a unit makes goes to the journal as its record.
    void postUnitRecord(uint8_t type, const Unit& unit, MemoryStream& payload) override;
    Unit* teamWithParent(Unit* u) const override;
    float mapWidth() const override;
    float mapHeight() const override;
    uint32_t cellCount() const override;
    uint32_t cellAt(float x, float y) const override;
    Vec3 cellPosition(uint32_t cell) const override;
    float groundHeight(float x, float y) const override;
    float vehicleHeading(const Vehicle* vehicle) const override;
    bool vehicleHasSmokeDischarger(const Vehicle* vehicle) const override;
    bool buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& storeyCount) const override;
    void noteBuildingDestination(uint32_t cell) override;
    void collectEnemySoldiers(uint32_t side, std::vector<SoldierSpot>& out) const override;
    // A soldier's weapons (lowered by 2) against troops on foot; others the middling level.
    int32_t threatLevelAt(Combatant* c, float distance) const override;
    bool sightLine(const Vec3& from, uint32_t fromClass, const Vec3& to, uint32_t toClass,
                   uint32_t visionClass) const override;
    // The device is a row of the optics classes the sighting pass reads; the
    // reach is the battle's visual range for it, never less than its fade
    // distance (the sighting's, so that a unit never keeps firing at a point
    // its men could not make out).
    bool withinVisualRange(const Vec3& from, const Vec3& to, uint32_t visionDevice) const override;
    bool burningVehicleNear(const Vec3& point, float radius) const override;
    bool vehicleIsBurning(const Vehicle* vehicle) const override;
    // ---- Minefield clearing (battle_unit_minefields.cpp) ----
    uint32_t gameDeltaMs() const override;
    // The first of the battle's minefields lying on the cell.
    Minefield* findMineAttachedTo(uint32_t cell) const override;
    bool minefieldOpenToClearing(const Minefield* field, uint32_t side) const override;
    bool addMinefieldClearingWork(Minefield* field, int32_t ms) override;

    // ---- Vehicles, boarding, stowage and supplies (battle_unit_vehicles.cpp) ----
    // What the soldier's own record says, with what he carries and can still take up.
    SoldierFacts soldierFacts(const Soldier* s) const override;
    uint64_t vehicleIdOf(const Vehicle* v) const override;
    // The unit owns the vehicle, or (a squad) one of its teams does.
    bool vehicleControlledBy(const Vehicle* v, const Unit* u) const override;
    uint32_t vehicleCondition(const Vehicle* v) const override;
    Vec3 vehiclePosition(const Vehicle* v) const override;
    void placeVehicle(Vehicle* v, const Vec3& point) override;
    void vehicleFace(Vehicle* v, const Vec3& point) override;
    bool vehicleIsArmoured(const Vehicle* v) const override;
    bool vehicleIsKnockedOutFor(const Vehicle* v, uint32_t side) const override;
    uint32_t vehicleMobilityStatus(const Vehicle* v) const override;
    uint32_t vehicleSide(const Vehicle* v) const override;
    uint32_t vehicleFreeSeats(const Vehicle* v, bool withCrewSeats) const override;
    // No occupant carries a crew-served piece too heavy to lift.
    bool vehicleCarriesHeavyWeapon(const Vehicle* v, const void* heavyWeapon) const override;
    bool vehicleHasAmmunition(const Vehicle* v) const override;
    uint32_t vehicleContactClass(const Vehicle* v) const override;
    bool vehicleBelongsTo(const Vehicle* v, const Unit* u) const override;
    bool vehicleIsDriving(const Vehicle* v) const override;
    bool vehicleTurretStationReady(const Vehicle* v) const override;
    bool vehicleMannedByUnit(const Vehicle* v, const Unit* u) const override;
    bool vehicleHasTwoPositionStation(const Vehicle* v) const override;
    // The existing group of the unit's side and second formation number
    // (none is made) lets the unit lay smoke under its current plan step.
    bool computerPlanPermitsSmoke(const Unit& u) const override;
    // Members of other units on their way to a seat of it (the seat they aim for is set).
    uint32_t soldiersBoarding(const Vehicle* v) const override;
    // Its men climbing out, the vehicle takes a unit without a count of free seats.
    bool vehicleWaivesSeatCheck(const Vehicle* v) const override;
    bool vehicleStoppedForBoarding(const Vehicle* v) const override;
    void soldierWalkToSeat(Soldier* s, Vehicle* v) override;
    bool vehicleOnDeepTerrain(const Vehicle* v) const override;
    bool vehicleKeepsOwnCrew(const Vehicle* v) const override;
    void vehicleDismountCrew(Vehicle* v, bool everybody) override;
    void vehicleStowWeapon(Vehicle* v, Weapon* w) override;
    void vehicleStowAmmunition(Vehicle* v, uint32_t type, int32_t rounds) override;
    bool vehicleUsesAmmunitionType(const Vehicle* v, uint32_t type) const override;
    bool vehicleListSupplies(const Vehicle* v, float unitSpareKg, float soldierSpareKg,
                             std::vector<SupplyEntry>& out) const override;
    bool distributeEquipment(const SupplyEntry& entry, Unit& unit) override;
    void soldierWeaponSlots(const Soldier* s, Weapon* out[3]) const override;
    uint32_t weaponFireKind(const Weapon* w) const override;
    bool weaponVehicleMounted(const Weapon* w) const override;
    bool weaponLiftable(const Weapon* w) const override;
    void soldierReleaseWeapon(Soldier* s, Weapon* w) override;
    // A heavy piece is left standing where he is; he lets go of it.
    void soldierLayDownWeapon(Soldier* s, Weapon* w) override;
    Weapon* soldierDropSecondaryWeapon(Soldier* s) override;
    void soldierDiscardAmmunitionType(Soldier* s, uint32_t type) override;
    bool soldierHasAntitankRole(const Soldier* s) const override;
    bool soldierHasAmmunition(const Soldier* s) const override;
    // Over the radio: the speaker's own side hears it, after the delay; the
    // journal keeps it, so the replay says it at the same time.
    void speakerSays(Soldier* s, uint32_t cue, uint32_t delayMs, uint32_t nation) override;

private:
    // The standing building one of whose storey cells the cell is, and the storey.
    Building* buildingOfStoreyCell(uint32_t cell, uint32_t& storey) const;
    Battle& battle;
};
