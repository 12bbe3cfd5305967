// Where a command aims: the point a unit's own command or a waypoint's
// command points its weapons and observers at; and where its waypoints lead.
#include <algorithm>
#include <cmath>
#include <vector>

#include "units/team/team.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
constexpr float kCommandAimTargetUnitRise = 1.25f;
constexpr float kCommandAimTargetVehicleRise = 1.6f;
constexpr float kCommandAimFacingDistance = 1000.0f;
constexpr float kCommandAimSmokeDistance = 20.0f;
constexpr float kCommandAimPi = 3.14159265358979f;
// Eye heights of the exposure levels: prone, kneeling, standing.
constexpr float kCommandAimEyeHeights[3] = {0.35f, 1.25f, 1.6f};

Vec3 commandAimAtGround(float x, float y) { return Vec3(x, y, unitEnv().groundHeight(x, y)); }

// The angle is in radians from the x axis. From (100, 50), angle 0 and distance 20 give (120, 50)
// at the ground height there; the height of the starting point plays no part.
Vec3 commandAimAhead(const Vec3& from, float angle, float distance) {
    return commandAimAtGround(from.x + distance * std::cos(angle), from.y + distance * std::sin(angle));
}

// The mean position of the members, raised by the eye height of the most exposed.
struct CommandAimGroup {
    Vec3 sum;
    uint32_t count = 0;
    uint32_t exposure = 0;
    // Clamping the level to 2 keeps it a valid index into the three eye heights; a level of 3 or
    // more counts as standing.
    void add(const SoldierFacts& f) {
        sum = Vec3(sum.x + f.position.x, sum.y + f.position.y, sum.z + f.position.z);
        exposure = std::max(exposure, std::min<uint32_t>(f.exposureLevel, 2));
        ++count;
    }
    // Call this only after at least one add, since it divides by the count. Members at heights 10
    // and 12 with exposure levels 0 and 2 give 11 + 1.6 = 12.6.
    Vec3 point() const {
        const float n = float(count);
        return Vec3(sum.x / n, sum.y / n, sum.z / n + kCommandAimEyeHeights[exposure]);
    }
};
}  // namespace

// Finds the point from the command alone, without asking who can see the target; commandAimPoint
// handles unit targets itself for that reason. The from position matters only for face and arc
// commands, which need a start for their direction. When the result is false, out is left as it
// was.
bool UnitCommand::targetPosition(const Vec3& from, Vec3& out) const {
    const UnitEnvironment& env = unitEnv();
    switch (kind) {
    case kCommandTargetUnit: {
        if (!unit) return false;
        Vec3 p;
        unit->position(p, true);
        out = Vec3(p.x, p.y, p.z + kCommandAimTargetUnitRise);
        return true;
    }
    case kCommandTargetVehicle: {
        if (!vehicle) return false;
        const Vec3 p = env.vehiclePosition(vehicle);
        out = Vec3(p.x, p.y, p.z + kCommandAimTargetVehicleRise);
        return true;
    }
    case kCommandArea:
    case kCommandAreaSecond:
    case kCommandSupportArea:
        out = env.cellPosition(cell);
        return true;
    case kCommandFace:
        out = commandAimAhead(from, angle, kCommandAimFacingDistance);
        return true;
    case kCommandArc:
        // An arc wider than half a circle gives no single direction to aim in. A half width of 1.0
        // spans 2.0 and passes; 1.6 spans 3.2, more than pi, and is refused.
        if (2.0f * arc.halfWidth > kCommandAimPi) return false;
        out = commandAimAhead(from, arc.centreBearing, kCommandAimFacingDistance);
        return true;
    default:
        return false;
    }
}

// An explicit point wins over the cell, and the cell over the vehicle. A waypoint with none of
// them gives a default Vec3, with nothing to tell the caller so.
Vec3 Unit::waypointPosition(const Waypoint& w) const {
    const UnitEnvironment& env = unitEnv();
    if (w.hasPoint) return commandAimAtGround(w.pointX, w.pointY);
    if (w.isCell) return env.cellPosition(w.cell);
    return w.vehicle ? env.vehiclePosition(w.vehicle) : Vec3();
}

void Unit::checkBuildingDestinations() const {
    UnitEnvironment& env = unitEnv();
    for (const Waypoint& w : waypoints) {
        if (!w.isCell) continue;
        uint32_t storey = 0, storeyCount = 0;
        // A storey above a damaged building's remaining ones is no destination inside it.
        if (env.buildingStoreyOfCell(w.cell, storey, storeyCount) && storey < storeyCount)
            env.noteBuildingDestination(w.cell);
    }
}

// A negative index takes the unit's own command, measured from its vehicle or centroid; other
// indexes take that waypoint's command, measured from the waypoint. The result and the point are
// separate answers: a command without a target of its own returns false yet still fills out with
// the ground under the base.
bool Unit::commandAimPoint(Vec3& out, int32_t waypointIndex) {
    const UnitEnvironment& env = unitEnv();
    const bool ownCommand = waypointIndex < 0;
    if (!ownCommand && size_t(waypointIndex) >= waypoints.size()) return false;
    const UnitCommand& c = ownCommand ? command : waypoints[size_t(waypointIndex)].command;

    Vec3 base;
    if (!ownCommand) base = waypointPosition(waypoints[size_t(waypointIndex)]);
    else if (vehicle) base = env.vehiclePosition(vehicle);
    else centroid(base);

    switch (c.kind) {
    case kCommandTargetUnit: {
        if (!c.unit) return false;
        std::vector<Soldier*> members;
        c.unit->collectMembers(members, true);
        CommandAimGroup inAction, outOfAction;
        Sighting best;
        const TeamWorld& world = teamWorld();
        for (Soldier* m : members) {
            Sighting seen;
            const SoldierFacts f = env.soldierFacts(m);
            // The sighting is used even when canSee fails: its time then decides which hidden
            // member was noticed last. Members seen now are grouped by whether they are still in
            // action.
            if (canSee(world.soldierCombatant(m), &seen)) (f.inAction ? inAction : outOfAction).add(f);
            else if (seen.time > best.time) best = seen;
        }
        // Visible members in action come first, then visible ones out of action, then the latest
        // past sighting. One visible casualty therefore outranks any remembered position, and a
        // best time of 0 means there is nothing to aim at.
        if (inAction.count > 0) out = inAction.point();
        else if (outOfAction.count > 0) out = outOfAction.point();
        else if (best.time > 0) out = Vec3(best.position.x, best.position.y, best.position.z + kCommandAimTargetUnitRise);
        else return false;
        return true;
    }
    case kCommandSmoke: {
        float angle = c.angle;
        // An angle of -1 means none was given. A vehicle without a smoke discharger then uses its
        // own heading; every other unit uses its facing.
        if (angle == -1.0f) angle = (vehicle && !env.vehicleHasSmokeDischarger(vehicle)) ? env.vehicleHeading(vehicle) : facing();
        out = commandAimAhead(base, angle, kCommandAimSmokeDistance);
        return true;
    }
    case kCommandSupportArea:
        // Without a mission (or a target it can place) there is no point to give.
        return env.supportMissionTarget(*this, out);
    case kCommandTargetVehicle:
    case kCommandArea:
    case kCommandAreaSecond:
        return c.targetPosition(base, out);
    // An arc never counts as an aim point, so the result is false even when a direction was found
    // and written to out.
    case kCommandArc:
        c.targetPosition(base, out);
        return false;
    case kCommandSmokeHere:
        out = commandAimAtGround(base.x, base.y);
        return true;
    default:
        out = commandAimAtGround(base.x, base.y);
        return false;
    }
}

// Borrows the command slot so that commandAimPoint, called with -1, works on the given target. The
// real command must be put back before returning, so an early return added between the two
// assignments would lose the unit's order.
bool Unit::aimPointForUnitTarget(Unit* target, Vec3& out) {
    if (!target) return false;
    const UnitCommand kept = command;
    command = UnitCommand{};
    command.kind = kCommandTargetUnit;
    command.unit = target;
    const bool placed = commandAimPoint(out, -1);
    command = kept;
    return placed;
}

bool Unit::anyMemberCanUseAmmunition(uint32_t type) const {
    const UnitEnvironment& env = unitEnv();
    std::vector<Soldier*> members;
    collectMembers(members, false);
    for (Soldier* m : members)
        if (env.soldierFacts(m).inAction && env.soldierUsesAmmunition(m, type)) return true;
    return false;
}
