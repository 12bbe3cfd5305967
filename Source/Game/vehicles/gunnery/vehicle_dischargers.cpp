/*
 * Fires salvos of grenades from a vehicle's dischargers to carry out its unit's smoke order.
 * dischargerTask picks the first discharger that is past its wait and has a grenade for the order,
 * writes the station's task and hands over to fireDischargers. That launches the grenades, counts
 * them on the order and returns the crewman's next state, with 0 meaning nothing was done. Both
 * rely on the component's extra field, the time before which it may not fire again.
 */
#include "vehicles/gunnery/vehicle_dischargers.h"

#include <algorithm>
#include <cmath>

#include "audio/cues/sound_cues.h"
#include "core/census/census.h"
#include "core/math/random.h"
#include "core/math/small_math.h"
#include "units/unit.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_random.h"

namespace {

constexpr float kDischargerDegToRad = 0.017453292f;
constexpr float kDischargerTwoPi = 6.2831853f;
// Grenades of a salvo leave 6 degrees apart; each is deflected by up to 4
// degrees and leaves 1.5 m above the hull, one metre out along its path.
constexpr float kFanStepDeg = 6.0f;
constexpr float kLaunchScatterDeg = 4.0f;
constexpr float kLaunchRise = 1.5f;
// Crew states: the salvo is out and another may follow; the order is done.
constexpr uint32_t kStateSalvoFired = 67;
constexpr uint32_t kStateOrderDone = 64;
// After the order's last salvo the crewman waits 1500 to 2000 ms at least.
constexpr uint32_t kLastSalvoWaitMs = 1500, kLastSalvoSpreadMs = 500;
constexpr uint32_t kLeastSalvoWaitMs = 250;
// System category of the dischargers.
constexpr uint32_t kDischargerCategory = 5;

// Rows are found by position, through the reference of a vehicle system, so their order must not
// change.
constexpr SmokeDischargerRow kDischargerRows[kSmokeDischargerRows] = {
    {9, 8.0f, 0.05f, 1, 4, 1, 0, 0, 30.0f, 0.0f, 63},
    {9, 8.0f, 0.05f, 1, 3, 1, 0, 0, 30.0f, 0.0f, 63},
    {9, 8.0f, 0.05f, 1, 2, 1, 0, 0, 30.0f, 0.0f, 63},
    {9, 7.0f, 0.05f, 9999, 1, 2, 5000, 0, 30.0f, 0.0f, 63},
    {12, 9.0f, 0.1f, 9999, 1, 3, 4000, 1, 51.0f, 35.0f, 63},
    {10, 18.0f, 0.05f, 9999, 1, 3, 3500, 0, 35.0f, 20.0f, 63},
    {11, 4.8f, 0.25f, 9999, 1, 2, 4000, 1, 30.0f, 20.0f, 0},
};

// A whole number from 0 to n - 1. The min catches a product that reaches n: with n = 501 a draw of
// 0.5 gives 250, and a draw of 1 is held at 500.
uint32_t drawBelow(uint32_t n) { return std::min(n - 1, uint32_t(weaponDraw01() * float(n))); }

}  // namespace

const SmokeDischargerRow& smokeDischargerRow(uint32_t row) {
    return kDischargerRows[row < kSmokeDischargerRows ? row : 0];
}

// Spreads the salvo evenly about b, which is in radians. Four grenades leave at +9, +3, -3 and -9
// degrees from it; a single one leaves along b itself.
float dischargerFanBearing(float b, int32_t n, int32_t i) {
    return b + (float(n - 1) * 0.5f * kFanStepDeg - float(i) * kFanStepDeg) * kDischargerDegToRad;
}

// The result 0 means that this discharger has nothing for the order. A plain smoke order needs a
// smoke grenade and no set angle (-1); the other kind takes a non-smoke grenade as it is, or swaps
// a smoke one for the row named by its extraCode.
uint32_t dischargerGrenadeFor(const UnitCommand& c, uint32_t dischargerRow) {
    const uint32_t g = smokeDischargerRow(dischargerRow).grenadeRow;
    const GrenadeRow& row = grenadeRow(g);
    if (c.kind == kCommandSmoke) return row.smoke != 0 && c.angle == -1.0f ? g : 0u;
    if (c.kind == kCommandSmokeHere) {
        if (row.smoke == 0) return g;
        return row.extraCode != 0 && row.extraCode < kGrenadeRows ? row.extraCode : 0u;
    }
    return 0;
}

int32_t dischargerRowOf(const Vehicle& v, int32_t c) {
    if (c < 0 || size_t(c) >= v.components.size()) return -1;
    const VehicleSystemRow& system = vehicleSystemRow(v.type->components[size_t(c)].systemCode);
    if (system.category != kDischargerCategory || system.reference >= kSmokeDischargerRows) return -1;
    return int32_t(system.reference);
}

int32_t workingDischarger(const Vehicle& v) {
    for (size_t c = 0; c < v.components.size(); ++c)
        if (dischargerRowOf(v, int32_t(c)) >= 0 && v.components[c].charges > 0 && v.isComponentWorking(int32_t(c)))
            return int32_t(c);
    return -1;
}

bool hasDischargerFacing(const Vehicle& v, float bearing, float tolerance) {
    for (size_t c = 0; c < v.components.size(); ++c) {
        if (dischargerRowOf(v, int32_t(c)) < 0 || v.components[c].charges == 0 || !v.isComponentWorking(int32_t(c)))
            continue;
        const int32_t loc = locationIndex(v.type->row, v.type->components[c].location);
        // The difference must be wrapped before the test: a bearing of 0.1 against a heading of
        // 6.2 is about 0.18 rad off, not 6.1.
        float off = bearing - (loc >= 0 ? v.chainHeading(loc) : v.heading());
        wrapAngleSigned(off);
        if (std::fabs(off) <= tolerance) return true;
    }
    return false;
}

uint32_t Vehicle::dischargerTask(CrewStation& s) {
    if (!ownerUnit) return 0;
    const uint32_t now = vehicleNow();
    for (size_t c = 0; c < components.size(); ++c) {
        const int32_t row = dischargerRowOf(*this, int32_t(c));
        if (row < 0 || now < components[c].extra) continue;
        if (dischargerGrenadeFor(ownerUnit->command, uint32_t(row)) == 0) continue;
        s.task = StationTask();
        s.task.kind = kTaskDischargers;
        s.task.valueA = uint8_t(c);
        s.hasTask = 1;
        return fireDischargers(s);
    }
    return 0;
}

uint32_t Vehicle::fireDischargers(CrewStation& s) {
    const size_t c = s.task.valueA;
    const int32_t row = dischargerRowOf(*this, int32_t(c));
    // Repeats the checks of dischargerTask, so a call with an outdated task returns before
    // anything changes. The row test comes before components[c] because it also proves the index
    // in range.
    if (!ownerUnit || row < 0 || vehicleNow() < components[c].extra) return 0;
    const UnitCommand& order = ownerUnit->command;
    const uint32_t g = dischargerGrenadeFor(order, uint32_t(row));
    if (g == 0) return 0;
    const SmokeDischargerRow& d = smokeDischargerRow(uint32_t(row));
    VehicleComponentState& state = components[c];
    // Capped by the charges left, so the loop cannot take them below 0. With n = 0 nothing is
    // launched, yet the order's count and the wait are still updated.
    const int32_t n = isComponentWorking(int32_t(c)) ? int32_t(std::min(d.perSalvo, state.charges)) : 0;

    // The salvo's bearing about the hull: the order's for an aimed kind, else
    // where the discharger's location points.
    const float hull = heading();
    const int32_t loc = locationIndex(type->row, type->components[c].location);
    float b = (loc >= 0 ? chainHeading(loc) : hull) - hull;
    // A plain smoke order has no angle by this point, so only the other kind can turn the salvo
    // away from the discharger's own heading.
    if (d.aimed && order.angle != -1.0f) b = order.angle - hull;
    const float elevation = d.elevationDeg * kDischargerDegToRad;
    const Vec3 here = WorldObject::position;
    if (n > 0 && d.soundCue != 0) playSoundCue(d.soundCue, here, true, 0, false, kNoExcludedSide);
    for (int32_t i = 0; i < n; ++i) {
        const float yaw = hull + dischargerFanBearing(b, n, i);
        Vec3 dir(std::cos(elevation) * std::cos(yaw), std::cos(elevation) * std::sin(yaw), std::sin(elevation));
        dir.deflectToward(weaponDraw01() * kDischargerTwoPi, weaponDraw01() * kLaunchScatterDeg * kDischargerDegToRad);
        // dir has unit length, which gives the one metre. The start is fixed before the yaw spread
        // below, so that spread turns the flight but not the launch point.
        const Vec3 start = here + dir + Vec3(0.0f, 0.0f, kLaunchRise);
        if (d.yawSpreadDeg > 0.0f) {
            const float turn = (weaponDraw01() * 2.0f - 1.0f) * d.yawSpreadDeg * kDischargerDegToRad;
            const float cs = std::cos(turn), sn = std::sin(turn);
            dir = Vec3(dir.x * cs - dir.y * sn, dir.x * sn + dir.y * cs, dir.z);
        }
        const float u1 = weaponDraw01(), u2 = weaponDraw01();
        const float speed = d.launchSpeed * randomFactorOf(d.speedSpread, u1, u2);
        vehicleGunneryWorld().launchGrenade(s.occupant, start, dir * speed, g);
        --state.charges;
    }
    setChargeNodes(int32_t(state.charges));
    if (n > 0) census::note(CensusCount::SmokeDischarged, tag.side, {}, uint64_t(n));

    // The salvo counts on the order; the last one ends it.
    uint32_t wait = 0, next = kStateSalvoFired;
    if (ownerUnit->advanceSmokeCount(uint32_t(n), d.salvos * d.perSalvo, true)) {
        // The longer wait wins: an interval of 4000 ms stays 4000, while an interval of 0 leaves
        // the drawn 1500 to 2000.
        wait = std::max(kLastSalvoWaitMs + drawBelow(kLastSalvoSpreadMs + 1), d.intervalMs);
        next = kStateOrderDone;
    } else {
        const float u1 = weaponDraw01(), u2 = weaponDraw01();
        wait = std::max(kLeastSalvoWaitMs, uint32_t(float(d.intervalMs) * randomFactorOf(0.1f, u1, u2)));
    }
    s.transition.enabled = 1;
    s.transition.setPeriod(wait);
    // The crewman's transition and the component get the same wait; other dischargers on the
    // vehicle keep their own times.
    state.extra = vehicleNow() + wait;
    return next;
}
