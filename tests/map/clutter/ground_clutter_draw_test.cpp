// The ground clutter pass with the real driver (Mesa under Xvfb): a meadow's
// grass drawn over a ground patch with the alpha test, the render state it
// leaves, which areas it hands to the terrain by distance, and the patches it
// stops visiting while the camera stands still. The picture goes to the test
// output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/clutter/ground_clutter.h"
#include "map/terrain/terrain_double.h"
#include "map/terrain/terrain_patch.h"
#include "support/gl_test_context.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<float> alphaRefs;
void recordAlphaFunc(unsigned f, float ref) {
    alphaRefs.push_back(ref);
    glAlphaFunc(f, ref);
}

// A terrain that grows nothing and notes every area the pass hands it.
struct CountingTerrain : Terrain {
    CountingTerrain(int32_t w, int32_t h) : Terrain(w, h, 0, nullptr, 1.0f) {}
    void buildMinimap() override {}
    void updateFrame(const ClutterArea& area, ClutterBatch&) override { areas.push_back(area); }
    std::vector<ClutterArea> areas;
};

// Places the camera, turns it toward the target and loads its projection.
void aim(PerspectiveCamera& camera, const Vec3& position, const Vec3& target, float farDistance, float fovY) {
    camera.position = position;
    camera.lookAt(target);
    camera.farDistance = farDistance;
    camera.setFovY(fovY);
    camera.applyProjection(true);
}

class ClutterDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        // Grass: green blades with air between them and above them.
        std::vector<uint32_t> grass(32 * 32, 0u);
        for (int y = 0; y < 26; ++y)  // rows from the bottom
            for (int x = 0; x < 32; ++x)
                if (x % 4 != 3) grass[size_t(y * 32 + x)] = 0xFF30D030u;
        ASSERT_TRUE(writeBmpFile((folder / "doodad grass.bmp").string(), 32, 32, grass.data(), true));
        std::vector<uint32_t> other(16 * 16, 0xFFD03030u);
        for (const char* n : {"doodad rock", "doodad flower 1", "doodad flower 2", "doodad flower 3"})
            ASSERT_TRUE(writeBmpFile((folder / (std::string(n) + ".bmp")).string(), 16, 16, other.data(), true));
        resources = std::make_unique<ResourceManager>();
        resources->rescanFolder(FilePath(folder.string(), true), true);
        viewState = ViewState();
        glCalls.alphaFunc = recordAlphaFunc;
        alphaRefs.clear();
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
        gltest::beginSceneFrame(width, height);
    }
    void TearDown() override {
        glCalls = savedCalls;
        viewState = savedView;
        resources.reset();
    }

    int width = gltest::kDefaultWidth, height = gltest::kDefaultHeight;
    testsupport::TempFolder temp{"brov-clutter"};
    const fs::path folder = temp.fsPath();
    std::unique_ptr<ResourceManager> resources;
    // Taken when the fixture is made, so that a set-up that skips (no display)
    // or stops early still puts back what was there, never an empty table.
    ViewState savedView = viewState;
    GlCalls savedCalls = glCalls;
};

}  // namespace

TEST_F(ClutterDrawTest, GrassStandsOnTheMeadowAndTheStateIsPutBack) {
    BattleMap map(2, 2, nullptr);
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, 0);

    PerspectiveCamera camera;
    aim(camera, Vec3(16, 2, 1.6f), Vec3(16, 14, 0), 500.0f, 45.0f);

    // The ground first: the pass finds the patches it drew in view.
    viewState.camera = &camera;
    map.draw();
    glColor3f(1, 1, 1);

    const std::size_t quads = map.drawGroundClutter(nullptr);
    EXPECT_GT(quads, 100u);
    ASSERT_GE(alphaRefs.size(), 2u);
    EXPECT_EQ(alphaRefs.front(), 0.7f) << "clutter quads are alpha tested at 0.7";
    EXPECT_EQ(alphaRefs.back(), 0.0f) << "and the reference goes back to 0 after them";
    EXPECT_EQ(alphaTestEnabled, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));

    // The lower half of the view looks over the meadow: much of it is grass.
    int green = 0, other = 0;
    for (uint32_t p : gltest::readRgb(0, 0, width, height / 3)) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        (g > 150 && r < 100 && b < 100 ? green : other) += 1;
    }
    EXPECT_GT(green, width * height / 3 / 10) << "grass covers part of the near ground";
    EXPECT_GT(other, width * height / 3 / 20) << "the ground shows between the blades";

    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "ground_clutter.bmp").string(), width, height, pixels.data(), false));
}

TEST_F(ClutterDrawTest, WithoutACameraNothingIsDrawn) {
    CountingTerrain terrain(2, 2);
    viewState.appliedCamera = nullptr;
    EXPECT_EQ(terrain.drawGroundClutter(nullptr), 0u);
    EXPECT_TRUE(terrain.areas.empty());
    EXPECT_TRUE(alphaRefs.empty());
}

TEST_F(ClutterDrawTest, AreasWithin400MetresOfTheCameraGoToTheTerrain) {
    CountingTerrain terrain(30, 1);
    PerspectiveCamera camera;
    aim(camera, Vec3(0, 10, 0), Vec3(100, 10, 0), 2000.0f, 45.0f);
    // Every patch counts as drawn and in range, so that the areas' own
    // distance rule decides alone.
    for (TerrainPatch* p : terrain.patches) p->drawn = 1, p->inClutterRange = 1;
    terrain.drawGroundClutter(nullptr);
    ASSERT_FALSE(terrain.areas.empty());
    bool at402 = false;
    for (const ClutterArea& a : terrain.areas) {
        const float cx = a.minX + 2, cy = a.minY + 2;
        const float d = std::sqrt((cx - 0) * (cx - 0) + (cy - 10) * (cy - 10));
        EXPECT_LE(d, 400.0f + kClutterAreaHalfDiagonal) << cx << " " << cy;
        EXPECT_NEAR(a.distance, d - kClutterAreaHalfDiagonal, 1e-3f);
        EXPECT_EQ(a.firstCellX, int32_t(2 * a.minX));
        EXPECT_EQ(a.cellsPerSide, 8);
        EXPECT_EQ(a.clutterTable, &terrain.clutterTable);
        EXPECT_FALSE(a.hasLightDirection) << "no sky, no light";
        if (cx == 402 && cy == 10) at402 = true;
    }
    EXPECT_TRUE(at402) << "402 m is within reach of the area's nearest point";
}

TEST_F(ClutterDrawTest, PatchesThatGrewNothingWaitForTheCameraToMove) {
    CountingTerrain terrain(2, 2);
    PerspectiveCamera camera;
    aim(camera, Vec3(16, -10, 5), Vec3(16, 16, 0), camera.farDistance, 60.0f);
    viewState.camera = &camera;
    terrain.draw();
    terrain.drawGroundClutter(nullptr);
    const std::size_t first = terrain.areas.size();
    ASSERT_GT(first, 0u);
    for (const TerrainPatch* p : terrain.patches) EXPECT_EQ(p->inClutterRange, 0);
    terrain.draw();
    terrain.drawGroundClutter(nullptr);
    EXPECT_EQ(terrain.areas.size(), first) << "a still camera visits no empty patch again";
    camera.position = Vec3(16, -9, 5);
    camera.applyProjection(true);
    terrain.draw();
    terrain.drawGroundClutter(nullptr);
    EXPECT_GT(terrain.areas.size(), first);
}

TEST_F(ClutterDrawTest, FarPatchesDrawnAsOverviewQuadsStillGrowClutter) {
    // Flat ground seen along a strip of patches: with a coarse detail factor
    // every patch past 30 m takes the overview texture at level 0, one quad.
    CountingTerrain terrain(12, 1);
    giveOverviewPicture(terrain);
    terrain.lodFactor = 1.0f;
    PerspectiveCamera camera;
    aim(camera, Vec3(0, 8, 1.7f), Vec3(100, 8, 0), 1000.0f, 45.0f);
    viewState.camera = &camera;
    terrain.draw();
    int32_t farQuads = 0;
    for (const TerrainPatch* p : terrain.patches) {
        if (!p->overviewQuad || !p->inClutterRange) continue;
        EXPECT_EQ(p->drawn, 1) << "a patch drawn as an overview quad was drawn this frame: " << p->sampleX;
        if (p->sampleX >= 48) ++farQuads;
    }
    ASSERT_GT(farQuads, 0) << "the view holds overview quads beyond the near, low camera's reach";

    terrain.drawGroundClutter(nullptr);
    for (const TerrainPatch* p : terrain.patches) {
        if (p->sampleX < 48 || p->sampleX > 380) continue;
        bool handed = false;
        for (const ClutterArea& a : terrain.areas)
            handed = handed || (a.minX >= float(p->sampleX) && a.minX < float(p->sampleX + 16));
        EXPECT_TRUE(handed) << "the far clutter (brush, crops, reeds) of the patch at " << p->sampleX;
    }
}

namespace {

// The battle map, counting the areas whose clutter it places.
struct PlacementCountingMap : BattleMap {
    PlacementCountingMap() : BattleMap(2, 2, nullptr) {}
    void updateFrame(const ClutterArea& area, ClutterBatch& batch) override {
        ++placed;
        BattleMap::updateFrame(area, batch);
    }
    int placed = 0;
};

}  // namespace

TEST_F(ClutterDrawTest, AStillCameraDrawsLastFramesClutterAgainUntilSomethingChanges) {
    PlacementCountingMap map;
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, 0);
    PerspectiveCamera camera;
    aim(camera, Vec3(16, 2, 1.6f), Vec3(16, 14, 0), 500.0f, 45.0f);
    viewState.camera = &camera;
    struct Frame {
        std::size_t quads;
        int placed;
        std::vector<uint32_t> pixels;
    };
    auto frame = [&] {
        gltest::beginSceneFrame(width, height);
        map.draw();
        glColor3f(1, 1, 1);
        const int before = map.placed;
        const std::size_t quads = map.drawGroundClutter(nullptr);
        return Frame{quads, map.placed - before, gltest::readRgb(0, 0, width, height)};
    };

    const Frame first = frame();
    ASSERT_GT(first.quads, 100u);
    ASSERT_GT(first.placed, 0);
    const Frame again = frame();
    EXPECT_EQ(again.placed, 0) << "nothing moved: last frame's placement is drawn again";
    EXPECT_EQ(again.quads, first.quads);
    EXPECT_TRUE(again.pixels == first.pixels) << "and the picture is the same";

    // The camera turns a little: the clutter is placed anew for the new view.
    camera.lookAt(Vec3(17, 14, 0));
    camera.applyProjection(true);
    const Frame turned = frame();
    EXPECT_GT(turned.placed, 0);
    const Frame turnedAgain = frame();
    EXPECT_EQ(turnedAgain.placed, 0);
    EXPECT_TRUE(turnedAgain.pixels == turned.pixels);

    // The ground changes under a still camera: the meadow becomes road, which
    // grows nothing.
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, 5);
    const Frame paved = frame();
    EXPECT_GT(paved.placed, 0);
    EXPECT_EQ(paved.quads, 0u);
}
