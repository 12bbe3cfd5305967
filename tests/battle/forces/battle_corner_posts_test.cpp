// An idle team standing at a building's wall posts two of its men in front of
// the wall's corners: the post points for each facing of a footprint, and on
// the village map a team placed facing a house ends with men at its corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/battle_test_support.h"
#include "battle/forces/corner_posts.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"

namespace {

constexpr float kHalfPi = 1.5707963f;

void expectNear(const Vec3& got, const Vec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

TEST(CornerPostPoints, TheWallFacedNamesTheCornersAndThePostsStandShortOfThem) {
    // A 10 x 6 m footprint: c0 (0,0), c1 (10,0), c2 (10,6), c3 (0,6).
    const std::array<Vec3, 4> c = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 6, 0), Vec3(0, 6, 0)};
    struct Case {
        const char* what;
        float facing;
        bool found;
        Vec3 first, second;
    };
    const Case cases[] = {
        // Facing +x (along c0-c1): the wall c0-c3, posts 0.95 m west of it.
        {"facing east", 0.0f, true, Vec3(-0.95f, 0.01f, 0), Vec3(-0.95f, 5.99f, 0)},
        {"35 degrees off east still counts", 0.61f, true, Vec3(-0.95f, 0.01f, 0), Vec3(-0.95f, 5.99f, 0)},
        // Facing +y (along c0-c3): the wall c0-c1, posts 0.95 m south of it.
        {"facing north", kHalfPi, true, Vec3(0.01f, -0.95f, 0), Vec3(9.99f, -0.95f, 0)},
        // Facing -x (along c1-c0): the wall c1-c2, posts 0.95 m east of it.
        {"facing west", 2.0f * kHalfPi, true, Vec3(10.95f, 0.01f, 0), Vec3(10.95f, 5.99f, 0)},
        // Facing -y (along c3-c0): the wall c3-c2, posts 0.95 m north of it.
        {"facing south", -kHalfPi, true, Vec3(0.01f, 6.95f, 0), Vec3(9.99f, 6.95f, 0)},
        // Halfway between two sides: none lies within 40 degrees.
        {"facing north-east", 0.5f * kHalfPi, false, Vec3(), Vec3()},
    };
    for (const Case& k : cases) {
        CornerPosts posts;
        ASSERT_EQ(cornerPostPoints(c, k.facing, posts), k.found) << k.what;
        if (!k.found) continue;
        expectNear(posts.first, k.first, k.what);
        expectNear(posts.second, k.second, k.what);
    }
}

class BattleCornerPostsTest : public battletest::RiflemanBattleFixture {
protected:
    enginetest::TestClock clock;
};

// The open ground a post needs: on the map, not under a building, standable.
bool postGround(const Battle& b, const Vec3& p) {
    const int32_t x = int32_t(std::lround(p.x)), y = int32_t(std::lround(p.y));
    if (!b.map->tileInside(x, y)) return false;
    const TerrainType& t = terrainTypeTable[b.map->terrainAt(x, y)];
    return !t.buildingFloor && t.openGround && battletest::openGroundTile(b, x, y, battletest::OpenGround::Walkable);
}

TEST_F(BattleCornerPostsTest, AnIdleTeamFacingAHouseEndsWithTwoMenAtItsCorners) {
    env.mode = env.stored = 1;
    Battle* started = startSeededVillage(23);
    if (!started) GTEST_SKIP() << "no village map";
    Battle& b = *started;
    // A small house whose west wall (c0-c3) has open ground at both posts and
    // in front of it, the team facing along c0-c1 towards it.
    const Building* house = nullptr;
    CornerPosts posts;
    Vec3 stand;
    float facing = 0.0f;
    for (const Building* h : b.standingBuildings) {
        const auto& c = h->corners;
        const Vec3 along = c[1] - c[0], wall = c[3] - c[0];
        const float wallLength = std::hypot(wall.x, wall.y);
        if (wallLength > 12.0f || wallLength < 3.0f) continue;
        facing = std::atan2(along.y, along.x);
        if (!cornerPostPoints(c, facing, posts)) continue;
        const Vec3 back = along * (1.0f / std::hypot(along.x, along.y));
        stand = (c[0] + c[3]) * 0.5f - back * 1.2f;
        if (!postGround(b, posts.first) || !postGround(b, posts.second) || !postGround(b, stand)) continue;
        house = h;
        break;
    }
    if (!house) GTEST_SKIP() << "no house with open ground at its corners";
    stand.z = b.map->groundHeightAt(stand.x, stand.y);
    Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 7, stand, facing);
    ASSERT_NE(team, nullptr);

    b.endPhase(false);  // the turn is computed: the idle team's state actions run
    for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
        env.setGameTime(env.gameTime() + 50);
        clock.advance(50);
        b.update(50);
        b.afterDrawStep(false);
    }
    b.endPhase(false);  // on to orders, where the computed turn left the men
    int atFirst = 0, atSecond = 0;
    for (const Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        std::printf("corner posts: man at (%.2f, %.2f), posts (%.2f, %.2f) and (%.2f, %.2f)\n", double(p.x),
                    double(p.y), double(posts.first.x), double(posts.first.y), double(posts.second.x),
                    double(posts.second.y));
        if (battletest::flatDistance(p, posts.first) < 0.75f) ++atFirst;
        if (battletest::flatDistance(p, posts.second) < 0.75f) ++atSecond;
    }
    EXPECT_EQ(atFirst, 1) << "one man keeps watch at the first corner";
    EXPECT_EQ(atSecond, 1) << "one man keeps watch at the second corner";
}

}  // namespace
