// The map's tree pass with the real driver (Mesa under Xvfb): which trees the
// camera's pass draws, thinned by rank with distance, the list kept while the
// camera stands still, the shadow pass's reach; and a grove of the data set's
// tree models drawn and written to the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"
#include "map/sky/wind_model.h"
#include "support/gl_test_context.h"

namespace {

// A tree that counts its draws.
struct CountedTree : MapTree {
    CountedTree(const BattleMap& map, uint32_t kind, int32_t x, int32_t y, uint32_t rankOf)
        : MapTree(0, map, kind, x, y) {
        rank = rankOf;
    }
    void draw(float) override { ++draws; }
    int draws = 0;
};

struct OptionHost : MapHost {
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    uint32_t treeOption() const override { return option; }
    uint32_t option = 1;
};

class TreePass : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        viewState = ViewState();
        viewState.lights = &lights;
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
        glViewport(0, 0, width, height);
        glStateCache.currentViewport[2] = width;
        glStateCache.currentViewport[3] = height;
    }
    void TearDown() override {
        viewState = saved;
        setMapHost(nullptr);
    }
    // A camera at the map's south edge looking north.
    void aim(PerspectiveCamera& camera, const Vec3& from, const Vec3& to) {
        camera.position = from;
        camera.lookAt(to);
        camera.nearDistance = 0.5f;
        camera.farDistance = 3000.0f;
        camera.setFovY(50.0f);
        viewState.camera = &camera;
        camera.applyProjection(true);
    }
    CountedTree* plant(BattleMap& map, int32_t x, int32_t y, uint32_t rank, uint32_t kind = 0) {
        auto t = std::make_unique<CountedTree>(map, kind, x, y, rank);
        CountedTree* p = t.get();
        map.trees.push_back(std::move(t));
        return p;
    }
    // A frame of textured trees against a pale sky.
    void beginPicture() {
        gltest::beginSceneFrame(width, height);
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setTexture2D(true);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    void endPicture() {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        setTexture2D(false);
    }
    LightState lights;
    ViewState saved = viewState;  // taken before a set-up that may skip
    int width = 0, height = 0;
};

}  // namespace

TEST_F(TreePass, DrawsWhatTheCameraSeesThinnedByRank) {
    BattleMap map(16, 16, nullptr);  // 256 m
    CountedTree* nearTree = plant(map, 128, 40, 0);
    CountedTree* farLow = plant(map, 128, 200, 0);    // 180 m away, rank 0 reaches far
    CountedTree* farHigh = plant(map, 130, 200, 26);  // rank 26 reaches about 61 m
    CountedTree* behind = plant(map, 128, 5, 0);
    CountedTree* felled = plant(map, 140, 50, 0);
    felled->setFallFraction(1.0f);
    map.assignTreesToCells();
    PerspectiveCamera camera;
    aim(camera, Vec3(128, 20, 10), Vec3(128, 200, 10));

    map.drawObjects(ShadowPassFacts{});
    EXPECT_EQ(nearTree->draws, 1);
    EXPECT_EQ(farLow->draws, 1);
    EXPECT_EQ(farHigh->draws, 0);
    EXPECT_EQ(behind->draws, 0);
    EXPECT_EQ(felled->draws, 0);
    ASSERT_EQ(map.treePasses[0].visible.size(), 2u);
    for (const auto& [tree, distance] : map.treePasses[0].visible)
        EXPECT_NEAR(distance, tree == nearTree ? 22.36f : 180.28f, 0.05f);

    // The camera stands still: the listed trees are drawn again, even one felled meanwhile.
    nearTree->setFallFraction(1.0f);
    map.drawObjects(ShadowPassFacts{});
    EXPECT_EQ(nearTree->draws, 2);
    // The camera moves: the list is made anew.
    aim(camera, Vec3(128, 21, 10), Vec3(128, 200, 10));
    map.drawObjects(ShadowPassFacts{});
    EXPECT_EQ(nearTree->draws, 2);
    EXPECT_EQ(farLow->draws, 3);

    // The shadow pass casts only within 1.4 times the shadow distance.
    ShadowPassFacts shadow;
    shadow.depthPassRunning = true;
    shadow.shadowDistanceSq = 50.0f * 50.0f;
    nearTree->setFallFraction(0.0f);
    map.drawObjects(shadow);
    EXPECT_EQ(nearTree->draws, 3);
    EXPECT_EQ(farLow->draws, 3);
    EXPECT_EQ(map.treePasses[1].visible.size(), 1u);

    // With the tree option off nothing is drawn.
    OptionHost host;
    host.option = 0;
    setMapHost(&host);
    aim(camera, Vec3(128, 22, 10), Vec3(128, 200, 10));
    map.drawObjects(ShadowPassFacts{});
    EXPECT_EQ(farLow->draws, 3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TreeRanks, LimitsShrinkByTheRankFactor) {
    float limits[kTreeRankCount];
    computeTreeRankLimits(3000.0f, 1.0f, limits);
    EXPECT_FLOAT_EQ(limits[0], 3000.0f * 3000.0f);
    EXPECT_NEAR(std::sqrt(limits[1]), 2940.0f / 1.37f + 60.0f, 0.01f);
    EXPECT_NEAR(std::sqrt(limits[26]), 2940.0f / std::pow(1.37f, 26.0f) + 60.0f, 0.01f);
    // Zoomed in twice: everything reaches half as far before the 60 m floor.
    float zoomed[kTreeRankCount];
    computeTreeRankLimits(3000.0f, 2.0f, zoomed);
    EXPECT_FLOAT_EQ(zoomed[0], 1500.0f * 1500.0f);
}

// The data set's trees and bushes in a row, drawn by the map's tree pass.
TEST_F(TreePass, GroveOfTheDataSetsModels) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    {
        BattleMap map(4, 4, nullptr);
        const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 8, 9, 10};
        for (uint32_t i = 0; i < 9; ++i)
            map.trees.push_back(std::make_unique<MapTree>(0, map, kinds[i], int32_t(16 + 4 * i), 40));
        map.assignTreesToCells();
        beginPicture();
        PerspectiveCamera camera;
        aim(camera, Vec3(32, 5, 4), Vec3(32, 40, 5));
        map.drawObjects(ShadowPassFacts{});
        flushBatchedNodes();
        EXPECT_EQ(map.treePasses[0].visible.size(), 9u);
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        size_t covered = 0;
        for (uint32_t& p : pixels) {
            p |= 0xFF000000u;
            const int b = int(p & 0xFF);
            if (b < 150) ++covered;  // not the pale sky
        }
        EXPECT_GT(covered, pixels.size() / 50) << "the trees cover part of the picture";
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "map";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / "tree grove.bmp").string(), width, height, pixels.data(), false));
        endPicture();
    }
    clearTreeModelCache();
}

// The grove seen from eye height at three detail levels, the far model last
// (the camera's field narrowed with distance so that the grove fills the
// picture alike): a tree must read as a tree at every level, with a trunk
// under a crown, and cover much the same share of the picture.
TEST_F(TreePass, TheGroveReadsAsTreesAtEveryDistance) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    struct View {
        float distance;
        int32_t level;
        const char* file;
    };
    const View views[] = {{30.0f, 2, "tree grove at 30 m.bmp"},
                          {120.0f, 3, "tree grove at 120 m.bmp"},
                          {300.0f, 4, "tree grove at 300 m.bmp"}};
    std::vector<double> shares;
    {
        BattleMap map(40, 40, nullptr);
        const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 8, 9, 10};
        for (uint32_t i = 0; i < 9; ++i)
            map.trees.push_back(std::make_unique<MapTree>(0, map, kinds[i], int32_t(144 + 4 * i), 300));
        map.assignTreesToCells();
        for (const View& v : views) {
            beginPicture();
            PerspectiveCamera camera;
            aim(camera, Vec3(160, 300 - v.distance, 1.7f), Vec3(160, 300, 5));
            // The whole row, 36 m wide, across the picture at every distance.
            camera.setFovY(2.0f * std::atan(22.0f / v.distance) * 57.29578f * float(height) / float(width));
            camera.applyProjection(true);
            map.drawObjects(ShadowPassFacts{});
            flushBatchedNodes();
            for (const auto& t : map.trees) EXPECT_EQ(int32_t(t->detailLevel), v.level) << v.file;
            std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
            size_t covered = 0;
            for (uint32_t& p : pixels) {
                p |= 0xFF000000u;
                if (int(p & 0xFF) < 150) ++covered;  // not the pale sky
            }
            shares.push_back(double(covered) / double(pixels.size()));
            const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "map";
            std::filesystem::create_directories(out);
            EXPECT_TRUE(writeBmpFile((out / v.file).string(), width, height, pixels.data(), false));
            endPicture();
        }
    }
    clearTreeModelCache();
    // The coarser models keep the crowns' cover: no level thins the grove into sticks.
    ASSERT_EQ(shares.size(), 3u);
    for (double s : shares) EXPECT_GT(s, 0.5 * shares[0]);
}

// The shared tree models hold nodes of the resources they were loaded from: a map
// that goes takes them along, so a map built after the resources changed loads
// its own (under the sanitizers, a stale model is a use after free).
TEST(TreeModelCache, ANewMapAfterNewResourcesLoadsItsOwnModels) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    for (int round = 0; round < 2; ++round) {
        auto resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        BattleMap map(4, 4, nullptr);
        MeshInstance* model = treeModel(0);
        ASSERT_NE(model, nullptr) << round;
        ASSERT_NE(model->base(), nullptr) << round;
        MapTree tree(0, map, 0, 16, 16);
        EXPECT_GT(tree.crownHeight, 0.0f) << round;
    }
}

namespace {

struct WindHost : MapHost {
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const WindModel* windModel() const override { return wind; }
    const WindModel* wind = nullptr;
};

}  // namespace

// A near tree's crown leans downwind about its foot, by the gusts at the tree;
// the trunk stays; a distant tree and still air leave the crown upright. The
// model is shared by the kind's trees, so every draw sets its own lean.
TEST_F(TreePass, NearCrownsLeanDownwindInTheWind) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    {
        BattleMap map(4, 4, nullptr);
        MapTree tree(0, map, 1, 16, 16);  // "tree2", broad-leaved
        WindModel wind(WindModel::directionForCode(2), 40.0f, 5);
        float downX = 0.0f, downY = 0.0f;
        const float speed = wind.windAt(downX, downY, 1.0f, tree.position.x, tree.position.y, 1.0f);
        ASSERT_GT(speed, 0.0f);
        WindHost host;
        host.wind = &wind;
        setMapHost(&host);
        gltest::beginSceneFrame(width, height);
        PerspectiveCamera camera;
        aim(camera, Vec3(16, 8, 2), Vec3(16, 16, 4));

        MeshInstance* model = treeModel(1);
        ASSERT_NE(model, nullptr);
        MapTree::drawDistance = 8.0f;
        tree.draw(1.0f);
        MeshInstance* crown = model->findNode("crown");
        ASSERT_NE(crown, nullptr);
        ASSERT_EQ(crown->hasTransform, 1);
        const float foot = crown->current()->bounds.bounds.minZ, top = 8.0f;
        // In the world: the crown's top moves downwind by its height above the foot times the lean.
        auto world = [&](const Vec3& p) { return model->transform.transformPoint(crown->transform.transformPoint(p)); };
        const Vec3 moved = world(Vec3(0, 0, top)) - model->transform.transformPoint(Vec3(0, 0, top));
        const float lean = std::min(0.09f, 0.05f * speed);
        const Vec3 down = Vec3(downX, downY, 0.0f) * (1.0f / std::sqrt(downX * downX + downY * downY));
        EXPECT_NEAR(moved.dot(down), (top - foot) * std::sin(lean), 0.01f);
        EXPECT_NEAR(std::sqrt(moved.dot(moved)), (top - foot) * 2.0f * std::sin(lean / 2.0f), 0.01f);
        const Vec3 still = world(Vec3(0, 0, foot)) - model->transform.transformPoint(Vec3(0, 0, foot));
        EXPECT_LT(std::sqrt(still.dot(still)), 1e-4f) << "the crown turns about its foot";

        MapTree::drawDistance = 120.0f;
        tree.draw(1.0f);
        EXPECT_EQ(crown->hasTransform, 0) << "a distant tree's crown stands upright";
        MapTree::drawDistance = 8.0f;
        tree.draw(1.0f);
        EXPECT_EQ(crown->hasTransform, 1);
        host.wind = nullptr;
        tree.draw(1.0f);
        EXPECT_EQ(crown->hasTransform, 0) << "still air";
        flushBatchedNodes();
        setMapHost(nullptr);
    }
    clearTreeModelCache();
}

// Trees are seen by the hundred from far off: the bark and leaf textures of
// the shared models carry mipmaps (without them a distant wood's cut-out
// leaves sparkle), the data set's own levels, stored uncompressed.
TEST_F(TreePass, TreeTexturesAreMipmappedFromTheirLevelFiles) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    {
        BattleMap map(4, 4, nullptr);
        for (uint32_t kind : {0u, 1u, 8u}) {
            SCOPED_TRACE(kind);
            MeshInstance* model = treeModel(kind);
            ASSERT_NE(model, nullptr);
            ASSERT_EQ(model->children.size(), 1u);
            const std::vector<MeshInstance*> nodes{model, model->children[0].get()};
            for (MeshInstance* node : nodes) {
                ASSERT_FALSE(node->textures.empty());
                ASSERT_NE(node->textures[0].texture, 0u);
                glBindTexture(GL_TEXTURE_2D, node->textures[0].texture);
                GLint minFilter = 0, format = 0, levelOne = 0, generated = 1;
                glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generated);
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOne);
                EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR) << node->current()->name;
                EXPECT_EQ(generated, GL_FALSE);
                EXPECT_EQ(format, GL_RGBA8);
                EXPECT_EQ(levelOne, int(node->textures[0].width) / 2);
            }
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    clearTreeModelCache();
}
