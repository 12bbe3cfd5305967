// Pictures of what falls: a house collapsed into a heap with rubble strewn
// over its ground and its walls tumbling down beside it, rubble piles drawn
// with the data's pile model, and a bridge before and after it is demolished.
// They go to the test output folder.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "structures/default_data.h"
#include "engine/images/image.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "map/map_random.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/rubble.h"
#include "structures/rubble_draw.h"
#include "support/gl_test_context.h"

using structurestest::defaultData;

namespace {

constexpr int kWidth = 1024, kHeight = 512;

struct FlatRubbleWorld : RubbleWorld {
    UniformSource& draws() override { return uniform; }
    float groundHeight(float, float) const override { return 0.0f; }
    uint32_t nowMs() const override { return now; }
    MapRandom random{7};
    UniformFrom<MapRandom> uniform{random};
    uint32_t now = 1000;
};

void beginScene(const Vec3& eye, const Vec3& at, float groundR, float groundG, float groundB) {
    gltest::beginSceneFrame(kWidth, kHeight);
    glClearColor(0.55f, 0.72f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(kWidth) / kHeight, 1.0, 500.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, 0.0, 0.0, 1.0);
    glPushMatrix();
    glTranslatef(at.x, at.y, -0.01f);
    gltest::drawGroundQuad(150.0f, (unsigned char)groundR, (unsigned char)groundG, (unsigned char)groundB);
    glPopMatrix();
    // The models draw textured from vertex arrays, as in the battle's passes.
    setTexture2D(true);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

std::vector<uint32_t> writeFrame(const std::string& name) {
    flushBatchedNodes();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    setTexture2D(false);
    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, kWidth, kHeight);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    const std::filesystem::path dir = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "structures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(writeBmpFile((dir / (name + ".bmp")).string(), kWidth, kHeight, pixels.data(), false));
    return pixels;
}

int changedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = x0; x < x1; ++x) n += ((a[size_t(y) * kWidth + size_t(x)] ^ b[size_t(y) * kWidth + size_t(x)]) & 0xFFFFFFu) != 0;
    return n;
}

BuildingPlacement twoStoreyHouse(int32_t x) {
    BuildingPlacement p;
    p.footprintType = 2;  // 12 m x 8 m
    p.x = x;
    p.y = 0;
    p.storeyCount = 2;
    p.facade = 2;
    p.variant = 1;
    p.walls.resize(2);
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t kind = s == 0 ? (k == 0 ? 22u : 5u) : 18u;
            p.walls[s][k] = WallSpec{kind, 0, false, kind};
        }
    return p;
}


}  // namespace

// Six piles in a ring seen from a man's height a few metres off: the data's
// heap of broken masonry in its three skins, with beams and bricks on it; far
// piles lose their beams and bricks.
TEST(RubblePicture, PilesAreDrawnWithTheDataPileModel) {
    REQUIRE_GL_CONTEXT();
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources || !resources->hasModel(kRubbleModel)) GTEST_SKIP() << "the data has no pile model";
    FlatRubbleWorld world;
    RubbleField field(world);
    for (int i = 0; i < 6; ++i)
        field.create(Vec3(-7.5f + 3.0f * float(i), 4.0f + 2.0f * float(i % 2), 0.0f), false, {}, 0.7f * float(i));
    ASSERT_EQ(field.piles().size(), 6u);
    ASSERT_NE(rubblePileModel(field.piles()[0].id), nullptr);
    EXPECT_NE(rubblePileModel(field.piles()[0].id), rubblePileModel(field.piles()[1].id)) << "neighbours differ";

    const Vec3 eye(0, -6, 1.7f), at(0, 5, 0.4f);
    beginScene(eye, at, 96, 118, 70);
    const std::vector<uint32_t> bare = gltest::readRgb(0, 0, kWidth, kHeight);
    beginScene(eye, at, 96, 118, 70);
    drawRubbleField(field);
    const std::vector<uint32_t> near = writeFrame("rubble_piles_from_the_model");
    // The heaps fill much of the lower half.
    EXPECT_GT(changedPixels(bare, near, 0, kWidth), kWidth * kHeight / 8);

    // The same piles seen as far ones: the heap without its beams and bricks.
    beginScene(eye, at, 96, 118, 70);
    drawRubbleField(field, [](const Vec3&, float) { return RubbleDrawn::Plain; });
    const std::vector<uint32_t> plain = writeFrame("rubble_piles_plain");
    EXPECT_GT(changedPixels(near, plain, 0, kWidth), 500) << "the detail node is left out";
    beginScene(eye, at, 96, 118, 70);
    drawRubbleField(field, [](const Vec3&, float) { return RubbleDrawn::Hidden; });
    EXPECT_EQ(changedPixels(bare, writeFrame("rubble_piles_hidden"), 0, kWidth), 0);
}

TEST(RubblePicture, ACollapsedHouseWithItsRubbleAndFallingWalls) {
    REQUIRE_GL_CONTEXT();
    const std::unique_ptr<ResourceManager> resources = defaultData();
    FlatRubbleWorld world;
    Building standing(0, twoStoreyHouse(0));
    Building fallen(1, twoStoreyHouse(5));
    RubbleField field(world);
    fallen.collapseToRubble();
    field.spreadOnLevel(fallen, 0);
    field.spawnCollapseDebris(fallen, 2, false, 0);
    // Part way through the fall: some pieces still up, some down.
    for (uint32_t t = world.now; t <= world.now + 2200; t += 50) field.advance(t);

    const Vec3 eye(26, -22, 20), at(26, 6, 0);
    beginScene(eye, at, 96, 118, 70);
    standing.draw(1.0f);
    const std::vector<uint32_t> withoutRubble = gltest::readRgb(0, 0, kWidth, kHeight);
    beginScene(eye, at, 96, 118, 70);
    standing.draw(1.0f);
    fallen.draw(1.0f);
    drawRubbleField(field);
    const std::vector<uint32_t> pixels = writeFrame("house_collapsed_with_rubble");
    EXPECT_GT(changedPixels(withoutRubble, pixels, kWidth / 2, kWidth), 5000) << "the heap and its rubble show";
    EXPECT_FALSE(field.piles().empty());
}

TEST(RubblePicture, ABridgeBeforeAndAfterItIsDemolished) {
    REQUIRE_GL_CONTEXT();
    // The data's bridge models when the build has made them.
    const std::unique_ptr<ResourceManager> resources = defaultData();
    BridgeRecord r;
    r.type = 41;  // 16 m wooden road bridge
    Bridge standing(r, 0), blown(r, 1);
    for (Bridge* b : {&standing, &blown}) {
        b->position = Vec3(b == &standing ? 0.0f : 30.0f, 0.0f, 0.0f);
        b->yaw = 0.0f;
        b->deckLevel = 3.0f;
    }
    blown.destroyed = 1;
    const Vec3 eye(15, -34, 9), at(15, 0, 1);
    beginScene(eye, at, 70, 96, 120);  // the river under both
    const std::vector<uint32_t> river = gltest::readRgb(0, 0, kWidth, kHeight);
    beginScene(eye, at, 70, 96, 120);
    standing.draw(1.0f);
    blown.draw(1.0f);
    const std::vector<uint32_t> pixels = writeFrame("bridge_before_and_after_demolition");
    // Both are drawn; the broken one's middle is open to the water behind.
    EXPECT_GT(changedPixels(river, pixels, 0, kWidth / 2), 3000);
    EXPECT_GT(changedPixels(river, pixels, kWidth / 2, kWidth), 3000);
}
