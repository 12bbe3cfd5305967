// What an impact sounds like, by the struck surface and the striking energy,
// and the drifting puffs a smoke round leaves where it lands.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class UniformSource;

// The cue of a hit that does not go through: 87 soft or masonry, 89 concrete,
// 90..93 metal by energy. r is a uniform draw in [0, 1).
uint32_t impactSoundCue(uint32_t surfaceRow, float massKg, float speed, float r);
// The cue of a hit that goes through: 88, or 94..101 for metal by energy.
uint32_t penetrationSoundCue(uint32_t surfaceRow, float massKg, float speed, float r);

// One puff of an impact's smoke.
struct ImpactPuff {
    uint32_t delayMs = 0;
    uint32_t lifeMs = 0;
    Vec3 velocity;
    float size = 0.0f;
    float opacity = 0.0f;
};
// The weather the puffs drift in: the mission's wind-strength row (0 calm .. 4
// strong) and the weather row's puff factor.
struct PuffWeather {
    uint32_t windRow = 0;
    float puffFactor = 1.0f;
};
// The puffs of one impact of a smoke round: amount is the round's mass times its
// kind's puff yield; none for no amount.
std::vector<ImpactPuff> planImpactDust(bool heavy, uint32_t kind, bool light, float amount, const PuffWeather& weather,
                                       UniformSource& random);
