// A small battlefield for the movement tests: a flat map of open ground the
// test paints walls, water and rough tiles on, a timer queue for the route
// planning, one game clock for the engine and the timers, and a team whose
// first waypoint sets how its soldiers move.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/orders/order_kinds.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "support/test_soldier.h"

namespace movetest {

// The battle's answers the movement asks for, set by the test.
class MovementWorld : public SoldierWorld {
public:
    bool soldierPathBlocked(const Soldier&, bool, bool& hard) const override {
        hard = hardBlock;
        return blocked;
    }
    float excessLoadKg(const Soldier&) const override { return excessLoad; }
    bool teamSpotTile(const Team&, const Soldier& s, int32_t& x, int32_t& y) const override {
        for (const Spot& spot : spots)
            if (spot.soldier == &s) {
                x = spot.x;
                y = spot.y;
                return true;
            }
        return false;
    }
    struct Spot {
        const Soldier* soldier;
        int32_t x, y;
    };
    std::vector<Spot> spots;
    AnimationSet* resolveAnimationSet(uint32_t row) override { return clips ? clips(row) : nullptr; }
    void addToTeam(Team& t, Soldier& s) override { t.soldiers.push_back(&s); }
    bool blocked = false;
    bool hardBlock = false;
    float excessLoad = 0.0f;
    AnimationSet* (*clips)(uint32_t) = nullptr;
};

inline uint32_t movementTestNow() { return enginetest::TestClock::gameTime; }

// A terrain type whose tile costs infantry exactly `cost`, or -1.
inline int32_t terrainWithFootCost(int32_t cost) {
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t) {
        MapTile tile;
        tile.terrain = uint8_t(t);
        if (tileMovementCost(tile, 0) == cost) return int32_t(t);
    }
    return -1;
}

class MovementTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::srand(7);
        clearAllIdRegistries();
        installSoldierWorld(&world);
        periodicTimerClock = movementTestNow;
        clock.gameTime = 10000;
        map = std::make_unique<BattleMap>(8, 8, nullptr);  // 128 m square
        for (int32_t y = 0; y < map->tileRows; ++y)
            for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainDirt);
        map->cellGrid.createSquareCells();
        team = std::make_unique<Team>();
        orderTeam(4);
    }
    void TearDown() override {
        team->soldiers.clear();
        soldiers.clear();
        team.reset();
        map.reset();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }

    // The team's only waypoint moves at the speed class.
    void orderTeam(uint32_t speedClass) {
        team->waypoints.clear();
        Waypoint w;
        w.kind = orderKindWithSpeedClass(speedClass, false);
        team->waypoints.push_back(w);
    }
    Soldier& addSoldier(const Vec3& at, float heading = 0.0f) {
        soldiers.push_back(makeTestSoldier(0, uint32_t(soldiers.size())));
        Soldier& s = *soldiers.back();
        s.team = team.get();
        team->soldiers.push_back(&s);
        s.WorldObject::position = at;
        s.setHeading(heading);
        s.setState(1, 0);
        return s;
    }
    void paint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t terrain) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) map->setTerrain(x, y, terrain);
    }
    // One battle tick: the route planner's turn, then every soldier's update.
    void tick(uint32_t ms) {
        clock.advance(ms);
        queue.runFor(0);
        for (auto& s : soldiers) s->update(ms);
    }

    enginetest::TestClock clock;
    MovementWorld world;
    TimerQueue queue;
    std::unique_ptr<BattleMap> map;
    std::unique_ptr<Team> team;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

}  // namespace movetest
