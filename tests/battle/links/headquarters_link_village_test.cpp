// A rifle team and its formation's headquarters team on the village map: the
// battle's computed minutes keep the team's link to its headquarters while the
// two stand within shouting distance, lose it once the team stands beyond it
// and give it back when the team is near again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/village_crossing.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kLinkStepMs = 50;
// Speech with the headquarters: 2 is by voice.
constexpr uint32_t kLinkByVoice = 2;

class HeadquartersLinkVillageTest : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    // One computed minute and its replay, back to the orders.
    void minute(Battle& b) {
        b.endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kLinkStepMs);
            clock.advance(kLinkStepMs);
            b.update(kLinkStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);
    }
    static float apart(Team& a, Team& b) {
        Vec3 p, q;
        a.centroid(p);
        b.centroid(q);
        return std::hypot(p.x - q.x, p.y - q.y);
    }
    enginetest::TestClock clock;
};

TEST_F(HeadquartersLinkVillageTest, ATeamCutOffFromItsHeadquartersLosesItsLinkAndRegainsItBackInRange) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(villagetest::villageCrossing(b, 160.0f, from, to));
    const Vec3 along = (to - from) / (to - from).length();

    // Units of the formation's first platoon: their headquarters is linked to
    // in full (sight, voice, radio), not by radio alone.
    UnitSpec spec = battletest::rifleTeamSpec(1);
    spec.formationA = 0;
    Formation* f = b.forceMaker->makeFormation(1, 0, 1, 0, 1, "first platoon", 0, false);
    ASSERT_NE(f, nullptr);
    Team* hq = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 1, spec);
    Team* team = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 2, spec);
    ASSERT_TRUE(hq && team);
    b.forceMaker->joinFormation(*hq, *f);
    b.forceMaker->joinFormation(*team, *f);
    // Listed by the formation and naming it: the headquarters is the first member.
    EXPECT_EQ(hq->formation, f);
    EXPECT_EQ(team->formation, f);
    ASSERT_EQ(f->headquartersEntity(), hq);
    EXPECT_TRUE(hq->isFormationHeadquarters(false));
    EXPECT_FALSE(team->isFormationHeadquarters(false));

    const float heading = std::atan2(along.y, along.x);
    b.forceMaker->placeUnit(*hq, from, heading);
    b.forceMaker->placeUnit(*team, from + along * 40.0f, heading);
    uint8_t flags[4];
    team->statusFlags(flags);
    const bool radio = flags[0] != 0 || flags[1] != 0;

    // {where the team walks to, in metres from its headquarters; speech
    // expected by voice}. Shouting carries 50 m between units that do not
    // hold their fire.
    struct Stand {
        float metres;
        bool voice;
    };
    const Stand stands[] = {{40.0f, true}, {68.0f, false}, {36.0f, true}};
    for (const Stand& s : stands) {
        if (&s != &stands[0]) {
            const Vec3 at = from + along * s.metres;
            Waypoint w;
            w.kind = 7;  // a plain move
            w.isCell = 1;
            w.cell = b.map->cellGrid.cellAtTile(BattleMap::roundToTile(at.x), BattleMap::roundToTile(at.y)).number;
            team->appendWaypoint(w);
        }
        minute(b);
        const float r = apart(*hq, *team);
        std::printf("team %.1f m from its headquarters: sight %u speech %u data %u\n", r, team->situation.a,
                    team->situation.b, team->situation.c);
        ASSERT_EQ(s.voice, r < 50.0f) << "the team walked to " << s.metres << " m";
        if (s.voice) {
            EXPECT_EQ(team->situation.b, kLinkByVoice) << "at " << r << " m";
        } else {
            EXPECT_NE(team->situation.b, kLinkByVoice) << "at " << r << " m";
            if (!radio) EXPECT_EQ(team->situation.b, 0u) << "no radio: cut off";
        }
        EXPECT_EQ(team->situation.e, 0u) << "the link is to its own headquarters";
    }
}

}  // namespace
