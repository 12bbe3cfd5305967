// The walking team as the player sees it: the village started in continuous
// play as the game starts it, one of the player's rifle teams is ordered to
// walk some 120 m, and the battle runs in 50 ms frames; each second's picture of
// the team, seen from above close by, goes to test-output/app/village_team_walk_NN.bmp.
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
#include "core/time/clock.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"

namespace {

constexpr int kWalkShotWidth = 640, kWalkShotHeight = 480;
constexpr uint32_t kWalkShotEveryMs = 1000;
constexpr int kWalkShots = 20;
constexpr uint32_t kWalkFrameMs = 50;

class TeamWalkPictures : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kWalkShotWidth, kWalkShotHeight, "brov team walk");
        if (!started) return;
        // The village in continuous play: the battle runs frame by frame as the
        // player watches, so each picture shows the walk as it happens.
        gameApp->options.playMode = 1;
        gameApp->files.filePath = FilePath(apptest::kVillageScenario);
        gameApp->session.startCommand = 327;
        gameApp->session.startState = 5;
        frameStep();
        battle = battleInstance;
    }
    // The middle of the soldiers still in action.
    static Vec3 centreOf(const Team& t) {
        Vec3 c;
        float n = 0.0f;
        for (const Soldier* s : t.soldiers)
            if (s->timeOutOfAction == 0) c = c + s->WorldObject::position, n += 1.0f;
        return n > 0.0f ? c / n : c;
    }
    // The view over the team, zoomed in so that its soldiers fill a good part of it.
    void lookAtTeam(const Team& t) {
        const Vec3 c = centreOf(t);
        Camera& camera = *battle->currentCamera();
        camera.setPosition(c.x - 10.0f, c.y - 10.0f, c.z + 12.0f);
        camera.lookAt(c);
    }
    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(TeamWalkPictures, EverySecondOfATwentySecondWalkIsPictured) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;

    // The player's first rifle team on foot.
    Team* team = nullptr;
    for (Team* t : battle->primaryTeams)
        if (!team && t->tag.side == gameApp->files.localSide && !t->vehicle && !t->heavyWeapon() &&
            t->soldiers.size() >= 2 && t->canAct(true))
            team = t;
    ASSERT_NE(team, nullptr);
    // The enemy has nothing to fire with: the pictures are of the walk, not of
    // a fight that could end it.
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

    // A point some 120 m away across the map's middle line, not toward the
    // enemy, that takes the order.
    const Vec3 from = centreOf(*team);
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    Vec3 target;
    bool found = false;
    for (int turn = 0; turn < 12 && !found; ++turn) {
        const float a = std::atan2(middle.y - from.y, middle.x - from.x) + 1.5707963f + float(turn) * 0.5f;
        target = Vec3(from.x + std::cos(a) * 120.0f, from.y + std::sin(a) * 120.0f, 0.0f);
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

    battle->setCameraZoom(1.0f, 4.0f);
    // Twenty seconds of play in frames of 50 ms, a picture after
    // each second.
    std::vector<Vec3> centres{centreOf(*team)};
    std::vector<uint32_t> firstShot;
    bool picturesDiffer = false;
    for (int shot = 1; shot <= kWalkShots; ++shot) {
        for (uint32_t ms = 0; ms < kWalkShotEveryMs; ms += kWalkFrameMs) frameOfGameTime(kWalkFrameMs);
        ASSERT_EQ(battleInstance, battle);
        lookAtTeam(*team);
        frameOfGameTime(0);
        char name[64];
        std::snprintf(name, sizeof name, "village_team_walk_%02d.bmp", shot);
        const std::vector<uint32_t> px = apptest::writeAppShot(name, kWalkShotWidth, kWalkShotHeight);
        if (firstShot.empty()) firstShot = px;
        else if (px != firstShot) picturesDiffer = true;
        centres.push_back(centreOf(*team));
    }
    // The team walked on toward the point through the seconds pictured, on the
    // ground (not under it).
    const float walked = std::hypot(centres.back().x - centres.front().x, centres.back().y - centres.front().y);
    EXPECT_GT(walked, 5.0f) << "the team hardly moved in the pictures";
    const float before = std::hypot(target.x - centres.front().x, target.y - centres.front().y);
    const float after = std::hypot(target.x - centres.back().x, target.y - centres.back().y);
    EXPECT_LT(after, before) << "the team walked toward its point";
    for (const Vec3& c : centres) EXPECT_NEAR(c.z, battle->map->groundHeightAt(c.x, c.y), 0.6f);
    EXPECT_TRUE(picturesDiffer);
}

}  // namespace
