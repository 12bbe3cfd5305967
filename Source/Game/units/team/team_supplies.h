// One ammunition question put to a team: does anyone hold a type, how many
// rounds could a weapon get, which rounds could it fire, or take rounds for
// it. The scan asks the team's members, then (when allowed wide) the other
// soldiers of its formation, nearby vehicles and the nearest ammunition dump.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "units/supply/ammo_tally.h"

class Soldier;
class Weapon;

enum class SupplyKind : uint32_t { HoldsType = 0, CountRounds = 1, GatherTally = 2, TakeForWeapon = 3, TakeOfType = 4 };

struct SupplyRequest {
    // Supplies within 22.627417 m of the point can be had (the squared reach).
    static constexpr float kReachSquared = 511.99997f;
    static constexpr float kReach = 22.627417f;

    SupplyKind kind = SupplyKind::HoldsType;
    uint8_t allowWide = 0;           // beyond the team: formation, vehicles, dump
    uint8_t includeOutOfAction = 0;  // members out of action too (always within reach)
    const Vec3* point = nullptr;     // where the supplies must be; null: members in action only
    Weapon* weapon = nullptr;        // the weapon the rounds are for
    uint8_t addLoaded = 0;           // gather: the weapon's loaded rounds added at the end
    uint8_t vehicleOnly = 0;         // gather: only the dump and the ammunition bearers
    int32_t wanted = 0;              // take: rounds still wanted
    uint32_t ammunitionType = 0;     // 552: the first type the weapon accepts
    Soldier* receiver = nullptr;     // take: who gets what vehicles and dumps give
    int32_t result = 0;              // found (1), rounds counted, or rounds taken from soldiers
    AmmoTally tally;                 // gather: the usable rounds
};
