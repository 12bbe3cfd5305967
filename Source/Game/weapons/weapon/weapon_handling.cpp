// The weapon in use: whether it is ready, how long aiming and laying take, how
// points on the owner become world points and where the gunner stands.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon/weapon_world.h"
#include "weapons/weapon_random.h"

namespace {
constexpr float kHandlingPi = 3.14159265f;
constexpr float kHandlingDegrees = 180.0f / kHandlingPi;

// How much longer (or shorter) a soldier of each level takes to aim.
constexpr float kAimFactorByLevel[6] = {1.7f, 1.35f, 1.0f, 0.85f, 0.7f, 0.6f};

// Brings an angle in radians into the range from 0 up to but not including a full turn. The last
// test is needed because a tiny negative angle plus a full turn can round to exactly a full turn.
float wrapHeading(float a) {
    a = std::fmod(a, 2.0f * kHandlingPi);
    if (a < 0.0f) a += 2.0f * kHandlingPi;
    return a >= 2.0f * kHandlingPi ? 0.0f : a;
}

// Laying curves: degrees (or metres) off the goal to milliseconds.
struct LayingCurves {
    // The elevation curves grow with the angle still to be turned: 30 degrees off costs 20000 ms
    // on a vehicle and 40000 ms on a deployed piece. The range curve runs the other way, from
    // 20000 ms at 5 m to nothing at 25 m.
    FloatCurve mountedElevation, mountedRange, deployedElevation;
    LayingCurves() {
        mountedElevation.addPoint(10.0f, 0.0f);
        mountedElevation.addPoint(30.0f, 20000.0f);
        mountedElevation.addPoint(45.0f, 40000.0f);
        mountedRange.addPoint(5.0f, 20000.0f);
        mountedRange.addPoint(15.0f, 7000.0f);
        mountedRange.addPoint(25.0f, 0.0f);
        deployedElevation.addPoint(10.0f, 0.0f);
        deployedElevation.addPoint(30.0f, 40000.0f);
        deployedElevation.addPoint(45.0f, 60000.0f);
    }
};
const LayingCurves& layingCurves() {
    static const LayingCurves curves;
    return curves;
}

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

const CrewPositionEntry& Weapon::crewPosition(uint32_t index) const {
    // An index past the end takes the fifth entry, so 7 reads the same place as 4.
    return crewLayout(0).positions[std::min<uint32_t>(index, 4)];
}

void Weapon::prepareCarry() {
    // A weapon not carried on the back keeps the bone it had. An unknown bone gives 0, and
    // drawOnBack then draws nothing.
    if (isCarriedOnBack() == 1) backBone = currentWeaponWorld().boneId("storage-back");
}

uint32_t Weapon::moveDelay() const {
    if (!canMove()) return 0;
    if (owner && currentWeaponWorld().ownerHasNearWaypoint(*owner)) return 0;
    // Grows evenly from 0 at a weight of 40 to 400 at 90 and stays there: a weight of 65 gives
    // 200.
    return uint32_t(std::clamp((weight(false) - 40.0f) / 50.0f, 0.0f, 1.0f) * 400.0f);
}

// A weapon on a vehicle, one that needs no parts, or one whose parts are not all there is ready
// whenever it is not busy. Any other must be deployed, so for it a strict query always answers
// false.
bool Weapon::isReady(bool, bool strict) const {
    if (isBusy()) return false;
    if (strict && isDeployed()) return false;
    // Without its mount a weapon is fired as it is.
    if (vehicle || requiredPartTypes()[0] == 0 || !hasRequiredParts()) return true;
    return isDeployed();
}

// Each stage is cut to whole milliseconds before the next. For a range of 100 and a weapon that
// cannot move, t0 is 2880, t1 5979 and t2 4484; level 2 keeps 4484, while level 0 makes it 7622.
// Levels above 5 count as 5, and the result is at least 1.
uint32_t Weapon::aimTime(uint32_t level, bool random, bool, float range, float) const {
    const float r = std::min(range, 4000.0f);
    const int32_t t0 = int32_t((std::exp(-0.0014693664f * r) * 4.434401f + 1.0f) * 5.966544f * r);
    const int32_t t1 = canMove() ? int32_t(float(t0) * 0.7f) : int32_t(float(t0) + 3099.2751f);
    const int32_t t2 = int32_t(float(t1) * 0.75f);
    const int32_t t = int32_t(float(t2) * kAimFactorByLevel[std::min<uint32_t>(level, 5)]);
    if (!random) return t <= 0 ? 1u : uint32_t(t);
    // The time is multiplied or divided by 1 to 1.2 with even chance, so 4484 ends up between
    // about 3736 and 5380. Both draws advance the shared generator; a call without random takes
    // none.
    const float factor = 1.0f + 0.2f * weaponDraw01();
    const float varied = weaponDraw01() < 0.5f ? float(t) * factor : float(t) / factor;
    return std::max<uint32_t>(1, uint32_t(std::max(0.0f, varied)));
}

// Adds the laying time to what timeMs already holds. When the present elevation cannot be learned,
// from the vehicle or from the muzzle node, nothing is added.
void Weapon::addAimTime(uint32_t& timeMs, float range, float targetElevation) const {
    WeaponWorld& world = currentWeaponWorld();
    const LayingCurves& curves = layingCurves();
    if (vehicle) {
        float goal = 0.0f;
        bool fixedKind = false;
        if (!world.stationMuzzleGoal(*vehicle, *this, goal, fixedKind)) return;
        const float d = std::fabs(goal - targetElevation) * kHandlingDegrees;
        timeMs += uint32_t(curves.mountedElevation.valueAt(d));
        if (fixedKind) timeMs += uint32_t(curves.mountedRange.valueAt(range));
        return;
    }
    if (!isDeployed() || family() == WeaponFamily::Mortar) return;
    // The crew-served classes answer for the piece's world object.
    Vec3 position, direction;
    if (!const_cast<Weapon*>(this)->nodeFrame("muzzle", position, direction, false)) return;
    const float d = std::fabs(direction.elevation() - targetElevation) * kHandlingDegrees;
    timeMs += uint32_t(curves.deployedElevation.valueAt(d));
}

// Changes point and heading in place, and leaves both untouched when neither a placed piece nor an
// owner gives a frame.
void Weapon::localToWorld(Vec3& point, float& heading) const {
    Vec3 position;
    Quaternion orientation = Quaternion::identity();
    // A crew-served piece's points (its gunner's place among them) are given
    // on its carriage: they stay where the piece stands, whoever holds it.
    if (const DeployedWeapon* part = const_cast<Weapon*>(this)->worldPart()) {
        position = part->place();
        orientation = part->orientation;
    } else if (!owner || !currentWeaponWorld().ownerFrame(*owner, position, orientation)) {
        return;
    }
    point = point.rotatedBy(orientation) + position;
    const Vec3 axis = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    // The frame's heading is where its +x axis points on the ground; an axis pointing straight up
    // or down has none and counts as 0.
    const float turn = axis.x == 0.0f && axis.y == 0.0f ? 0.0f : std::atan2(axis.y, axis.x);
    heading = wrapHeading(heading + turn);
}

bool Weapon::gunnerPosition(const Soldier* soldier, const uint32_t* cell, uint32_t index, GunnerPlace& out) const {
    WeaponWorld& world = currentWeaponWorld();
    const CrewPositionEntry& entry = crewPosition(index);
    // The table's Y offset becomes local +x and its X offset local -y: offsets X 1, Y 2 give the
    // point (2, -1, 0).
    Vec3 point(entry.offsetY, -entry.offsetX, 0.0f);
    float heading = entry.headingDeg / kHandlingDegrees;
    Vec3 nodePosition, nodeDirection;
    if (isCrewServed() && entry.useGunnerNode &&
        const_cast<Weapon*>(this)->nodeFrame("gunner", nodePosition, nodeDirection, true)) {
        // The node is asked in the piece's own frame; the heading field then
        // gives the gunner's height above the node.
        heading = nodeDirection.x == 0.0f && nodeDirection.y == 0.0f
                      ? 0.0f
                      : wrapHeading(std::atan2(nodeDirection.y, nodeDirection.x));
        point = Vec3(nodePosition.x + entry.offsetY, nodePosition.y - entry.offsetX, nodePosition.z + entry.headingDeg);
    }
    localToWorld(point, heading);

    uint32_t here = 0;
    // When the point lies outside the wanted cell, it walks level toward the cell's position in
    // steps of 0.25 m. Entering the cell within nine steps adds two more to get clear of the edge:
    // entry on step 4 ends 1.5 m from the start. Otherwise all twelve steps are taken, 3 m in
    // total.
    if (cell && !(world.cellAt(point, here) && here == *cell)) {
        const Vec3 goal = world.cellPosition(*cell);
        Vec3 step = Vec3(goal.x - point.x, goal.y - point.y, 0.0f);
        const float length = step.length();
        step = length > 0.0f ? step * (0.25f / length) : Vec3(0.25f, 0.0f, 0.0f);
        for (int32_t i = 1; i <= 12; ++i) {
            point += step;
            if (i <= 9 && world.cellAt(point, here) && here == *cell) {
                point += step * 2.0f;
                break;
            }
        }
    }
    out.position = point;
    out.heading = heading;
    out.inPlace = false;
    if (owner) {
        Vec3 ownerAt;
        Quaternion ownerTurn = Quaternion::identity();
        if (world.ownerFrame(*owner, ownerAt, ownerTurn)) out.inPlace = horizontalDistance(ownerAt, point) <= 1.0f;
    }
    (void)soldier;
    // The result is the table entry's flag, not a sign of success; out is filled either way.
    return entry.flagB != 0;
}
