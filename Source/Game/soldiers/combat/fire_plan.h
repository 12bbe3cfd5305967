// A soldier's fire plan: the short queue of bursts he fires at one target,
// worked out once by a small fuzzy rule base from the target's class, its
// distance and the kind of weapon; the rounds due each tick within a burst;
// the time he aims again between bursts; and how soon he looks for a new
// target when the plan is spent.
//
// An entry of 0 is one aimed round, n of 2 or more a burst of n rounds, -1 an
// aimed round fired whose entry waits for the weapon to cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/uniform_source.h"
#include "core/time/periodic_timer.h"

enum class FirePlanTarget : uint32_t { Place = 0, Soldier = 1, Armour = 2 };

// What the plan reads of the weapon, the soldier's unit and the target.
struct FirePlanInputs {
    FirePlanTarget target = FirePlanTarget::Soldier;
    float distance = 100.0f;          // to the target's aim point
    bool vehicleMounted = false;
    bool deployed = false;
    bool hasSight = false;
    bool marksman = false;
    bool flamethrower = false;
    float maxRange = 500.0f;          // of the weapon's first usable type
    int32_t magazineSize = 5;
    int32_t automaticColumn = 0;      // its class's automatic column: 2 or more fires bursts
    bool heavyClass = false;
    int32_t burstLimit = 10;          // most bursts in one plan
    bool rateDriven = false;          // its class's bursts follow the rate of fire
    float rateOfFire = 0.0f;          // rounds a minute
    int32_t barrels = 0;              // 0 for a single barrel
    int32_t roundsLoaded = 0;
    bool unassisted = false;          // needs an assistant and has none at hand
    bool underAreaCommand = false;    // the unit fires on an area under orders
    bool fireMissionArtillery = false;
    bool vehicleTarget = false;
    float unitBurstFactor = 1.0f;     // of the unit's condition
};

// The entries of a new plan, front first.
std::vector<int32_t> planFireBursts(const FirePlanInputs& in, UniformSource& draws);

// The floor of a burst's size from the rate of fire (R of the rule): very
// fast weapons fire a second's worth in one burst and one burst only, which
// sets the unit's burst factor and the burst count to 1.
float burstFloorForRate(float rateOfFire, float& burstFactor, float& burstCount);

// The aiming time between the entries of a plan after the first.
uint32_t reaimTimeMs(uint32_t aimTimeMs, UniformSource& draws);

// The aiming time before an entry: the weapon's aim time for the first, the
// short re-aim for the others; 100 ms for an artillery piece on a fire mission.
uint32_t aimTimerPeriodMs(bool firstEntry, uint32_t aimTimeMs, bool fireMissionArtillery, UniformSource& draws);

// The chance that a soldier whose plan is spent looks for a target again at
// once, from how well he rated the engagement.
float quickReengageChance(float engagementScore);

// A spent plan of a well-rated engagement brings the soldier's next look for
// a target forward: with the quick re-engagement chance (never for a
// flamethrower) his reaction timer falls due within 500 ms. True when it did.
bool hastenReengagement(PeriodicTimer& reactionTimer, uint32_t nowMs, float engagementScore, bool flamethrower,
                        float draw);

// Rounds due this tick in the burst at the front of the plan.
struct BurstClock {
    uint32_t startTime = 0;  // 0: no burst under way
    int32_t startRounds = 0;
};
struct RoundsDue {
    int32_t count = 0;
    bool entryDone = false;
};
RoundsDue roundsDueInBurst(int32_t& front, BurstClock& clock, uint32_t nowMs, uint32_t frameDeltaMs,
                           float rateOfFire);

// Takes the finished front entry off the plan; true when the plan is spent.
// An emptied plan (its weapon taken away during the burst) is spent, not a
// fault.
bool completeFrontEntry(std::vector<int32_t>& plan);
