// A projectile's step against the fixed world: trees, obstacle pieces, the
// ground and a time fuse; the hit nearest the launch point wins whatever the
// order of the tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/world/view_state.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "weapons/ammunition_table.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

constexpr uint32_t kRifleBallType = 3;   // 760 m/s
constexpr uint32_t kHighExplosive75 = 22;
constexpr uint32_t kStoneWallKind = 1, kHedgeKind = 6;

// Level ground at height 0 up to y = rampStart, then rising 1 in 1; the map
// spans y from 0 to 1000.
struct RampWorld : ProjectileWorld {
    float rampStart = 1e9f;
    uint32_t terrain = 5;
    bool insideMap(const Vec3& p) const override { return p.y >= 0 && p.y < 1000 && p.x >= -500 && p.x < 500; }
    float terrainHeight(float, float y) const override { return y > rampStart ? y - rampStart : 0.0f; }
    uint32_t terrainTypeAt(float, float) const override { return terrain; }
};

// A structure across the line of fire (x = 0) at y, as a bridge deck or a
// trench's earth answers: the point where the segment reaches it.
struct WallAcrossFire : ProjectileStructureTest {
    float atY = 1e9f;
    bool deflects = false;
    mutable int asked = 0;
    bool nearestHit(const Line& segment, StructureHit& out) const override {
        ++asked;
        const float y0 = segment.origin.y, dy = segment.direction.y;
        if (dy == 0.0f) return false;
        const float t = (atY - y0) / dy;
        if (t < 0.0f || t > 1.0f) return false;
        out.point = segment.pointAt(t);
        out.normal = Vec3(0.0f, dy > 0.0f ? -1.0f : 1.0f, 0.0f);
        out.deflects = deflects;
        return true;
    }
};

// A stand of crops across the line of fire at y, met every time (the draw
// of whether a stand is met belongs to the cell's own test).
struct StandAcrossFire : ProjectileCoverTest {
    float atY = 1e9f;
    uint32_t sound = 84;
    mutable int offered = 0;
    bool walkCover(const Line& segment, bool, UniformSource&,
                   const std::function<bool(const CoverHit&)>& visit) const override {
        const float y0 = segment.origin.y, dy = segment.direction.y;
        if (dy == 0.0f) return false;
        const float t = (atY - y0) / dy;
        if (t < 0.0f || t > 1.0f) return false;
        ++offered;
        return visit({segment.pointAt(t), sound});
    }
};

uint32_t hitTestClockNow = 0, hitTestFrame = 0;
uint32_t hitTestGameTime() { return hitTestClockNow; }
uint32_t hitTestFrameDelta() { return hitTestFrame; }

class HitTests : public ::testing::Test {
protected:
    void SetUp() override {
        projectileWorld = &world;
        projectileHitScene = &scene;
        savedClock = engineClock;
        engineClock.gameTime = hitTestGameTime;
        engineClock.frameDelta = hitTestFrameDelta;
        hitTestClockNow = 1000;
        hitTestFrame = 20;
        seedWeaponRandom(77);
    }
    void TearDown() override {
        projectileWorld = nullptr;
        projectileHitScene = nullptr;
        engineClock = savedClock;
    }
    // Trees on the line of fire (x = 0) at these y.
    void plantTrees(std::initializer_list<float> ys, float fall = 0.0f) {
        for (float y : ys) {
            auto t = std::make_unique<MapTree>();
            t->position = Vec3(0, y, 0);
            t->trunkHeight = 6.0f;
            t->crownHeight = 4.0f;
            t->trunkRadius = 0.3f;
            t->fallFraction = fall;
            t->bounds = Sphere(Vec3(0, y, 5), 6.0f);
            trees.push_back(std::move(t));
        }
        std::vector<MapTree*> all;
        for (auto& t : trees) all.push_back(t.get());
        treeTree.build(all, 16.0f, 8.0f);
        scene.trees = &treeTree;
    }
    // A run of obstacle pieces (each straight along x) across the line of fire at y.
    void buildPieces(uint32_t kind, float y) {
        for (float x = -4.0f; x <= 4.0f; x += LinearObstacle::kSubSquare)
            pieces.push_back(std::make_unique<LinearObstacle>(0, 0, kind, 1, false, 0, Vec3(x, y, 0), 5, mapRandom));
        for (size_t i = 0; i + 1 < pieces.size(); ++i) pieces[i]->neighbours[0] = pieces[i + 1].get();
        std::vector<LinearObstacle*> all;
        for (auto& p : pieces) all.push_back(p.get());
        obstacleTree.build(all, 16.0f, 8.0f);
        scene.obstacles = &obstacleTree;
    }
    // A round of the type flying along +y at x = 0.1, 0.5 m up (under the walls' tops), from fromY to toY in this frame.
    std::unique_ptr<Projectile> flying(uint32_t type, float speed, float fromY, float toY, float z = 0.5f) {
        auto p = std::make_unique<Projectile>();
        p->launch(type, Vec3(0.1f, 0, z), Vec3(0, speed, 0), nullptr, 1, nullptr, 13, 0, 0);
        p->velocity = Vec3(0, speed, 0);
        p->previousPosition = Vec3(0.1f, fromY, z);
        p->position = Vec3(0.1f, toY, z);
        p->freeFlight = 0;
        p->timeFuse = 0;
        p->armingRange = p->proximityRange = 0.0f;
        return p;
    }

    RampWorld world;
    ProjectileHitScene scene;
    EngineClock savedClock{};
    MapRandom mapRandom{5};
    std::vector<std::unique_ptr<MapTree>> trees;
    std::vector<std::unique_ptr<LinearObstacle>> pieces;
    ObjectQuadtree<MapTree> treeTree;
    ObjectQuadtree<LinearObstacle> obstacleTree;
    StandAcrossFire stand;
};

// Own troops are spared by the light: in the dark only near the firer, in
// daylight at any distance; the other side never.
TEST(SpareFriendlyTarget, ByLightDistanceAndSide) {
    struct Case {
        float light;
        float distance;  // of the round from its firer
        uint32_t targetSide;
        bool spared;
    };
    for (const Case& c : {Case{0.0f, 99.0f, 0, true}, Case{0.0f, 101.0f, 0, false}, Case{-1.0f, 99.0f, 0, true},
                          Case{0.05f, 124.0f, 0, true}, Case{0.05f, 126.0f, 0, false}, Case{0.1f, 149.0f, 0, true},
                          Case{0.15f, 324.0f, 0, true}, Case{0.15f, 326.0f, 0, false}, Case{0.2f, 499.0f, 0, true},
                          Case{0.2f, 501.0f, 0, false}, Case{0.21f, 1.0e6f, 0, true}, Case{1.0f, 5000.0f, 0, true},
                          Case{1.0f, 10.0f, 1, false}, Case{0.0f, 1.0f, 1, false}}) {
        const Vec3 firer(10.0f, 20.0f, 1.0f);
        EXPECT_EQ(spareFriendlyTarget(firer + Vec3(c.distance, 0.0f, 0.0f), firer, 0, c.targetSide, c.light), c.spared)
            << "light " << c.light << ", " << c.distance << " m, side " << c.targetSide;
    }
    EXPECT_FLOAT_EQ(friendlySpareDistance(0.0f), 100.0f);
    EXPECT_FLOAT_EQ(friendlySpareDistance(0.1f), 150.0f);
    EXPECT_FLOAT_EQ(friendlySpareDistance(0.2f), 500.0f);
    EXPECT_GE(friendlySpareDistance(1.0f), 1e24f);
}

TEST(KeepNearerHit, FirstAlwaysThenOnlyNearer) {
    ProjectileHit recorded, far, near;
    far.kind = near.kind = ProjectileHit::Stop;
    far.point = Vec3(30, 0, 0);
    near.point = Vec3(10, 0, 0);
    EXPECT_TRUE(keepNearerHit(recorded, Vec3(), far));
    EXPECT_TRUE(keepNearerHit(recorded, Vec3(), near));
    EXPECT_FALSE(keepNearerHit(recorded, Vec3(), far));
    EXPECT_EQ(recorded.point.x, 10.0f);
}

TEST_F(HitTests, NearestHitWinsWhateverTheOrderOfTheTests) {
    struct Case {
        const char* name;
        float treesAt, wallAt, rampAt;
        uint32_t detail;
        float pointNear;
    };
    // Trees are tested before the walls and the ground, so a later nearer hit must still win.
    for (Case c : {Case{"tree before wall", 10.0f, 20.0f, 1e9f, kHitDetailTree, 9.7f},
                   Case{"wall before tree", 30.0f, 20.0f, 1e9f, kHitDetailWall, 20.0f},
                   Case{"ground before both", 40.0f, 30.0f, 14.0f, kHitDetailGround, 14.5f}}) {
        SCOPED_TRACE(c.name);
        trees.clear();
        pieces.clear();
        world.rampStart = c.rampAt;
        // A thicket: at least one of several trees in a row stops the ball.
        plantTrees({c.treesAt, c.treesAt + 0.2f, c.treesAt + 0.4f, c.treesAt + 0.6f, c.treesAt + 0.8f});
        buildPieces(kStoneWallKind, c.wallAt);
        auto ball = flying(kRifleBallType, 760, 0, 60);
        ball->step();
        EXPECT_NE(ball->hit.kind, uint32_t(ProjectileHit::None));
        EXPECT_EQ(ball->hit.detail, c.detail);
        EXPECT_NEAR(ball->hit.point.y, c.pointNear, 1.0f);
        if (ball->hit.kind == ProjectileHit::Stop) {
            EXPECT_EQ(ball->position, ball->hit.point);
        }
    }
}

TEST_F(HitTests, ABulletNeverGoesThroughATree) {
    plantTrees({20.0f, 20.2f, 20.4f, 20.6f, 20.8f, 21.0f});
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seedWeaponRandom(seed);
        auto ball = flying(kRifleBallType, 760, 0, 40);
        ball->step();
        ASSERT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Stop)) << seed;
        EXPECT_EQ(ball->hit.detail, uint32_t(kHitDetailTree));
        EXPECT_EQ(ball->hit.sound, kHitSoundTree);
        EXPECT_NE(ball->hit.object, nullptr);
    }
}

TEST_F(HitTests, FelledTreesStopNothing) {
    plantTrees({20.0f, 20.5f, 21.0f}, 1.0f);
    auto ball = flying(kRifleBallType, 760, 0, 40);
    ball->step();
    EXPECT_EQ(ball->hit.kind, uint32_t(ProjectileHit::None));
}

TEST_F(HitTests, AHedgeSlowsTheBallThatGoesThrough) {
    buildPieces(kHedgeKind, 20.0f);
    int through = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seedWeaponRandom(seed);
        auto ball = flying(kRifleBallType, 760, 0, 40);
        ball->step();
        if (ball->hit.kind != ProjectileHit::PassedThrough) continue;
        ++through;
        EXPECT_NEAR(ball->hit.point.y, 20.0f, 1.0f);
        EXPECT_EQ(ball->position, ball->hit.point);
        EXPECT_GT(ball->passVelocity.y, 0.0f);
        EXPECT_LT(ball->passVelocity.y, 760.0f);
        EXPECT_EQ(ball->velocity.y, 760.0f);  // the slower speed waits in passVelocity
    }
    EXPECT_GT(through, 0);
}

TEST_F(HitTests, GroundHitTakesItsSoundFromTheTerrain) {
    world.rampStart = 10.0f;
    auto ball = flying(kRifleBallType, 760, 0, 30);
    ball->step();
    ASSERT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_EQ(ball->hit.detail, uint32_t(kHitDetailGround));
    EXPECT_NEAR(ball->hit.point.y, 10.5f, 0.01f);
    const auto& sounds = terrainTypeTable[world.terrain].impactEffects;
    EXPECT_TRUE(ball->hit.sound == sounds[0] || ball->hit.sound == sounds[1] || ball->hit.sound == sounds[2] ||
                ball->hit.sound == sounds[3]);
}

TEST_F(HitTests, BurstHeightMakesAnAirBurstAboveTheGround) {
    world.rampStart = 10.0f;
    auto shell = flying(kHighExplosive75, 400, 0, 30);
    shell->burstHeight = 5.0f;
    shell->step();
    ASSERT_EQ(shell->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_EQ(shell->hit.detail, uint32_t(kHitDetailAirBurst));
    EXPECT_NEAR(shell->hit.point.z - world.terrainHeight(0, shell->hit.point.y), 5.0f, 0.05f);
}

TEST_F(HitTests, AStartBelowTheGroundHitsAtOnce) {
    world.rampStart = -10.0f;
    auto ball = flying(kRifleBallType, 760, 0, 30);
    ball->step();
    EXPECT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_NEAR(ball->hit.point.y, 0.0f, 1e-4f);
}

TEST_F(HitTests, TimeFuseBurstsAtTheInterpolatedPoint) {
    auto shell = flying(kHighExplosive75, 400, 0, 8);
    shell->timeFuse = 990;  // ran out a quarter of the way into a 20 ms frame ending at 1000
    shell->step();
    ASSERT_EQ(shell->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_EQ(shell->hit.detail, uint32_t(kHitDetailAirBurst));
    EXPECT_NEAR(shell->hit.point.y, 4.0f, 1e-4f);
}

TEST_F(HitTests, LeavingTheMapEndsTheFlight) {
    auto ball = flying(kRifleBallType, 760, -5, 10);
    ball->step();
    EXPECT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Ends));
}

TEST_F(HitTests, WithinItsProximityRangeARoundMeetsNothingFixed) {
    plantTrees({10.0f, 10.2f, 10.4f, 10.6f, 10.8f});
    world.rampStart = 5.0f;
    auto ball = flying(kRifleBallType, 760, 0, 12);
    ball->proximityRange = 20.0f;
    ball->step();
    EXPECT_EQ(ball->hit.kind, uint32_t(ProjectileHit::None));
}

TEST_F(HitTests, TheSegmentIsCutWhereTheProximityRangeEnds) {
    // Trees at 10 m lie inside the range; those at 30 m beyond it.
    plantTrees({10.0f, 10.2f, 10.4f, 10.6f, 10.8f, 30.0f, 30.2f, 30.4f, 30.6f, 30.8f});
    auto ball = flying(kRifleBallType, 760, 0, 40);
    ball->proximityRange = 20.0f;
    ball->step();
    ASSERT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_NEAR(ball->hit.point.y, 29.7f, 1.0f);
    EXPECT_EQ(ball->proximityRange, 20.0f);
    // Once the round has flown past the range the whole segment is tested and the range is spent.
    auto later = flying(kRifleBallType, 760, 25, 28);
    later->proximityRange = 20.0f;
    later->step();
    EXPECT_EQ(later->proximityRange, 0.0f);
}

TEST_F(HitTests, TrenchesAndBridgesStopTheRoundWhereTheyAreNearest) {
    WallAcrossFire trench, bridge;
    scene.trenches = &trench;
    scene.bridges = &bridge;
    struct Case {
        const char* name;
        float trenchAt, bridgeAt, rampAt;
        bool deckDeflects;
        uint32_t kind, detail, sound;
        float pointNear;
    };
    for (Case c : {Case{"the parapet before the ground", 12.0f, 1e9f, 20.0f, false, ProjectileHit::Stop,
                        kHitDetailGround, kHitSoundTrench, 12.0f},
                   Case{"the ground before the parapet", 30.0f, 1e9f, 20.0f, false, ProjectileHit::Stop,
                        kHitDetailGround, 0, 20.5f},
                   Case{"a deck before the parapet", 30.0f, 15.0f, 1e9f, false, ProjectileHit::Stop, kHitDetailWall,
                        0, 15.0f},
                   Case{"a glancing deck", 30.0f, 15.0f, 1e9f, true, ProjectileHit::Ricochet, kHitDetailWall, 0,
                        15.0f}}) {
        SCOPED_TRACE(c.name);
        trench.atY = c.trenchAt;
        bridge.atY = c.bridgeAt;
        bridge.deflects = c.deckDeflects;
        world.rampStart = c.rampAt;
        auto ball = flying(kRifleBallType, 760, 0, 38);
        ball->step();
        EXPECT_EQ(ball->hit.kind, c.kind);
        EXPECT_EQ(ball->hit.detail, c.detail);
        if (c.sound != 0) EXPECT_EQ(ball->hit.sound, c.sound);
        EXPECT_NEAR(ball->hit.point.y, c.pointNear, 0.05f);
    }
}

TEST_F(HitTests, AStretchIsTestedOnceUntilTheRoundFliesOn) {
    WallAcrossFire nothingNear;
    scene.trenches = &nothingNear;
    auto ball = flying(kRifleBallType, 760, 0, 38);
    ball->step();
    ball->step();
    EXPECT_EQ(nothingNear.asked, 1) << "a second test of the same stretch would draw its chances again";
    hitTestClockNow += 5;
    ball->beginMove(5);
    ball->step();
    EXPECT_EQ(nothingNear.asked, 2);
}

TEST_F(HitTests, AnUnarmedFuseSkipsTheGround) {
    world.rampStart = 10.0f;
    auto shell = flying(kHighExplosive75, 400, 0, 30);
    shell->armingRange = 50.0f;
    shell->step();
    EXPECT_EQ(shell->hit.kind, uint32_t(ProjectileHit::None));
}

}  // namespace

namespace {

// The stand is tested at 1 m/s as trunks are: a ball, a high-explosive shell
// (no test: explosive rounds of the light classes stop) and a solid shot
// (whose penetration needs its speed) all stop in it.
TEST_F(HitTests, AStandOfCropsStopsBallsShellsAndShotAlike) {
    uint32_t solidShot = 0;
    for (uint32_t t = 1; t < kAmmunitionRows && solidShot == 0; ++t) {
        if (!ammunitionLaunchable(t)) continue;
        const AmmunitionRow& row = ammunitionTableRow(t);
        if (row.fillerKg <= 0.0f && row.warhead == 0 && penetrationClassOf(projectileKindOf(row)).classNumber >= 3)
            solidShot = t;
    }
    ASSERT_NE(solidShot, 0u) << "a solid shot in the ammunition table";
    stand.atY = 15.0f;
    scene.cover = &stand;
    for (uint32_t type : {kRifleBallType, kHighExplosive75, solidShot}) {
        SCOPED_TRACE(type);
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            seedWeaponRandom(seed);
            auto round = flying(type, 760, 0, 40);
            round->step();
            ASSERT_EQ(round->hit.kind, uint32_t(ProjectileHit::Stop)) << seed;
            EXPECT_EQ(round->hit.detail, uint32_t(kHitDetailTree));
            EXPECT_EQ(round->hit.sound, stand.sound);
            EXPECT_NEAR(round->hit.point.y, 15.0f, 1e-3f);
            EXPECT_EQ(round->position, round->hit.point);
        }
    }
}

TEST_F(HitTests, AStandBeyondANearerHitIsNotWhatStopsTheRound) {
    stand.atY = 30.0f;
    scene.cover = &stand;
    world.rampStart = 10.0f;  // the ground rises into the ball's path first
    auto ball = flying(kRifleBallType, 760, 0, 40);
    ball->step();
    ASSERT_EQ(ball->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_EQ(ball->hit.detail, uint32_t(kHitDetailGround));
    EXPECT_NEAR(ball->hit.point.y, 10.5f, 0.5f);
}

}  // namespace
