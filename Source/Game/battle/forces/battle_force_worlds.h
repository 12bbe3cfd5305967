// The worlds the battle's forces live in while a battle exists: soldiers and
// teams reach each other through the linked worlds, the soldiers a team makes
// go into the battle's entity lists (which own them from then on), and the
// vehicles ask the battle about the play mode, the journal, the phase and the
// clock. The battle installs them at its construction where no stand-in was
// installed first, and takes them away at its end.
#pragma once

#include <memory>

#include "battle/fog/team_spotting.h"
#include "battle/links/soldier_team_links.h"
#include "battle/links/vehicle_drive_links.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/sound/engine_sounds.h"

class Battle;
class BattleMap;
class LineOfSight;
struct CueSpeaker;

// A soldier as the sound cues see him when he speaks: where he stands, his
// side, his nation's voice and whether the other side has him spotted
// (battle/services/battle_crew_stations.cpp).
CueSpeaker cueSpeakerOf(const Soldier& s, bool spottedByOpponents);

class BattleSoldierWorld : public LinkedSoldierWorld {
public:
    explicit BattleSoldierWorld(Battle& b) : battle(b) {}
    void placeSoldierInList(bool primary, Soldier* s) override;
    // A rider's carrier is his vehicle's world part.
    Vehicle* vehicleOfCarrier(WorldObject* carrier) const override;
    WorldObject* vehicleWorldPart(Vehicle* v) const override;
    // A rider's carrier as his state records store it (the vehicle's id) and back.
    uint32_t carrierVehicleId(const WorldObject* carrier) const override;
    WorldObject* carrierOfVehicleId(uint32_t id) const override;
    void updateSeatPose(Soldier& s) override;
    // ---- Riders at their stations (battle/services/battle_crew_stations.cpp) ----
    // His station's crew state and the pose its crew step chose, taken up once.
    bool crewStationAction(Soldier& s, CrewStationAction& out, uint32_t& state) override;
    void stationMoveEnded(Soldier& s) override;
    void leaveCarrier(Soldier& s) override;
    bool vehicleStationShelters(const Vehicle* v, const Soldier& s, bool flag) const override;
    // The devices of his seat in its present hatch mode, as the vehicle gives them.
    bool vehicleVisionDevices(const Vehicle* v, const Soldier& s, VisionDevices& out) const override;
    bool vehicleFootprintContains(const Vehicle* v, float x, float y) const override;
    uint32_t vehicleMobilityStatus(const Vehicle* v) const override;
    void playVoiceCue(Soldier& s, uint32_t cue) override;
    // The mission's temperature row in degrees: a hot day tires marching men.
    float missionTemperatureF() const override;

    // ---- Fallen comrades (battle_soldier_answers.cpp) ----
    // The choice over the battle's soldiers, among those lying on the asking
    // man's floor: in the open when he stands in the open, else on his storey
    // of his building.
    Soldier* findCasualtyToAid(uint32_t side, const Unit* unit, const Vec3& point, bool randomPick,
                               bool& valuable) const override;
    // The battle's node occupancy (isRouteNodeOccupied) of the point's node.
    bool routeNodeTaken(const Vec3& point, const Soldier& exclude) const override;
    bool inBuildingStoreyCell(const Soldier& s) const override;
    // ---- Crowding: the battle's own answers (battle/queries/battle_crowding.cpp) ----
    bool soldierPathBlocked(const Soldier& s, bool ignoreVehicles, bool& hard) const override;
    void collectOccupiedNodesInCell(const Soldier& s, uint32_t cell, std::set<uint32_t>& out) const override;
    void collectOccupiedNodesNear(const Soldier& s, const Vec3& target, std::set<uint32_t>& out) const override;
    // The battle's own: the search that started last (continueActiveSearch).
    void continueActiveSearch() override;

    // ---- The battle's own facts (battle_soldier_answers.cpp) ----
    // (Who plays and from which side keep the stand-in's answers for now:
    // answered truly, the soldiers' network branches wake, and two copies of
    // a network battle then part within the first minute.)
    // Whether the phase row replays a turn, and whether it is an execution phase.
    uint32_t phaseReplayKind() const override;
    bool isExecutionPhase() const override;
    bool gameClockRunning() const override;
    // The mission's date: the weapons issued are those of its month.
    int32_t battleMonth() const override;
    int32_t battleYear() const override;

    // Whether men at rest go to tend fallen comrades. Off in play for now: in
    // a network battle the joining copy does not yet see the tending as the
    // host computes it, so the two copies would part.
    bool tendsCasualties = false;

private:
    Battle& battle;
};

class BattleTeamWorld : public LinkedTeamWorld {
public:
    explicit BattleTeamWorld(Battle& b) : battle(b) {}
    // The battle's lists take the soldier; its teardown deletes him after the
    // team that lists him (the maker moves a new team behind its soldiers).
    void adoptSoldier(std::unique_ptr<Soldier> s) override;
    void placeTeamInList(bool primary, Team* t) override;
    void placeSquadInList(bool primary, Squad* s) override;
    // A squad's team is made as the battle makes its teams (listed behind its soldiers).
    Team* createTeam(uint32_t teamTypeRow, uint32_t number, const UnitSpec& spec, float strength) override;

    // ---- What the battle answers a moving team ----
    const BattleMap* map() const override;
    // The battle's route node at the point (a building's, a bridge's or the tile's).
    uint32_t routeNodeIdAt(const Vec3& p) const override;
    // The battle's own: the search that started last (continueActiveSearch).
    void continueActiveSearch() override;
    // The battle's taken nodes of the cell (collectOccupiedNodesInCell).
    void collectOccupiedNodes(uint32_t cell, const Soldier* except, const Unit* ownUnit,
                              std::set<uint32_t>& out) const override;
    void collectSoldiersNearCell(uint32_t cell, float radius, std::vector<Soldier*>& out) const override;
    // The phase row's placement column: units may be set down at once.
    bool phaseAllowsDeployment() const override;
    // 2 in the set-up phase, 1 in the orders phases, 0 while the turn is computed.
    uint32_t phasePlanningValue() const override;
    // The team's contact refreshes that are due; its riders keep their seats.
    void runPeriodicJobs(Team& team) override;
    // Every 6 s an idle unit able to act, free to fire and without a facing
    // of its own, whose men stand by a building, posts two of them in front
    // of the corners of the wall it faces (battle_corner_posts.cpp).
    void postAtBuildingCorners(Unit& u) override;
    // A side's own objects are known to it unless the player tracks them like
    // enemies (the fog's switch).
    bool allVisible() const override;

    // ---- A team's own artillery piece ----
    bool isArtilleryPiece(const Weapon* w) const override;
    // The team's fire-control object (read from its saved form when given).
    std::unique_ptr<TeamSupportLink> createSupportAsset(Team& team, Stream* saved) override;

    // ---- The vehicle a crew team owns and drives ----
    bool vehicleOwnedBy(const Vehicle* v, const Unit* u) const override;
    bool vehicleIsStopped(const Vehicle* v) const override;
    // The vehicle's threat mode: 1 once a unit has boarded it.
    void vehicleSetThreatMode1(Vehicle* v) override;
    uint32_t vehicleThreatMode(const Vehicle* v) const override;
    void clearVehicleRoute(Vehicle* v) override;
    bool vehicleCanStandInCell(const Vehicle* v, uint32_t cell) const override;

    // ---- Riding and supplies (battle/services/battle_vehicle_riding) ----
    // The members take their seats at once and ride from then on.
    void seatTeamInVehicle(Team& team, Vehicle* v, const std::set<int32_t>& leftOut) override;
    // He steps down beside the vehicle.
    void leaveVehicleNow(Soldier* s) override;
    void climbOutOfVehicle(Soldier* s) override;
    Unit* vehicleOwnerUnit(const Vehicle* v) const override;
    Vehicle* nearestAmmunitionDump(uint32_t side, const Vec3& point, float radius) const override;
    void collectSupplyVehicles(const Vec3& point, uint32_t side, std::vector<Vehicle*>& out) const override;
    bool vehicleHasAmmunitionType(const Vehicle* v, uint32_t type, bool skipOwnStock) const override;
    AmmoTally vehicleCarriedStock(const Vehicle* v) const override;

    // ---- The formation a unit belongs to (battle_formation_answers.cpp) ----
    // The formation's own answers: its headquarters (a squad's first team),
    // echelon and side, and its list of members.
    const Unit* formationHeadquarters(const Formation* f) const override;
    uint32_t formationEchelon(const Formation* f) const override;
    uint32_t formationSide(const Formation* f) const override;
    void formationAddMember(Formation* f, Unit* u, bool addStrength, Unit* after) override;
    void formationRemoveMember(Formation* f, Unit* u) override;

private:
    Battle& battle;
};

class BattleVehicleWorld : public VehicleWorld {
public:
    explicit BattleVehicleWorld(Battle& b);
    ~BattleVehicleWorld() override;
    uint32_t playMode() const override;
    bool journalRecords() const override;
    bool phaseReplays() const override;
    bool executionPhase() const override;
    bool setUpPhase() const override;
    bool clockPaused() const override;
    void placeVehicleInList(bool active, Vehicle* v) override;
    bool vehicleActive(const Vehicle* v) const override;
    bool boardingUnderway(const Vehicle& v) const override;
    uint32_t soldierLevel(const Soldier* s) const override;
    bool soldierDrivesByTrade(const Soldier* s) const override;
    // The map's cover search from the vehicle's cell, with the threat point
    // standing on the ground.
    bool findWithdrawalCell(const WithdrawalSearch& ask, WithdrawalCell& out) override;
    bool groundPointSees(float x, float y, int32_t eyeClass, const Vehicle& v) override;
    bool sightLineClear(const Vec3& from, uint32_t fromClass, const Vec3& to, uint32_t toClass) const override;
    // The vegetation of the cell's terrain hides a vehicle as it hides a gun.
    float terrainConcealmentAt(const Vec3& at) const override;
    // The battle's light times the surface's: dust off a dry road shows most.
    float drivingSignatureAt(const Vec3& at) const override;
    float soldierFireSignature(const Soldier* s) const override;
    // The mission's weather, as the battle was dressed in it.
    float visibilityRatio() const override;

private:
    Battle& battle;
    // The cover search asks its own sight service, made at the first
    // withdrawal over the map of that moment.
    std::unique_ptr<LineOfSight> withdrawalSight;
    const BattleMap* withdrawalSightMap = nullptr;
};

// The vehicles' engine loops as the battle lets them be heard: the sound
// system's ambient loops at its listener; an engine only when the viewing side
// knows the vehicle and it is not knocked out for the local side; nothing once
// the end-of-battle window is open.
class BattleEngineSoundWorld : public EngineSoundWorld {
public:
    explicit BattleEngineSoundWorld(Battle& b) : battle(b), loops(makeAmbientEngineSoundWorld()) {}
    std::unique_ptr<EngineEmitter> createLoop(uint32_t loopId, const Vec3& at) override {
        return loops->createLoop(loopId, at);
    }
    Vec3 listener() const override { return loops->listener(); }
    float audibleDistance(uint32_t loopId) const override { return loops->audibleDistance(loopId); }
    bool battleOver() const override;
    bool engineHeard(const Vehicle& v) const override;

private:
    Battle& battle;
    std::unique_ptr<EngineSoundWorld> loops;
};

// The three worlds of the forces and the drawing of soldiers and vehicles,
// installed for as long as this lives; each one only where nothing else was in
// place, so that a test's stand-in stays.
class BattleForceWorlds {
public:
    explicit BattleForceWorlds(Battle& b);
    ~BattleForceWorlds();
    BattleForceWorlds(const BattleForceWorlds&) = delete;
    BattleForceWorlds& operator=(const BattleForceWorlds&) = delete;

    BattleSoldierWorld soldiers;
    BattleTeamWorld teams;
    BattleVehicleWorld vehicles;
    // The teams' sighting pass over this battle.
    TeamSpotting spotting;
    // What the driving vehicles ask of the battle; null where a test's stand-in was in place.
    std::unique_ptr<VehicleDriveLinks> drive;

    bool soldiersInstalled = false, teamsInstalled = false, vehiclesInstalled = false, drawingInstalled = false;

    // The engine loops of the battle's vehicles: one frame of the four groups
    // (the battle's after-draw step, not while a replay runs in a batch).
    void updateEngineSounds();
    EngineSounds engineSounds;
    BattleEngineSoundWorld engineSoundWorld;

private:
    Battle& battle;
};
