// Fire balls: the sphere mesh and its shared display lists, a ball's start
// (half never burn; a burning one sends up a smoke column), its shrinking and
// removal, the wind uniform, and a ball drawn with the real fire program.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/time/clock.h"
#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/effect_test_host.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/fire_effect.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;
using enginetest::TestClock;
using enginetest::TestEffectHost;

// Checks the mesh by its layout: 5 rows of 9 vertices with 3 floats each, and 4 x 8 quads with 4
// indices each. The same grid is then built with flattening on and compared normal by normal.
TEST(FireBallMesh, RowsAndColumnsSpanTheSphereAndFlatteningTurnsOnlyTheUpperNormals) {
    SphereMesh m;
    buildSphereMesh(5, 9, false, 2.0f, m);
    ASSERT_EQ(m.vertices.size(), 5u * 9u * 3u);
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    EXPECT_EQ(m.indices.size(), 4u * 8u * 4u);
    // The first row is the pole at -y, the last the pole at +y; every vertex lies on the sphere.
    EXPECT_NEAR(m.vertices[1], -2.0f, 1e-5f);
    // Vertices are stored row by row, so (4 * 9) is the first vertex of the last row; times 3
    // floats, plus 1, gives its y.
    EXPECT_NEAR(m.vertices[(4 * 9) * 3 + 1], 2.0f, 1e-5f);
    for (size_t v = 0; v < m.vertices.size(); v += 3) {
        const float r = std::sqrt(m.vertices[v] * m.vertices[v] + m.vertices[v + 1] * m.vertices[v + 1] +
                                  m.vertices[v + 2] * m.vertices[v + 2]);
        EXPECT_NEAR(r, 2.0f, 1e-4f);
    }
    // The first quad of the second row.
    EXPECT_EQ(m.indices[8 * 4], 9u);
    // With 9 vertices to a row, vertex 19 is row 2, column 1: the corner diagonally across from
    // vertex 9, which is row 1, column 0.
    EXPECT_EQ(m.indices[8 * 4 + 2], 19u);

    SphereMesh flat;
    buildSphereMesh(5, 9, true, 2.0f, flat);
    bool sawUpper = false, sawLower = false;
    for (size_t v = 0; v < m.normals.size(); v += 3) {
        const float z = m.normals[v + 2];
        // Normals with z within 0.01 of zero are left out of both branches, because rounding
        // decides their sign at the equator.
        if (z > 0.01f) {
            sawUpper = true;
            // An upper normal keeps its x and y, but its z is turned down and cut to a fifth: 0.5
            // becomes -0.1. The result is no longer of unit length.
            EXPECT_NEAR(flat.normals[v + 2], -0.2f * z, 1e-6f);
        } else if (z < -0.01f) {
            sawLower = true;
            EXPECT_EQ(flat.normals[v + 2], z);
        }
        EXPECT_EQ(flat.normals[v], m.normals[v]);
    }
    EXPECT_TRUE(sawUpper && sawLower);

    // Degenerate sizes are held to a usable mesh whose indices fit 16 bits.
    SphereMesh tiny, huge;
    // Both counts have a floor of 2, so 0 rows and 1 column give a 2 x 2 grid.
    buildSphereMesh(0, 1, false, 1.0f, tiny);
    EXPECT_EQ(tiny.vertices.size(), 2u * 2u * 3u);
    // Both counts have a ceiling of 256. That makes 65536 vertices, whose last index, 65535, is
    // the largest a 16-bit index can hold.
    buildSphereMesh(100000, 100000, false, 1.0f, huge);
    EXPECT_EQ(huge.vertices.size(), 256u * 256u * 3u);
}

TEST(FireWind, TheUniformIsOneOneTurnedByTheDirectionAndScaledByTheStrength) {
    struct Case {
        int32_t strength, direction;
        float x, y;
    };
    // A direction step is an eighth of a turn, anticlockwise. Direction 2 turns (1, 1) by 90
    // degrees to (-1, 1), and strength 3 makes that (-3, 3); direction 4 is a half turn. Strength
    // 0 gives zero whatever the direction.
    for (const Case& c : {Case{3, 2, -3.0f, 3.0f}, Case{0, 5, 0.0f, 0.0f}, Case{1, 0, 1.0f, 1.0f},
                          Case{2, 4, -2.0f, -2.0f}}) {
        float w[2];
        fireWindUniform(c.strength, c.direction, w);
        EXPECT_NEAR(w[0], c.x, 1e-5f) << c.strength << " " << c.direction;
        EXPECT_NEAR(w[1], c.y, 1e-5f) << c.strength << " " << c.direction;
    }
}

class FireBallStart : public ::testing::Test {
protected:
    TestClock clock;
    TestEffectHost host;
    void SetUp() override { TestClock::gameTime = 5000; }
};

TEST_F(FireBallStart, HalfTheBallsNeverBurnAndSendUpNoSmoke) {
    FireBall ball(8, 8, Vec3(), Vec3(2, 2, 1), false, 1.0f, 0.5f);
    EXPECT_EQ(ball.angle, 0.0f);
    EXPECT_EQ(ball.axis, Vec3(0, 0, 0));
    // The constructor's last argument is a fraction of 50000, so 0.5 gives a phase of 25000.
    EXPECT_EQ(ball.phase, 25000.0f);
    host.scripted = {0.75f};
    EXPECT_FALSE(ball.start(host, Vec3(1, 2, 3)));
    // A ball that does not burn has its start, end and removal at the same moment, so isFinished
    // is already true without the clock moving.
    EXPECT_EQ(ball.startMs, 5000u);
    EXPECT_EQ(ball.endMs, 5000u);
    EXPECT_EQ(ball.removeMs, 5000u);
    EXPECT_TRUE(host.puffs.empty());
    EXPECT_TRUE(ball.isFinished());
    // launchFireBall returns null for a ball that does not burn, so callers must check the result.
    // The scripted draw is used up here, and the host's fixed seed makes the outcome repeat on
    // every run.
    EXPECT_EQ(launchFireBall(host, 8, 8, Vec3(), Vec3(1, 1, 1), false, 1.0f), nullptr);
}

TEST_F(FireBallStart, ABurningBallLastsAboutSevenSecondsAndLeavesAColumnOfBlackSmoke) {
    struct Case {
        uint32_t mode;
        uint32_t linger;
    };
    // Play modes 2 and 3 keep a burnt-out ball for another 60000 ms before removal; modes 0 and 4
    // remove it as soon as it ends.
    for (const Case& c : {Case{0, 0}, Case{4, 0}, Case{2, 60000}, Case{3, 60000}}) {
        host.mode = c.mode;
        host.puffs.clear();
        host.records.clear();
        FireBall ball(8, 8, Vec3(), Vec3(2, 2, 1), false, 1.0f, 0.0f);
        // burns; spread 1 + 0.5 x 0.3 kept (not its reciprocal); scale 1.1 reciprocal; then the smoke.
        host.scripted = {0.25f, 0.5f, 0.9f, 0.5f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.9f, 0.6f};
        ASSERT_TRUE(ball.start(host, Vec3(10, 20, 1)));
        // The burn time is about 1.15 x 7000 = 8050 ms. The expected value is worked out in float
        // and then truncated, so it must keep this form to match to the millisecond.
        EXPECT_EQ(ball.endMs, 5000u + uint32_t((1.0f + 0.5f * 0.3f) * 7000.0f));
        EXPECT_EQ(ball.removeMs, ball.endMs + c.linger) << c.mode;
        // The 2 is the ball's horizontal scale. The factor 1.1 divides here because its second
        // draw, 0.1, picks the reciprocal, giving about 0.545.
        EXPECT_NEAR(ball.maxScale, 0.3f * 2.0f / 1.1f, 1e-5f);
        EXPECT_EQ(ball.position, Vec3(10, 20, 1));
        EXPECT_EQ(ball.axis, Vec3(0, 0, 1));
        ASSERT_EQ(host.puffs.size(), 1u);
        // The host stores puffs by their base type, so the cast is needed to reach the velocity.
        // The assertion after it ends the test before a null pointer is read.
        auto* smoke = dynamic_cast<MovingPuff*>(host.puffs[0].get());
        ASSERT_NE(smoke, nullptr);
        EXPECT_EQ(smoke->sheet, uint32_t(EffectSheet::SmokeBlack));
        EXPECT_EQ(smoke->position, Vec3(10, 20, 1.5f));
        EXPECT_EQ(smoke->lifeEnd - smoke->lifeStart, 15000u);
        EXPECT_EQ(smoke->growthKind, 0u);
        EXPECT_EQ(smoke->blocksSight, 1);
        EXPECT_EQ(smoke->blocksSightAlways, 0);
        EXPECT_NEAR(smoke->velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(smoke->velocity.z, 0.25f, 1e-6f);
        EXPECT_NEAR(smoke->maxSize, 5.0f, 1e-5f);  // q = 1 + 0
        EXPECT_NEAR(smoke->opacity, 0.2f / 1.09f, 1e-5f);
        ASSERT_EQ(host.records.size(), 1u);  // the journal hears of the smoke
        EXPECT_FALSE(ball.isFinished());
        // The removal time itself already counts as finished; the limit is not exclusive.
        TestClock::gameTime = ball.removeMs;
        EXPECT_TRUE(ball.isFinished());
        // The next case expects its times counted from 5000 again, so the clock has to go back
        // before the loop repeats.
        TestClock::gameTime = 5000;
    }
}

// ---- With the real driver ---------------------------------------------------------------

class FireDraw : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        savedView = viewState;
        viewState = ViewState();
        TestClock::gameTime = 1000;
        TestClock::frameDelta = 20;
    }
    // fireEffect and viewState are globals, so they are put back here to keep one test's effect
    // and camera out of the next. The effect goes while the resource manager is still there.
    void TearDown() override {
        fireEffect.reset();
        viewState = savedView;
        resources.reset();
    }
    TestClock clock;
    TestEffectHost host;
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView;
};

TEST_F(FireDraw, BallsOfOneShapeShareTheirListsAndTransposedShapesDoNot) {
    // Other tests of this program may have built some of these shapes already.
    releaseFireBallLists();
    // Later counts are compared with this baseline, not with fixed numbers.
    const size_t before = fireBallListCount();
    FireBall a(32, 96, Vec3(), Vec3(1, 1, 1), false, 1.0f, 0.0f);
    // Only rows, columns, flattening and radius make up a shape. This ball differs from the first
    // in position, scale and phase, so it adds no new lists.
    FireBall b(32, 96, Vec3(5, 0, 0), Vec3(2, 2, 2), false, 1.0f, 0.9f);
    EXPECT_EQ(fireBallListCount(), before + 1);
    const FireBallLists& la = fireBallLists(a.shape);
    EXPECT_NE(la.full, 0u);
    EXPECT_NE(la.coarse, 0u);
    EXPECT_EQ(fireBallLists(b.shape).full, la.full);
    // 32 x 96 and 96 x 32 (and another radius or flattening) are other meshes.
    FireBall c(96, 32, Vec3(), Vec3(1, 1, 1), false, 1.0f, 0.0f);
    FireBall d(32, 96, Vec3(), Vec3(1, 1, 1), true, 1.0f, 0.0f);
    FireBall e(32, 96, Vec3(), Vec3(1, 1, 1), false, 1.5f, 0.0f);
    // One entry shared by a and b, plus one each for c, d and e.
    EXPECT_EQ(fireBallListCount(), before + 4);
    EXPECT_NE(fireBallLists(c.shape).full, la.full);
    EXPECT_NE(fireBallLists(d.shape).full, la.full);
    EXPECT_NE(fireBallLists(e.shape).full, la.full);
}

TEST_F(FireDraw, ABurningBallGlowsShrinksAndLeavesTheListWhenDone) {
    fireEffect = std::make_unique<FireEffect>();
    if (!fireEffect->program) GTEST_SKIP() << "the driver builds no fire program";
    ASSERT_TRUE(fireEffect->gradientReady);
    EXPECT_NE(fireEffect->gradientTexture, 0u);  // the data set's colour ramp
    // These codes are the first case of the FireWind test, so the uniform checked after the draw
    // must be (-3, 3).
    fireEffect->windStrengthCode = 3;
    fireEffect->windDirectionCode = 2;

    const gltest::GlWindow& gl = gltest::glTestContext();
    gltest::beginSceneFrame(gl.width, gl.height);
    PerspectiveCamera camera;
    camera.position = Vec3(0, -12, 4);
    camera.lookAt(Vec3(0, 0, 1));
    camera.farDistance = 200.0f;
    camera.setFovY(45.0f);
    camera.applyProjection(true);

    // Phase 5000; burns 7 x 1.15 s at a full size of 0.3 x 1.1 x the scale.
    host.scripted = {0.1f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f};
    // The full size comes to 0.3 x 1.1 x 12 = 3.96. The six scripted draws cover the phase, the
    // decision to burn, the burn time and the size; the smoke's draws come from the seeded
    // generator.
    FireBall* ball = launchFireBall(host, 32, 96, Vec3(0, 0, 1), Vec3(12, 12, 12), true, 1.0f);
    ASSERT_NE(ball, nullptr);
    ASSERT_EQ(fireEffect->balls.size(), 1u);
    EXPECT_EQ(ball->inList, 1);

    TextureRef noise;
    noise.load(kFireNoiseTexture, 1, 1, 1, false, 0.0f);
    EXPECT_NE(noise.texture, 0u);
    fireEffect->setNoiseTexture(noise.texture);

    ++viewDrawCounter;
    // OpenGL sends uniforms to the program that is current, so the program must be bound before
    // draw sets any.
    glUseProgram(fireEffect->program);
    fireEffect->inUse = 1;
    fireEffect->draw();
    fireEffect->finishDraw();
    glUseProgram(0);
    fireEffect->inUse = 0;
    EXPECT_NEAR(fireEffect->wind[0], -3.0f, 1e-5f);
    EXPECT_NEAR(fireEffect->wind[1], 3.0f, 1e-5f);
    EXPECT_NEAR(fireEffect->time, 1.2f / 50.0f, 1e-6f);
    EXPECT_NEAR(ball->scale.x, ball->maxScale, 1e-4f);  // at its start a ball has its full size

    // Something bright where the ball burns, darkness at the corner.
    int32_t x = 0, y = 0;
    ASSERT_TRUE(camera.worldToWindow(gl.width, gl.height, Vec3(0, 0, 1), x, y, false));
    // The noise can leave single pixels dark, so the brightest of a 13 x 13 patch around the
    // ball's projected centre is taken. Its three channels are summed, so the most it can reach is
    // 765.
    uint32_t brightest = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const uint32_t p = gltest::rgbAt(x + dx, y + dy);
            brightest = std::max(brightest, ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        }
    EXPECT_GT(brightest, 60u);
    EXPECT_EQ(gltest::rgbAt(2, 2), 0u);
    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, gl.width, gl.height);
    // The pixels are read back without alpha, so it is set to opaque before the picture is
    // written.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "engine";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "fire_ball.bmp").string(), gl.width, gl.height, pixels.data(), false));

    // Half way through its burn it is a quarter of its size; once out it leaves the list.
    TestClock::gameTime = 1000 + (ball->endMs - ball->startMs) / 2;
    ++viewDrawCounter;
    glUseProgram(fireEffect->program);
    fireEffect->draw();
    glUseProgram(0);
    // A quarter at half time, not a half, shows that the shrinking is not linear: here about 0.99
    // of 3.96.
    EXPECT_NEAR(ball->scale.x, ball->maxScale * 0.25f, ball->maxScale * 0.01f);
    // The host's play mode is 0, so removal falls together with the end of the burn. The ball is
    // not read again once the next draw has taken it off the list.
    TestClock::gameTime = ball->removeMs;
    ++viewDrawCounter;
    glUseProgram(fireEffect->program);
    fireEffect->draw();
    fireEffect->finishDraw();
    glUseProgram(0);
    EXPECT_TRUE(fireEffect->balls.empty());
    // The effect was given only the texture's name, so the test releases the texture itself.
    noise.release();
}

}  // namespace
