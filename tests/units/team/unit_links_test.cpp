// The radio and data-link rules of a unit's link to its headquarters.
#include <gtest/gtest.h>

#include "units/team/unit_links.h"

namespace {

// Checks three free functions against hand-picked inputs. radioLinkChance turns a warfare strength
// and two flags into a chance, radioLinks weighs a chance against a draw, and dataLinkLevel takes
// gear flags, strength and draw together and returns a level from 0 to 2. The draw is passed in as
// an argument, so no result here depends on a random generator.
TEST(UnitLinkRules, RadioChancesFollowTheEnemysWarfare) {
    struct Case {
        uint32_t warfare;
        bool held, both;
        float chance;
    };
    const Case cases[] = {{1, true, true, 0.993f}, {1, false, false, 0.04f}, {2, true, false, 0.0f},
                          {2, false, true, 0.04f}, {0, true, true, 0.994f},  {0, false, false, 0.09f},
                          {7, true, false, 0.992f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(radioLinkChance(c.warfare, c.held, c.both), c.chance) << c.warfare;
    // Strength 3 jams every radio link.
    for (bool held : {false, true})
        for (bool both : {false, true}) EXPECT_EQ(radioLinkChance(3, held, both), 0.0f);
}

// With the second argument false the draw plays no part: 0.04 links even against 0.99, and only a
// zero chance fails. With it true the draw must fall below the chance, so 0.01 links and 0.5 does
// not.
TEST(UnitLinkRules, OutsideTheTurnAPositiveChanceAlwaysLinks) {
    EXPECT_TRUE(radioLinks(0.04f, false, 0.99f));
    EXPECT_FALSE(radioLinks(0.0f, false, 0.0f));
    EXPECT_FALSE(radioLinks(0.04f, true, 0.5f));
    EXPECT_TRUE(radioLinks(0.04f, true, 0.01f));
}

TEST(UnitLinkRules, DataLinksByGearAndWarfare) {
    struct Case {
        bool third, fourth;
        uint32_t warfare;
        float draw;
        uint32_t level;
    };
    const Case cases[] = {
        {true, false, 0, 0.9f, 2}, {true, false, 3, 0.0f, 0},  // strength 3: no link of kind 2
        {true, true, 2, 0.1f, 2},  {true, true, 2, 0.5f, 0},   // falls through to the fourth flag, jammed at 2
        {false, true, 0, 0.9f, 1}, {false, true, 1, 0.3f, 1}, {false, true, 1, 0.4f, 0},
        {false, false, 0, 0.0f, 0},
    };
    // At strength 1 the fourth flag links with a draw of 0.3 and not with 0.4, so its limit lies
    // between the two.
    for (const Case& c : cases)
        EXPECT_EQ(dataLinkLevel(c.third, c.fourth, c.warfare, c.draw), c.level)
            << c.third << c.fourth << " " << c.warfare << " " << c.draw;
}

}  // namespace
