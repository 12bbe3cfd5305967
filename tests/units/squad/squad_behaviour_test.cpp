// Pressure that pins a unit down, the halt on contact, the start delay that
// runs down during the turn, and the squad as its teams' condition.
#include <gtest/gtest.h>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

class SquadBehaviourTest : public SquadFixture {
protected:
    class CoverWorld : public SquadTestWorld {
    public:
        using SquadTestWorld::SquadTestWorld;
        std::map<uint32_t, float> cover;
        float cellCoverFactor(uint32_t c) const override {
            auto it = cover.find(c);
            return it == cover.end() ? 0.0f : it->second;
        }
    };
    void pressTeam(Team* t, float level) {
        t->pressureEvents.events.clear();
        t->pressureEvents.events.push_back({level, 0});
    }
};

TEST_F(SquadBehaviourTest, APinnedUnitsThresholdFallsWithItsCover) {
    CoverWorld cw(env);
    installTeamWorld(&cw);
    Team* t = teamWith(2, 1);
    // The team's soldiers stand in cell 0 (the environment's cells of 8 m).
    cw.cover[0] = 0.5f;
    struct Case {
        float pressure;
        bool pinned;
    };
    // 100 x (0.9 - 0.4 x 0.5) = 70
    for (const Case c : {Case{70.0f, false}, Case{70.1f, true}, Case{20.0f, false}}) {
        pressTeam(t, c.pressure);
        EXPECT_EQ(unitIsPinnedDown(*t), c.pinned) << c.pressure;
    }
    // A generated waypoint is never held up.
    Waypoint w;
    w.isCell = 1;
    w.generated = 1;
    t->pushWaypoint(w);
    pressTeam(t, 99.0f);
    EXPECT_FALSE(unitIsPinnedDown(*t));
    installTeamWorld(&world);
}

// The test skips the cells of a unit whose pressure is under the threshold
// at full cover; at the edges it answers as the threshold of its own cover.
TEST_F(SquadBehaviourTest, TheThresholdAtFullCoverIsTheEdgeBelowWhichNobodyIsPinned) {
    CoverWorld cw(env);
    installTeamWorld(&cw);
    Team* t = teamWith(2, 1);
    Squad& q = squadOf({3, 2, 1});
    struct Case {
        float cover;
        float pressure;
        bool pinned;
    };
    // 100 x (0.9 - 0.4 x 1) = 50 at full cover; 90 without.
    const Case cases[] = {
        {1.0f, 49.999f, false}, {1.0f, 50.01f, true}, {1.0f, 49.99f, false}, {0.0f, 50.01f, false},
        {0.0f, 90.0f, false}, {0.0f, 90.01f, true}, {0.999f, 50.05f, true}, {0.5f, 70.01f, true},
    };
    for (const Case& c : cases) {
        cw.cover[0] = c.cover;
        pressTeam(t, c.pressure);
        EXPECT_EQ(unitIsPinnedDown(*t), c.pinned) << "team, cover " << c.cover << ", pressure " << c.pressure;
        for (Team* member : q.teams) pressTeam(member, c.pressure);
        // The squad's cover is its teams' average weighted by members.
        EXPECT_EQ(unitIsPinnedDown(q), c.pinned) << "squad, cover " << c.cover << ", pressure " << c.pressure;
    }
    installTeamWorld(&world);
}

TEST_F(SquadBehaviourTest, AGoodCellCloseByLowersTheCoverThatCounts) {
    CoverWorld cw(env);
    installTeamWorld(&cw);
    Team* t = teamWith(2, 1);
    cw.cover[0] = 0.5f;
    cw.cover[9] = 1.0f;
    env.cellPositions[9] = Vec3(20.0f, 0.0f, 0.0f);
    Waypoint w;
    w.isCell = 1;
    w.cell = 9;
    t->pushWaypoint(w);
    // g = 1.0 - 20 / 40 = 0.5: cover 0.5 - 0.5 = 0, threshold 90.
    pressTeam(t, 80.0f);
    EXPECT_FALSE(unitIsPinnedDown(*t)) << "without the cell the threshold is 70";
    installTeamWorld(&world);
}

TEST_F(SquadBehaviourTest, ASquadIsPinnedByItsTeamsWeightedPressure) {
    Squad& q = squadOf({3, 1});
    // Without cover the threshold is 90: (3 x 100 + 1 x 60) / 4 = 90 is not above it, 100 is.
    pressTeam(q.teams[0], 100.0f);
    pressTeam(q.teams[1], 60.0f);
    EXPECT_FALSE(unitIsPinnedDown(q));
    pressTeam(q.teams[1], 100.0f);
    EXPECT_TRUE(unitIsPinnedDown(q));
    EXPECT_TRUE(unitIsPinnedDown(*q.teams[1])) << "a team in a squad answers with its squad's pressure";
    q.pushWaypoint(Waypoint());
    q.waypoints.front().isCell = 1;
    env.phase = 2;
    q.update(50);
    EXPECT_EQ(q.state, kSquadIdle) << "a pinned squad does not start its move";
    pressTeam(q.teams[0], 10.0f);
    q.update(50);
    EXPECT_EQ(q.state, kSquadMoving);
}

TEST_F(SquadBehaviourTest, TheStartDelayRunsDownOnlyDuringTheTurn) {
    Squad& q = squadOf({2, 2});
    q.ownStartDelay = 700;
    env.phase = 1;
    q.update(500);
    EXPECT_EQ(q.ownStartDelay, 700);
    env.phase = 2;
    q.update(500);
    EXPECT_EQ(q.ownStartDelay, 200);
    q.update(500);
    EXPECT_EQ(q.ownStartDelay, 0);
    q.ownStartDelay = -1;
    q.update(500);
    EXPECT_EQ(q.ownStartDelay, -1) << "waiting for orders does not run down";
}

TEST_F(SquadBehaviourTest, HaltingOnContactStopsTheSquadAndHoldsFireWhereAsked) {
    Squad& q = squadOf({2, 2});
    Waypoint w;
    w.isCell = 1;
    w.cell = 5;
    q.pushWaypoint(w);
    q.command.kind = kCommandArea;
    unitHaltOnContact(*q.teams[1]);
    EXPECT_TRUE(q.waypoints.empty());
    EXPECT_EQ(q.command.kind, uint32_t(kCommandArea)) << "without hold fire it only stops";
    EXPECT_EQ(q.holdFireFlag, 0);
    w.holdFire = 1;
    q.pushWaypoint(w);
    unitHaltOnContact(q);
    EXPECT_TRUE(q.waypoints.empty());
    EXPECT_EQ(q.holdFireFlag, 1);
    EXPECT_EQ(q.command.kind, uint32_t(kCommandNone));
}

TEST_F(SquadBehaviourTest, AHeavyPressureEventHaltsAnAdvancingSquad) {
    Squad& q = squadOf({2, 2});
    Waypoint w;
    w.isCell = 1;
    w.kind = 9;  // an assault: speed class 3
    q.pushWaypoint(w);
    q.teams[0]->addPressure(false, 5.0f);
    EXPECT_FALSE(q.waypoints.empty()) << "5 is below (0.9 - 0.05) x 10";
    q.teams[0]->addPressure(false, 9.0f);
    EXPECT_TRUE(q.waypoints.empty());
}

}  // namespace
