// The battle's answers to its driving vehicles: the other vehicles in play,
// the bridges and buildings on the map. Installed for as long as it lives.
#pragma once

#include <memory>
#include <vector>

#include "battle/links/vehicle_gunnery_links.h"
#include "vehicles/movement/vehicle_mobility.h"

class Battle;
class BridgeRouteSearch;
class Soldier;
class Team;
class Unit;
class Vehicle;
class WorldObject;

class BattleVehicleMoveWorld : public VehicleMoveWorld {
public:
    explicit BattleVehicleMoveWorld(Battle& b);
    ~BattleVehicleMoveWorld() override;
    void collectVehicles(std::vector<Vehicle*>& out) const override;
    VehicleBridgeFacts bridgeAt(const Vec3& p) const override;
    bool bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const override;
    bool insideBuilding(const Vec3& p) const override;
    // The battle's effects: a knocked-down piece changes the ground, is
    // journalled and heard.
    ObstacleEvents* obstacleEvents() override;
    // The bog test's weather: the battle's snow cover class and the mission's ground factor.
    int32_t groundCoverClass() const override;
    float groundCoverDepth() const override;
    float groundFactor() const override;
    void runOverFlavorObject(Vehicle& v, const Vec3& point) override;
    bool shownToViewingSide(const Vehicle& v) const override;
    bool hidesTrackRecords(const Vehicle& v) const override;
    bool submergedAt(const Vec3& p) const override;
    void foamRing(const Vehicle& v, const Vec3& centre, float radius, bool ring) override;
    // The side that alone knows of the vehicle, else both.
    uint32_t sidesSeeingEffectsOf(const Vehicle& v) const override;
    const MapCell* bridgeCellAt(const Vec3& p) const override;
    bool bridgeRouteKeysAt(bool inside, const MapCell& cell, uint32_t& bridgeKey, uint32_t& tileKey) const override;
    RouteResult findBridgeRoute(const DeckRouteAsk& ask) override;
    RouteResult continueBridgeRoute(std::vector<uint32_t>* path, uint32_t* budget) override;
    void restartBridgeRoute() override;
    // The battle's own: the search that started last (continueActiveSearch).
    void continueActiveSearch() override;

private:
    Battle& battle;
    // The vehicles' deck search, made with the first leg that needs one.
    std::unique_ptr<BridgeRouteSearch> deckSearch;
};

class VehicleDriveLinks {
public:
    explicit VehicleDriveLinks(Battle& b);
    ~VehicleDriveLinks();
    VehicleDriveLinks(const VehicleDriveLinks&) = delete;
    VehicleDriveLinks& operator=(const VehicleDriveLinks&) = delete;

    BattleVehicleMoveWorld world;
    // What the crews working the vehicles' weapons ask of the battle.
    BattleVehicleGunneryWorld gunnery;
    bool installed = false, gunneryInstalled = false;
};

// The answers a team's vehicle hooks need (the battle's team world forwards
// to them): a crew team owns the vehicle it drives; a vehicle stands still
// when it has no speed, no drive path and no planning under way.
bool vehicleOwnedByUnit(const Vehicle& v, const Unit& u);
bool vehicleStandsStill(const Vehicle& v);
// The crew team takes the vehicle: its soldiers sit in their stations and the
// team's waypoints become the vehicle's orders. False when nobody found a seat.
// The seated soldiers ride it: their carrier is the vehicle and they sit where it is.
bool takeVehicleWithCrew(Vehicle& v, Team& crew);
// A rider sits where his vehicle is; false (nothing changes) for a soldier
// who rides nothing.
bool keepRiderAboard(Soldier& s);
// The vehicle in the list whose world part the carrier is, or null.
Vehicle* vehicleOfCarrierIn(const std::vector<Vehicle*>& vehicles, const WorldObject* carrier);
