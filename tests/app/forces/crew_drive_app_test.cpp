// A tank's crew ordered through the game application as the player orders it:
// in the village started as the game starts it, a click on a crewman selects
// his team, a movement command and a click on the ground give it a waypoint,
// and once the orders phase ends the tank drives toward the point with its
// crew riding inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_maker.h"
#include "core/time/clock.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/movement/seat_pose.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kCrewShotWidth = 800, kCrewShotHeight = 600;
// Each frame of the turn adds this much game time.
constexpr uint32_t kCrewFrameMs = 500;

class CrewDrive : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kCrewShotWidth, kCrewShotHeight, "brov crew drive");
        if (!started) return;
        battle = startVillageBattle();
    }
    static float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
    // The largest distance of a crewman from his seat in his tank (its
    // closed-down seat turned and carried with the hull); from the hull's
    // centre for a man in no station.
    static float crewSpread(const Team& crew, const Vehicle& tank) {
        float worst = 0.0f;
        for (const Soldier* s : crew.soldiers) {
            Vec3 seat = tank.WorldObject::position;
            if (const CrewStation* st = tank.stationOf(s))
                seat = placeSeat(st->modeSeat(0).position, st->modeSeat(0).heading, tank.WorldObject::position,
                                 tank.WorldObject::orientation).position;
            worst = std::max(worst, flatDistance(s->WorldObject::position, seat));
        }
        return worst;
    }

    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(CrewDrive, ACrewOrderedToMoveDrivesItsTankThereRidingInside) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance, battle);

    // The player's first tank and its crew, seated in it.
    Vehicle* tank = nullptr;
    for (Vehicle* v : battle->primaryVehicles)
        if (v->tag.side == gameApp->files.localSide && !tank) tank = v;
    ASSERT_NE(tank, nullptr) << "the player has a tank";
    Team* crew = battle->forceMaker->vehicleCrew(*tank);
    ASSERT_NE(crew, nullptr);
    ASSERT_FALSE(crew->soldiers.empty());
    EXPECT_EQ(tank->ownerUnit, crew);
    for (Soldier* s : crew->soldiers) EXPECT_EQ(s->vehicle(), tank) << "a crewman outside his tank";
    EXPECT_LT(crewSpread(*crew, *tank), 0.01f);

    // A click on a crewman selects his team; a fast move to a point some 60 m
    // toward the middle of the map, outside the set-up zone.
    Soldier* crewman = crew->soldiers.front();
    click(crewman, crewman->WorldObject::position);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(crew));
    gameApp->handleCommand(2);
    ASSERT_EQ(gameApp->interactionMode, 1u);
    const Vec3 from = tank->WorldObject::position;
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    Vec3 target;
    bool found = false;
    for (float d = 60.0f; d <= 200.0f && !found; d += 8.0f) {
        const Vec3 dir = middle - from;
        const float len = std::max(1.0f, std::hypot(dir.x, dir.y));
        target = Vec3(from.x + dir.x / len * d, from.y + dir.y / len * d, 0.0f);
        target.z = battle->map->groundHeightAt(target.x, target.y);
        gameApp->lastPick.groundHit = 1;
        gameApp->lastPick.point = target;
        found = gameApp->evaluateMovePick(false) == 1 && !gameApp->isWithinOwnZone(crew, target);
    }
    ASSERT_TRUE(found) << "no open ground outside the zone toward the middle";
    click(nullptr, target);
    ASSERT_EQ(crew->waypoints.size(), 1u);
    // A right click ends the movement mode.
    gameApp->mouseEvent(5, 400, 300);
    gameApp->mouseEvent(6, 400, 300);
    EXPECT_EQ(gameApp->interactionMode, 0u);

    // The orders phase ends: the turn is computed at once, then replayed.
    const uint32_t ordersPhase = battle->phase;
    const float startDistance = flatDistance(from, target);
    battle->endPhase(false);
    ASSERT_EQ(battleInstance, battle);
    ASSERT_NE(battle->phase, ordersPhase);
    EXPECT_TRUE(crew->route.empty()) << "the crew planned a route of its own on foot";
    EXPECT_TRUE(crew->waypoints.empty()) << "the tank arrived at the crew's waypoint";
    for (Soldier* s : crew->soldiers) EXPECT_EQ(s->vehicle(), tank);

    // Some frames of the replay: the crew is shown riding its tank.
    float widest = 0.0f;
    for (int frame = 0; frame < 10 && coreSystem->gameClockRunning; ++frame) {
        frameOfGameTime(kCrewFrameMs);
        widest = std::max(widest, crewSpread(*crew, *tank));
    }
    EXPECT_LT(widest, 0.01f) << "the crew rides in the tank, not beside it";
    // The replay begins where the turn began and shows the drive to its end.
    for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
        coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
        frameStep();
    }
    EXPECT_LT(flatDistance(tank->WorldObject::position, target), 10.0f)
        << "the tank drove to the point (from " << startDistance << " m)";
    EXPECT_LT(crewSpread(*crew, *tank), 0.01f) << "the crew arrives inside";

    // The tank after the drive, seen from close by.
    const Vec3 at = tank->WorldObject::position;
    Camera& camera = *battle->currentCamera();
    camera.setPosition(at.x - 16.0f, at.y - 16.0f, at.z + 8.0f);
    camera.lookAt(at);
    frameOfGameTime(0);
    apptest::writeAppShot("crew_tank_drive.bmp", kCrewShotWidth, kCrewShotHeight);
}

TEST_F(CrewDrive, AClickOnTheHullSelectsTheCrewAndTheMoveKeyWithAGroundClickGivesItAWaypoint) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    Vehicle* tank = nullptr;
    for (Vehicle* v : battle->primaryVehicles)
        if (v->tag.side == gameApp->files.localSide && v->ownerUnit && !tank) tank = v;
    ASSERT_NE(tank, nullptr) << "the player has a tank with its crew";
    // The hull, not a crewman: the crew is the unit a player orders.
    click(tank, tank->WorldObject::position);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(tank->ownerUnit));
    gameApp->keyPressed('m', false, false);
    ASSERT_EQ(gameApp->interactionMode, 1u) << "the move key takes the movement mode";
    Vec3 target = tank->WorldObject::position + Vec3(0.0f, 40.0f, 0.0f);
    target.z = battle->map->groundHeightAt(target.x, target.y);
    // The second click lands on the hull again, with the ground behind it.
    click(tank, target);
    EXPECT_EQ(tank->ownerUnit->waypoints.size(), 1u);
}

}  // namespace
