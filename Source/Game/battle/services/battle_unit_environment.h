// What the units ask of the world while a battle exists: the play mode and the
// local side, the player's selection, the phase's stage, the journal's recording
// rule, the map's size, cells and ground, the team standing in for a vanished unit,
// a vehicle's heading and smoke dischargers, and the buildings whose storeys are
// destinations. The battle installs
// it at construction and takes it away with it.
#pragma once

#include "battle/links/soldier_team_links.h"

class Battle;
class Building;

class BattleUnitEnvironment : public LinkedUnitEnvironment {
public:
    explicit BattleUnitEnvironment(Battle& b) : battle(b) {}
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
    bool burningVehicleNear(const Vec3& point, float radius) const override;
    bool vehicleIsBurning(const Vehicle* vehicle) const override;

private:
    // The standing building one of whose storey cells the cell is, and the storey.
    Building* buildingOfStoreyCell(uint32_t cell, uint32_t& storey) const;
    Battle& battle;
};
