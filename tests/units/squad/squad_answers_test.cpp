// The squad's answers combined from its teams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

// Checks how a squad turns its teams' and soldiers' answers into one of its own: facing, level,
// stress, pressure, vehicle and leader. Each test builds squads from a list of team sizes, changes
// the soldiers' facts or the teams' counters, and then asks the squad again. Averages are mostly
// weighted by members in action, so much of the code deals with what is left when nobody is. The
// last test follows a command the other way, from a halted squad down to the timers of its teams.
class SquadAnswersTest : public SquadFixture {
protected:
    // Heading and direction vector are set together so that they agree, whichever of the two an
    // answer is built from.
    void faceTeam(Team* t, float heading) {
        for (Soldier* s : t->soldiers) {
            facts(s).heading = heading;
            facts(s).facingDirection = Vec3(std::cos(heading), std::sin(heading), 0.0f);
        }
    }
};

TEST_F(SquadAnswersTest, FacingIsTheMembersWeightedDirection) {
    struct Case {
        uint32_t a, b;
        float facingA, facingB, expected;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {4, 2, 0.0f, pi / 2, std::atan2(2.0f, 4.0f)},  // about 0.4636
        {3, 3, 0.0f, pi, 0.0f},                        // opposite ways cancel out
        {2, 2, pi, pi, pi},
    };
    for (const Case& c : cases) {
        // The members' unit vectors are added up: four along x and two along y give (4, 2). In the
        // opposite case the float sine of pi is not quite 0, so atan2 of the tiny remainder would
        // point sideways, yet 0 is expected. In the last case -pi would fail, though it is the
        // same direction.
        Squad& q = squadOf({c.a, c.b});
        faceTeam(q.teams[0], c.facingA);
        faceTeam(q.teams[1], c.facingB);
        EXPECT_NEAR(q.facing(), c.expected, 1e-4f) << c.a << "/" << c.b;
    }
    EXPECT_NEAR(std::atan2(2.0f, 4.0f), 0.4636f, 1e-4f);
}

TEST_F(SquadAnswersTest, LevelsAreMemberWeightedAndFallBackToTheLastTeam) {
    Squad& q = squadOf({3, 1});
    // The 0.49 is added to the sum, not to the average, and the fraction is then cut off, so 3.37
    // gives 3.
    for (Soldier* s : q.teams[0]->soldiers) facts(s).level = 4;
    facts(q.teams[1]->soldiers[0]).level = 1;
    uint32_t count = 0;
    // (3 x 4 + 1 x 1 + 0.49) / 4 = 3.37
    EXPECT_EQ(q.averageLevel(&count), 3.0f);
    EXPECT_EQ(count, 4u);
    for (Team* t : q.teams)
        for (Soldier* s : t->soldiers) facts(s).inAction = false;
    // With nobody in action there is no weight to divide by, so the last team's level stands in
    // while the count reports 0. A squad without teams has no such fallback and answers 2.
    EXPECT_EQ(q.averageLevel(&count), q.teams[1]->averageLevel(nullptr));
    EXPECT_EQ(count, 0u);
    Squad empty;
    EXPECT_EQ(empty.averageLevel(&count), 2.0f);
}

TEST_F(SquadAnswersTest, StressOfASquadWithNoOneInActionIsNought) {
    Squad& q = squadOf({2, 2});
    q.teams[0]->memberStress = 900;
    q.teams[1]->memberStress = 300;
    q.teams[0]->situationStress = 10;
    uint32_t a = 0, b = 0;
    q.stressCounts(a, b);
    // Two members in each team give equal weights: (900 + 300) / 2 = 600, and (10 + 0) / 2 = 5.
    EXPECT_EQ(a, 600u);
    EXPECT_EQ(b, 5u);
    for (Team* t : q.teams)
        for (Soldier* s : t->soldiers) facts(s).inAction = false;
    q.stressCounts(a, b);
    // Both variables still hold 600 and 5 from the first call, so the squad must write the zeros
    // and not just return early.
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
}

TEST_F(SquadAnswersTest, VisionClassNeverPassesTwo) {
    Squad& q = squadOf({1, 1});
    for (Team* t : q.teams)
        for (Soldier* s : t->soldiers) facts(s).visionClass = 3;
    // The three-level facts set above would give 3 if the members' minimum were passed on
    // unlimited.
    EXPECT_LE(q.minVisionClass(), 2u);
}

TEST_F(SquadAnswersTest, TeamsInDifferentVehiclesAreMixed) {
    Squad& q = squadOf({2, 2, 1});
    // These addresses only tell the two vehicles apart. There is no object behind them, so nothing
    // here may follow them.
    Vehicle* one = reinterpret_cast<Vehicle*>(uintptr_t(0x100));
    Vehicle* two = reinterpret_cast<Vehicle*>(uintptr_t(0x200));
    for (Soldier* s : q.teams[0]->soldiers) facts(s).vehicle = one;
    for (Soldier* s : q.teams[1]->soldiers) facts(s).vehicle = one;
    // The third team has no one in action: it is not asked.
    facts(q.teams[2]->soldiers[0]).inAction = false;
    facts(q.teams[2]->soldiers[0]).vehicle = two;
    // It starts at 1 so that the squad is seen to clear it.
    uint8_t mixed = 1;
    EXPECT_EQ(q.ridingVehicle(&mixed), one);
    EXPECT_EQ(mixed, 0);
    for (Soldier* s : q.teams[1]->soldiers) facts(s).vehicle = two;
    EXPECT_EQ(q.ridingVehicle(&mixed), nullptr);
    EXPECT_EQ(mixed, 1);
}

TEST_F(SquadAnswersTest, TheLeaderIsTheFirstFitTeamLeader) {
    Squad& q = squadOf({2, 2});
    Soldier* first = q.teams[0]->leaderSoldier(false);
    Soldier* second = q.teams[1]->leaderSoldier(false);
    EXPECT_EQ(q.leaderSoldier(), first);
    for (Soldier* s : q.teams[0]->soldiers) facts(s).state = 93;  // surrendered
    EXPECT_EQ(q.leaderSoldier(), second);
    for (Soldier* s : q.teams[1]->soldiers) facts(s).inAction = false;
    // The preference has two steps: first a leader who is in action and has not surrendered, then
    // one who is merely in action. With the second team out of action, the surrendered leader of
    // the first is chosen again.
    EXPECT_EQ(q.leaderSoldier(), q.teams[0]->leaderSoldier(false)) << "one surrendered but in action";
}

TEST_F(SquadAnswersTest, CountsSumAndPressureIsWeightedAndCapped) {
    Squad& q = squadOf({3, 1});
    EXPECT_EQ(q.memberCount(false), 4u);
    std::vector<Soldier*> members;
    q.collectMembers(members, true);
    EXPECT_EQ(members.size(), 4u);
    // The cap of 100 applies to each team before weighting. Without it the squad would answer (3 x
    // 200 + 40) / 4 = 160, and capping only the result would give 100 instead of 85.
    q.teams[0]->pressureEvents.events.push_back({200.0f, 0});
    q.teams[1]->pressureEvents.events.push_back({40.0f, 0});
    // (3 x 100 + 1 x 40) / 4
    EXPECT_FLOAT_EQ(q.pressureLevel(), 85.0f);
}

}  // namespace

namespace {

TEST_F(SquadAnswersTest, ASquadWithNoOneInActionAnswersNumbersNotNaN) {
    Squad& q = squadOf({2, 2});
    for (Team* t : q.teams)
        for (Soldier* s : t->soldiers) facts(s).inAction = false;
    // The pressure is really there, so the 0 expected below comes from having no members in action
    // to weigh it by; dividing by that count would give NaN.
    q.teams[0]->pressureEvents.events.push_back({50.0f, 0});
    EXPECT_EQ(q.facing(), 0.0f);
    EXPECT_EQ(q.pressureLevel(), 0.0f);
    EXPECT_EQ(q.cellCover(), 0.0f);
    EXPECT_EQ(q.averageCarriedLoad(), 0.0f);
    Vec3 c;
    q.centroid(c);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    Squad empty;
    EXPECT_EQ(empty.pressureLevel(), 0.0f);
    EXPECT_EQ(empty.facing(), 0.0f);
    EXPECT_EQ(empty.leaderSoldier(), nullptr);
}

// A unit that halts looks round at once: a team's two contact refreshes (its
// timers 0 and 1) fall due now and nothing else of its timers moves; a squad
// halts each of its teams and no other.
TEST_F(SquadAnswersTest, HaltingMakesEveryTeamsContactRefreshesDueNow) {
    Squad& q = squadOf({2, 1, 1});
    // This team belongs to no squad. It shows that a squad's halt stays within its own teams, and
    // that a lone team can be halted as well.
    Team* alone = teamWith(2, 4);
    unittest::UnitTestScope::now = 40000;
    struct Case {
        const char* what;
        Unit* halted;
        std::vector<Team*> stamped;
    };
    const Case cases[] = {
        {"a team of the squad", q.teams[1], {q.teams[1]}},
        {"a team alone", alone, {alone}},
        {"the squad", &q, {q.teams[0], q.teams[1], q.teams[2]}},
    };
    const std::vector<Team*> all = {q.teams[0], q.teams[1], q.teams[2], alone};
    for (const Case& c : cases) {
        std::vector<std::vector<PeriodicTimer>> before;
        for (Team* t : all) {
            // Every timer due well after now, so a stamp shows.
            for (PeriodicTimer& timer : t->timers) timer.dueMs = 90000;
            // The copy is taken after the due times are set, and the loop sets them again for each
            // case, so a stamp from one case cannot pass for one in the next.
            before.emplace_back(std::begin(t->timers), std::end(t->timers));
        }
        c.halted->markHalted();
        for (size_t i = 0; i < all.size(); ++i) {
            const bool stamped = std::find(c.stamped.begin(), c.stamped.end(), all[i]) != c.stamped.end();
            for (uint32_t k = 0; k < Team::kTimerCount; ++k) {
                const PeriodicTimer& t = all[i]->timers[k];
                const bool due = stamped && k <= 1;
                EXPECT_EQ(t.dueMs, due ? 40000u : 90000u) << c.what << ": team " << i << ", timer " << k;
                // The refresh is brought forward by moving the due time alone; start and period
                // must keep their values.
                EXPECT_EQ(t.startMs, before[i][k].startMs) << c.what << ": team " << i << ", timer " << k;
                EXPECT_EQ(t.periodMs, before[i][k].periodMs) << c.what << ": team " << i << ", timer " << k;
            }
        }
    }
}

}  // namespace
