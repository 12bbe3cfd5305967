// The fuzzy rule base of the fire decision: the sets its four inputs are read
// into, the distance sets the threat input is built on, the 64 rules, and the
// merit (0..7) read from the result.
#pragma once

#include <cstdint>

#include "core/math/fuzzy_logic.h"

enum class FuzzyShape : uint8_t { FallingRamp, Triangle, RisingRamp };

struct FuzzySetShape {
    FuzzyShape shape;
    float a, b, c;  // c unused by the ramps
    float degree(float x) const;
};

extern const FuzzySetShape fuzzyDistanceSets[7];
extern const FuzzySetShape fireEffectSets[4];   // EffectNone, EffectSmall, EffectGood, EffectHigh
extern const FuzzySetShape fireHitSets[2];      // HitLow, HitHigh
extern const FuzzySetShape fireVolumeSets[2];   // VolumeLow, VolumeHigh
// Consequents by volume, hit chance, threat level, effect (the last fastest).
extern const int32_t fireRuleTable[64];

// The degrees of a range in the seven distance sets.
void fuzzyRangeMembership(float out[7], float range);
// The four-level threat set from the distance memberships and the threat level
// of each of the seven bands.
void buildThreatSet(const float membership[7], const int32_t levels[7], float threat[4]);

struct FireRuleInputs {
    float volume = 0.0f;     // rounds the weapon can put out
    float hitChance = 0.0f;
    bool noHitChance = false;
    float threat[4] = {};
    float effect = 0.0f;
};
// The merit of one (candidate, ammunition) pair: the centroid of the rule output.
float evaluateFireRules(const FireRuleInputs& in);
