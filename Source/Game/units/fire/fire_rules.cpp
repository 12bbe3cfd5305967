/*
 * Holds the fuzzy sets and rule table behind the fire decision and runs them. A range becomes
 * degrees in seven distance bands, buildThreatSet turns these and the threat levels into a
 * four-part set, and evaluateFireRules combines such a set with volume, hit chance and effect into
 * one merit.
 */
#include "units/fire/fire_rules.h"

const FuzzySetShape fuzzyDistanceSets[7] = {
    {FuzzyShape::FallingRamp, 1.0f, 150.0f, 0.0f},    {FuzzyShape::Triangle, 1.0f, 100.0f, 300.0f},
    {FuzzyShape::Triangle, 50.0f, 200.0f, 600.0f},    {FuzzyShape::Triangle, 125.0f, 400.0f, 1200.0f},
    {FuzzyShape::Triangle, 300.0f, 800.0f, 2400.0f},  {FuzzyShape::Triangle, 600.0f, 1600.0f, 4800.0f},
    {FuzzyShape::RisingRamp, 1200.0f, 3200.0f, 0.0f},
};
const FuzzySetShape fireEffectSets[4] = {
    {FuzzyShape::FallingRamp, 0.0f, 0.15f, 0.0f},
    {FuzzyShape::Triangle, 0.0f, 0.15f, 2.0f},
    {FuzzyShape::Triangle, 0.15f, 2.0f, 10.0f},
    {FuzzyShape::RisingRamp, 2.0f, 6.0f, 0.0f},
};
const FuzzySetShape fireHitSets[2] = {{FuzzyShape::FallingRamp, 0.15f, 1.0f, 0.0f},
                                      {FuzzyShape::RisingRamp, 0.0f, 1.0f, 0.0f}};
const FuzzySetShape fireVolumeSets[2] = {{FuzzyShape::FallingRamp, 0.0f, 1.0f, 0.0f},
                                         {FuzzyShape::RisingRamp, 0.0f, 1.0f, 0.0f}};

// Entries are indexes into the eight merit degrees, so they must stay within 0 to 7.
const int32_t fireRuleTable[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 3, 4,  // low volume, low hit chance
    0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 3, 4, 0, 5, 6, 7,  // low volume, high hit chance
    0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 2, 3, 0, 2, 3, 4,  // high volume, low hit chance
    0, 1, 2, 3, 0, 2, 3, 5, 0, 3, 5, 6, 0, 5, 6, 7,  // high volume, high hit chance
};

// The outer comparisons come before the divisions, so a ramp with equal limits never divides by
// zero. Ramps ignore c.
float FuzzySetShape::degree(float x) const {
    switch (shape) {
    case FuzzyShape::FallingRamp:
        if (x <= a) return 1.0f;
        if (x >= b) return 0.0f;
        return 1.0f - (x - a) / (b - a);
    case FuzzyShape::Triangle:
        if (x <= a || x >= c) return 0.0f;
        if (x <= b) return (x - a) / (b - a);
        return 1.0f - (x - b) / (c - b);
    case FuzzyShape::RisingRamp:
        if (x <= a) return 0.0f;
        if (x >= b) return 1.0f;
        return (x - a) / (b - a);
    }
    return 0.0f;
}

void fuzzyRangeMembership(float out[7], float range) {
    for (int i = 0; i < 7; ++i) out[i] = fuzzyDistanceSets[i].degree(range);
}

// The one-element unit set, always at degree 1, lets the two-input rule function work with
// distance alone.
void buildThreatSet(const float membership[7], const int32_t levels[7], float threat[4]) {
    for (int i = 0; i < 4; ++i) threat[i] = 0.0f;
    float m[7];
    for (int i = 0; i < 7; ++i) m[i] = membership[i];
    float one = 1.0f;
    FuzzySet bands{7, m}, unit{1, &one}, out{4, threat};
    applyFuzzyRules2(levels, bands, unit, out);
}

float evaluateFireRules(const FireRuleInputs& in) {
    float volume[2] = {fireVolumeSets[0].degree(in.volume), fireVolumeSets[1].degree(in.volume)};
    // The preset means fully low and not at all high, the same degrees a hit chance of 0 would
    // give.
    float hit[2] = {1.0f, 0.0f};
    if (!in.noHitChance) {
        hit[0] = fireHitSets[0].degree(in.hitChance);
        hit[1] = fireHitSets[1].degree(in.hitChance);
    }
    float threat[4] = {in.threat[0], in.threat[1], in.threat[2], in.threat[3]};
    float effect[4];
    for (int i = 0; i < 4; ++i) effect[i] = fireEffectSets[i].degree(in.effect);
    float merit[8] = {};
    FuzzySet v{2, volume}, h{2, hit}, t{4, threat}, e{4, effect}, out{8, merit};
    applyFuzzyRules4(fireRuleTable, v, h, t, e, out);
    return fuzzyIndexCentroid(out);
}
