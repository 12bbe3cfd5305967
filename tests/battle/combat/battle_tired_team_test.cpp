// A team ordered to run across open ground on the village map: its men tire
// within the minute and the team goes on at the quick pace; one worn-out man
// slows the whole team from the start, so in the same minute it covers less
// ground than the fresh team does from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/battle_test_support.h"
#include "battle/phase_table.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "units/game_entity.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kTiredStepMs = 50;
// Order kinds of plain moves: a run (speed class 6) and the quick pace (class 5).
constexpr uint32_t kRunKind = 1, kQuickKind = 3;
// A man this worn (fatigue level 3) is past what a running team allows.
constexpr int32_t kWornOut = 3200000;

struct TiredRun {
    bool ran = false;
    uint32_t kindAtEnd = 0;
    float covered = 0.0f;  // metres the team's middle moved towards the goal
};

class BattleTiredTeamTest : public battletest::RiflemanBattleFixture {
protected:
    static Vec3 middleOf(const Team& t) {
        Vec3 c;
        for (const Soldier* s : t.soldiers) c = c + s->WorldObject::position / float(t.soldiers.size());
        return c;
    }

    // The team ordered to run 150 m over open ground for a computed minute;
    // one man worn out from the start when asked.
    TiredRun run(bool oneWornOut) {
        TiredRun out;
        env.mode = env.stored = 1;
        Battle* started = startSeededVillage(41);
        if (!started) return out;
        Battle& b = *started;
        Vec3 from, to;
        const bool found = battletest::findPointPair(b, 150.0f, from, to, [&](const Vec3& p, const Vec3& q) {
            using battletest::OpenGround;
            return battletest::openGroundAround(b, p, 6, OpenGround::Walkable) &&
                   battletest::openGroundAround(b, q, 6, OpenGround::Walkable) &&
                   battletest::openGroundAround(b, (p + q) * 0.5f, 6, OpenGround::Walkable);
        });
        if (!found) return out;
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 7, from,
                                                std::atan2(to.y - from.y, to.x - from.x));
        if (!team) return out;
        if (oneWornOut) team->soldiers[2]->fatigue = kWornOut;
        const uint32_t dest =
            b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x), BattleMap::roundToTile(to.y)).number;
        EntityOrder move;
        move.init(kRunKind, dest, -1.0f);
        team->queueOrder(move);
        const Vec3 start = middleOf(*team);
        const Vec3 way = (to - from) / std::hypot(to.x - from.x, to.y - from.y);
        // The minute is computed at the end of the orders phase, then replayed.
        b.endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kTiredStepMs);
            clock.advance(kTiredStepMs);
            b.update(kTiredStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);  // on to orders
        out.kindAtEnd = team->waypoints.empty() ? 0 : team->waypoints.front().kind;
        const Vec3 moved = middleOf(*team) - start;
        out.covered = moved.x * way.x + moved.y * way.y;
        out.ran = true;
        discard();
        return out;
    }
    enginetest::TestClock clock;
};

TEST_F(BattleTiredTeamTest, ARunningTeamTiresWithinAMinuteAndOneWornOutManSlowsItAtOnce) {
    const TiredRun fresh = run(false);
    if (!fresh.ran) GTEST_SKIP() << "no village map or no open ground for the run";
    const TiredRun tired = run(true);
    ASSERT_TRUE(tired.ran);
    std::printf("tired team: in a minute's run the fresh team covered %.1f m, with one worn-out man %.1f m\n",
                double(fresh.covered), double(tired.covered));
    EXPECT_EQ(fresh.kindAtEnd, kQuickKind) << "a minute's run wears the men down to the quick pace";
    EXPECT_EQ(tired.kindAtEnd, kQuickKind);
    EXPECT_GT(tired.covered, 10.0f) << "the slowed team still moves";
    EXPECT_GT(fresh.covered, tired.covered) << "the team that ran half a minute first is further on";
}

}  // namespace
