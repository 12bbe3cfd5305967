/*
 * Answers a vehicle crew's questions about aircraft and passes its fire on to them. Both sight
 * queries go through seesPoint, which looks from eye height towards the aircraft and cuts the line
 * at the map's edge. A found aircraft travels on as a TargetRef, which aircraftOf matches against
 * the battle's list before it is used again.
 */
#include "battle/support/battle_air_defence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/battle.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "units/id_registry.h"
#include "weapons/support/aircraft.h"

namespace {

// The line toward an aircraft is looked along from a man's eye over the point.
constexpr float kEyeHeight = 1.7f;

// The part of the segment from `from` to `to` inside the map's plan, from
// `from` on (`from` lies on the map): where it leaves the map, else `to`.
Vec3 clipToMap(const BattleMap& map, const Vec3& from, const Vec3& to) {
    float t = 1.0f;
    const Vec3 d = to - from;
    // Each axis can only shorten t, so the nearest edge crossed decides: from x 900 with a delta
    // of 400 on a map 1000 wide, t is 0.25. Height is scaled by the same t, which keeps the line's
    // slope.
    const auto limit = [&t](float start, float delta, float low, float high) {
        if (delta > 0.0f && start + delta > high) t = std::min(t, (high - start) / delta);
        if (delta < 0.0f && start + delta < low) t = std::min(t, (low - start) / delta);
    };
    limit(from.x, d.x, 0.0f, map.mapWidth);
    limit(from.y, d.y, 0.0f, map.mapHeight);
    return from + d * std::max(0.0f, t);
}

}  // namespace

bool BattleAirDefence::seesPoint(const Aircraft& a, uint32_t side, const Vec3& point) const {
    if (!a.overBattlefield() || a.side == side || !battle_.map) return false;
    const Vec3 eye = point + Vec3(0.0f, 0.0f, kEyeHeight);
    const Vec3 far = clipToMap(*battle_.map, eye, a.position);
    return lineOfSightUncached(*battle_.map, nullptr, eye, far, true, false, false, 2);
}

bool BattleAirDefence::nearestSpottingAircraft(uint32_t side, const Vec3& from, const AircraftPassOver& passOver,
                                               SpottingAircraft& out) const {
    float best = 1e24f;
    const Aircraft* found = nullptr;
    for (const Aircraft* a : battle_.primaryAircraft) {
        if (!a || !seesPoint(*a, side, from)) continue;
        if (passOver && passOver(a->supportId())) continue;
        const float dx = a->position.x - from.x, dy = a->position.y - from.y;
        // Squared distance in plan is enough for ordering, and height doesn't count. On a tie the
        // aircraft listed first stays.
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = a;
        }
    }
    if (!found) return false;
    out.ref = TargetRef();
    out.ref.kind = kTargetAircraft;
    out.ref.target = reinterpret_cast<uintptr_t>(found);
    out.position = found->position;
    return true;
}

int64_t BattleAirDefence::shotMarkerId(uint64_t supportId) {
    // Ids too large for the signed type also give -1, as converting them would not keep their
    // value.
    return supportId == kNoId || supportId > uint64_t(INT64_MAX) ? -1 : int64_t(supportId);
}

Aircraft* BattleAirDefence::aircraftOf(const TargetRef& ref) const {
    if (ref.kind != kTargetAircraft || ref.target == 0) return nullptr;
    // The stored address is only compared with the aircraft now listed, never followed, so a
    // reference to one that has left the list gives null.
    for (Aircraft* a : battle_.primaryAircraft)
        if (reinterpret_cast<uintptr_t>(a) == ref.target) return a;
    return nullptr;
}

bool BattleAirDefence::aircraftPoint(const TargetRef& ref, uint32_t side, const Vec3& from, Vec3& out) const {
    const Aircraft* a = aircraftOf(ref);
    if (!a || !seesPoint(*a, side, from)) return false;
    out = a->position;
    return true;
}

void BattleAirDefence::groundFire(const TargetRef& ref, float hitChance, uint32_t turretFlag, const Vec3& origin,
                                  uint32_t shooterSoldierId) {
    // Fire at an aircraft that is no longer listed has no effect.
    if (Aircraft* a = aircraftOf(ref)) a->takeGroundFire(hitChance, turretFlag, origin, shooterSoldierId);
}
