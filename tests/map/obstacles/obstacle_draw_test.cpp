// Drawing walls, hedges and fences: the quads a piece adds (sides, open ends,
// tops; far pieces without ends and tops), the distance rules that pick a
// model, the built quads or nothing, the caches that a still camera reuses,
// and a run of each drawn with the real driver from the data set, written to
// the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/obstacles/obstacle_drawing.h"
#include "support/gl_test_context.h"
#include "map/obstacles/obstacle_test_units.h"

namespace {

namespace fs = std::filesystem;
using obstacletest::L;

class ObstacleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        obstacleDrawView = ObstacleDrawView();
        invalidateObstacleDrawCache();
    }
    MapRandom random{5};
    std::vector<std::unique_ptr<LinearObstacle>> owned;
    LinearObstacle* make(uint32_t kind, uint32_t shape, float x, float y, uint32_t rotation = 0,
                         bool mirrored = false) {
        owned.push_back(
            std::make_unique<LinearObstacle>(0, 0, kind, shape, mirrored, rotation, Vec3(x, y, 0), 1, random));
        return owned.back().get();
    }
    std::vector<LinearObstacle*> all() const {
        std::vector<LinearObstacle*> v;
        for (const auto& p : owned) v.push_back(p.get());
        return v;
    }
    void link() {
        for (LinearObstacle* p : all()) p->linkNeighbours(all(), 1.0f);
    }
    // Quads by group: (side quads, top quads).
    static std::pair<size_t, size_t> counts(const ObstacleDrawCache& c, const LinearObstacle& p) {
        size_t side = 0, top = 0;
        for (const auto& [key, g] : c.groups) {
            if (key.first == p.sideTextureName()) side += g.quads.size();
            if (key.first == p.topTextureName()) top += g.quads.size();
        }
        return {side, top};
    }
    PerspectiveCamera camera;
};

TEST_F(ObstacleDrawing, AWallAddsItsSidesItsOpenEndsAndItsTop) {
    LinearObstacle* middle = make(1, 1, L, 0);
    ObstacleDrawCache near;
    middle->addWallQuads(near, false);
    EXPECT_EQ(counts(near, *middle), std::make_pair(size_t(4), size_t(1)));  // two ends open

    make(1, 1, 0, 0);
    make(1, 1, 2 * L, 0);
    link();
    ObstacleDrawCache joined;
    middle->addWallQuads(joined, false);
    EXPECT_EQ(counts(joined, *middle), std::make_pair(size_t(2), size_t(1)));
    ObstacleDrawCache far;
    owned[1]->addWallQuads(far, true);  // far: sides only, whatever is open
    EXPECT_EQ(counts(far, *owned[1]), std::make_pair(size_t(2), size_t(0)));

    // The side quad 4 -> 5 stands on the outline and reaches the wall's height above it.
    const ObstacleQuad& q = joined.groups.begin()->second.quads[0];
    EXPECT_EQ(q.v[0].position, middle->outline[4]);
    EXPECT_EQ(q.v[1].position, middle->outline[5]);
    EXPECT_NEAR(q.v[2].position.z - q.v[1].position.z, 0.8f + 0.25f, 1e-5f);
    EXPECT_EQ(q.v[0].u, 1.0f);
    EXPECT_EQ(q.v[3].v, 1.0f);
}

TEST_F(ObstacleDrawing, EveryShapeAddsItsFacesAndAStubAlwaysClosesItsInnerEnd) {
    struct Case {
        uint32_t shape;
        size_t sides, ends, tops;
    };
    for (const Case& c : {Case{1, 2, 2, 1}, Case{2, 2, 2, 1}, Case{3, 4, 2, 2}, Case{4, 4, 2, 2}, Case{5, 4, 2, 2},
                          Case{6, 4, 3, 2}, Case{7, 6, 3, 3}, Case{8, 6, 4, 3}, Case{9, 8, 4, 4}, Case{10, 2, 2, 1},
                          Case{11, 2, 2, 1}}) {
        SCOPED_TRACE(c.shape);
        owned.clear();
        LinearObstacle* p = make(3, c.shape, 0, 0);
        ObstacleDrawCache cache;
        p->addWallQuads(cache, false);
        EXPECT_EQ(counts(cache, *p), std::make_pair(c.sides + c.ends, c.tops));
    }
    // A stub joined at its one arm still shows its inner end.
    owned.clear();
    LinearObstacle* stub = make(1, 10, 0, 0);
    make(1, 1, L, 0);
    link();
    ASSERT_NE(stub->neighbours[0], nullptr);
    ObstacleDrawCache cache;
    stub->addWallQuads(cache, false);
    EXPECT_EQ(counts(cache, *stub).first, 3u);
}

TEST_F(ObstacleDrawing, DistanceDropsSmallPiecesAndSwapsModelsForBoxes) {
    struct Case {
        uint32_t kind;
        float distance, zoom;
        int expect;  // 0 dropped, 1 model, 2 quads with ends and top, 3 far quads
    };
    const Case cases[] = {
        {1, 239.0f, 1.0f, 3},   // a 0.8 m wall inside 240 m
        {1, 239.0f, 3.0f, 3},   // inside 240 m it stays whatever the zoom
        {1, 241.0f, 1.0f, 3},   // beyond 240 m, but eff below 560 m
        {1, 241.0f, 2.5f, 0},   // beyond 240 m and eff beyond 560 m
        {1, 561.0f, 1.0f, 0},
        {1, 241.0f, 0.5f, 2},   // zoomed in: eff 120 m keeps it with its ends and top
        {1, 100.0f, 1.0f, 2},   // a near wall: ends and top
        {6, 500.0f, 1.0f, 1},   // a hedge at 500 m is its model
        {7, 650.0f, 1.0f, 3},   // bocage at 650 m: the lod box without top or ends
        {6, 100.0f, 8.0f, 3},   // a hedge seen through a strong zoom is a box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.distance << " zoom " << c.zoom);
        owned.clear();
        obstacleDrawView.zoomFactor = c.zoom;
        LinearObstacle* p = make(c.kind, 1, 0, 0);
        ObstacleDrawCache cache;
        p->collect(cache, Vec3(c.distance, 0, 0), false);
        const auto n = counts(cache, *p);
        switch (c.expect) {
            case 0: EXPECT_TRUE(cache.groups.empty() && cache.models.empty()); break;
            case 1:
                EXPECT_EQ(cache.models.size(), 1u);
                EXPECT_TRUE(cache.groups.empty());
                break;
            case 2: EXPECT_EQ(n, std::make_pair(size_t(4), size_t(1))); break;
            default:
                EXPECT_EQ(n, std::make_pair(size_t(2), size_t(0)));
                EXPECT_TRUE(cache.models.empty());
        }
        if (c.kind == 7) {
            EXPECT_EQ(cache.groups.begin()->first.first, "bocage lod model");
        }
        // Selection picking keeps even the far small pieces.
        ObstacleDrawCache picked;
        p->collect(picked, Vec3(c.distance, 0, 0), true);
        EXPECT_FALSE(picked.groups.empty() && picked.models.empty());
    }
    // A destroyed piece adds nothing.
    owned.clear();
    LinearObstacle* down = make(1, 1, 0, 0);
    down->destroyed = 1;
    ObstacleDrawCache cache;
    down->collect(cache, Vec3(10, 0, 0), false);
    EXPECT_TRUE(cache.groups.empty());
}

TEST_F(ObstacleDrawing, AStillCameraReusesTheListsAndAMovedOneCollectsAgain) {
    make(1, 1, 0, 0);
    LinearObstacle* hedge = make(6, 1, 3 * L, 0);
    camera.position = Vec3(0, -30, 5);
    camera.forward = Vec3(0, 1, 0);
    EXPECT_TRUE(collectLinearObstacles(all(), false, camera));
    const size_t quads = obstacleDrawCache(false).quadCount();
    EXPECT_GT(quads, 0u);
    EXPECT_EQ(obstacleDrawCache(false).models.size(), 1u);
    camera.position.x += 0.005f;
    EXPECT_FALSE(collectLinearObstacles(all(), false, camera));
    camera.position.x += 0.015f;
    EXPECT_TRUE(collectLinearObstacles(all(), false, camera));
    camera.fovY += 0.005f;
    EXPECT_FALSE(collectLinearObstacles(all(), false, camera));
    // The shadow pass keeps a cache of its own; a felled piece makes both collect again.
    EXPECT_TRUE(collectLinearObstacles(all(), true, camera));
    hedge->destroyed = 1;
    invalidateObstacleDrawCache();
    EXPECT_TRUE(collectLinearObstacles(all(), false, camera));
    EXPECT_TRUE(obstacleDrawCache(false).models.empty());
    EXPECT_TRUE(collectLinearObstacles(all(), true, camera));
}

TEST_F(ObstacleDrawing, TheShadowPassLeavesOutPiecesBeyondItsReach) {
    make(1, 1, 0, 0);
    make(1, 1, 0, 200);
    camera.position = Vec3(0, -10, 5);
    collectLinearObstacles(all(), true, camera, 100.0f * 100.0f);  // reach 120 m
    EXPECT_EQ(obstacleDrawCache(true).quadCount(), 5u);
    collectLinearObstacles(all(), false, camera);
    EXPECT_EQ(obstacleDrawCache(false).quadCount(), 5u + 2u);  // the far one without ends and top
}

TEST_F(ObstacleDrawing, MirroredWallsAreBatchedApart) {
    make(1, 3, 0, 0, 1, true);
    make(1, 3, 10, 0, 1, false);
    camera.position = Vec3(0, -30, 5);
    collectLinearObstacles(all(), false, camera);
    const auto& groups = obstacleDrawCache(false).groups;
    ASSERT_EQ(groups.size(), 4u);  // (side, top) x (plain, mirrored)
    EXPECT_EQ(groups.count({"stone wall model", true}), 1u);
    EXPECT_EQ(groups.count({"stone wall model", false}), 1u);
}

// ---- With the real driver and the data set ----------------------------------------------

class ObstacleScene : public ObstacleDrawing {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ObstacleDrawing::SetUp();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        viewState = ViewState();
    }
    void TearDown() override {
        owned.clear();
        invalidateObstacleDrawCache();
        viewState = savedView;
        resources.reset();
    }
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;  // taken before a set-up that may skip
};

TEST_F(ObstacleScene, AWallAHedgeAndAFenceStandOnTheGround) {
    // Three runs across the view: a stone wall, a hedge with a corner, a fence.
    for (int i = -2; i <= 2; ++i) make(1, 1, float(i) * L, 0);
    for (int i = -2; i <= 1; ++i) make(6, 1, float(i) * L, 8);
    make(6, 3, 2 * L, 8, 2);
    for (int i = -2; i <= 2; ++i) make(9, 1, float(i) * L, 16);
    link();

    const gltest::GlWindow& gl = gltest::glTestContext();
    gltest::beginSceneFrame(gl.width, gl.height);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);  // sky
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.position = Vec3(1, -14, 6);
    camera.lookAt(Vec3(0, 8, 0.5f));
    camera.farDistance = 300.0f;
    camera.setFovY(45.0f);
    viewState.camera = &camera;
    camera.applyProjection(true);
    // The ground.
    gltest::drawGroundQuad(60.0f, 0x6a, 0x8a, 0x3a);

    drawLinearObstacles(all(), false, camera);
    EXPECT_NE(owned[0]->sideTexture.texture, 0u);
    EXPECT_NE(owned[5]->model, nullptr);
    EXPECT_EQ(obstacleDrawCache(false).models.size(), 10u);  // the hedge and the fence are models up close
    EXPECT_GT(obstacleDrawCache(false).quadCount(), 5u);     // the wall is built

    auto pixelAt = [&](const Vec3& p) {
        int32_t x = 0, y = 0;
        EXPECT_TRUE(camera.worldToWindow(gl.width, gl.height, p, x, y, false));
        return gltest::rgbAt(x, y);
    };
    auto isGround = [](uint32_t c) { return c == 0x6a8a3au; };
    // The wall's grey face in front, the hedge's green above the ground behind it.
    const uint32_t wall = pixelAt(Vec3(0, -0.31f, 0.5f));
    EXPECT_FALSE(isGround(wall));
    const int wr = int(wall >> 16 & 0xFF), wg = int(wall >> 8 & 0xFF), wb = int(wall & 0xFF);
    EXPECT_LT(std::abs(wr - wg), 40) << std::hex << wall;
    EXPECT_LT(std::abs(wg - wb), 40) << std::hex << wall;
    const uint32_t hedge = pixelAt(Vec3(-1.0f, 8 - 0.41f, 0.6f));
    EXPECT_GT(int(hedge >> 8 & 0xFF), int(hedge >> 16 & 0xFF)) << std::hex << hedge;
    EXPECT_FALSE(isGround(hedge));

    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, gl.width, gl.height);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "wall_hedge_fence.bmp").string(), gl.width, gl.height, pixels.data(), false));

    // Drawn again from the same place, the stored lists serve.
    EXPECT_FALSE(collectLinearObstacles(all(), false, camera));
}

// A mirrored wall is drawn with the culled face switched for its own group
// alone. Brick walls sort before stone walls, so the plain stone wall here is
// drawn after the mirrored brick one and must be culled as before it.
TEST_F(ObstacleScene, AMirroredWallSwitchesTheCullingForItsOwnGroupOnly) {
    const gltest::GlWindow& gl = gltest::glTestContext();
    const uint32_t sky = 0x8cb3e6u;
    // Pixels covered by walls in the left and the right half of the view.
    auto frame = [&](bool mirrored) {
        owned.clear();
        invalidateObstacleDrawCache();
        random = MapRandom(5);  // the same variants and facings in both frames
        make(3, 1, -4, 0, 0, mirrored);
        make(1, 1, 4, 0);
        gltest::beginSceneFrame(gl.width, gl.height);
        glClearColor(0x8c / 255.0f, 0xb3 / 255.0f, 0xe6 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.position = Vec3(0, -12, 2.5f);
        camera.lookAt(Vec3(0, 0, 0.5f));
        camera.farDistance = 300.0f;
        camera.setFovY(45.0f);
        viewState.camera = &camera;
        camera.applyProjection(true);
        setTexture2D(false);  // texturing on, whatever an earlier test left in the cache
        setTexture2D(true);
        glStateCache.cullModeStale = 1;
        setCullMode(1);
        drawLinearObstacles(all(), false, camera);
        GLint face = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &face);
        EXPECT_EQ(face, GL_BACK) << "the frame goes on culling back faces";
        std::pair<int, int> covered{0, 0};
        const std::vector<uint32_t> pixels = gltest::readRgb(0, 0, gl.width, gl.height);
        for (int y = 0; y < gl.height; ++y)
            for (int x = 0; x < gl.width; ++x)
                if (pixels[size_t(y * gl.width + x)] != sky) (x < gl.width / 2 ? covered.first : covered.second) += 1;
        if (mirrored) {
            std::vector<uint32_t> picture = pixels;
            for (uint32_t& p : picture) p |= 0xFF000000u;
            const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
            fs::create_directories(out);
            EXPECT_TRUE(writeBmpFile((out / "mirrored_wall.bmp").string(), gl.width, gl.height, picture.data(), false));
        }
        return covered;
    };
    const std::pair<int, int> plain = frame(false);
    const std::pair<int, int> mirrored = frame(true);
    setCullMode(0);
    ASSERT_GT(plain.first, 2000);
    ASSERT_GT(plain.second, 2000);
    // A straight piece mirrored has the same outline: it covers what the plain one does.
    EXPECT_NEAR(mirrored.first, plain.first, plain.first / 50);
    EXPECT_EQ(mirrored.second, plain.second) << "the plain wall drawn after the mirrored one";
}

}  // namespace
