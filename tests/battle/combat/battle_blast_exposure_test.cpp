// What stands between a burst and a man on the village, as the battle answers
// the soldier test: the ground itself (a man below the line from the burst),
// a hole he is dug into, the ground's cover by his posture, and the standing
// crops the fragments fly through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_blast.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/blast/explosion.h"
#include "weapons/blast/soldier_blast.h"

namespace {

using battletest::openGroundAround;

constexpr uint32_t kExposureSeed = 19;
// A light mortar bomb: its filler and its body.
constexpr float kExposureBombChargeKg = 0.7f, kExposureBombCasingKg = 3.5f;
// Cover classes: one whose edge gives a dug-in man a 2 m hole, one that
// covers a lying man far more than a standing one.
constexpr uint32_t kExposureFoxholeClass = 15, kExposureLowBankClass = 9;
constexpr uint32_t kExposureCropTerrain = 68;  // 1 m of crops, 0.6 pass chance
constexpr uint32_t kExposureBareTerrain = 20;  // dirt

class BattleBlastExposure : public battletest::RiflemanBattleFixture {
protected:
    void SetUp() override {
        RiflemanBattleFixture::SetUp();
        if (IsSkipped()) return;
        b = startSeededVillage(kExposureSeed);
        if (!b) return;
        world = makeBattleBlastExposureWorld(*b);
        saved = blastExposureWorld;
    }
    void TearDown() override {
        blastExposureWorld = saved;
        RiflemanBattleFixture::TearDown();
    }

    // Level, dry, open ground with nothing on it for reach tiles about the point.
    bool flatOpenGround(int32_t reach, Vec3& at) const {
        const float sizeX = float(b->map->tileRowLength), sizeY = float(b->map->tileRows);
        for (float cy = 80.0f; cy < sizeY - 80.0f; cy += 12.0f)
            for (float cx = 80.0f; cx < sizeX - 80.0f; cx += 12.0f) {
                at = Vec3(cx, cy, 0.0f);
                if (!openGroundAround(*b, at, reach, battletest::OpenGround::Dry)) continue;
                const float h = b->map->groundHeightAt(cx, cy);
                bool level = true;
                for (float d = -float(reach); d <= float(reach) && level; d += 2.0f)
                    level = std::fabs(b->map->groundHeightAt(cx + d, cy) - h) < 0.15f &&
                            std::fabs(b->map->groundHeightAt(cx, cy + d) - h) < 0.15f;
                if (!level) continue;
                at.z = h;
                return true;
            }
        return false;
    }
    Vec3 onGround(Vec3 p) const {
        p.z = b->map->groundHeightAt(p.x, p.y);
        return p;
    }
    // A light mortar bomb bursting on the ground at the point (not detonated:
    // nothing in the battle is touched).
    Explosion bombAt(const Vec3& at) const {
        Explosion e;
        e.position = onGround(at) + Vec3(0.0f, 0.0f, 0.4f);
        e.chargeMass = kExposureBombChargeKg;
        const CasingFragments f = casingFragments(kExposureBombCasingKg, kExposureBombChargeKg);
        e.fragmentCount = f.count;
        e.fragmentReach = f.reach;
        Explosion::computeBlastDistances(e);
        return e;
    }
    BlastTarget manAt(const Vec3& p, uint32_t posture, uint32_t state = 0) const {
        BlastTarget t;
        t.position = p;
        t.posture = posture;
        t.state = state;
        return t;
    }
    // The exposure through the battle's world, or through none (open ground everywhere).
    BlastExposure exposure(const Explosion& e, const BlastTarget& t, bool battleWorld = true) {
        blastExposureWorld = battleWorld ? world.get() : nullptr;
        const BlastExposure x = soldierExposure(e, t);
        blastExposureWorld = saved;
        return x;
    }
    void setEdgeEverywhere(const Vec3& p, uint32_t coverClass) {
        const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
        for (uint32_t d = 0; d < 8; ++d) b->map->setEdgeClass(x, y, d, coverClass);
    }

    Battle* b = nullptr;
    std::unique_ptr<BlastExposureWorld> world;
    BlastExposureWorld* saved = nullptr;
};

TEST_F(BattleBlastExposure, AManBelowTheLineFromTheBurstIsShelteredByTheGround) {
    if (!b) GTEST_SKIP() << "no village";
    Vec3 at;
    if (!flatOpenGround(14, at)) GTEST_SKIP() << "no level open ground";
    const Explosion e = bombAt(at + Vec3(10.0f, 0.0f, 0.0f));
    const BlastExposure open = exposure(e, manAt(at, 2));
    EXPECT_GT(open.fragmentCount, 0.0f) << "on level ground the fragments reach him";
    // The same man 2 m down (in a dip): the ground stands between.
    const BlastTarget low = manAt(at - Vec3(0.0f, 0.0f, 2.0f), 2);
    const BlastExposure hidden = exposure(e, low);
    EXPECT_EQ(hidden.fragmentCount, 0.0f);
    EXPECT_EQ(hidden.fragmentReach, 0.0f);
    EXPECT_FLOAT_EQ(hidden.distanceFactor, 2.0f) << "the blast reaches him as from twice as far";
    EXPECT_GT(exposure(e, low, false).fragmentCount, 0.0f) << "only the battle's ground shelters him";
}

TEST_F(BattleBlastExposure, ADugInManIsReachedOnlyByABurstInAHoleWithinItsDepth) {
    if (!b) GTEST_SKIP() << "no village";
    Vec3 at;
    if (!flatOpenGround(14, at)) GTEST_SKIP() << "no level open ground";
    setEdgeEverywhere(at, kExposureFoxholeClass);
    ASSERT_GT(terrainClassTable[kExposureFoxholeClass].extra, 1.5f);
    struct Case {
        const char* what;
        float burstOffset;
        uint32_t state;
        bool burstInAHole;
        bool reached;
    } cases[] = {
        {"a burst 10 m off, dug in", 10.0f, 3, false, false},
        {"a burst 1.5 m off on open ground, dug in", 1.5f, 3, false, false},
        {"a burst 1.5 m off in a hole, dug in", 1.5f, 3, true, true},
        {"a burst 10 m off, not dug in", 10.0f, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 burst = at + Vec3(c.burstOffset, 0.0f, 0.0f);
        setEdgeEverywhere(burst, c.burstInAHole ? kExposureFoxholeClass : 0u);
        const BlastExposure x = exposure(bombAt(burst), manAt(at, 2, c.state));
        EXPECT_EQ(x.fragmentCount > 0.0f, c.reached);
        setEdgeEverywhere(burst, 0);
        setEdgeEverywhere(at, kExposureFoxholeClass);
    }
}

TEST_F(BattleBlastExposure, TheGroundsCoverShieldsALyingManMoreThanAStandingOne) {
    if (!b) GTEST_SKIP() << "no village";
    Vec3 at;
    if (!flatOpenGround(14, at)) GTEST_SKIP() << "no level open ground";
    const Explosion e = bombAt(at + Vec3(8.0f, 0.0f, 0.0f));
    const float bareStanding = exposure(e, manAt(at, 0)).distanceFactor;
    setEdgeEverywhere(at, kExposureLowBankClass);
    const float standing = exposure(e, manAt(at, 0)).distanceFactor;
    const float lying = exposure(e, manAt(at, 2)).distanceFactor;
    std::printf("distance factors: bare ground %.3f; behind a low bank standing %.3f, lying %.3f\n", bareStanding,
                standing, lying);
    EXPECT_GE(standing, bareStanding);
    EXPECT_GT(lying, standing + 0.5f) << "the bank covers a lying man far more";
    // The bank's cover for a lying man, 0.8, counts as 1.111 x 0.8 - 0.111 of a distance more.
    EXPECT_NEAR(lying, 1.0f + 1.111f * 0.8f - 0.111f, 0.02f);
    EXPECT_EQ(exposure(e, manAt(at, 2), false).distanceFactor, 1.0f) << "without the battle: open ground";
}

TEST_F(BattleBlastExposure, StandingCropsBetweenStopFragmentsByTheirPassChance) {
    if (!b) GTEST_SKIP() << "no village";
    Vec3 at;
    if (!flatOpenGround(14, at)) GTEST_SKIP() << "no level open ground";
    const Explosion e = bombAt(at + Vec3(12.0f, 0.0f, 0.0f));
    const Vec3 aim = at + Vec3(0.0f, 0.0f, 0.2f);  // a lying man
    MapRandom draws(5);
    UniformFrom<MapRandom> source(draws);
    const int kTries = 400;
    auto stopped = [&] {
        int n = 0;
        for (int i = 0; i < kTries; ++i) n += world->treesOrCoverOnSegment(e.position, aim, source) ? 1 : 0;
        return n;
    };
    // The cells the fragments cross, bare and then under crops.
    auto cellsCrossedBecome = [&](uint32_t terrain) {
        for (float x = 0.0f; x <= 12.0f; x += 1.0f) {
            const Vec3 p = at + Vec3(x, 0.0f, 0.0f);
            b->map->cellGrid.cellAtTile(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)).terrain = terrain;
        }
    };
    cellsCrossedBecome(kExposureBareTerrain);
    ASSERT_EQ(stopped(), 0) << "nothing stands between on the bare ground";
    cellsCrossedBecome(kExposureCropTerrain);
    const int inCrops = stopped();
    std::printf("fragments stopped by the crops: %d of %d\n", inCrops, kTries);
    // At least one stand of crops is met: it stops them with chance 1 - 0.6.
    EXPECT_GT(inCrops, int(0.4f * kTries * 0.8f));
    EXPECT_LT(inCrops, kTries);
    // Fragments passing high over the crops (at a standing man's head from an
    // air burst) meet none.
    Explosion high = e;
    high.position.z += 6.0f;
    int over = 0;
    for (int i = 0; i < kTries; ++i)
        over += world->treesOrCoverOnSegment(high.position, at + Vec3(0.0f, 0.0f, 4.0f), source) ? 1 : 0;
    EXPECT_EQ(over, 0);
}

}  // namespace
