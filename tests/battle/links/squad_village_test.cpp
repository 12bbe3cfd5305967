// A squad of two rifle teams of the village battle ordered to advance by
// bounds across the village: the battle's computed turns move its teams in
// turn, one walking while the other covers it, until both stand near the
// ordered cell.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/links/village_crossing.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/squad/squad.h"
#include "units/squad/squad_states.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

constexpr uint32_t kSquadVillageStepMs = 50;
constexpr uint32_t kSquadVillageRow = battletest::kRiflemanSquadRow;
// A team counts as moving in a second when one of its soldiers went this far.
constexpr float kSquadVillageStride = 0.3f;

// The battle's team world with an eye on the squad's teams: every team update
// of the computed minutes notes, once a second of game time, how far each
// team's soldiers went since the last note.
class SquadWatchTeamWorld : public BattleTeamWorld {
public:
    using BattleTeamWorld::BattleTeamWorld;
    void runPeriodicJobs(Team& t) override {
        BattleTeamWorld::runPeriodicJobs(t);
        for (size_t i = 0; i < teams.size(); ++i) {
            if (teams[i] != &t) continue;
            const uint32_t second = periodicTimerNow() / 1000;
            if (second == lastSecond[i]) return;
            lastSecond[i] = second;
            Vec3 c;
            t.centroid(c);
            const bool moved = std::hypot(c.x - last[i].x, c.y - last[i].y) > kSquadVillageStride;
            last[i] = c;
            moves[second][i] = moved;
        }
    }
    std::vector<Team*> teams;
    Vec3 last[2];
    uint32_t lastSecond[2] = {0, 0};
    std::map<uint32_t, std::array<bool, 2>> moves;
};

class SquadVillageTest : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        if (IsSkipped()) return;
        installSquadTypeTable(battletest::riflemanSquadTypes());
    }
    void TearDown() override {
        if (previousTeams) installTeamWorld(previousTeams);
        WithRiflemanTables::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }
    UnitSpec spec = battletest::rifleTeamSpec(1);
    enginetest::TestClock clock;
    TeamWorld* previousTeams = nullptr;
};

TEST_F(SquadVillageTest, ASquadOrderedToBoundAcrossTheVillageMovesOneTeamAtATime) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(villagetest::villageCrossing(b, 160.0f, from, to));

    Unit* unit = b.forceMaker->makeSquad(1.0f, kSquadVillageRow, 3, spec);
    Squad* squad = unit ? unit->asSquad() : nullptr;
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->teams.size(), 2u);
    const std::vector<Team*> teams = squad->teams;
    for (Team* t : teams) ASSERT_EQ(t->soldiers.size(), size_t(battletest::kRiflemanTeamSize));
    const float heading = std::atan2(to.y - from.y, to.x - from.x);
    b.forceMaker->placeUnit(*squad, from, heading);
    const uint32_t dest = b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x), BattleMap::roundToTile(to.y)).number;
    Waypoint w;
    w.kind = 10;  // advance by bounds
    w.isCell = 1;
    w.cell = dest;
    squad->appendWaypoint(w);

    SquadWatchTeamWorld watch(b);
    watch.teams = teams;
    for (int i = 0; i < 2; ++i) teams[size_t(i)]->centroid(watch.last[i]);
    previousTeams = &teamWorld();
    installTeamWorld(&watch);

    bool arrived = false;
    int minutes = 0;
    for (; minutes < 14 && !arrived; ++minutes) {
        b.endPhase(false);  // the minute is computed, then replayed
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kSquadVillageStepMs);
            clock.advance(kSquadVillageStepMs);
            b.update(kSquadVillageStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);  // on to orders
        arrived = squad->waypoints.empty() && squad->state == kSquadIdle;
        for (Team* t : teams) {
            Vec3 c;
            t->centroid(c);
            arrived = arrived && t->state == kTeamStateIdle && std::hypot(c.x - to.x, c.y - to.y) < 32.0f;
        }
    }
    installTeamWorld(previousTeams);
    previousTeams = nullptr;
    // Which team moved in each second of the computed minutes.
    uint32_t secondsAlone[2] = {0, 0}, secondsTogether = 0, switches = 0;
    int lastMover = -1;
    for (const auto& [second, moved] : watch.moves) {
        if (moved[0] && moved[1]) ++secondsTogether;
        for (int i = 0; i < 2; ++i)
            if (moved[size_t(i)] && !moved[size_t(1 - i)]) {
                ++secondsAlone[i];
                if (lastMover != i) {
                    if (lastMover >= 0) ++switches;
                    lastMover = i;
                }
            }
    }
    std::printf("squad bounds: %u s team 1 alone, %u s team 2 alone, %u s together, %u hand-overs, %d minutes\n",
                secondsAlone[0], secondsAlone[1], secondsTogether, switches, minutes);
    EXPECT_GT(secondsAlone[0], 10u);
    EXPECT_GT(secondsAlone[1], 10u);
    EXPECT_GE(switches, 2u) << "the teams take turns more than once";
    EXPECT_LT(secondsTogether * 10, secondsAlone[0] + secondsAlone[1]) << "while one moves the other covers";
    EXPECT_TRUE(arrived) << "from " << from.x << "," << from.y << " to " << to.x << "," << to.y;
}

}  // namespace

namespace {

// Runs one computed minute and its replay, and comes back to the orders.
void squadVillageMinute(Battle& b, journaltest::TestEnvironment& env, enginetest::TestClock& clock) {
    b.endPhase(false);
    for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
        env.setGameTime(env.gameTime() + kSquadVillageStepMs);
        clock.advance(kSquadVillageStepMs);
        b.update(kSquadVillageStepMs);
        b.afterDrawStep(false);
    }
    b.endPhase(false);
}

Vec3 squadVillageCentre(Squad& q) {
    Vec3 c;
    q.centroid(c);
    return c;
}

TEST_F(SquadVillageTest, ASquadUnderFireHaltsItsAssaultAndItsPressureFallsWhenTheFireStops) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(villagetest::villageCrossing(b, 160.0f, from, to));
    Squad* squad = b.forceMaker->makeSquad(1.0f, kSquadVillageRow, 4, spec)->asSquad();
    ASSERT_NE(squad, nullptr);
    b.forceMaker->placeUnit(*squad, from, std::atan2(to.y - from.y, to.x - from.x));
    Waypoint w;
    w.kind = 9;  // an assault
    w.isCell = 1;
    w.cell = b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x), BattleMap::roundToTile(to.y)).number;
    squad->appendWaypoint(w);
    const Vec3 start = squadVillageCentre(*squad);
    squadVillageMinute(b, env, clock);
    const Vec3 afterOne = squadVillageCentre(*squad);
    ASSERT_GT(std::hypot(afterOne.x - start.x, afterOne.y - start.y), 10.0f) << "the assault is under way";
    ASSERT_FALSE(squad->waypoints.empty());

    // Fire from a known enemy falls on the leading team: ten points a man.
    Team* hit = squad->teams[0];
    hit->addPressure(true, 10.0f * float(hit->memberCount(false)));
    EXPECT_GT(squad->pressureLevel(), 4.0f);
    EXPECT_TRUE(squad->waypoints.empty()) << "the assault halts";
    EXPECT_EQ(squad->state, kSquadIdle);

    // The next minute the squad stays where it halted.
    squadVillageMinute(b, env, clock);
    const Vec3 halted = squadVillageCentre(*squad);
    squadVillageMinute(b, env, clock);
    const Vec3 later = squadVillageCentre(*squad);
    EXPECT_LT(std::hypot(later.x - halted.x, later.y - halted.y), 4.0f);

    // No more fire: the pressure falls back once the window and the hold pass.
    for (int minute = 0; minute < 3; ++minute) squadVillageMinute(b, env, clock);
    EXPECT_LT(squad->pressureLevel(), 1.0f);
}

TEST_F(SquadVillageTest, ASquadWithAnEnemyCloseByMovesToTheCellItsThreatEvaluationChose) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(villagetest::villageCrossing(b, 160.0f, from, to));
    Squad* squad = b.forceMaker->makeSquad(1.0f, kSquadVillageRow, 4, spec)->asSquad();
    ASSERT_NE(squad, nullptr);
    b.forceMaker->placeUnit(*squad, from, 0.0f);
    // An enemy squad of the other side 12 m along the crossing.
    UnitSpec enemySpec = spec;
    enemySpec.side = 0;
    Squad* enemy = b.forceMaker->makeSquad(1.0f, kSquadVillageRow, 5, enemySpec)->asSquad();
    ASSERT_NE(enemy, nullptr);
    const Vec3 along = (to - from) / (to - from).length();
    b.forceMaker->placeUnit(*enemy, from + along * 12.0f, 0.0f);

    ThreatSearchArgs args;
    args.removable = true;
    args.mode = 2;
    ASSERT_TRUE(squad->evaluateThreats(args)) << "with enemies this close the squad does not stay";
    ASSERT_FALSE(squad->waypoints.empty());
    const Waypoint chosen = squad->waypoints.back();
    EXPECT_EQ(chosen.generated, 1);
    Vec3 cellAt;
    b.map->cellGrid[chosen.cell].position(*b.map, cellAt);
    const Vec3 start = squadVillageCentre(*squad);
    const float before = std::hypot(cellAt.x - start.x, cellAt.y - start.y);
    squadVillageMinute(b, env, clock);
    const Vec3 after = squadVillageCentre(*squad);
    EXPECT_LT(std::hypot(cellAt.x - after.x, cellAt.y - after.y), std::max(before - 2.0f, 6.0f))
        << "the squad went to the chosen cell";
}

}  // namespace
