// What the computer player asks of the battle, its map and its units, and the
// orders it gives. The battle answers through BattleAiWorld; tests put in a
// world of their own. Orders go through the units' own order operations, the
// ones a player's clicks reach, so a computer side can order nothing a player
// could not.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/ai/ai_fire_support.h"
#include "core/math/vec3.h"
#include "units/orders/waypoint.h"

class AiGroup;
class AiPlanQueues;
class BattleMap;
struct FireMission;
class ForceMember;
class MapCell;
class SupportAsset;
class TimerQueue;
class Unit;
class Vehicle;

// A building found under a point: what the storey choice needs of it.
struct AiBuilding {
    const void* id = nullptr;  // null: no building there
    int32_t storeys = 0;
    int32_t limit = 0;          // the building's own storey limit
    float storeyHeight = 3.0f;
};

class AiWorld {
public:
    virtual ~AiWorld() = default;

    // ---- Clock, mode, phase, draws ----
    virtual uint32_t gameTime() const = 0;
    // 0 continuous, 1 turns against the computer, 2 hot seat, 3 turn files, 4 network.
    virtual uint32_t playMode() const = 0;
    // The current phase row's kind (2 battle) and placement column (1 deployment).
    virtual int32_t phaseKind() const { return 2; }
    virtual int32_t phasePlacement() const { return 0; }
    // A uniform draw in [0, 1) from the battle's own generator.
    virtual float random01() = 0;
    // The mission's length in minutes.
    virtual uint32_t missionMinutes() const { return 60; }
    // A purchase or quick battle spreads forces over their zones.
    virtual bool purchaseBattle() const { return false; }

    // ---- Plans, groups, objectives ----
    virtual AiPlanQueues& planQueues() = 0;
    // The group of the side and number, or null (never made here).
    virtual AiGroup* existingGroup(uint32_t side, uint32_t number) = 0;
    // An objective trigger holds while the side's objective (0..14) is of a kind
    // that is taken and not yet done.
    virtual bool objectiveHolds(uint32_t /*side*/, int32_t /*index*/) const { return false; }
    // The direction of the map edge the side's opponent comes from: 0..7 in 45
    // degree steps counter-clockwise from +x (0 east, 2 north).
    virtual int32_t opponentEdgeDirection(uint32_t /*side*/) const { return 0; }
    // What share of the side's force it still has (1 none lost).
    virtual float keptShare(uint32_t /*side*/) const { return 1.0f; }

    // ---- The map ----
    virtual BattleMap* map() = 0;
    virtual TimerQueue* timerQueue() = 0;
    virtual AiBuilding buildingAt(const Vec3& /*groundPoint*/) { return {}; }
    virtual MapCell* storeyCell(const void* /*building*/, int32_t /*storey*/) { return nullptr; }
    // A bridge deck over the point: its height and its cell there.
    virtual bool bridgeAt(const Vec3& /*point*/, float& /*deck*/, MapCell*& /*deckCell*/) { return false; }

    // ---- Units ----
    virtual bool isActive(const Unit& u) const;
    virtual bool canAct(const Unit& u) const;
    virtual uint32_t cellOf(const Unit& u) const;
    virtual bool hasOrders(const Unit& u) const;
    // Soldiers not out of action (all: counted with every member).
    virtual uint32_t memberCount(const Unit& u, bool all) const = 0;
    virtual bool hasSoldierInCell(const Unit& u, uint32_t cell) const = 0;
    virtual Vec3 leaderPosition(const Unit& u) const = 0;
    virtual float heading(const Unit&) const { return 0.0f; }
    virtual Vec3 centroid(const Unit& u) const { return leaderPosition(u); }
    virtual bool canEnterCell(const Unit& u, uint32_t cell) const = 0;
    virtual uint32_t mobilityClass(const Unit& u) const = 0;
    // Share of the unit engaged by the enemy (0..1), how well it can still
    // move (0..1: fatigue, condition and pressure) and how pressed it is (0..100).
    virtual float engagedShare(const Unit&) const { return 0.0f; }
    virtual float effectiveness(const Unit&) const { return 1.0f; }
    virtual float suppression(const Unit&) const { return 0.0f; }
    virtual uint32_t fatigueLevel(const Unit&) const { return 0; }
    // The fatigue above which a movement kind is too hard for the unit.
    virtual uint32_t fatigueLimitOfKind(uint32_t kind) const;
    virtual uint32_t subunitCount(const Unit&) const { return 1; }
    // A second-wave unit moves only when it is free to: not busy firing and
    // in good heart (or riding its own vehicle).
    virtual bool readyToAdvance(const Unit&) const { return true; }
    // A value added to a unit's route length when ranking who moves first
    // (modeTwo turns the fire terms round); weighted: the unit's route
    // counts half again as far.
    virtual float movePriority(const Unit&, bool /*modeTwo*/, bool& weighted) const {
        weighted = false;
        return 0.0f;
    }
    // The unit's soldiers carry grenades or charges for a close assault.
    virtual bool carriesAssaultItems(const Unit&) const { return false; }
    // The leader hides, ready to slip away when found, and no enemy has made
    // him out yet: the unit keeps to a slower, quieter kind of move.
    virtual bool leaderHidesUnseen(const Unit&) const { return false; }
    // The unit mans a heavy piece that cannot be moved (a fixed mount).
    virtual bool mansImmovableWeapon(const Unit&) const { return false; }
    // Squads and teams: the squad a team belongs to, the number of teams a
    // squad has left, and the teams that once were the squad's and now stand alone.
    virtual Unit* squadOf(const Unit&) const { return nullptr; }
    virtual void collectDetachedTeams(const Unit& /*squad*/, std::vector<Unit*>& /*out*/) const {}

    // ---- Vehicles ----
    virtual Vehicle* vehicleOf(const Unit& u) const;
    // Whether the vehicle is controlled (ownerOnly: owned) by the unit.
    virtual bool controls(const Vehicle*, const Unit*, bool /*ownerOnly*/) const { return false; }
    // 0, 1 mobile; 2 immobilised; 3 knocked out.
    virtual int32_t mobilityStatus(const Vehicle*) const { return 0; }
    virtual bool hasSystemCategory15(const Vehicle*) const { return false; }
    // The cost limit a vehicle unit keeps to when choosing a cell.
    virtual int32_t vehicleCostLimit(const Unit&) const { return 0; }

    // ---- Force objects ----
    // A fortification's kind (1 wire .. 7 target reference marker), -1 for
    // anything else, and how strongly works of a kind line up side by side.
    virtual int32_t fortificationKind(const ForceMember&) const { return -1; }
    virtual float fortificationLineFactor(int32_t /*kind*/) const { return 0.0f; }

    // ---- Orders: the unit order operations ----
    virtual void appendWaypoint(Unit& u, const Waypoint& w);
    virtual void clearCommand(Unit& u);
    virtual void setNoTarget(Unit& u, bool on);
    // The unit's second order flag (its heavy weapon is set up where it stops):
    // its own while it has no waypoints, else its last waypoint's.
    virtual void setSecondOrderFlag(Unit& u, bool on);
    virtual void coverArc(Unit& u, const TargetArc& arc);
    virtual void face(Unit& u, const Vec3& point);
    virtual void fireAtArea(Unit& u, const Vec3& point, bool flag, uint32_t seconds);
    // The passengers of the vehicle the unit controls leave it on arrival
    // (not from a vehicle that cannot move at all or stands in deep water); the
    // units that left.
    virtual void dismountOnArrival(Unit& /*u*/, std::vector<Unit*>& /*left*/) {}
    // Everyone leaves the immobilised vehicle the unit controls (not one whose
    // separate crew drives it for another unit, nor one in deep water); the
    // units that left.
    virtual void leaveImmobilisedVehicle(Unit& /*u*/, std::vector<Unit*>& /*left*/) {}
    // Puts a unit in place at deployment (heading -1 keeps it).
    virtual void placeUnit(Unit& u, const Vec3& point, float heading);

    // ---- Fire support ----
    // The side's support sources, in order: the teams' own pieces, the
    // batteries, the aircraft.
    virtual void collectSupportSources(uint32_t /*side*/, std::vector<SupportAsset*>& /*out*/) {}
    // The enemies of the other side that the side's teams hold as contacts,
    // as fire-support targets: what the side knows, never more.
    virtual void collectKnownEnemies(uint32_t /*side*/, std::vector<AiFireTarget>& /*out*/) {}
    // The side's teams, in the battle's list order, as spotters.
    virtual void collectSupportTeams(uint32_t /*side*/, std::vector<AiSupportTeam>& /*out*/) {}
    // Whether an eye of the class at `from` makes out the point: the line of
    // sight and the day's visual range.
    virtual bool seesPoint(const Vec3& /*from*/, uint32_t /*eyeClass*/, const Vec3& /*to*/) { return false; }
    // The side's soldiers in action inside the shape.
    virtual uint32_t countSoldiersInShape(uint32_t /*side*/, const AiCapsule& /*shape*/) const { return 0; }
    // The source's effect (0..1) against a target of the kind code.
    virtual float supportEffect(const SupportAsset& /*source*/, uint32_t /*kindCode*/) const { return 0.0f; }
    // Whether the source's rounds reach the point.
    virtual bool supportReaches(const SupportAsset& /*source*/, const Vec3& /*point*/) const { return true; }
    // The team's link to the source: what a request from it gets (ready or why not).
    virtual bool canRequest(const SupportAsset& /*source*/, const Unit& /*team*/) const { return true; }
    // Seconds from a call by the team on the point until the rounds land: the
    // source's preparation (its rounds' flight included) and its response.
    virtual float supportDelay(const SupportAsset& /*source*/, const Unit* /*team*/, const Vec3& /*point*/) const {
        return 0.0f;
    }
    // The number of the map cell at the point (0 without a map).
    virtual uint32_t cellNumberAt(const Vec3& /*point*/) const { return 0; }
    // The point a source's running or waiting mission is aimed at, its far
    // end and its shape; false when it has none.
    virtual bool missionGround(const SupportAsset& /*source*/, uint32_t& /*shape*/, Vec3& /*a*/, Vec3& /*b*/,
                               float& /*radius*/) const {
        return false;
    }
    // Hands the mission to the source, as the support panel does.
    virtual void callMission(SupportAsset& source, const FireMission& mission);
};
