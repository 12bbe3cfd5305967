// The flight rules of a thrown grenade or charge: the throw that lands it on
// its target, what the ground or a bridge deck does to it, and its fuse.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

struct GrenadeThrow {
    Vec3 velocity;        // m/s
    float angle = 0.0f;   // radians above the horizontal
    float speed = 0.0f;   // m/s
};

// The throw from start to target of a grenade row by a thrower of a posture.
// On level or falling ground the arc ends at the target (the speed is worked
// out for the arc and may exceed the throwing speed); a higher target raises
// the arc in 5 degree steps until the arc at full speed clears it. Inside a
// building the arc is flat (10 degrees, at most 20); a steep throw starts at 30
// degrees wherever it is.
GrenadeThrow solveGrenadeThrow(uint32_t grenadeRow, uint32_t posture, const Vec3& start, const Vec3& target,
                               bool steep, bool inBuilding);

enum class GrenadeContact : uint8_t {
    Bounced,  // the velocity was turned back up, and slowed
    Stopped,  // it lies where it fell
    GoesOff,  // a row that bursts on contact
};
// The ground under the grenade: a row that bursts on contact goes off; hard
// ground keeps 40 % of the speed and turns the fall back up; other ground stops
// it dead.
// The turn a thrown grenade makes each 100 ms in flight: end over end about
// the horizontal axis across its throw, at a rate and with a wobble that the
// salt (its id) picks, the whole eased 30 % of the way back toward no turn.
// Drawn from nothing random: the tumble only shows, and no battle draw moves.
Quaternion grenadeTumble(const Vec3& velocity, uint32_t salt);

GrenadeContact grenadeGroundContact(uint32_t grenadeRow, bool hardGround, Vec3& velocity);
// A bridge deck: bursts as on the ground, else bounces keeping 55 %.
GrenadeContact grenadeDeckContact(uint32_t grenadeRow, Vec3& velocity);

// Milliseconds from the start of the fuse to the burst for a draw in [0, 1):
// anywhere within the row's fuse time (at least 1 ms of it).
uint32_t grenadeFuseDelay(uint32_t grenadeRow, float draw);
// The fuse starts once the grenade falls within this height of the surface.
constexpr float kGrenadeFuseHeight = 2.5f;

// The rating of a vehicle's charge-store row that feeds its dischargers: the
// grenade row it stores, the speed (m/s) it sends them off at, its multiplier
// and its count of charges.
float rateDischargerRow(uint32_t grenadeRow, float launchSpeed, float multiplier, float count);
