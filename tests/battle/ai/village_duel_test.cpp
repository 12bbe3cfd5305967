// The village played by the computer on both sides, as the game starts it from
// its scenario: the attacker's company follows its plan toward the stream and
// the village, the defender's holds or defends its edge. A longer run over ten
// seeds prints the outcome table. Both make the whole game as the start-up
// does, which leaves the battle program's other tests a changed process, so
// they run on demand (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../app/app_test_support.h"
#include "../../app/village_app_game.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/phase_table.h"
#include "battle/support/team_fire_control.h"
#include "soldiers/soldier.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_unit.h"

namespace {

struct VillageDuelOutcome {
    int32_t minutes = 0;
    int32_t conceded = -1;  // the side that gave up, -1 none
    uint32_t lost[2] = {0, 0};
    uint32_t soldiers[2] = {0, 0};
    float meanNorthward[2] = {0, 0};  // metres each side's teams moved north on average
    uint32_t teams[2] = {0, 0};
    uint32_t teamsGaining[2] = {0, 0};  // teams that moved north more than a few metres
    int32_t stepIndex[2] = {-1, -1};
    int32_t supportRoundsFired[2] = {0, 0};  // by the sides' batteries and aircraft
    uint32_t missionRoundsFired[2] = {0, 0};  // by the sides' own mortars on missions
    float kept[2] = {1, 1};  // the share of each side's force kept (the battle's weighted count)
};

// The winner: the side that did not give up, else the side that kept the
// larger share of its force (-1 for a draw).
int32_t villageDuelWinner(const VillageDuelOutcome& o) {
    if (o.conceded >= 0) return 1 - o.conceded;
    if (o.kept[0] == o.kept[1]) return -1;
    return o.kept[0] > o.kept[1] ? 0 : 1;
}

// The rounds the side's teams fired on missions called on their own pieces.
uint32_t villageMissionRounds(const Battle& battle, uint32_t side) {
    uint32_t n = 0;
    for (const Team* t : battle.primaryTeams)
        if (t && t->tag.side == side)
            if (const auto* fc = dynamic_cast<const TeamFireControl*>(t->supportAsset.get()))
                n += fc->missionRoundsFired();
    return n;
}

// The rounds a side's batteries and aircraft still hold.
int32_t villageSupportRounds(const Battle& battle, uint32_t side) {
    int32_t n = 0;
    for (const SupportUnit* u : battle.primaryBatteries)
        if (u && u->side == side && u->stock())
            for (const StockEntry& e : *u->stock()) n += e.rounds;
    for (const Aircraft* a : battle.primaryAircraft)
        if (a && a->side == side)
            for (int32_t r : a->rounds) n += r;
    return n;
}

// More than a man's few steps of shuffling in place: a team that moved this far
// north went where its step sent it.
constexpr float kGainedGroundM = 5.0f;

class VillageDuel : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(640, 480, "brov village duel");
        if (!started) return;
        // The data's unit tables, whatever a test before left installed.
        loadTeamTypeTable(coreSystem->resourceManager);
        loadSquadTypeTable(coreSystem->resourceManager);
    }

public:
    // A battle from the scenario with both sides played by the computer, for
    // `minutes` computed turns (or until a side concedes).
    VillageDuelOutcome play(uint32_t seed, int32_t minutes) {
        VillageDuelOutcome out;
        // The battle draws from its own seeded generators: the system generator is left as it is.
        Battle* battle = startVillageBattle();
        if (!battle || !battle->computerPlayer) return out;
        battle->seedRandom(seed);
        enterComputerUnits(*battle, *battle->computerPlayer, true);
        const int32_t roundsAtStart[2] = {villageSupportRounds(*battle, 0), villageSupportRounds(*battle, 1)};
        std::vector<std::pair<Team*, float>> startY;
        for (Team* t : battle->primaryTeams) {
            Vec3 c;
            t->centroid(c);
            startY.push_back({t, c.y});
        }
        for (; out.minutes < minutes && out.conceded < 0; ++out.minutes) {
            battle->endPhase(false);  // orders end: the minute is computed, then replayed
            for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
                coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
                frameStep();
            }
            battle->endPhase(false);  // back to the orders
            for (uint32_t side = 0; side < 2; ++side)
                if (battle->computerPlayer->wantsToEndBattle(side)) out.conceded = int32_t(side);
        }
        for (Soldier* s : battle->primarySoldiers) {
            const uint32_t side = s->tag.side & 1u;
            ++out.soldiers[side];
            if (!s->isInAction()) ++out.lost[side];
        }
        uint32_t counted[2] = {0, 0};
        for (auto& [t, y0] : startY) {
            Vec3 c;
            t->centroid(c);
            const uint32_t side = t->tag.side & 1u;
            out.meanNorthward[side] += c.y - y0;
            ++counted[side];
            ++out.teams[side];
            if (c.y - y0 > kGainedGroundM) ++out.teamsGaining[side];
        }
        for (uint32_t side = 0; side < 2; ++side) {
            out.supportRoundsFired[side] = roundsAtStart[side] - villageSupportRounds(*battle, side);
            out.missionRoundsFired[side] = villageMissionRounds(*battle, side);
            out.kept[side] = 1.0f - battle->casualtyRatio(side, 2, true);
            if (counted[side]) out.meanNorthward[side] /= float(counted[side]);
            if (AiGroup* g = battle->computerPlayer->existingGroup(side, 0)) out.stepIndex[side] = g->stepIndex;
        }
        battle->destroy();
        delete battle;
        battleInstance = nullptr;
        return out;
    }

protected:
    apptest::TempUserFolder user;
};

TEST_F(VillageDuel, DISABLED_TheAttackerAdvancesOnTheVillageWhileTheDefenderHolds) {
    if (!started) return;
    const VillageDuelOutcome a = play(7, 3);
    ASSERT_GT(a.soldiers[0], 100u) << "the village's companies were made";
    ASSERT_GT(a.soldiers[1], 100u);
    std::printf("village duel: %d minutes, blue %u/%u lost, red %u/%u lost, north blue %.0f m red %.0f m, steps %d %d, "
                "teams gaining ground blue %u/%u red %u/%u\n",
                a.minutes, a.lost[0], a.soldiers[0], a.lost[1], a.soldiers[1], double(a.meanNorthward[0]),
                double(a.meanNorthward[1]), a.stepIndex[0], a.stepIndex[1], a.teamsGaining[0], a.teams[0],
                a.teamsGaining[1], a.teams[1]);
    EXPECT_GE(a.stepIndex[0], 1) << "blue left its set-up step";
    // The plan sends blue's teams north; how far they get under red's fire is
    // the fight's outcome, not the plan's promise (a team whose men all fell
    // counts where its last man lay), so the check is that most of them went.
    EXPECT_GT(2 * a.teamsGaining[0], a.teams[0]) << "most of blue's teams advanced on the village";
    EXPECT_GT(a.meanNorthward[0], 0.0f) << "blue as a whole moved toward the village";
    EXPECT_LT(std::fabs(a.meanNorthward[1]), a.meanNorthward[0]) << "red stays near its positions";
}

// Three minutes are a fight: both sides lose men, and the same seed plays the
// same battle. In a process of its own: --gtest_also_run_disabled_tests
// --gtest_filter=VillageDuel.DISABLED_AShort*.
TEST_F(VillageDuel, DISABLED_AShortBattleCostsBothSidesMenAndTheSameSeedPlaysAlike) {
    if (!started) return;
    const VillageDuelOutcome a = play(7, 3);
    const VillageDuelOutcome b = play(7, 3);
    ASSERT_GT(a.soldiers[0], 100u) << "the village's companies were made";
    EXPECT_GT(a.lost[0], 0u) << "blue lost no one";
    EXPECT_GT(a.lost[1], 0u) << "red lost no one";
    EXPECT_EQ(a.lost[0], b.lost[0]);
    EXPECT_EQ(a.lost[1], b.lost[1]);
    EXPECT_EQ(a.supportRoundsFired[0], b.supportRoundsFired[0]);
}

// The outcome table of ten seeds over `minutes` each.
void printVillageDuelTable(VillageDuel& duel, int32_t minutes);

// Ten seeds over ten minutes each: the outcome table (run on demand).
TEST_F(VillageDuel, DISABLED_TenSeedsOutcomeTable) {
    if (!started) return;
    printVillageDuelTable(*this, 10);
}

// Ten seeds over half an hour: the computer grows less choosy about its fire
// support as the battle goes on (run on demand).
TEST_F(VillageDuel, DISABLED_TenSeedsOverHalfAnHour) {
    if (!started) return;
    printVillageDuelTable(*this, 30);
}

void printVillageDuelTable(VillageDuel& duel, int32_t minutes) {
    std::printf("| seed | turns (min) | conceded | winner | kept blue/red | blue lost | red lost | blue north (m) | "
                "red north (m) | steps | support rounds blue/red | own mortar mission rounds blue/red |\n");
    uint32_t redRounds = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const VillageDuelOutcome o = duel.play(seed, minutes);
        const int32_t winner = villageDuelWinner(o);
        std::printf("| %u | %d | %s | %s | %.2f/%.2f | %u/%u | %u/%u | %.0f | %.0f | %d/%d | %d/%d | %u/%u |\n", seed,
                    o.minutes, o.conceded < 0 ? "-" : (o.conceded == 0 ? "blue" : "red"),
                    winner < 0 ? "draw" : (winner == 0 ? "blue" : "red"), double(o.kept[0]), double(o.kept[1]),
                    o.lost[0], o.soldiers[0], o.lost[1],
                    o.soldiers[1], double(o.meanNorthward[0]), double(o.meanNorthward[1]), o.stepIndex[0],
                    o.stepIndex[1], o.supportRoundsFired[0], o.supportRoundsFired[1], o.missionRoundsFired[0],
                    o.missionRoundsFired[1]);
        std::fflush(stdout);
        redRounds += uint32_t(std::max(0, o.supportRoundsFired[1])) + o.missionRoundsFired[1];
    }
    // Red has mortars and no battery: its support is its own mortars' missions.
    EXPECT_GT(redRounds, 0u) << "red fired no support round in ten battles";
}

}  // namespace
