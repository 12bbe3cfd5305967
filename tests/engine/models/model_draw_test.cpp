// The generated soldier, a tree and the test vehicle drawn through the model
// instances and the mesh renderer with the real driver (Mesa under Xvfb),
// read back where the camera maps them; the picture goes to the test output
// folder. Also: a baked display list of a placed tree gives the same pixels as
// the tree drawn from its instance.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"

namespace {

namespace fs = std::filesystem;

class ModelDrawTest : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0, -12, 4), Vec3(0, 2, 1.5f), 300.0f);
    }
    static Matrix4x3 at(float x, float y, float z) {
        Matrix4x3 m;
        m.setTranslation(x, y, z);
        return m;
    }
    static void texture(MeshInstance& m) {
        int32_t group = -2;
        m.reskinRecursive(group, 1, 1);
    }

    enginetest::TestClock clock;
};

int red(uint32_t c) { return int(c >> 16 & 0xFF); }
int green(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

// Counts the prunes a skinned draw asks for; plays nothing (the rest pose).
class PruneCounter : public SkinAnimator {
public:
    int prunes = 0;
    bool hasChannels() const override { return false; }
    void computePose(uint32_t, const SkinnedMeshInstance&, std::vector<BonePose>&) override {}
    bool firstClip(uint32_t&, uint32_t&) const override { return false; }
    void pruneOwnedClips() override { ++prunes; }
};

TEST_F(ModelDrawTest, ADrawnSkinnedInstancePrunesItsOwnedClipsEvery5000Ms) {
    SkinnedMeshInstance soldier, bare;
    soldier.loadSkinned("soldier", nullptr);
    bare.loadSkinned("soldier", nullptr);  // no texture: never drawn, never pruned
    for (uint32_t g = 0; g < soldier.current()->materialGroups.size(); ++g) soldier.pickGroupVariant(g, 1, 1, nullptr);
    auto counter = std::make_unique<PruneCounter>(), bareCounter = std::make_unique<PruneCounter>();
    PruneCounter& c = *counter;
    PruneCounter& b = *bareCounter;
    soldier.animator = std::move(counter);
    bare.animator = std::move(bareCounter);
    const uint32_t loaded = soldier.lastPruneMs;
    clock.advance(4999);
    soldier.draw(Vec3(), 1.0f);
    EXPECT_EQ(c.prunes, 0);
    clock.advance(1);
    soldier.draw(Vec3(), 1.0f);
    bare.draw(Vec3(), 1.0f);
    EXPECT_EQ(c.prunes, 1);
    EXPECT_EQ(soldier.lastPruneMs, loaded + 5000);
    soldier.draw(Vec3(), 1.0f);
    EXPECT_EQ(c.prunes, 1);
    EXPECT_EQ(b.prunes, 0);
}

TEST_F(ModelDrawTest, SoldierTreeAndVehicle) {
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);
    for (uint32_t g = 0; g < soldier.current()->materialGroups.size(); ++g) soldier.pickGroupVariant(g, 1, 1, nullptr);
    soldier.applyTransform(at(-2.5f, 0, 0));
    MeshInstance tree, vehicle;
    tree.loadModel("tree2", true);
    texture(tree);
    tree.applyTransform(at(4, 8, 0));
    vehicle.loadModel("testvehicle", true);
    texture(vehicle);
    vehicle.applyTransform(at(0.5f, 3, 0));
    vehicle.children[0]->setHingeFraction(true, 0.6f);  // the turret turned

    soldier.draw(Vec3(-2.5f, 0, 0), 1.0f);
    tree.draw(Vec3(4, 8, 0), 1.0f);
    vehicle.draw(Vec3(0.5f, 3, 0), 1.0f);
    flushBatchedNodes();
    writePicture("engine", "models");

    const uint32_t chest = colourAt(Vec3(-2.5f, -0.11f, 1.25f));
    EXPECT_NEAR(red(chest), 78, 16);
    EXPECT_NEAR(green(chest), 88, 16);
    EXPECT_NEAR(blue(chest), 56, 16);
    const uint32_t face = colourAt(Vec3(-2.5f, -0.09f, 1.62f));
    EXPECT_GT(red(face), 150);  // skin, the second material group
    const uint32_t crown = colourAt(Vec3(4, 8 - 2.0f, 5.0f));
    EXPECT_GT(green(crown), red(crown));
    EXPECT_GT(green(crown), blue(crown));
    const uint32_t hull = colourAt(Vec3(0.5f, 3 - 2.2f, 0.5f));
    EXPECT_NE(hull, 0u);
    EXPECT_GT(green(hull), blue(hull));
    // Beside everything: the cleared background.
    EXPECT_EQ(colourAt(Vec3(-8, 6, 6)), 0u);
    EXPECT_EQ(batchedNodeCount(), 0u);
}

TEST_F(ModelDrawTest, BakedTreeDrawsTheSamePixels) {
    MeshInstance tree;
    tree.loadModel("tree3-lod-2", false);
    texture(tree);
    Matrix4x3 place;
    place.setRotationZ(0.7f);
    place.m[9] = 1.0f;
    place.m[10] = 4.0f;

    glPushMatrix();
    place.multiplyGl();
    tree.draw(Vec3(1, 4, 0), 1.0f);
    glPopMatrix();
    const std::vector<uint32_t> drawn = gltest::readRgb(0, 0, width, height);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<MeshInstance*> nodes;
    tree.collectNodes(nodes, nullptr);
    std::vector<BakedMesh> baked(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->applyTransform(place);
        tree.buildDisplayList(baked[i], *nodes[i], 1);
        ASSERT_NE(baked[i].displayList, 0u);
    }
    // The lists hold the geometry; the alpha test of a leaf texture is the
    // drawer's, as the renderer sets it for the immediate draw.
    for (BakedMesh& b : baked) {
        glBindTexture(GL_TEXTURE_2D, b.texture.texture);
        setAlphaTest(b.texture.alphaMode != 0);
        glCallList(b.displayList);
    }
    setAlphaTest(false);
    const std::vector<uint32_t> listed = gltest::readRgb(0, 0, width, height);
    writePicture("engine", "baked_tree");
    size_t differing = 0, covered = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        differing += drawn[i] != listed[i];
        covered += drawn[i] != 0;
    }
    EXPECT_GT(covered, 1000u);
    EXPECT_LE(differing, covered / 200);  // edge pixels may round apart
    for (BakedMesh& b : baked) {
        glDeleteLists(b.displayList, 1);
        b.texture.release();
    }
}

TEST_F(ModelDrawTest, QueuedNodesAndDisplayLists) {
    MeshInstance bush;
    bush.loadModel("bush1", false);
    // Only a node without children is queued by its matrix: the stems go.
    ASSERT_TRUE(bush.removeChild(bush.findNode("stems"), true));
    texture(bush);
    MeshNode* node = bush.current();
    EXPECT_EQ(node->displayList, 0u);
    bush.draw(Vec3(), 1.0f);  // immediate: compiles the node's list
    EXPECT_NE(node->displayList, 0u);
    // Placed by a matrix with two textures: two batch entries, one registration.
    bush.applyTransform(at(1, 2, 0));
    bush.draw(Vec3(), 1.0f);
    bush.setTexture(0, "tree bark");
    bush.draw(Vec3(), 1.0f);
    EXPECT_EQ(node->batches.size(), 2u);
    EXPECT_EQ(batchedNodeCount(), 1u);
    flushBatchedNodes();
    EXPECT_TRUE(node->batches.empty());
    // A deformed node draws from its arrays and gets its positions back.
    bush.hasTransform = 0;
    node->basePositions = node->positions;
    node->positions[0] += 1.0f;
    node->deformed = 1;
    bush.draw(Vec3(), 1.0f);
    EXPECT_EQ(node->deformed, 0);
    EXPECT_EQ(node->positions, node->basePositions);
}

}  // namespace
