// A rifle team walking 20 s across open ground toward a point beyond a wall,
// drawn once a second into the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "engine/models/model_instance.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"

#include "soldier_picture_scene.h"
#include "units/orders/order_kinds.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"

namespace {

// Puts the scene on a small walled map and gives the soldiers a team with one waypoint. The test
// body then steps the clock, the timer queue and the soldiers together, and draws only on whole
// seconds.
class SoldierWalkPicture : public soldierpicture::SoldierPictureScene {
protected:
    void SetUp() override {
        world.viewDistance = 0.0f;  // drawn in full detail
        openSoldierScene(Vec3(19, -9, 6), Vec3(19, 11, 0.8f), 100.0f);
        // A skip inside openSoldierScene returns only from that function, so SetUp has to look for
        // it and stop before it builds the map.
        if (IsSkipped()) return;
        map = std::make_unique<BattleMap>(4, 4, nullptr);
        for (int32_t y = 0; y < map->tileRows; ++y)
            for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainDirt);
        // The wall fills column 22 from row 6 to row 16. The soldiers start at x 4 to 5.5, head
        // for x 34 and keep to y 9 to 14.5, so a straight walk would run into it.
        for (int32_t y = 6; y <= 16; ++y) map->setTerrain(22, y, kTerrainTallWall);
        map->cellGrid.createSquareCells();
        Waypoint w;
        w.kind = orderKindWithSpeedClass(4, false);
        team.waypoints.push_back(w);
    }
    void TearDown() override {
        // The team holds plain pointers to soldiers owned by the scene, so its list is emptied
        // before they are destroyed. The map outlives the soldiers, and the base class uninstalls
        // the soldier world last.
        team.soldiers.clear();
        soldiers.clear();
        map.reset();
        SoldierPictureScene::TearDown();
    }

    TimerQueue queue;
    Team team;
    std::unique_ptr<BattleMap> map;
};

}  // namespace

TEST_F(SoldierWalkPicture, ARifleTeamWalksForTwentySeconds) {
    const uint32_t roles[4] = {0, 2, 2, 3};
    SoldierUnitData unit;
    unit.branch = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        soldiers.push_back(Soldier::create(kFirstOurSoldierType + roles[i], 3, i, unit, nullptr));
        Soldier& s = *soldiers.back();
        // Soldier and team are linked both ways before any order is given.
        s.team = &team;
        team.soldiers.push_back(&s);
        // Two staggered columns: the last man, i = 3, starts at (5.5, 13.5) and is sent to (34,
        // 14.5).
        s.WorldObject::position = Vec3(4.0f + float(i % 2) * 1.5f, 9.0f + float(i) * 1.5f, 0.0f);
        s.setHeading(0.3f);
        s.setState(1, 0);
        ASSERT_TRUE(s.moveTo(Vec3(34.0f, 10.0f + float(i) * 1.5f, 0.0f), 0));
    }
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "soldiers";
    std::vector<float> meanX;
    // 400 steps of 50 ms make 20 s. The clock moves first, so timers and soldiers in one step read
    // the same time.
    for (uint32_t ms = 50; ms <= 20000; ms += 50) {
        clock.advance(50);
        queue.runFor(0);
        for (auto& s : soldiers) s->update(50);
        // Drawing and the wall check below happen at 1000, 2000 and so on up to 20000 ms, 20 times
        // in all.
        if (ms % 1000 != 0) continue;
        clearToSky(0.55f, 0.65f, 0.75f);
        float x = 0.0f;
        for (auto& s : soldiers) {
            s->mesh.refreshPose();
            s->draw(1.0f);
            // Each man adds his share, so x ends as the team's mean position.
            x += s->WorldObject::position.x / float(soldiers.size());
            // Nobody stands in the wall.
            EXPECT_NE(map->terrainAt(BattleMap::roundToTile(s->WorldObject::position.x),
                                     BattleMap::roundToTile(s->WorldObject::position.y)),
                      uint32_t(kTerrainTallWall));
        }
        flushBatchedNodes();
        char name[32];
        std::snprintf(name, sizeof name, "team_walk_%02u", ms / 1000);
        writePicture("soldiers", name);
        meanX.push_back(x);
    }
    ASSERT_EQ(meanX.size(), 20u);
    // The first sample is taken after one second of walking, so the 15 units must be covered in
    // the remaining 19 s.
    EXPECT_GT(meanX.back() - meanX.front(), 15.0f) << "the team walked on";
    EXPECT_TRUE(std::filesystem::exists(out / "team_walk_20.bmp"));
}
