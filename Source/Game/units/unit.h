// The unit: the abstract base of the battle's two manoeuvre units, the squad
// (up to three teams) and the team (up to seven soldiers). It is what the
// player selects and orders: it holds the unit's identifier, name, formation
// links, its route of waypoints and its current command, its condition level,
// the vehicle it is assigned to, the periodic timers that pace its behaviour,
// and the copies of what it last reported to the journal. Members are reached
// only through the virtual operations squads and teams supply.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/time/periodic_timer.h"
#include "units/combat/combatant.h"
#include "units/force_member.h"
#include "units/game_entity.h"
#include "units/id_registry.h"
#include "units/orders/waypoint.h"

class Formation;
class MemoryStream;
class Squad;
class Team;
struct TargetRef;
struct Sighting;
class Combatant;
class Weapon;

// Five small values of the unit's command situation, written as one byte.
struct UnitSituation {
    uint32_t a = 0, b = 0, c = 0;  // 2 bits each
    uint8_t d = 0, e = 0;          // 1 bit each
    bool operator==(const UnitSituation&) const = default;
    // d 1, a 2, b 2, e 1, c 2 bits, most significant first.
    uint8_t packed() const;
    static UnitSituation unpacked(uint8_t byte);
};

using UnitIdHandle = IdHandle<Unit>;

// What a threat evaluation is asked to do (see Unit::evaluateThreats).
struct ThreatSearchArgs {
    // Where threats and distances are measured from; null: the unit's centroid.
    const Vec3* origin = nullptr;
    bool mustMove = false;              // the cell the unit stands in may not be chosen
    bool plainMove = false;             // the new waypoint is a plain move (order kind 1)
    bool removable = false;             // the new waypoint's removable flag
    bool onlyWithoutWaypoints = false;  // nothing happens while the unit has waypoints
    uint32_t mode = 0;                  // 0 cover only; 1 and 2 weigh threats, 2 also calls out
    bool keepFacing = false;            // the new waypoint keeps the unit's present facing
};

// Where a unit's command came from; the order operations take it.
class Unit : public GameEntity, public ForceMember, public UnitIdHandle {
public:
    Unit(uint32_t side, uint32_t force, uint32_t branch, uint32_t number, bool isSquad, int32_t state,
         const std::string& name, uint8_t formationA, uint8_t formationB);
    // The saved-game record (see write).
    Unit(Stream& s, uint32_t dataVersion);
    ~Unit() override;

    // ---- Game entity ----
    void resolveIds() override;
    void update(uint32_t deltaMs) override;
    void dropCellRange(uint32_t firstCell, uint32_t lastCell, bool dropAreaCommand) override;
    void dropTargetCell(uint32_t cell) override;

    // ---- Force member ----
    uint32_t kindCode() const override { return 0; }
    uint32_t msSinceLastCasualty() const override;
    bool isSelected() const override;
    WorldObject* worldObject() const override { return nullptr; }
    Vehicle* vehicleAboard() const override { return vehicle; }
    void position(Vec3& out, bool precise) const override;
    uint32_t cell() const override;
    void placeAt(const Vec3& point, bool check) override;
    bool canPlaceAt(const Vec3& point) const override;
    void faceTowards(const Vec3& point, bool flag) override;
    bool isActive() const override { return active != 0; }
    bool isPassenger() const override;
    bool isIntact(bool flag) const override { return canAct(flag); }
    uint32_t sizeClass() const override { return maxEyeHeightClass(); }
    Unit* asUnit() override { return this; }

    // ---- Supplied by squads and teams ----
    virtual Squad* asSquad() { return nullptr; }
    virtual Team* asTeam() { return nullptr; }
    virtual Soldier* leaderSoldier(bool inActionOnly = true) const = 0;
    virtual void collectMembers(std::vector<Soldier*>& out, bool all) const = 0;
    virtual void centroid(Vec3& out) const = 0;
    virtual float facing() const = 0;
    virtual float averageLevel(uint32_t* count) const = 0;
    virtual float averageCarriedLoad() const = 0;
    virtual void stressCounts(uint32_t& a, uint32_t& b) const = 0;
    virtual Soldier* speakerSoldier(uint32_t a, uint32_t b) const = 0;
    virtual bool canEnterCell(uint32_t cell) const = 0;
    virtual void setStartDelay(int32_t ms) = 0;
    virtual void faceHeading(float angle) = 0;
    virtual void placeAtPoint(const Vec3& point) = 0;
    virtual Soldier* firstVisibleMember(Unit* other) const = 0;
    // Posts the squad's (8) or team's (13) state record while the journal records.
    virtual void postStateRecord() {}
    // Weighs the threats the unit knows of and the enemy soldiers near it,
    // searches the cells around it for the best cover and, when that is not
    // where the unit stands or goes, gives it a waypoint there. True when a
    // waypoint was appended.
    virtual bool evaluateThreats(const ThreatSearchArgs& args);
    // The game screen's cover command: must move, a plain removable move,
    // only without waypoints, keeping the facing.
    bool evaluateThreats(uint32_t mode, bool mustMove);
    // The unit's contacts (what it sees now and what it saw), and taking in
    // another unit's; the unit base knows none.
    virtual void collectThreats(CombatantMap<Sighting>& /*out*/) const {}
    virtual void shareContacts(Unit* /*from*/, const CombatantMap<Sighting>& /*in*/) {}
    // Hands this unit's contacts to the other unit.
    void shareContactsWith(Unit* other);
    // Refreshes the situation record (every 4000 ms) and may exchange contacts
    // with the headquarters.
    void updateSituation();
    // The full link test with one headquarters unit; f are this unit's status flags.
    void linkWithHeadquarters(Unit* headquarters, const uint8_t f[4], uint32_t oldB);
    virtual bool isFormationHeadquarters(bool /*needsSize*/) const { return false; }
    // Radio 1, radio 2, gear flags 3 and 4 of the unit's members.
    virtual void statusFlags(uint8_t out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }
    virtual float pressureLevel() const { return 0.0f; }
    // 0..5 from the members' fatigue; the unit base knows no members.
    virtual uint32_t fatigueLevel() const { return 0; }
    // The vision device class of the member who sees farthest.
    virtual uint32_t bestVisionDevice() const { return 0; }
    // Every member lays down a primary or secondary weapon no man can carry.
    void abandonHeavyWeapons();
    // A crew-served weapon above 100 kg in use by a member; null when none.
    virtual const void* heavyWeapon() const { return nullptr; }
    // The contact class the unit is marked and named under (teams: their type's).
    virtual uint32_t contactClass() const { return 0; }
    // A squad is its own; a team answers its parent squad when it has one.
    virtual Unit* squadOrSelf() { return this; }
    // Boarding, riding or getting out of a vehicle (the squads' and teams' vehicle states).
    virtual bool inVehicleTransition() const { return false; }
    virtual bool isDismounting() const { return false; }
    // Hand grenades the members carry; the unit base knows no members.
    virtual uint32_t grenadeCount() const { return 0; }
    // A click on the unit (or one of its soldiers) in the 3D view: the game
    // application's for a squad; a team in a squad hands it to the squad.
    virtual void onClicked();
    // The unit knows where the combatant is now; when not, lastSeen (when
    // given) gets where and when it was last seen (time 0: never).
    virtual bool canSee(Combatant* /*c*/, Sighting* /*lastSeen*/) const { return false; }

    // ---- The base's own ----
    uint32_t maxEyeHeightClass() const;
    // Squads and teams answer these differently: a team in a squad answers
    // with its squad's command state (see Team).
    virtual bool canAct(bool flag = false) const;

    // ---- Member queries (units/unit_members.cpp) ----
    // The same unit, or a squad and one of its teams (either way round).
    bool isRelated(const Unit* other) const;
    // Some member in action stands in the map cell.
    bool anyMemberInCell(uint32_t cell) const;
    // Shown on the viewing side's screen: its vehicle or one of its men is
    // visible to that side, or, with no man left in action, one of its crew
    // weapons is.
    bool isShownToViewer() const;
    // Some member carries a radio (either radio flag of the status flags).
    bool hasRadio() const;
    // Aboard a vehicle with a man at a station he can hold in two positions
    // (the game screen offers the vehicle flag toggle by it).
    bool vehicleHasTwoPositionStation() const;
    // Whether the unit's engineers can clear a minefield: the one on the
    // given cell (which must be the reference cell or next to it), or without
    // a cell the one on the reference cell or on a cell next to it. The
    // reference cell follows the waypoint selected on the game screen. The
    // field must be active and known to the side: gone off before or laid by
    // it. hasEngineer tells whether the unit has an engineer at all.
    bool canClearMinefieldAt(std::optional<uint32_t> cell, bool& hasEngineer);
    // An engineer is among the soldiers the unit's type provides.
    virtual bool hasSpecialistRole() const { return false; }
    // Every member comes out of hiding, unannounced.
    void breakConcealment();
    // The member in action who keeps the unit's links: a role of link level 4
    // in the first column sets `first`, in the second `second`; a later
    // member replaces an earlier one. Null when none has such a role.
    Soldier* linkSoldier(bool& first, bool& second) const;
    // The voice cue said over the unit's radio by the last member in action
    // with a link role, else by the unit's speaker; nothing without either.
    // It is heard by the unit's own side only, `delayMs` after now (no travel
    // time), in the voice of `nation` (13: the speaker's own).
    void playSoundFromSpeaker(uint32_t cue, uint32_t delayMs = 0, uint32_t nation = 13);
    // The unit's squad stops where it stands (a vehicle moving to get a view
    // has its target in sight): nothing aboard a vehicle it does not own;
    // otherwise its start delay is 0 and an area command ends.
    void stopForView();
    // Aboard its own vehicle with two or more men, whether the vehicle has
    // rounds for a usable weapon; else whether some member in action has
    // rounds for his weapons within his team.
    bool hasAmmunition() const;
    // One tick of work on the minefield at the first waypoint's cell, by the
    // men in action, slowed by their inexperience and the pressure on them.
    // True when the work has ended (the field is marked or cleared, or none
    // lies there): the first waypoint then becomes a plain move on and the
    // unit's state becomes nextState. False while the work goes on, and
    // when the unit cannot act.
    bool clearMinefieldStep(int32_t nextState);
    // Whether the vehicle can take the unit on board: of its side, not
    // knocked out, the unit on foot with no vehicle waypoint last, a heavy
    // weapon that fits, and a free passenger seat for each man in action
    // (crew seats too when the unit commands the vehicle).
    bool canBoard(const Vehicle* v) const;
    // What approachVehicle answers.
    static constexpr uint32_t kCannotBoard = 0, kBoardLater = 1, kMoveFirst = 2, kBoardNow = 3;
    // How the unit gets into the vehicle: it cannot (knocked out, or not
    // enough free seats for a vehicle it does not command), not yet, move to
    // the cell given back first (the vehicle is over 16 m off, or about to
    // drive there, or the men are upstairs), or board now (stopped close by
    // in a mode that takes passengers).
    uint32_t approachVehicle(Vehicle* v, uint32_t& cellOut) const;
    // The men get out: a vehicle the unit commands orders its occupants out
    // (its own crew stays when not everybody is asked and its type keeps
    // them); from another's vehicle they dismount, or before the turn runs
    // are set down beside it. Without a vehicle the men lay down any weapon
    // too heavy to carry. Nothing while the vehicle stands in deep water.
    void leaveVehicle(bool everybody);
    // Boarding with the vehicle: the men's launchers and the rounds no man in
    // action can fire go into its stowage.
    void stowEquipmentIn(Vehicle* v);
    // Draws what the holder (vehicle or dump) can give: its items first,
    // then rounds the men can fire (half of what the holder's own guns use).
    // One step hands over one entry, a twentieth of a stock and at most ten
    // rounds a man; true when something was handed over in that step.
    bool takeAmmunitionFrom(Vehicle* holder, bool oneStep);
    // The side's ammunition dump within 22.6 m of the unit on foot, or null.
    virtual Vehicle* nearbyAmmunitionDump() const;
    // An antitank man of the unit drops his secondary weapon to free a hand
    // for a weapon to be picked up; null when one of them has a hand free
    // already or there is none.
    Weapon* makeRoomForWeapon();
    // The unit's own vehicle can make its special move: the system works and
    // the vehicle can move.
    bool canUseSpecialMove() const;
    // Hands rounds of the type to the other unit, a step at a time: its man
    // with the most room gets what one step weighs, taken from this unit's
    // teams (a team never gives to its own squad); count falls by what was
    // handed over.
    void handAmmunitionTo(Unit* other, uint32_t type, int32_t& count);
    bool canCallSupport() const;
    // Some member in action carries a weapon that fires the type.
    bool anyMemberCanUseAmmunition(uint32_t type) const;
    // Counts smoke laid under a smoke command (kinds 7 and 9); true when the
    // command is over: the limit reached, nothing laid, or no smoke left (the
    // command then ends). Other commands answer true at once.
    bool advanceSmokeCount(uint32_t used, uint32_t limit, bool vehicleOnly);
    // Smoke to lay: the discharger of a vehicle the unit controls and rides,
    // else (unless only a vehicle's counts) what the members carry.
    bool hasSmokeOfKind(bool vehicleOnly) const;
    // The point the unit would aim at were its command a target-unit command
    // against the other unit; false when it can place none.
    bool aimPointForUnitTarget(Unit* target, Vec3& out);
    void updateCondition();
    void loseCohesion();
    virtual bool holdsFire(uint32_t mode, uint8_t* outFlag = nullptr) const;
    virtual bool hasOrders() const { return queuedOrderIsMove() || !waypoints.empty(); }
    bool isAssaulting();
    bool movesWithSpeedClass9();
    uint32_t mobilityClass() const { return heavyWeapon() ? 1 : 0; }
    float waypointPathLength(bool precise) const;
    void randomizeTimers();
    // Reaction cue from the speaker (or a random member in action) with the chance.
    bool reactWithSound(uint32_t cue, bool fromSpeaker, float probability);

    // ---- Waypoints and the command ----
    Waypoint* waypoint(uint32_t n, bool* isSelected = nullptr);
    // The waypoint selected on the game screen (its index capped at the last), or null.
    Waypoint* selectedWaypoint();
    bool lastWaypointIsCell() const { return waypoints.empty() || waypoints.back().isCell; }
    virtual bool commandAngle(float& out, bool alsoArcs, bool useWaypoint);
    // The point the unit's command (waypointIndex -1) or a waypoint's command
    // aims at; false when the command aims at no point.
    bool commandAimPoint(Vec3& out, int32_t waypointIndex);
    // Buildings that hold a waypoint's cell destination on one of their
    // standing storeys are told, so that they show their interior.
    void checkBuildingDestinations() const;
    // Where a waypoint leads: its point, its cell or the vehicle to board.
    Vec3 waypointPosition(const Waypoint& w) const;
    // The command as a target reference; a command against a knocked-out vehicle is cleared.
    void commandAsTargetRef(TargetRef& out);
    // A support mission of the unit's own piece may fire a round now; else
    // false with the ms still to wait in waitMs (when given). False for a
    // unit without a piece of its own.
    virtual bool hasSupportMission(uint32_t* waitMs) const {
        if (waitMs) *waitMs = 0;
        return false;
    }
    virtual void arriveAtWaypoint();
    // The unit stands: its vehicle reached the last waypoint, or was shot at.
    // A team's contact refreshes fall due at once; a squad tells its teams.
    virtual void markHalted() {}
    void replaceTargetUnit(Unit* gone);
    // The unit-target loss check of the 4000 ms timer: true when the command ended.
    bool checkTargetLoss(uint32_t now);
    // A time limit given before execution starts counts from its start.
    void startCommandTimeLimits(uint32_t now);

    // ---- The paced checks of the update (units/unit_checks.cpp) ----
    // A vehicle flag is dropped while the vehicle makes its special move or
    // the unit is hard pressed.
    void checkVehicleFlag();
    // In a vehicle state: the men get out of a vehicle that has stopped for
    // them (the unit moves on without commanding it) or of a soft-skinned
    // wreck that can no longer drive or fight. True when they were told to.
    bool checkDismount();
    // The computer player's smoke: a unit on foot with grenades lays smoke
    // when its group's plan lets it. True when the smoke order was given.
    bool smokeForComputerPlan();
    // The command ends when its time is up or it can no longer be carried
    // out (the target unit lost, the vehicle knocked out or unseen, the area
    // reached or out of sight). True when it ended.
    bool checkCommand(uint32_t now);
    // Without waypoints, a leader on a storey the building no longer has
    // takes the unit a storey down.
    void checkStorey();
    // Slows the first waypoint's move for a tired or hard-pressed unit or one
    // carrying a heavy weapon; a tired unit that may not slow down rests.
    void adaptSpeed();
    // A facing command (or a smoke command's facing) is over once every man
    // in action has turned, or the unit's vehicle points within a tenth of a
    // degree of it: the facing becomes no command, the smoke command keeps
    // on without an angle. True when it ended.
    bool endFacingCommand();
    // How long a tired unit that may not slow down rests, ms.
    static constexpr int32_t kTiredRestMs = 90000;

    // ---- Order operations (each sends its message on a network client) ----
    void cancelFacing();
    void appendWaypoint(const Waypoint& w);
    void pushWaypoint(const Waypoint& w) { waypoints.push_back(w); }
    void setWaypoint(const Waypoint& w, int32_t index);
    void replaceOnlyWaypoint(const Waypoint& w);
    bool removeLastWaypoint(bool force);
    void removeWaypoint(uint32_t index);
    void clearWaypoints();
    void setFirstWaypointKind(uint32_t kind);
    void setSelectedWaypointOrder(uint32_t kind);
    void cyclePauseTime();
    void toggleHoldFire();
    void setHoldFireFlag(bool value);
    void copyHoldFire(const Unit& other);
    void toggleDeployWeapon();
    void copyDeployWeapon(const Unit& other);
    void toggleVehicleFlag();
    void copyVehicleFlag(const Unit& other) { ownVehicleFlag = other.ownVehicleFlag; }
    void copyStartDelay(const Unit& other) { ownStartDelay = other.ownStartDelay; }
    // What a unit carries on from another it leaves or joins: the command,
    // fire discipline, weapon deployment, vehicle flag and start delay.
    void copyCommandState(const Unit& other) {
        command = other.command;
        holdFireFlag = other.holdFireFlag;
        ownDeployWeapon = other.ownDeployWeapon;
        ownVehicleFlag = other.ownVehicleFlag;
        ownStartDelay = other.ownStartDelay;
    }
    void orderFace(const Vec3& point);
    void clearCommand();
    void ceaseFireForNewCommand();
    void targetArea(const Vec3& point, bool flag, bool second, bool third, uint32_t seconds);
    void targetUnit(Unit* target, bool flag, uint32_t seconds);
    void targetVehicle(Vehicle* target, bool flag, uint32_t seconds);
    // What both take: the order sent to the host (the target's wire id), then
    // the command set on the selected waypoint or the unit.
    void giveTargetCommand(uint16_t order, uint16_t targetWireId, UnitCommand c, bool flag, uint32_t seconds);
    void setCoveredArc(const TargetArc& arc);
    bool extendTargetTime();
    void orderSmoke();
    void orderSmokeHere(float angle);
    // The unit base's part; squads and teams add their state changes.
    virtual void dismount(Vehicle* from, bool flag);
    // The speaker's call of a new target, chosen by the broad contact classes.
    void announceTarget(const Unit* targetUnit, const Vehicle* targetVehicle);
    // The command the order operations edit: the selected waypoint's, else the unit's.
    UnitCommand& editedCommand();

    // ---- Records ----
    void write(Stream& s) const;
    void writeSync(Stream& s) const;
    bool readSync(Stream& s, uint32_t dataVersion);
    // Posts records 2..6 for fields that changed, at their pacing; or (at a
    // computed turn's end, so that its replay leaves the unit as the
    // computation did) every change not yet reported, whenever the last was.
    enum class ReportPacing { Paced, AllPending };
    void postChangeReports(uint32_t now, ReportPacing pacing = ReportPacing::Paced);
    virtual void situationRecord(UnitSituation& out) const { out = situation; }
    // The command state a unit acts on: its own fields, or for a team in a
    // squad the squad's. The order operations edit the own fields.
    virtual uint32_t conditionLevel() const { return ownConditionLevel; }
    virtual uint8_t deployWeapon() const { return ownDeployWeapon; }
    virtual uint8_t vehicleFlag() const { return ownVehicleFlag; }
    virtual int32_t startDelay() const { return ownStartDelay; }

    bool hasName = false;
    std::string name;
    uint32_t savedValue = 0;
    uint8_t savedFlag = 0;
    Formation* formation = nullptr;
    Formation* firstFormation = nullptr;
    uint64_t storedFormationId = 0, storedFirstFormationId = 0, storedVehicleId = 0;
    std::vector<Waypoint> waypoints;
    uint32_t ownConditionLevel = 0;
    Vehicle* vehicle = nullptr;
    PeriodicTimer holdTimer;
    PeriodicTimer slowTimer;
    UnitCommand command;
    uint8_t isSquad = 0;
    uint8_t holdFireFlag = 0;
    uint8_t ownDeployWeapon = 1;
    uint8_t ownVehicleFlag = 0;
    int32_t ownStartDelay = 0;
    uint32_t lastCasualtyTime = 0;
    PeriodicTimer timer4000;
    UnitSituation situation;
    uint32_t serial = 0;
    PeriodicTimer timer500A, timer5000, timer500B, timer3000, timer6000A, timer1000, timer4000B, timer6000B;
    uint32_t reportedCondition = 0, conditionReportTime = 0;
    UnitCommand reportedCommand;
    uint32_t commandReportTime = 0;
    UnitSituation reportedSituation;
    uint32_t situationReportTime = 0;
    Formation* reportedFormation = nullptr;
    uint32_t formationReportTime = 0;
    int32_t reportedStartDelay = 0;
    uint32_t startDelayReportTime = 0;
    // False when the saved-game record was cut short or held more than a unit can.
    bool recordComplete = true;

    // The counter of units in creation order.
    static uint32_t serialCounter;
    // Most waypoints a unit keeps; more from a file or a peer are refused.
    static constexpr uint32_t kMaxWaypoints = 256;

private:
    void initTimers();
    bool sendsOrders() const;
    void sendOrder(uint16_t code, MemoryStream& payload);
    void postStateRecordInNetworkPlay();
};

// The cue a speaker calls a new target with, by the broad contact classes of
// his own unit and of the target (and a vehicle's mobility status, 3 immobile).
uint32_t targetUnitCue(uint32_t ownBroad, uint32_t targetBroad);
uint32_t targetVehicleCue(uint32_t ownBroad, uint32_t vehicleBroad, uint32_t mobilityStatus);

// A unit without members: every question about its members has the empty answer.
// The stand-ins below build on it, as do the fuzz targets and benchmarks of units.
class MemberlessUnit : public Unit {
public:
    using Unit::Unit;
    void onStateChanged(int32_t, int32_t) override {}
    Soldier* leaderSoldier(bool = true) const override { return nullptr; }
    void collectMembers(std::vector<Soldier*>&, bool) const override {}
    void centroid(Vec3& out) const override { out = Vec3(); }
    float facing() const override { return 0.0f; }
    float averageLevel(uint32_t* count) const override {
        if (count) *count = 0;
        return 2.0f;
    }
    float averageCarriedLoad() const override { return 0.0f; }
    void stressCounts(uint32_t& a, uint32_t& b) const override { a = b = 0; }
    Soldier* speakerSoldier(uint32_t, uint32_t) const override { return nullptr; }
    bool canEnterCell(uint32_t) const override { return true; }
    void setStartDelay(int32_t ms) override { ownStartDelay = ms; }
    void faceHeading(float) override {}
    void placeAtPoint(const Vec3&) override {}
    Soldier* firstVisibleMember(Unit*) const override { return nullptr; }
};

// Code that knew the team or the squad through the unit keeps knowing them.
#include "units/team/team.h"
#include "units/squad/squad.h"
