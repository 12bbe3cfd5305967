// The rules of a grenade throw: how far a soldier throws from each posture,
// the posture he throws from (as low as still reaches the point), and the
// error of the throw (its length and direction).
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"

// A grenade row's standing throw distance from a posture: kneeling 0.85 of
// it, prone 0.7.
float grenadeThrowDistanceFrom(float standingDistance, uint32_t posture);

// The posture of an aimed throw over the distance: a standing soldier in a
// building kneels; then as low as the throw still reaches.
uint32_t throwingPosture(uint32_t posture, bool standingInBuilding, float standingDistance, float distance);

// The most an aimless grenade is thrown ahead.
constexpr float kAimlessThrowLimit = 25.0f;
constexpr float kThrowDirectionErrorMaxDegrees = 15.0f;

// Where the grenade is thrown at from the release point S toward the throw
// point: the length off by up to a quarter either way, the direction by up to
// 15 degrees (below 7.5 three times in four). A soldier put out of action
// with the grenade in his hand drops it within 3 m of it.
Vec3 grenadeThrowTarget(const Vec3& release, const Vec3& throwPoint, bool outOfAction, UniformSource& draws);
