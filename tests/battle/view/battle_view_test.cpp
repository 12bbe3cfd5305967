// What the battle tells the map's ground clutter: how far it shows (from the
// view's zoom and the detail scale), whether it is shaded (the shadow flag the
// first frame and every frame's sky lighting set), and what grows on snow (the
// mission's ground cover), seen through the clutter the map then grows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "map/clutter/clutter_kinds.h"
#include "map/clutter/ground_clutter.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"

namespace {

// A flat meadow of blocksX x blocksY blocks (terrain type 0 grows grass on about
// half the points, a few stones and flowers) owned by a battle, and a camera
// that sees everything.
class BattleClutterTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        saved = viewState;
        camera.planeCount = 0;
        camera.boundingSphere = Sphere(Vec3(0, 0, 0), 1e6f);
        viewState.appliedCamera = &camera;
    }
    void TearDown() override {
        BattleFixture::TearDown();
        viewState = saved;
    }
    Battle& battleWithMeadow(int32_t blocks, uint32_t terrain = 0) {
        Battle& b = make(kStartPlaceholderRow);
        map = new BattleMap(blocks, blocks, nullptr);
        mapHost()->mapRegistered(*map);
        for (int32_t y = 0; y < map->tileRows; ++y)
            for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, terrain);
        return b;
    }
    // One quad as the map grew it: where it stands, the kind its placement
    // value picked on the tile's profile, and the point's full-range flag.
    struct Grown {
        Vec3 foot;
        uint32_t kind;
        bool fullRange;
        bool lit;
    };
    // Every area of the map handed over as the terrain's pass does.
    std::vector<Grown> growAll(uint32_t profile, const Vec3* light = nullptr) {
        std::vector<Grown> out;
        for (float y = 0; y < map->mapHeight; y += 4)
            for (float x = 0; x < map->mapWidth; x += 4) {
                const float d = (Vec3(x + 2, y + 2, 0) - camera.position).length() - kClutterAreaHalfDiagonal;
                ClutterBatch batch;
                map->updateFrame(clutterAreaAt(x, y, camera.position, d, map->clutterTable, light), batch);
                for (const auto& e : batch.entries())
                    for (const auto* list : {&e.lit, &e.shadowed})
                        for (const ClutterQuad& q : *list) {
                            const Vec3 foot = (q.corners[0].position + q.corners[1].position) * 0.5f;
                            const ClutterCell& c = clutterCellAt(map->clutterTable, int32_t(std::lround(2 * foot.x)),
                                                                 int32_t(std::lround(2 * foot.y)));
                            out.push_back({foot, clutterKindForValue(clutterProfileTable()[profile], c.u),
                                           c.flagB != 0, list == &e.lit});
                        }
            }
        return out;
    }

    BattleMap* map = nullptr;  // the battle's
    PerspectiveCamera camera;
    ViewState saved;
};

TEST_F(BattleClutterTest, TheZoomAndTheDetailScaleSetHowFarClutterShows) {
    Battle& b = make(kStartPlaceholderRow);
    struct Case {
        const char* what;
        float fovX;
        int32_t width;
        float detail;
        float zoom, scale;
    } cases[] = {
        // 30 degrees over 1024 pixels is the reference view's 1152 / 38 pixels a degree.
        {"reference view, middle detail", 30.0f, 1024, 0.6f, 0.8882f, 0.8882f * 10.0f * std::exp(-1.68f)},
        {"low detail scale: the steeper curve", 30.0f, 1024, 0.3f, 0.8882f, 0.8882f * 20.54f * std::exp(-1.2f)},
        {"a wide view shows clutter less far", 60.0f, 1024, 0.6f, 1.7763f, 1.7763f * 10.0f * std::exp(-1.68f)},
        {"high detail: never below 0.667", 30.0f, 1024, 1.0f, 0.8882f, 0.667f},
        {"zoomed in: never below 0.667", 5.0f, 1024, 0.6f, 0.14803f, 0.667f},
        {"a view of no width counts as one pixel", 30.0f, 0, 0.6f, 909.47f, 909.47f * 10.0f * std::exp(-1.68f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.detailScale = c.detail;
        b.updateClutterDistanceScale(c.fovX, c.width);
        EXPECT_NEAR(b.lodParameters[1], c.zoom, c.zoom * 1e-4f);
        EXPECT_NEAR(b.clutterDistanceScale, c.scale, c.scale * 1e-4f);
        EXPECT_EQ(b.lodParameters[2], b.clutterDistanceScale);
        EXPECT_EQ(mapHost()->clutterDistanceScale(), b.clutterDistanceScale) << "the map asks the battle";
    }
}

TEST_F(BattleClutterTest, EveryFrameTheBattlesCameraRenewsTheScale) {
    Battle& b = battleWithMeadow(2);
    // The battle's own camera counts, not whichever camera OpenGL last held.
    PerspectiveCamera other;
    other.fovX = 90.0f;
    viewState.camera = &other;
    Camera& inUse = *b.currentCamera();
    inUse.fovX = 60.0f;
    b.detailScale = 0.6f;
    b.prepareView();  // no game screen: the screen's width (1024 here)
    EXPECT_NEAR(b.clutterDistanceScale, 1.7763f * 10.0f * std::exp(-1.68f), 1e-3f);
    inUse.fovX = 30.0f;
    b.prepareView();
    EXPECT_NEAR(b.clutterDistanceScale, 0.8882f * 10.0f * std::exp(-1.68f), 1e-3f);
    viewState.camera = nullptr;
    b.view.current = nullptr;
    const float kept = b.clutterDistanceScale;
    b.prepareView();
    EXPECT_EQ(b.clutterDistanceScale, kept) << "without a camera the last scale stays";
    b.view.current = &b.view.mainCamera;
}

TEST_F(BattleClutterTest, AtScaleTwoGrassReachesTwentyMetresAndFiveAtQuarterRangePoints) {
    Battle& b = battleWithMeadow(4);
    camera.position = Vec3(32, 32, 0);
    b.clutterDistanceScale = 2.0f;
    float farthestFull = 0, farthestQuarter = 0, farthestFlower = 0;
    for (const Grown& g : growAll(1)) {
        const float d = (g.foot - camera.position).length();
        if (g.kind == 1) {
            float& farthest = g.fullRange ? farthestFull : farthestQuarter;
            farthest = std::max(farthest, d);
        }
        if (g.kind >= 8 && g.kind <= 10) farthestFlower = std::max(farthestFlower, d);
    }
    EXPECT_LT(farthestFull, 20.0f);
    EXPECT_GT(farthestFull, 18.0f);
    EXPECT_LT(farthestQuarter, 5.0f);
    EXPECT_GT(farthestQuarter, 4.0f);
    EXPECT_GT(farthestFlower, 20.0f) << "flowers (55 m) reach 27.5 m at every point";
    EXPECT_LT(farthestFlower, 27.5f);
}

TEST_F(BattleClutterTest, SnowOnTheGroundLeavesOnlyTheTallKinds) {
    constexpr uint32_t snowed = 47;  // "dirt snow", what snow turns dirt and grass into
    ASSERT_EQ(terrainTypeTable[snowed].clutterProfile, kSnowedClutterProfile);
    camera.position = Vec3(32, 32, 1.7f);
    // Before the snow the squares grew profile 2: grass, brush and flowers.
    struct Case {
        int32_t cover;
        bool grass, brush;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover);
        Battle& b = battleWithMeadow(4, snowed);
        map->squareClutter.assign(std::size_t(map->cellsPerRow) * std::size_t(map->cellRows), 2);
        b.groundCoverClass = c.cover;
        EXPECT_EQ(mapHost()->groundCoverClass(), c.cover);
        std::map<uint32_t, int> kinds;
        for (const Grown& g : growAll(2)) ++kinds[g.kind];
        EXPECT_EQ(kinds[1] > 0, c.grass);
        EXPECT_EQ(kinds[14] + kinds[15] > 0, c.brush);
        for (const auto& [kind, n] : kinds) {
            if (n > 0) {
                EXPECT_GE(clutterKindTable[kind].snowLimit, c.cover) << kind;
            }
        }
    }
}

TEST_F(BattleClutterTest, ClutterIsShadedOnlyWhileTheBattleCastsShadows) {
    Battle& b = battleWithMeadow(2);
    camera.position = Vec3(16, 16, 1.7f);
    b.sky = std::make_unique<SkyBox>(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);  // a clear noon
    Vec3 sun;
    ASSERT_TRUE(b.sky->lightDirection(sun));
    struct Case {
        const char* what;
        bool shadowsSwitch;
        uint8_t flag;
    } cases[] = {{"shadows switched off", false, 0}, {"shadows on and the sun up", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.shadows = c.shadowsSwitch;
        b.firstFrameDone = 0;
        b.firstFrameSetup();
        EXPECT_EQ(b.firstFrameDone, 1);
        EXPECT_EQ(b.shadowsEnabled, c.flag);
        EXPECT_EQ(b.sceneDirty, c.flag) << "one flag under two names";
        EXPECT_EQ(mapHost()->shadowsEnabled(), c.flag != 0);
        EXPECT_EQ(viewState.shadowsOn, c.flag) << "published for the engine's bump-mapping shader";
        map->clearSquareCaches();
        const std::vector<Grown> grown = growAll(1, &sun);
        ASSERT_FALSE(grown.empty());
        EXPECT_EQ(map->objectSquareHits.empty(), c.flag == 0) << "the shade test runs only with shadows";
    }
    // Each frame's lighting follows the switch and the sky: at midnight the
    // new Moon's sky has no light worth casting shadows, whatever the switch says.
    env.shadows = true;
    b.prepareView();
    EXPECT_EQ(b.shadowsEnabled, 1);
    EXPECT_EQ(viewState.shadowsOn, 1);
    env.shadows = false;
    b.prepareView();
    EXPECT_EQ(b.shadowsEnabled, 0);
    EXPECT_EQ(viewState.shadowsOn, 0);
    env.shadows = true;
    b.sky = std::make_unique<SkyBox>(2003, 6, 29, 0, 0.0f, 0.0f, 50.0f);  // a new Moon
    b.prepareView();
    EXPECT_EQ(b.shadowsEnabled, 0);
    EXPECT_EQ(viewState.shadowsOn, 0);
    // With shadows off every quad is lit and the square sets stay untouched.
    map->clearSquareCaches();
    for (const Grown& g : growAll(1, &sun)) EXPECT_TRUE(g.lit);
    EXPECT_TRUE(map->objectSquareHits.empty() && map->objectSquareMisses.empty());
}

TEST_F(BattleClutterTest, TheFirstFrameWaitsForTheMapAndRunsOnce) {
    Battle& b = make(kStartPlaceholderRow);
    b.sky = std::make_unique<SkyBox>(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    env.shadows = true;
    b.firstFrameSetup();
    EXPECT_EQ(b.firstFrameDone, 0) << "no map yet";
    map = new BattleMap(2, 2, nullptr);
    mapHost()->mapRegistered(*map);
    b.firstFrameSetup();
    EXPECT_EQ(b.firstFrameDone, 1);
    EXPECT_EQ(b.shadowsEnabled, 1);
    b.shadowsEnabled = 0;
    b.firstFrameSetup();
    EXPECT_EQ(b.shadowsEnabled, 0) << "only the first frame";
}

}  // namespace
