// The unit's paced checks: each runs on its own timer from the unit's update
// and corrects the unit's command, route or vehicle flag when the battle
// around it has changed.
#include <cmath>
#include <vector>

#include "units/orders/order_kinds.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

// Above this pressure a unit riding a vehicle gives up its vehicle flag.
constexpr float kVehicleFlagPressure = 1.5f;
// Speed adaptation: above this pressure a unit whose class allows it panics
// into a crawl (class 2).
constexpr float kPanicPressure = 75.0f;
constexpr uint32_t kPanicClass = 2;
constexpr uint32_t kHeavyWeaponClass = 4;
// A vehicle has turned to a facing command when its heading is within a
// tenth of a degree of the command's angle.
constexpr float kVehicleFacingTolerance = 0.0017453292f;
// The tired class that is none: the unit rests instead.
constexpr uint32_t kRestInsteadClass = 11;
// The area-in-sight test: eye heights of the far class at both ends, plain sight.
constexpr uint32_t kAreaEyeClass = 4;
constexpr uint32_t kAreaVisionClass = 2;
// A vehicle that cannot drive any more (its drive wrecked or its speed gone).
constexpr uint32_t kImmobilisedStatus = 2;

// The kind of a move at the speed class, keeping the waypoint's kind of destination.
void setSpeedClass(Waypoint& w, uint32_t speedClass) {
    w.kind = orderKindWithSpeedClass(speedClass, orderKindRow(w.kind).vehicleDestination != 0);
}

}  // namespace

void Unit::checkVehicleFlag() {
    if (!vehicle || ownVehicleFlag == 0) return;
    const UnitEnvironment& env = unitEnv();
    if (env.vehicleFlagMode(vehicle) == 2) return;
    if (env.vehicleInSpecialMove(vehicle) || pressureLevel() > kVehicleFlagPressure) ownVehicleFlag = 0;
}

bool Unit::checkCommand(uint32_t now) {
    const UnitEnvironment& env = unitEnv();
    const bool executing = env.phaseKind() == 2;
    const uint32_t limit = command.timeLimitOf();
    // A limit still counting as a duration has not begun to run.
    if (limit != 0 && executing && command.limitIsDuration == 0 && int32_t(now - limit) >= 0) {
        command = UnitCommand();
        return true;
    }
    bool ends = false;
    switch (command.kind) {
        case kCommandTargetUnit:
            return checkTargetLoss(now);
        case kCommandTargetVehicle: {
            Vehicle* v = command.vehicle;
            Combatant* seen = v ? teamWorld().vehicleCombatant(v) : nullptr;
            ends = !v || env.vehicleIsKnockedOutFor(v, tag.side) || !seen || !canSee(seen, nullptr);
            break;
        }
        case kCommandArea: {
            Vec3 at;
            position(at, false);
            ends = anyMemberInCell(command.cell) ||
                   !env.withinVisualRange(at, env.cellPosition(command.cell), bestVisionDevice());
            break;
        }
        case kCommandSmoke: {
            const bool ownVehicle = vehicle && env.vehicleControlledBy(vehicle, this);
            ends = !hasSmokeOfKind(ownVehicle);
            break;
        }
        case kCommandAreaSecond:
            ends = !hasAmmunition() || !env.sightLine(env.cellPosition(cell()), kAreaEyeClass,
                                                      env.cellPosition(command.cell), kAreaEyeClass, kAreaVisionClass);
            break;
        default:
            break;
    }
    if (ends) command = UnitCommand();
    return ends;
}

void Unit::checkStorey() {
    if (!waypoints.empty()) return;
    const UnitEnvironment& env = unitEnv();
    Soldier* leader = leaderSoldier(false);
    if (!leader || !env.soldierInAction(leader)) return;
    const uint32_t standing = env.soldierCell(leader);
    uint32_t storey = 0, storeys = 0;
    if (!env.buildingStoreyOfCell(standing, storey, storeys)) return;
    if (storey < 1 || storey < storeys || standing == 0) return;
    Waypoint down = Waypoint::toCell(1, standing - 1);
    down.removable = 0;
    down.generated = 0;
    down.hasPoint = 0;
    down.holdFire = 0;
    down.deployWeapon = 0;
    down.pauseMs = 0;
    down.command = UnitCommand::keep();
    appendWaypoint(down);
}

void Unit::adaptSpeed() {
    if (waypoints.empty()) return;
    const UnitEnvironment& env = unitEnv();
    const bool heavy = heavyWeapon() != nullptr;
    if (holdTimer.isDue() && !vehicle) {
        Waypoint& first = waypoints.front();
        const SpeedClassRow& r = speedClassRow(orderKindRow(first.kind).speedClass);
        const uint32_t fatigue = fatigueLevel();
        const float pressure = pressureLevel();
        if (fatigue > r.fatigueLimit) {
            if (r.tiredClass == kRestInsteadClass) setStartDelay(kTiredRestMs);
            else if (!heavy) setSpeedClass(first, r.tiredClass);
        }
        if (pressure > r.pressureLimit && !heavy) {
            const uint32_t c = r.pressedClass;
            if (fatigue <= speedClassRow(c).fatigueLimit) setSpeedClass(first, c);
            else if (pressure > kPanicPressure && r.panicAllowed) setSpeedClass(first, kPanicClass);
        }
        if (r.index != kHeavyWeaponClass && heavy) setSpeedClass(first, kHeavyWeaponClass);
    }
    // A heavy weapon does not go into buildings: the move stops short.
    if (heavy && !waypoints.empty() && waypoints.front().isCell) {
        uint32_t storey = 0, storeys = 0;
        if (env.buildingStoreyOfCell(waypoints.front().cell, storey, storeys)) setStartDelay(0);
    }
}

bool Unit::endFacingCommand() {
    if (command.kind != kCommandFace && command.kind != kCommandSmoke) return false;
    if (command.angle == -1.0f) return false;
    const UnitEnvironment& env = unitEnv();
    bool turned = true;
    if (vehicle) {
        const float d = std::remainder(command.angle - env.vehicleHeading(vehicle), 6.2831853f);
        turned = std::fabs(d) <= kVehicleFacingTolerance;
    } else {
        std::vector<Soldier*> members;
        collectMembers(members, true);
        for (Soldier* s : members)
            if (env.soldierInAction(s) && !env.soldierFacingDone(s)) turned = false;
    }
    if (!turned) return false;
    // A smoke command keeps laying smoke once faced; a plain facing is over.
    if (command.kind == kCommandSmoke) command.angle = -1.0f;
    else command.kind = kCommandNone;
    return true;
}

bool Unit::checkDismount() {
    if (!inVehicleTransition()) return false;
    const UnitEnvironment& env = unitEnv();
    Vehicle* v = vehicle;
    if (!v || env.vehicleIsDriving(v)) return false;
    // The vehicle's commander drives on: its passengers stay aboard.
    const Unit* owner = teamWorld().vehicleOwnerUnit(v);
    if (owner && !owner->waypoints.empty() && !owner->isDismounting()) return false;
    if (env.vehicleTurretStationReady(v) || isDismounting()) return false;
    const bool movesOnWithoutIt = !waypoints.empty() && startDelay() == 0 && !env.vehicleBelongsTo(v, this);
    if (!movesOnWithoutIt) {
        // The crew bails out only from a soft-skinned wreck with no weapon left to man.
        if (env.vehicleMobilityStatus(v) != kImmobilisedStatus || env.vehicleIsArmoured(v)) return false;
        if (env.vehicleMannedByUnit(v, this)) return false;
    }
    if (env.vehicleOnDeepTerrain(v)) return false;
    dismount(v, true);
    return true;
}

bool Unit::smokeForComputerPlan() {
    if (vehicle || grenadeCount() < 1) return false;
    if (!unitEnv().computerPlanPermitsSmoke(*this)) return false;
    orderSmoke();
    return true;
}
