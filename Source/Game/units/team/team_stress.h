// The small sums of a team's supplies and stress that depend on nothing but
// their inputs: the rounds handed over in one step, and the time a team
// needs to breach an obstacle.
#pragma once

#include <cstdint>
#include <vector>

// Rounds of an ammunition type handed over in one step: as many as weigh
// 2.5 lb (at least 1, at most the rounds wanted); 0 when none are wanted or
// the projectile mass is no mass at all (0, negative or not a number).
int32_t roundsPerStep(float projectileMassKg, int32_t wanted);

// How much longer than a middling soldier a man of the level (0..5, higher
// levels taken as 5) takes over an obstacle or a minefield.
float levelClearingFactor(uint32_t level);

// A member who can work on an obstacle: his level (0..5) and whether his
// role is an engineer's.
struct BreachWorker {
    uint32_t level = 2;
    bool engineer = false;
};

// Seconds the best of the workers needs to breach, stretched by the pressure
// level (2 % a point); 600 s before the pressure without workers.
uint32_t breachSeconds(const std::vector<BreachWorker>& workers, float pressureLevel);
