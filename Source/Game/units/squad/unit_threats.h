// The weights a unit gives the threats around it when it looks for cover:
// how the age of a sighting, the danger level of the enemy's weapons at the
// range and the nearness of an enemy soldier count.
#pragma once

#include <cstdint>

// A sighting's weight by its age: 1 when fresh, falling to 0.1 at 300 s and
// staying there.
float threatAgeFactor(uint32_t ageMs);
// The weight of a weapon danger level (level 3 weighs 1).
float threatLevelWeight(int32_t level);
// An enemy soldier in action within 500 m threatens by his distance alone;
// farther he adds nothing (0). Closer than a metre counts as a metre, so
// that a soldier standing on the point does not weigh infinitely.
float nearbySoldierThreatWeight(float distance);
// Enemy soldiers farther than this add no threat of their own.
constexpr float kNearbySoldierThreatRange = 500.0f;

// Scores of the cover search that mark a cell rather than rate it.
constexpr float kThreatScoreUnscored = -99999.0f;
constexpr float kThreatScoreThreatCell = -88888.0f;
constexpr float kThreatScoreExcluded = -77777.0f;
constexpr float kThreatScoreOutsideBuilding = -66666.0f;
