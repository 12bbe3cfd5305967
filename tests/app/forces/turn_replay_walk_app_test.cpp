// The replay of a computed minute as the player watches it: in the village
// started in turns as the game starts it, one of the player's rifle teams is
// ordered to walk some 120 m; when the orders phase ends the minute is computed
// at once and then shown again in frames of game time. The team walks in the
// replay: at its start the soldiers stand where the turn began, halfway through
// they are on their way, and at its end they stand where the computed minute
// left them, which is where the next orders phase goes on from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/turns/turn_playback.h"
#include "core/time/clock.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"

namespace {

constexpr int kReplayWalkShotWidth = 640, kReplayWalkShotHeight = 480;
// A frame of the replay adds a whole second of game time: the core system
// takes at most that much from one frame, however long the frame took.
constexpr uint32_t kReplayWalkFrameMs = 1000;
constexpr float kReplayWalkDistance = 120.0f;
// A position read back from the snapshot or the turn's last records is the
// computed one to well within this.
constexpr float kReplayWalkSamePlace = 0.05f;

// The walking team's soldiers where the computation left them, taken when the
// computed minute asks the view to refresh its soldiers.
const Team* replayWalkWatchedTeam = nullptr;
std::vector<Vec3> replayWalkComputedEnd;
void (*replayWalkViewRefresh)() = nullptr;

void takeComputedTurnEnd() {
    if (TurnPlayback::turnBeingComputed() && replayWalkWatchedTeam) {
        replayWalkComputedEnd.clear();
        for (const Soldier* s : replayWalkWatchedTeam->soldiers) replayWalkComputedEnd.push_back(s->WorldObject::position);
    }
    if (replayWalkViewRefresh) replayWalkViewRefresh();
}

float flatGap(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

class TurnReplayWalk : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kReplayWalkShotWidth, kReplayWalkShotHeight, "brov turn replay walk");
        if (!started) return;
        battle = startVillageBattle();
    }
    void TearDown() override {
        if (battleScreenHooks.markSoldiersForRefresh == takeComputedTurnEnd)
            battleScreenHooks.markSoldiersForRefresh = replayWalkViewRefresh;
        replayWalkWatchedTeam = nullptr;
        replayWalkComputedEnd.clear();
        apptest::VillageAppGame::TearDown();
    }
    static std::vector<Vec3> placesOf(const Team& t) {
        std::vector<Vec3> out;
        for (const Soldier* s : t.soldiers) out.push_back(s->WorldObject::position);
        return out;
    }
    static Vec3 centreOf(const std::vector<Vec3>& places) {
        Vec3 c;
        for (const Vec3& p : places) c = c + p;
        return places.empty() ? c : c / float(places.size());
    }

    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(TurnReplayWalk, ATeamOrderedToWalkWalksThroughTheReplayFromTheTurnStartToTheComputedEnd) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance, battle);

    // The player's first rifle team on foot.
    Team* team = nullptr;
    for (Team* t : battle->primaryTeams)
        if (!team && t->tag.side == gameApp->files.localSide && !t->vehicle && !t->heavyWeapon() &&
            t->soldiers.size() >= 2 && t->canAct(true))
            team = t;
    ASSERT_NE(team, nullptr);
    // Nobody fires: the minute is a walk, not a fight that could stop it.
    for (Team* t : battle->primaryTeams) {
        t->setHoldFireFlag(true);
        if (t->tag.side == gameApp->files.localSide) continue;
        for (Soldier* s : t->soldiers) {
            s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
            s->grenades.clear();
        }
    }
    Soldier* first = team->soldiers.front();
    click(first, first->WorldObject::position);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(team));
    gameApp->handleCommand(1);  // move

    // A point some 120 m away, along the map's middle line rather than toward
    // the enemy, that takes the order: more than a minute's walk.
    const std::vector<Vec3> atTurnStart = placesOf(*team);
    const Vec3 from = centreOf(atTurnStart);
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    Vec3 target;
    bool found = false;
    for (int turn = 0; turn < 12 && !found; ++turn) {
        const float a = std::atan2(middle.y - from.y, middle.x - from.x) + 1.5707963f + float(turn) * 0.5f;
        target = Vec3(from.x + std::cos(a) * kReplayWalkDistance, from.y + std::sin(a) * kReplayWalkDistance, 0.0f);
        target.z = battle->map->groundHeightAt(target.x, target.y);
        gameApp->lastPick.groundHit = 1;
        gameApp->lastPick.point = target;
        found = gameApp->evaluateMovePick(false) == 1;
    }
    ASSERT_TRUE(found) << "no ground to walk to";
    click(nullptr, target);
    ASSERT_FALSE(team->waypoints.empty());
    gameApp->mouseEvent(5, 320, 240);
    gameApp->mouseEvent(6, 320, 240);

    // The orders phase ends: the minute is computed at once, then the replay begins.
    replayWalkWatchedTeam = team;
    replayWalkViewRefresh = battleScreenHooks.markSoldiersForRefresh;
    battleScreenHooks.markSoldiersForRefresh = takeComputedTurnEnd;
    const uint32_t ordersPhase = battle->phase;
    battle->endPhase(false);
    ASSERT_EQ(battleInstance, battle);
    ASSERT_NE(battle->phase, ordersPhase);
    ASSERT_EQ(replayWalkComputedEnd.size(), atTurnStart.size()) << "the minute was computed";
    const float walked = flatGap(centreOf(replayWalkComputedEnd), from);
    ASSERT_GT(walked, 10.0f) << "the team walked in the computed minute";
    ASSERT_LT(flatGap(centreOf(replayWalkComputedEnd), target), flatGap(from, target));
    ASSERT_TRUE(coreSystem->gameClockRunning) << "the replay plays";
    const uint32_t replayStart = coreSystem->gameTimeMs;
    EXPECT_EQ(replayStart, battle->turnStart);

    // The replay's start: every soldier where the turn began.
    const std::vector<Vec3> atReplayStart = placesOf(*team);
    for (size_t i = 0; i < atTurnStart.size(); ++i)
        EXPECT_LT(flatGap(atReplayStart[i], atTurnStart[i]), kReplayWalkSamePlace)
            << "soldier " << i << " stands at the turn's start when the replay begins";

    // Halfway through: the team is on its way, as far from where it began as
    // from where the minute left it, give or take.
    const uint32_t half = (battle->turnEnd - battle->turnStart) / 2;
    while (coreSystem->gameTimeMs < replayStart + half && coreSystem->gameClockRunning)
        frameOfGameTime(kReplayWalkFrameMs);
    ASSERT_EQ(coreSystem->gameTimeMs, replayStart + half);
    const Vec3 midway = centreOf(placesOf(*team));
    const float fromStart = flatGap(midway, from), toEnd = flatGap(midway, centreOf(replayWalkComputedEnd));
    EXPECT_GT(fromStart, walked * 0.2f) << "the team left its start in the replay";
    EXPECT_GT(toEnd, walked * 0.2f) << "the team is not at the minute's end halfway through the replay";
    EXPECT_LT(fromStart + toEnd, walked * 1.5f) << "the team is on its way between the two";
    for (const Vec3& p : placesOf(*team)) EXPECT_NEAR(p.z, battle->map->groundHeightAt(p.x, p.y), 0.6f);
    std::printf("the team walked %.1f m in the minute; halfway through the replay %.1f m from its start, %.1f m from "
                "its end\n",
                walked, fromStart, toEnd);
    // The team halfway, seen from above close by (a frame without game time).
    Camera& camera = *battle->currentCamera();
    camera.setPosition(midway.x - 10.0f, midway.y - 10.0f, midway.z + 12.0f);
    camera.lookAt(midway);
    frameOfGameTime(0);
    apptest::writeAppShot("turn_replay_walk_halfway.bmp", kReplayWalkShotWidth, kReplayWalkShotHeight);

    // The replay's end: the clock stops where the minute ended, every soldier
    // where the computation left him.
    for (int frame = 0; frame < 120 && coreSystem->gameClockRunning; ++frame) frameOfGameTime(kReplayWalkFrameMs);
    EXPECT_FALSE(coreSystem->gameClockRunning);
    EXPECT_EQ(coreSystem->gameTimeMs, battle->turnEnd);
    EXPECT_TRUE(battle->isTurnOver());
    const std::vector<Vec3> atReplayEnd = placesOf(*team);
    for (size_t i = 0; i < atReplayEnd.size(); ++i)
        EXPECT_LT(flatGap(atReplayEnd[i], replayWalkComputedEnd[i]), kReplayWalkSamePlace)
            << "soldier " << i << " ends the replay where the minute left him";

    // The next orders phase goes on from there.
    battle->endPhase(false);
    ASSERT_EQ(battleInstance, battle);
    const std::vector<Vec3> inOrders = placesOf(*team);
    for (size_t i = 0; i < inOrders.size(); ++i)
        EXPECT_LT(flatGap(inOrders[i], replayWalkComputedEnd[i]), kReplayWalkSamePlace) << "soldier " << i;
}

}  // namespace
