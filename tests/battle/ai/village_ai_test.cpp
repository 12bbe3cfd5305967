// The computer player on the village: three rifle teams of the computer's side
// follow a two-step plan from the southern fields to the bridge and on to the
// village square. Over computed minutes the group searches its routes, moves
// its teams in waves and settles them, and leaves its first step for the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <fstream>
#include <iterator>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "units/tables/team_types.h"
#include "ui/widget.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kVillageAiStepMs = 50;

class VillageAiTest : public battletest::RiflemanBattleFixture {
protected:
    // One computed minute, replayed frame by frame, and back to the orders.
    void playMinute(Battle& b) {
        b.endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kVillageAiStepMs);
            clock.advance(kVillageAiStepMs);
            b.update(kVillageAiStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);
    }
    void playVillagePlan(uint32_t seed, std::string& where);
    enginetest::TestClock clock;
};

CellSet villageAiArea(float x0, float y0, float x1, float y1) {
    CellSet s;
    for (int32_t y = int32_t(y0 / 8); float(y) * 8 < y1; ++y)
        for (int32_t x = int32_t(x0 / 8); float(x) * 8 < x1; ++x) s.cells.insert({x, y});
    return s;
}

Vec3 villageAiCentre(const Team& t) {
    Vec3 c;
    for (const Soldier* s : t.soldiers) c = c + s->WorldObject::position / float(t.soldiers.size());
    return c;
}

// The plan played from a fresh battle seeded `seed`; `where` gets where every
// soldier of the computer's teams ended.
void VillageAiTest::playVillagePlan(uint32_t seed, std::string& where) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    b.seedRandom(seed);
    std::srand(seed);  // the soldiers' own draws

    // The village's middle (the mean of its houses): the square; the stream
    // and its bridge run some 165 m south of it, the fields beyond.
    ASSERT_FALSE(b.buildings.empty());
    Vec3 middle;
    for (const Building* building : b.buildings)
        middle = middle + building->WorldObject::position / float(b.buildings.size());

    // Only our teams play for the computer's side.
    std::vector<Team*> teams;
    for (int i = 0; i < 3; ++i) {
        Team* t = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(1), 20 + i,
                                             middle + Vec3(-60.0f + 40.0f * float(i), -350.0f, 0.0f), 1.5708f);
        ASSERT_NE(t, nullptr);
        teams.push_back(t);
    }
    const CellSet bridge = villageAiArea(middle.x - 28, middle.y - 200, middle.x + 28, middle.y - 184);
    const CellSet square = villageAiArea(middle.x - 28, middle.y - 28, middle.x + 28, middle.y + 28);
    AiPlan toBridge;
    toBridge.destination = bridge;
    toBridge.speed = 2;
    toBridge.latestTime = 240;
    AiPlan toSquare;
    toSquare.destination = square;
    toSquare.speed = 2;
    toSquare.latestTime = 600;
    // The first step is where the group stands when the battle starts (here
    // where the teams were put); the moves begin with the second.
    AiPlan setUp;
    setUp.latestTime = 0;
    AiPlayer& ai = b.ensureComputerPlayer();
    ai.queues.push(1, 0, setUp);
    ai.queues.push(1, 0, toBridge);
    ai.queues.push(1, 0, toSquare);

    Vec3 bridgeCentre;
    bridge.centroid(*b.map, bridgeCentre);
    auto distanceToBridge = [&](const Team& t) {
        const Vec3 c = villageAiCentre(t);
        return std::hypot(c.x - bridgeCentre.x, c.y - bridgeCentre.y);
    };
    std::vector<float> start;
    for (Team* t : teams) start.push_back(distanceToBridge(*t));

    int minutes = 0;
    bool settled = false;
    uint32_t waypointsSeen = 0;
    for (; minutes < 10 && !settled; ++minutes) {
        playMinute(b);
        AiGroup* g = ai.existingGroup(1, 0);
        ASSERT_NE(g, nullptr) << "the computer's teams formed a group when the orders phase ended";
        for (Team* t : teams) waypointsSeen += uint32_t(t->waypoints.size());
        settled = g->stepIndex >= 2;
        std::printf("minute %d: step %d, distances", minutes + 1, g->stepIndex);
        for (Team* t : teams) std::printf(" %.0f", double(distanceToBridge(*t)));
        std::printf("\n");
    }
    AiGroup* g = ai.existingGroup(1, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->members.size(), 3u);
    EXPECT_TRUE(settled) << "the group left the bridge step within " << minutes << " minutes";
    // Every team advanced; the group leaves the step once most have arrived
    // (after the latest time two of three suffice), so at least two are there.
    uint32_t atBridge = 0;
    for (size_t i = 0; i < teams.size(); ++i) {
        EXPECT_LT(distanceToBridge(*teams[i]), start[i] - 30.0f) << "team " << i << " advanced";
        if (distanceToBridge(*teams[i]) < 40.0f) ++atBridge;
    }
    EXPECT_GE(atBridge, 2u);
    // Every soldier walked on ground a player's order could send him over.
    where.clear();
    for (Team* t : teams)
        for (const Soldier* s : t->soldiers) {
            const Vec3 p = s->WorldObject::position;
            EXPECT_TRUE(b.map->cellAt(p).isPassable(*b.map, 0)) << p.x << "," << p.y;
            where += std::to_string(int32_t(p.x * 10)) + "," + std::to_string(int32_t(p.y * 10)) + ";";
        }
}

TEST_F(VillageAiTest, TheComputersTeamsAdvanceOnTheBridgeInWavesAndSettleThereAndTheSameSeedPlaysAlike) {
    std::string first, second;
    playVillagePlan(5, first);
    if (IsSkipped() || HasFatalFailure()) return;
    playVillagePlan(5, second);
    EXPECT_EQ(first, second) << "the same seed, the same moves";
}

// The village's bridge as the computer's groups see it: over each of its deck
// cells the battle answers the deck's height and that very cell, so a group can
// send a unit onto the bridge (and fire at men on it at deck height); beside
// the bridge it answers none. Answering none everywhere kept every unit of a
// group off the deck cells of its destination.
TEST_F(VillageAiTest, OverItsDeckTheBridgeAnswersItsHeightAndItsCell) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b.bridges.empty());
    const Bridge& bridge = *b.bridges.front();
    ASSERT_GE(bridge.firstCell, 0);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    for (int32_t i = 0; i < bridge.cellCount; ++i) {
        SCOPED_TRACE(i);
        float x = 0.0f, y = 0.0f;
        bridge.cellCentre(uint32_t(i), x, y);
        Vec3 above = bridge.localToWorld(x, y);
        above.z = 9999.0f;
        float deck = -1.0f;
        MapCell* cell = nullptr;
        ASSERT_TRUE(world.bridgeAt(above, deck, cell));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->number, uint32_t(bridge.firstCell + i));
        EXPECT_TRUE(cell->isBridgeCell());
        EXPECT_NEAR(deck, bridge.deckLevel, 2.0f);
    }
    float deck = 0.0f;
    MapCell* cell = nullptr;
    Vec3 beside = bridge.localToWorld(0.5f * bridge.row().length, -30.0f);
    beside.z = 9999.0f;
    EXPECT_FALSE(world.bridgeAt(beside, deck, cell)) << "30 m beside the deck";
}

}  // namespace
