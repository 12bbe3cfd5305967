/*
 * Checks the fuzzy rules that turn range, threat, volume of fire, hit chance and effect into a
 * merit. The range memberships come first, since the threat set is built from them, then the rule
 * table and the merits it yields.
 */
#include <gtest/gtest.h>

#include "units/fire/fire_rules.h"

namespace {

TEST(FireRulesTest, DistanceMembershipsAtTypicalRanges) {
    struct Case {
        float range;
        float degrees[7];
    };
    // Neighbouring sets overlap and their degrees need not add up to 1: at 100 the second set is
    // full while both neighbours hold about a third.
    const Case cases[] = {
        {1.0f, {1, 0, 0, 0, 0, 0, 0}},
        {100.0f, {0.3356f, 1, 0.3333f, 0, 0, 0, 0}},
        {200.0f, {0, 0.5f, 1, 0.2727f, 0, 0, 0}},
        {500.0f, {0, 0, 0.25f, 0.875f, 0.4f, 0, 0}},
        {1000.0f, {0, 0, 0, 0.25f, 0.875f, 0.4f, 0}},
        {2000.0f, {0, 0, 0, 0, 0.25f, 0.875f, 0.4f}},
        {3200.0f, {0, 0, 0, 0, 0, 0.5f, 1}},
        {6000.0f, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        float m[7];
        fuzzyRangeMembership(m, c.range);
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(m[i], c.degrees[i], 0.0001f) << c.range << " set " << i;
    }
}

TEST(FireRulesTest, RuleTableCorners) {
    EXPECT_EQ(fireRuleTable[0], 0);
    // The index is 32 and 16 for the two high or low inputs, plus 4 times the threat, plus the
    // effect: 0 + 0 + 12 + 3 = 15, and 32 + 16 + 4 + 1 = 53 below.
    EXPECT_EQ(fireRuleTable[15], 4);   // low, low, threat 3, high effect
    EXPECT_EQ(fireRuleTable[31], 7);
    EXPECT_EQ(fireRuleTable[63], 7);
    EXPECT_EQ(fireRuleTable[53], 2);   // high, high, threat 1, small effect
}

TEST(FireRulesTest, MeritOfTelltaleInputs) {
    FireRuleInputs best;
    best.volume = 1.0f;
    best.hitChance = 1.0f;
    best.threat[3] = 1.0f;
    best.effect = 10.0f;
    EXPECT_FLOAT_EQ(evaluateFireRules(best), 7.0f);

    FireRuleInputs none = best;
    none.effect = 0.0f;
    EXPECT_FLOAT_EQ(evaluateFireRules(none), 0.0f);

    // Threat and effect alone still earn 4, the value of table entry 15.
    FireRuleInputs hopeless = best;
    hopeless.volume = 0.0f;
    hopeless.noHitChance = true;
    EXPECT_FLOAT_EQ(evaluateFireRules(hopeless), 4.0f);
}

TEST(FireRulesTest, ThreatSetBlendsTheBandsLevels) {
    float m[7];
    fuzzyRangeMembership(m, 100.0f);
    // Pairs with the bands by index: level 3 takes the first band's 0.3356, level 2 the second's
    // 1. The level 0 bands have no membership at 100, so threat[0] stays 0.
    const int32_t levels[7] = {3, 2, 1, 0, 0, 0, 0};
    float threat[4];
    buildThreatSet(m, levels, threat);
    EXPECT_NEAR(threat[3], 0.3356f, 0.0001f);
    EXPECT_NEAR(threat[2], 1.0f, 0.0001f);
    EXPECT_NEAR(threat[1], 0.3333f, 0.0001f);
    EXPECT_FLOAT_EQ(threat[0], 0.0f);
}

}  // namespace
