// The battle's start: the five game-clock timers armed with their periods, both
// sides' starting views (also for the second player of a hot-seat game), and
// the battle clock against the mission.
#include <cmath>

#include "../battle_test_support.h"
#include "engine/world/camera.h"

using namespace battletest;

namespace {

class BattleStartTest : public BattleFixture {};

TEST_F(BattleStartTest, StartArmsTheFiveGameClockTimersWithTheirPeriods) {
    struct Case {
        PeriodicTimer Battle::*timer;
        uint32_t period;
        bool randomPhase;  // starts at a random point of its period
    };
    const Case cases[] = {
        {&Battle::formationTimer, 15000, true}, {&Battle::reinforcementTimer, 5000, true},
        {&Battle::missionTimer, 2500, false},   {&Battle::sightCacheTimer, 60000, false},
        {&Battle::mapCacheTimer, 120000, false},
    };
    const uint32_t now = 40000;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Battle& b = make(kStartPlaceholderRow);
        b.seedRandom(seed);
        env.setGameTime(now);
        b.startFromScenario(false);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " period " << c.period);
            const PeriodicTimer& t = b.*(c.timer);
            EXPECT_EQ(t.periodMs, c.period);
            EXPECT_EQ(t.dueMs - t.startMs, c.period);
            if (c.randomPhase) {
                EXPECT_GT(t.dueMs, now);
                EXPECT_LE(t.dueMs, now + c.period);
            } else {
                EXPECT_EQ(t.startMs, now);
            }
        }
    }
}

TEST_F(BattleStartTest, FormationAndReinforcementPhasesFollowTheBattleSeed) {
    auto phases = [&](uint32_t seed) {
        Battle& b = make(kStartPlaceholderRow);
        b.seedRandom(seed);
        env.setGameTime(1000);
        b.armGameClockTimers();
        return std::make_pair(b.formationTimer.dueMs, b.reinforcementTimer.dueMs);
    };
    EXPECT_EQ(phases(11), phases(11));
    EXPECT_NE(phases(11), phases(12));
}

TEST_F(BattleStartTest, EachSideStartsAtItsScenarioView) {
    // Side 0 looks north from below the map's southern edge, side 1 south from
    // beyond its northern edge.
    const float views[12] = {500, -40, 60, 500, 500, 0, 500, 1040, 60, 500, 500, 0};
    for (uint32_t local : {0u, 1u}) {
        SCOPED_TRACE(local);
        env.side = local;
        env.mode = 2;
        Battle& b = make(kStartPlaceholderRow);
        b.setSideViews(views);
        b.startFromScenario(false);
        const Camera& main = b.view.mainCamera;
        const Camera& other = b.view.otherCamera;
        const float ownY = local == 0 ? -40.0f : 1040.0f, otherY = local == 0 ? 1040.0f : -40.0f;
        EXPECT_FLOAT_EQ(main.position.x, 500.0f);
        EXPECT_FLOAT_EQ(main.position.y, ownY);
        EXPECT_FLOAT_EQ(main.position.z, 60.0f);
        EXPECT_FLOAT_EQ(other.position.y, otherY);
        // Looking towards the map's centre, a little downwards.
        const Vec3 towardsCentre = Vec3(500, 500, 0) - main.position;
        const Vec3 forward = main.forward * (1.0f / main.forward.length());
        EXPECT_GT(forward.dot(towardsCentre * (1.0f / towardsCentre.length())), 0.999f);
    }
}

TEST_F(BattleStartTest, InHotSeatEachPlayerFindsHisSidesScenarioViewAtHisTurn) {
    const float views[12] = {500, -40, 60, 500, 500, 0, 500, 1040, 60, 500, 500, 0};
    env.side = 0;
    env.mode = 2;
    Battle& b = make(kStartPlaceholderRow);
    b.setSideViews(views);
    b.startFromScenario(false);
    auto sideSeen = [&] { return b.view.mainCamera.position.y < 500.0f ? 0u : 1u; };
    EXPECT_EQ(sideSeen(), env.side) << "the player at the controls sees from his side";
    const uint32_t first = env.side;
    // The second player takes the controls: his side's view, not where the
    // first player's camera was.
    b.view.mainCamera.position.x = 123.0f;
    b.swapHotSeatSides();
    ASSERT_NE(env.side, first);
    EXPECT_EQ(sideSeen(), env.side);
    EXPECT_FLOAT_EQ(b.view.mainCamera.position.x, 500.0f);
    EXPECT_FLOAT_EQ(b.view.mainCamera.position.z, 60.0f);
    EXPECT_EQ(b.view.current, &b.view.mainCamera);
    // Back to the first player: his camera where he left it.
    b.swapHotSeatSides();
    EXPECT_EQ(env.side, first);
    EXPECT_FLOAT_EQ(b.view.mainCamera.position.x, 123.0f);
}

TEST_F(BattleStartTest, AViewWithoutADirectionKeepsTheDefault) {
    Battle& b = make(kStartPlaceholderRow);
    const Vec3 before = b.sideViews[1].point;
    const float views[12] = {10, 20, 30, 40, 50, 30, 7, 7, 7, 7, 7, 7};
    b.setSideViews(views);
    EXPECT_EQ(b.sideViews[0].point, Vec3(10, 20, 30));
    EXPECT_NEAR(b.sideViews[0].direction.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(b.sideViews[1].point, before);
}

TEST_F(BattleStartTest, TheBattleClockStandsStillInSetUpRows) {
    struct Case {
        uint32_t row;
        uint32_t now;
        uint32_t elapsed, timeOfDaySec, timeOfDayMs;
        int32_t left, leftWithExtra;
    };
    // A 30-minute mission from 08:30 with 5 minutes of extra time.
    const Case cases[] = {
        {1, 90000, 0, 30600, 30600000, 1800, 2100},        // deployment
        {10, 90000, 90, 30690, 30690000, 1710, 2010},      // orders
        {5, 1830500, 1830, 32430, 32430500, -30, 270},     // continuous, past the length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Battle& b = make(c.row);
        b.mission.timeOfDayMinutes = 510;
        b.mission.lengthMinutes = 30;
        b.mission.extraTimeMinutes = 5;
        env.setGameTime(c.now);
        const BattleClockReading r = b.gameClock();
        EXPECT_EQ(r.elapsedSec, c.elapsed);
        EXPECT_EQ(r.timeOfDaySec, c.timeOfDaySec);
        EXPECT_EQ(r.timeOfDayMs, c.timeOfDayMs);
        EXPECT_EQ(r.leftSec, c.left);
        EXPECT_EQ(r.leftWithExtraSec, c.leftWithExtra);
    }
}

}  // namespace
