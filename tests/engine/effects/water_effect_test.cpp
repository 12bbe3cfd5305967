// Water and foam: how much foam a splash makes and where, what it journals, the
// radius clamp for foam from the journal, the split between live and replayed
// foam, and the water drawn from the data set's shaders and maps (picture in
// the test output folder).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/effects/water_effect.h"
#include "engine/effect_data_fixture.h"

namespace {

// A flat map with water on the squares listed, at height 2.
class FlatWater : public WaterSurface {
public:
    // The effect gets a pointer to this object, and tests fill the list afterwards or beforehand
    // as they need. The fixtures declare the surface as a member, so it is still there when the
    // effect is torn down.
    std::vector<WaterSquare> squares;
    bool hasSet = true;
    // Null means the map has no water-square set; a pointer to an empty vector means the set
    // exists but holds no squares. The tests use both, so the two cases must stay distinct.
    const std::vector<WaterSquare>* waterSquares() const override { return hasSet ? &squares : nullptr; }
    float waterLevel() const override { return 2.0f; }
    void byteNormalAt(int32_t, int32_t, int8_t out[3]) const override {
        // Straight up: 127 is the largest int8_t, so z carries the whole normal and the surface
        // has no slope.
        out[0] = 0;
        out[1] = 0;
        out[2] = 127;
    }
};

// Without an OpenGL context no effect builds: its program stays 0, and
// everything that does not draw still works on it.
class FoamSpawn : public ::testing::Test {
protected:
    // The order matters: the shader capabilities are saved and switched off before the effect is
    // built, because its constructor is what would build the program. The hooks are saved whole
    // and two replaced, one collecting each posted record in `posted`, the other fixing the game
    // time at 4321 so the record's time can be compared exactly.
    void SetUp() override {
        std::srand(11);
        saved = waterHooks;
        waterHooks.postFoamRecord = [this](const FoamRecord& r) { posted.push_back(r); };
        waterHooks.gameTimeMs = [] { return 4321u; };
        shadersOff = graphicsCaps;
        graphicsCaps.hasVertexShader = graphicsCaps.hasFragmentShader = false;
        water = std::make_unique<WaterEffect>("water_simple.vert", "water_simple.frag", &surface);
    }
    // Destroys the effect while the test's hooks and capabilities are still in place, then puts
    // the globals back. The record hook captures `this`, so leaving it installed would let a later
    // test call into a dead fixture.
    void TearDown() override {
        water.reset();
        graphicsCaps = shadersOff;
        waterHooks = saved;
    }
    FlatWater surface;
    std::unique_ptr<WaterEffect> water;
    std::vector<FoamRecord> posted;
    WaterHooks saved;
    GraphicsCaps shadersOff;
};

TEST_F(FoamSpawn, OneParticlePerThirdOfAMetreOfFoamRadius) {
    const struct {
        float radius;
        // The foam spreads over 0.33 of the splash radius, so one particle per third of a metre
        // comes to about one per metre of splash: 3 gives 3 and 10 gives 10. A small positive
        // radius such as 0.5 still gives one, while zero, negative and NaN radii give none.
        int32_t particles;
    } cases[] = {{3.0f, 3}, {1.0f, 1}, {0.5f, 1}, {10.0f, 10}, {0.0f, 0}, {-2.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(foamParticleCount(c.radius), c.particles) << c.radius;
}

TEST_F(FoamSpawn, RingOfThreeAtTheWaterLevelAndJournalled) {
    EXPECT_EQ(water->program, 0u);
    // The splash lies at height 1.5, below the water at 2, so the height checks can tell foam
    // placed at the water level from foam placed at the splash.
    const Sphere splash(Vec3(40.0f, 60.0f, 1.5f), 3.0f);
    for (bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "ring" : "disc");
        // Both passes share one effect and one record list; without clearing, the disc pass would
        // count the ring's three particles and its record too.
        water->foamParticles.clear();
        posted.clear();
        spawnFoamRing(*water, splash, Vec3(0.0f, 1.0f, 0.0f), ring, nullptr, false, 1);
        ASSERT_EQ(water->foamParticles.size(), 3u);
        const float z = water->foamParticles[0]->position.z;
        EXPECT_GE(z, 2.0f);
        EXPECT_LT(z, 2.1f);
        for (const auto& p : water->foamParticles) {
            // Exact comparison is meant: one height is chosen per splash and shared by its
            // particles, and by their centres as checked below.
            EXPECT_EQ(p->position.z, z) << "all at one height";
            const float d = std::hypot(p->position.x - 40.0f, p->position.y - 60.0f);
            // A splash of radius 3 spreads its foam over 0.33 * 3 = 0.99; the small extra allows
            // for float rounding.
            EXPECT_LE(d, 0.99f + 1e-4f);
            EXPECT_EQ(p->centre.x, 40.0f);
            EXPECT_EQ(p->centre.z, z);
            EXPECT_EQ(p->side, 1u);
            EXPECT_EQ(p->fromJournal, 0);
            EXPECT_GE(p->life, 4.0f);
            EXPECT_LT(p->life, 8.0f);
            EXPECT_GE(p->size, 0.5f);
            EXPECT_LT(p->size, 1.5f);
            EXPECT_GE(p->angle, 0.0f);
            EXPECT_LT(p->angle, 270.0f);
            // Drifting outward by 0.001 .. 0.0015 of its offset per frame.
            const Vec3 off = p->position - p->centre;
            // A particle almost at the centre has next to no offset, and dividing by it would make
            // the ratio meaningless. Position and centre share a height, so the offset is purely
            // horizontal.
            if (off.length() > 1e-3f) {
                const float pace = p->velocity.length() / off.length();
                EXPECT_GE(pace, 0.001f - 1e-6f);
                EXPECT_LT(pace, 0.0015f + 1e-6f);
            }
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].time, 4321u);
        EXPECT_EQ(posted[0].radius, 3.0f) << "the full radius is journalled";
        // The record keeps the splash's own height, 1.5, not the water level the particles were
        // moved to.
        EXPECT_EQ(posted[0].centre.z, 1.5f);
        EXPECT_EQ(posted[0].vector.y, 1.0f);
        EXPECT_EQ(posted[0].side, 1u);
        EXPECT_EQ(posted[0].ring, ring ? 1u : 0u);
    }
}

// Posting the record does not depend on the particle count: a radius of 0 yields no particles, yet
// one record arrives.
TEST_F(FoamSpawn, NoFoamForASplashOfRadiusZeroButStillJournalled) {
    spawnFoamRing(*water, Sphere(Vec3(1, 2, 3), 0.0f), Vec3(), true, nullptr, false, 2);
    EXPECT_TRUE(water->foamParticles.empty());
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(FoamSpawn, FoamFromTheJournalIsNotJournalledAgainAndItsRadiusIsClamped) {
    spawnFoamRing(*water, Sphere(Vec3(1, 2, 3), 3.0f), Vec3(), true, nullptr, true, 0);
    EXPECT_EQ(water->foamParticles.size(), 3u);
    EXPECT_EQ(water->foamParticles[0]->fromJournal, 1);
    water->foamParticles.clear();
    // An absurd radius must be cut to kMaxFoamSplashRadius before it sets the particle count and
    // the spread; both are checked against the clamped value.
    spawnFoamRing(*water, Sphere(Vec3(1, 2, 3), 1e30f), Vec3(), false, nullptr, true, 0);
    EXPECT_EQ(water->foamParticles.size(), size_t(foamParticleCount(kMaxFoamSplashRadius)));
    EXPECT_EQ(water->foamParticles.size(), 20u);
    for (const auto& p : water->foamParticles)
        EXPECT_LE(std::hypot(p->position.x - 1.0f, p->position.y - 2.0f), 0.33f * kMaxFoamSplashRadius + 1e-3f);
    // The list is not cleared between the two spawns, so this covers both of them.
    EXPECT_TRUE(posted.empty());
}

// With size 1 the unturned corners are (0,0), (1,0), (1,1) and (0,1). A quarter turn
// counterclockwise about the first takes them to (0,0), (0,1), (-1,1) and (-1,0). The tolerance is
// needed because the cosine of 90 degrees is not exactly 0 in floating point.
TEST_F(FoamSpawn, QuadCornersTurnAboutTheFirstCorner) {
    FoamParticle p(Vec3(), Vec3(), 2, false);
    p.size = 1.0f;
    p.angle = 90.0f;
    Vec3 c[4];
    p.corners(c);
    EXPECT_NEAR(c[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(c[1].x, 0.0f, 1e-6f);
    EXPECT_NEAR(c[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(c[2].x, -1.0f, 1e-6f);
    EXPECT_NEAR(c[2].y, 1.0f, 1e-6f);
    EXPECT_NEAR(c[3].x, -1.0f, 1e-6f);
}

// Covers both dry cases: first a set with no squares, then no set at all. Either way the global
// effect stays null.
TEST_F(FoamSpawn, NoEffectForAMapWithoutWater) {
    FlatWater dry;
    createWaterEffect(dry);
    EXPECT_EQ(waterEffect, nullptr);
    dry.hasSet = false;
    createWaterEffect(dry);
    EXPECT_EQ(waterEffect, nullptr);
}

// ---- Drawn ----

class WaterDraw : public effecttest::DefaultDataEffects {
protected:
    const char* requiredSource() const override { return "water_simple.frag"; }
    void SetUp() override {
        DefaultDataEffects::SetUp();
        // A skip raised in the base SetUp only leaves that function, so this one has to check for
        // it and stop by itself.
        if (IsSkipped()) return;
        // Water on a 2 x 2 block of squares and one square apart: (1,1) (2,1) (1,2) (2,2), (4,4).
        for (WaterSquare s : {WaterSquare{1, 1}, WaterSquare{2, 1}, WaterSquare{1, 2}, WaterSquare{2, 2}, WaterSquare{4, 4}})
            surface.squares.push_back(s);
    }
    void TearDown() override {
        // waterEffect is a global, so it is released here, ahead of the base teardown, and does
        // not carry over into the next test.
        waterEffect.reset();
        DefaultDataEffects::TearDown();
    }
    // Looking straight down on the 48 m x 48 m corner of the map.
    static void topView() {
        gltest::beginSceneFrame(kSize, kSize);
        // Grass green; 0.6 comes out as 153 in the green channel, which is why the water check
        // below asks for less than 150.
        glClearColor(0.2f, 0.6f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 48 m across 192 pixels gives the 4 pixels per metre that the sampling relies on. The
        // wide depth range keeps the water at height 2 well inside the view.
        glOrtho(0, 48, 0, 48, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    static constexpr int kSize = 192;  // 4 pixels per metre
    FlatWater surface;
};

TEST_F(WaterDraw, WaterCoversItsSquaresAndFoamShowsOnIt) {
    testing::internal::CaptureStderr();
    createWaterEffect(surface);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(waterEffect, nullptr);
    ASSERT_NE(waterEffect->program, 0u) << log;
    EXPECT_NE(waterEffect->normalMap, 0u);
    EXPECT_NE(waterEffect->dudvMap, 0u);
    EXPECT_NE(waterEffect->foamTexture, 0u);
    EXPECT_NE(log.find("foam: " + std::to_string(waterEffect->foamTexture) + " retval: 1\n"), std::string::npos) << log;
    ASSERT_NE(waterEffect->foamEffect, nullptr);
    EXPECT_NE(waterEffect->foamEffect->program, 0u);

    // Live foam in the middle of square (4, 4), replayed foam on the block.
    std::srand(5);
    spawnFoamRing(*waterEffect, Sphere(Vec3(36, 36, 2), 6.0f), Vec3(), false, nullptr, false, 2);
    spawnFoamRing(*waterEffect, Sphere(Vec3(16, 16, 2), 6.0f), Vec3(), false, nullptr, true, 2);
    // Lives are compared by index after the draw, which holds only while the pass neither removes
    // nor reorders particles; none is spent yet.
    std::vector<float> lives;
    for (const auto& p : waterEffect->foamParticles) lives.push_back(p->life);

    EffectSkyLight sky;
    sky.present = true;
    sky.lightDirection = Vec3(30000.0f, 20000.0f, 90000.0f);
    sky.sceneLight = 0.9f;
    topView();
    const float timeBefore = waterEffect->time;
    drawWaterPass(nullptr, sky, 0.2f, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(waterEffect->time, timeBefore);
    EXPECT_NE(waterEffect->waterList, 0u);
    EXPECT_EQ(waterEffect->inUse, 0);

    // In live play only live foam ages.
    for (size_t i = 0; i < lives.size(); ++i) {
        if (waterEffect->foamParticles[i]->fromJournal)
            EXPECT_EQ(waterEffect->foamParticles[i]->life, lives[i]);
        else
            EXPECT_LT(waterEffect->foamParticles[i]->life, lives[i]);
    }

    const std::vector<uint32_t> px = gltest::readRgb(0, 0, kSize, kSize);
    // Turns metres into an index, rows counted from the bottom: (9, 22) is column 36 of row 88, so
    // 88 * 192 + 36 = 16932.
    auto at = [&](float xm, float ym) { return px[size_t(ym * 4) * kSize + size_t(xm * 4)]; };
    const uint32_t ground = at(2, 2);
    EXPECT_EQ(at(30, 10), ground) << "no water on dry squares";
    // This point is in wet square (1, 2), about 9 m from the replayed splash at (16, 16). That
    // foam starts within 0.33 * 6 = 1.98 m of its centre, so the sample shows plain water.
    const uint32_t water = at(9, 22);
    EXPECT_NE(water, ground);
    const int r = int(water >> 16), g = int(water >> 8 & 0xFF), b = int(water & 0xFF);
    EXPECT_LT(g, 150) << "not the grass";
    EXPECT_GE(b + 10, r) << "water reads blue-grey, not red";
    // Foam brightens the middle of square (4, 4).
    int brighter = 0;
    // Scans 9 x 9 points one pixel apart. Particles are scattered at random, so one point whose
    // channels add up to over 60 more than plain water is enough.
    for (float dy = -1.0f; dy <= 1.0f; dy += 0.25f)
        for (float dx = -1.0f; dx <= 1.0f; dx += 0.25f) {
            const uint32_t p = at(36 + dx, 36 + dy);
            brighter += int((p >> 16) + (p >> 8 & 0xFF) + (p & 0xFF)) > r + g + b + 60;
        }
    EXPECT_GT(brighter, 0);

    EXPECT_TRUE(effecttest::writeTestPicture("water_and_foam", kSize, kSize, px));

    // During a replay the journal's foam ages instead; spent foam goes.
    for (auto& p : waterEffect->foamParticles)
        if (!p->fromJournal) p->life = 0.0f;
    topView();
    drawWaterPass(nullptr, sky, 0.2f, 3);
    for (const auto& p : waterEffect->foamParticles) EXPECT_EQ(p->fromJournal, 1);
    // The loop above would also pass on an empty list, so this makes sure the replayed foam
    // survived.
    EXPECT_FALSE(waterEffect->foamParticles.empty());
}

// The water's program needs the map's water-square set to exist.
TEST_F(WaterDraw, WithoutTheWaterSquareSetTheProgramIsOff) {
    surface.hasSet = false;
    testing::internal::CaptureStderr();
    // Built directly, since createWaterEffect makes no effect at all for a map without the set.
    WaterEffect effect("water_simple.vert", "water_simple.frag", &surface);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(effect.program, 0u);
    testing::internal::CaptureStderr();
    WaterEffect missing("no_such.vert", "no_such.frag", &surface);
    // The surface still has no set here, yet the file message must be the only output.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Either vertex shader or fragment shader file not found.\n");
    EXPECT_EQ(missing.program, 0u);
}

}  // namespace
