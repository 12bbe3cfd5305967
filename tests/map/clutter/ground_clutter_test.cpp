// What grows on the ground near the camera: the kinds and profiles, the fixed
// placement table every terrain shares, and the battle map's fill of one area
// (which points grow what, how far each kind shows, the area gate and its cache,
// the shade caches), without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/clutter/clutter_kinds.h"
#include "map/clutter/ground_clutter.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"
#include "map/sky/wind_model.h"
#include "map/clutter/clutter_sway.h"

namespace {

// Type 0 grows profile 1: grass on about half the points, a few stones and flowers.
constexpr uint32_t kMeadow = 0;

struct ClutterHost : MapHost {
    float scale = 1.0f;
    bool shadows = false;
    const WindModel* wind = nullptr;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    float clutterDistanceScale() const override { return scale; }
    bool shadowsEnabled() const override { return shadows; }
    const WindModel* windModel() const override { return wind; }
};

// A flat 32 x 32 m meadow and a camera that sees everything.
struct Meadow : ::testing::Test {
    void SetUp() override {
        setMapHost(&host);
        map = std::make_unique<BattleMap>(2, 2, nullptr);
        for (int32_t y = 0; y < map->tileRows; ++y)
            for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kMeadow);
        camera.planeCount = 0;
        camera.boundingSphere = Sphere(Vec3(0, 0, 0), 1e6f);
        saved = viewState;
        viewState.appliedCamera = &camera;
    }
    void TearDown() override {
        viewState = saved;
        map.reset();
        setMapHost(nullptr);
    }
    // The area with its lower corner at (x, y) as the pass hands it over.
    ClutterArea areaAt(float x, float y, const BattleMap& m) const {
        const float d = (Vec3(x + 2, y + 2, 0) - camera.position).length() - kClutterAreaHalfDiagonal;
        return clutterAreaAt(x, y, camera.position, d, m.clutterTable, nullptr);
    }
    // The batch's quads, lit then shadowed, texture by texture.
    static std::vector<ClutterQuad> quadsOf(const ClutterBatch& batch) {
        std::vector<ClutterQuad> out;
        for (const auto& e : batch.entries()) {
            out.insert(out.end(), e.lit.begin(), e.lit.end());
            out.insert(out.end(), e.shadowed.begin(), e.shadowed.end());
        }
        return out;
    }
    std::vector<ClutterQuad> fill(BattleMap& m, float x, float y) {
        ClutterBatch batch;
        m.updateFrame(areaAt(x, y, m), batch);
        return quadsOf(batch);
    }

    ClutterHost host;
    std::unique_ptr<BattleMap> map;
    PerspectiveCamera camera;
    ViewState saved;
};

bool sameQuads(const std::vector<ClutterQuad>& a, const std::vector<ClutterQuad>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (!(a[i].corners[k].position == b[i].corners[k].position) || a[i].corners[k].u != b[i].corners[k].u)
                return false;
    return true;
}

}  // namespace

TEST(ClutterTables, KindsProfilesAndTheirSums) {
    EXPECT_STREQ(clutterKindTable[20].name, "doodad marsh reeds");
    EXPECT_EQ(clutterKindTable[20].drawRange, 400.0f);
    EXPECT_EQ(clutterKindTable[16].snowLimit, 3);
    EXPECT_STREQ(clutterKindTable[41].name, "doodad crop3 tall");
    for (uint32_t k : {11u, 12u, 13u}) EXPECT_STREQ(clutterKindTable[k].name, "doodad rock");
    for (uint32_t k = 0; k < kClutterKindCount; ++k) EXPECT_EQ(clutterKindTable[k].number, k);
    // Rocks and rubble stand still; flowers and rocks always show to their full range.
    for (uint32_t k : {11u, 12u, 13u, 21u, 22u}) EXPECT_FALSE(isSwayingClutter(k)) << k;
    for (uint32_t k : {1u, 10u, 14u, 20u, 23u, 41u}) EXPECT_TRUE(isSwayingClutter(k)) << k;
    for (uint32_t k = 8; k <= 13; ++k) EXPECT_FALSE(isShortRangeClutter(k)) << k;

    const auto& p = clutterProfileTable();
    EXPECT_NEAR(p[1].total(), 0.5077f, 1e-6f);
    EXPECT_NEAR(p[30].pairs[3].cumulative, 0.077f, 1e-6f);
    for (uint32_t r : {0u, 9u, 11u, 12u, 19u, 20u, 32u, 33u}) EXPECT_EQ(p[r].total(), 0.0f) << r;
    const struct {
        uint32_t row;
        float u;
        uint32_t kind;
    } cases[] = {
        {1, 0.0f, 1},     {1, 0.4999f, 1}, {1, 0.5001f, 11}, {1, 0.5069f, 9},
        {1, 0.5077f, 0},  {1, 0.9f, 0},    {31, 0.3f, 12},   {31, 0.39f, 13},
        {0, 0.0f, 0},     {21, 0.3f, 5},   {17, 0.19f, 22},
    };
    for (const auto& c : cases) EXPECT_EQ(clutterKindForValue(p[c.row], c.u), c.kind) << c.row << " " << c.u;
}

TEST(ClutterTables, RangesAndFading) {
    const struct {
        uint32_t kind;
        bool full;
        float scale, range;
    } ranges[] = {
        {1, true, 1.0f, 40.0f},   {1, false, 1.0f, 10.0f}, {1, true, 2.0f, 20.0f}, {1, false, 2.0f, 5.0f},
        {8, false, 1.0f, 55.0f},  {13, false, 2.0f, 75.0f}, {16, true, 0.667f, 400.0f}, {14, true, 1.0f, 400.0f},
    };
    for (const auto& r : ranges)
        EXPECT_FLOAT_EQ(clutterDrawRange(r.kind, r.full, r.scale), r.range) << r.kind << " " << r.scale;
    EXPECT_EQ(clutterSizeFactor(42.5f, 50.0f), 1.0f);
    EXPECT_EQ(clutterSizeFactor(10.0f, 50.0f), 1.0f);
    EXPECT_NEAR(clutterSizeFactor(45.0f, 50.0f), 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(clutterSizeFactor(49.99f, 50.0f), 0.0f, 2e-3f);
}

TEST(ClutterBrightness, OwnSkyGivenSkyOrNone) {
    SkyBox own(2026, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    own.sceneLight = 0.8f;
    own.highestElevation = 0.1f;
    SkyBox night(2026, 6, 21, 0, 0.0f, 0.0f, 50.0f);
    night.highestElevation = -0.3f;
    SkyBox noon(2026, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    noon.highestElevation = 1.0f;
    EXPECT_FLOAT_EQ(clutterBrightness(&own, nullptr), 0.2385f);
    EXPECT_FLOAT_EQ(clutterBrightness(&own, &noon), 0.2385f) << "the terrain's own sky wins";
    EXPECT_FLOAT_EQ(clutterBrightness(nullptr, &night), 0.4f);
    EXPECT_FLOAT_EQ(clutterBrightness(nullptr, &noon), std::sin(1.0f) * 0.5f + 0.4f);
    EXPECT_FLOAT_EQ(clutterBrightness(nullptr, nullptr), 1.0f);
}

TEST(ClutterTable, SameOnEveryTerrainWithItsShares) {
    ClutterTable a, b;
    seedClutterTable(a);
    seedClutterTable(b);
    ASSERT_EQ(a.size(), std::size_t(239 * 239));
    int flagA = 0, flagB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].u, b[i].u);
        ASSERT_EQ(a[i].b, b[i].b);
        ASSERT_EQ(a[i].flagB, b[i].flagB);
        EXPECT_TRUE(a[i].u >= 0 && a[i].u < 1 && a[i].v >= 0 && a[i].v < 1);
        EXPECT_TRUE(a[i].a >= -0.25f && a[i].a < 0.25f && a[i].b >= -0.25f && a[i].b < 0.25f);
        flagA += a[i].flagA;
        flagB += a[i].flagB;
    }
    EXPECT_NEAR(flagA / double(a.size()), 0.5, 0.01);
    EXPECT_NEAR(flagB / double(a.size()), 0.4, 0.01);
    // The table wraps at 239 cells in both directions.
    EXPECT_EQ(&clutterCellAt(a, 240, 3), &clutterCellAt(a, 1, 242));
    EXPECT_EQ(&clutterCellAt(a, 1, 3) - &a[0], 1 * 239 + 3);
}

TEST_F(Meadow, AboutHalfThePointsGrowAndBarePointsStayBare) {
    camera.position = Vec3(16, 16, 1.7f);
    const float total = clutterProfileTable()[1].total();
    int grown = 0, expected = 0;
    // Areas within a quarter of the grass's range, where every grass point shows.
    for (float y = 10; y <= 18; y += 4)
        for (float x = 10; x <= 18; x += 4) {
            const std::vector<ClutterQuad> quads = fill(*map, x, y);
            grown += int(quads.size());
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) {
                    const ClutterCell& c = clutterCellAt(map->clutterTable, int(2 * x) + i, int(2 * y) + j);
                    const uint32_t kind = clutterKindForValue(clutterProfileTable()[1], c.u);
                    const Vec3 p(x + i * 0.5f + c.a, y + j * 0.5f + c.b, 0);
                    if (c.u < total && (p - camera.position).length() < clutterDrawRange(kind, c.flagB, 1.0f))
                        ++expected;
                }
            for (const ClutterQuad& q : quads) {
                const float h = q.corners[3].position.z - q.corners[0].position.z;
                EXPECT_GT(h, 0.0f);
                EXPECT_LT(h, 0.51f);
            }
        }
    EXPECT_EQ(grown, expected);
    EXPECT_NEAR(grown / (9.0 * 64.0), 0.5, 0.06);
}

TEST_F(Meadow, GrassBeyondAQuarterOfItsRangeOnlyWhereThePointSaysSo) {
    // An area 25 to 29 m away: grass (range 40, quarter 10) shows only at flagB points.
    camera.position = Vec3(-25, 10, 1.7f);
    const ClutterArea area = areaAt(0, 8, *map);
    ClutterBatch batch;
    map->updateFrame(area, batch);
    ASSERT_FALSE(batch.empty());
    for (const auto& e : batch.entries())
        for (const ClutterQuad& q : e.lit) {
            const Vec3 foot = (q.corners[0].position + q.corners[1].position) * 0.5f;
            const int i = int(std::lround((foot.x - 0.0f) / 0.5f)), j = int(std::lround((foot.y - 8.0f) / 0.5f));
            const ClutterCell& c = clutterCellAt(map->clutterTable, i, 16 + j);
            const uint32_t kind = clutterKindForValue(clutterProfileTable()[1], c.u);
            if (kind == 1) {
                EXPECT_EQ(c.flagB, 1) << i << " " << j;
            }
        }
    // At scale 2 grass reaches 20 m: nothing of it grows 25 m away.
    host.scale = 2.0f;
    batch.clear();
    map->updateFrame(area, batch);
    for (const auto& e : batch.entries())
        for (const ClutterQuad& q : e.lit) {
            const Vec3 foot = (q.corners[0].position + q.corners[1].position) * 0.5f;
            const float d = (foot - camera.position).length();
            EXPECT_LT(d, 27.5f) << "only the flowers (55 m / 2) reach";
            EXPECT_LT(std::fabs(q.corners[1].position.x - q.corners[0].position.x) +
                          std::fabs(q.corners[1].position.y - q.corners[0].position.y),
                      0.5f)
                << "flowers are narrow";
        }
}

TEST_F(Meadow, TheAreaGateRejectsByItsCachedLongestRange) {
    camera.position = Vec3(16, 16, 1.7f);
    ClutterArea area = areaAt(8, 8, *map);
    ClutterBatch batch;
    BattleMap::CoarseSampleCache& cache = *map->coarseSampleCache;
    const std::size_t entry = std::size_t(8 / 4) * cache.height + 8 / 4;
    ASSERT_EQ(cache.values[entry], -1.0f);
    area.distance = 55.5f;  // past the flowers' 55 m, the longest the meadow grows
    map->updateFrame(area, batch);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(cache.values[entry], 55.0f);
    area.distance = 0.0f;
    map->updateFrame(area, batch);
    EXPECT_FALSE(batch.empty());
    // The cache answers, not the tiles: a stale entry keeps the area shut.
    cache.values[entry] = 0.0f;
    area.distance = 1.0f;
    batch.clear();
    map->updateFrame(area, batch);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(map->maxClutterRange(area, 8, 8), 55.0f);
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, 2);  // profile 0
    EXPECT_EQ(map->maxClutterRange(area, 8, 8), 0.0f);
}

// A tile edit reopens the cached gate of the area it lies in: the edit and the
// fill agree on which coarse entry holds the area (off the diagonal they differ
// when one reads x major and the other y major).
TEST_F(Meadow, ATileEditResetsTheGateOfItsOwnArea) {
    camera.position = Vec3(10, 26, 1.7f);
    ClutterArea area = areaAt(8, 24, *map);
    area.distance = 1.0f;  // past a bare area's reach of 0, well within the meadow's
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, 2);  // nothing grows
    ClutterBatch batch;
    map->updateFrame(area, batch);
    ASSERT_TRUE(batch.empty());
    // The area is bare: its reach, 0, is cached and keeps it shut.
    map->updateFrame(area, batch);
    ASSERT_TRUE(batch.empty());
    // The meadow grows back under the area through the map's tile edit.
    for (int32_t y = 24; y < 32; ++y)
        for (int32_t x = 8; x < 16; ++x) map->setTileTerrain(x, y, kMeadow);
    map->updateFrame(area, batch);
    EXPECT_FALSE(batch.empty()) << "the edit left the area's cached reach stale";
}

TEST_F(Meadow, ShadeIsTestedOncePerSquareOnlyWithShadowsAndALight) {
    camera.position = Vec3(16, 16, 1.7f);
    ClutterArea area = areaAt(8, 8, *map);
    area.hasLightDirection = true;
    area.lightDirection = Vec3(30000, 20000, 90000);
    ClutterBatch batch;
    map->updateFrame(area, batch);
    EXPECT_TRUE(map->objectSquareHits.empty() && map->objectSquareMisses.empty()) << "shadows are off";

    host.shadows = true;
    batch.clear();
    map->updateFrame(area, batch);
    EXPECT_FALSE(map->objectSquareHits.empty()) << "nothing stands between the meadow and the sun";
    EXPECT_TRUE(map->objectSquareMisses.empty());
    // A square remembered in the shade keeps its answer until the caches are emptied.
    const std::vector<uint32_t> keys(map->objectSquareHits.begin(), map->objectSquareHits.end());
    map->objectSquareHits.clear();
    for (uint32_t k : keys) map->objectSquareMisses.insert(k);
    batch.clear();
    map->updateFrame(area, batch);
    std::size_t lit = 0, shaded = 0;
    for (const auto& e : batch.entries()) lit += e.lit.size(), shaded += e.shadowed.size();
    EXPECT_EQ(lit, 0u);
    EXPECT_GT(shaded, 0u);
    map->clearSquareCaches();
    EXPECT_TRUE(map->objectSquareMisses.empty());
}

TEST_F(Meadow, TheSameClutterOnEveryMapAndAfterALoad) {
    camera.position = Vec3(20, 6, 1.7f);
    const std::vector<ClutterQuad> first = fill(*map, 12, 4);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(sameQuads(first, fill(*map, 12, 4))) << "nothing is drawn at random per frame";

    MemoryStream s(1 << 16);
    map->save(s);
    s.rewind();
    std::unique_ptr<BattleMap> loaded = BattleMap::readSaved(s, 155);
    ASSERT_TRUE(loaded);
    viewState.appliedCamera = &camera;
    EXPECT_TRUE(sameQuads(first, fill(*loaded, 12, 4)));

    BattleMap other(2, 2, nullptr);
    for (int32_t y = 0; y < other.tileRows; ++y)
        for (int32_t x = 0; x < other.tileRowLength; ++x) other.setTerrain(x, y, kMeadow);
    EXPECT_TRUE(sameQuads(first, fill(other, 12, 4)));
}

TEST_F(Meadow, QuadsFaceTheCameraAndMirrorAtHalfThePoints) {
    camera.position = Vec3(10, -20, 1.7f);
    ClutterBatch batch;
    map->updateFrame(areaAt(8, 0, *map), batch);
    int mirrored = 0, total = 0;
    for (const auto& e : batch.entries())
        for (const ClutterQuad& q : e.lit) {
            const Vec3 foot = (q.corners[0].position + q.corners[1].position) * 0.5f;
            Vec3 across = q.corners[1].position - q.corners[0].position;
            Vec3 toCamera = camera.position - foot;
            toCamera.z = 0;
            EXPECT_NEAR(across.dot(toCamera) / (across.length() * toCamera.length()), 0.0f, 1e-3f);
            // Seen from the camera, B lies right of A unless the picture is mirrored.
            const float side = toCamera.x * across.y - toCamera.y * across.x;
            mirrored += side > 0 ? 1 : 0;
            ++total;
            EXPECT_EQ(q.corners[2].u, 1.0f);
            EXPECT_EQ(q.corners[3].v, 1.0f);
        }
    ASSERT_GT(total, 8);
    EXPECT_GT(mirrored, 0);
    EXPECT_LT(mirrored, total);
}

TEST_F(Meadow, TheWindBendsThePlantsTopsAndLeavesTheirFeet) {
    camera.position = Vec3(16, 16, 1.7f);
    const std::vector<ClutterQuad> still = fill(*map, 12, 12);
    WindModel wind(WindModel::directionForCode(2), 40.0f, 5);
    host.wind = &wind;
    const std::vector<ClutterQuad> windy = fill(*map, 12, 12);
    ASSERT_EQ(still.size(), windy.size());
    ASSERT_FALSE(still.empty());
    int bent = 0;
    for (std::size_t i = 0; i < still.size(); ++i) {
        EXPECT_TRUE(still[i].corners[0].position == windy[i].corners[0].position);
        EXPECT_TRUE(still[i].corners[1].position == windy[i].corners[1].position);
        const Vec3 shift = windy[i].corners[2].position - still[i].corners[2].position;
        const Vec3 other = windy[i].corners[3].position - still[i].corners[3].position;
        EXPECT_LT((shift - other).length(), 1e-4f) << "both top corners move together";
        EXPECT_LE(shift.z, 0.0f) << "a leaning top drops";
        EXPECT_TRUE(std::isfinite(shift.x) && std::isfinite(shift.y) && std::isfinite(shift.z));
        if (shift.length() > 1e-4f) ++bent;
    }
    EXPECT_GT(bent, int(still.size()) / 2) << "grass sways";
}

// A placement kept while only the wind moves is bent again for each new gust:
// its quads are, bit for bit, those a placement at that gust would give (the
// tall grass sways, the stones stand), and a second bend for the same gust
// changes nothing.
TEST_F(Meadow, KeptClutterBentByLaterGustsIsWhatPlacingAnewGives) {
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, (x / 4 + y / 4) % 2 ? 26 : kMeadow);
    camera.position = Vec3(14, 13, 1.7f);
    WindModel wind(WindModel::directionForCode(3), 40.0f, 9);
    host.wind = &wind;
    ClutterBatch kept;
    for (float ax : {12.0f, 16.0f}) map->updateFrame(areaAt(ax, 12, *map), kept);
    const std::vector<ClutterQuad> first = quadsOf(kept);
    ASSERT_GT(first.size(), 20u);
    for (const uint32_t stepMs : {15u, 16u, 250u, 15u, 4000u}) {
        wind.advance(stepMs);
        swayKeptClutter(kept);
        const std::vector<ClutterQuad> bent = quadsOf(kept);
        ClutterBatch placed;
        for (float ax : {12.0f, 16.0f}) map->updateFrame(areaAt(ax, 12, *map), placed);
        EXPECT_TRUE(sameQuads(bent, quadsOf(placed))) << "after " << stepMs << " ms of wind";
        EXPECT_FALSE(sameQuads(bent, first)) << "the gust moved";
        swayKeptClutter(kept);
        EXPECT_TRUE(sameQuads(quadsOf(kept), bent));
    }
    // Placed anew into the same batch, it keeps only what the new placement bent.
    kept.clear();
    camera.position = Vec3(30, 30, 1.7f);
    map->updateFrame(areaAt(24, 24, *map), kept);
    wind.advance(100);
    swayKeptClutter(kept);
    ClutterBatch placed;
    map->updateFrame(areaAt(24, 24, *map), placed);
    EXPECT_TRUE(sameQuads(quadsOf(kept), quadsOf(placed)));
}

// The fill over a patchwork of terrains (bands of meadow, tall grass, crops,
// rocks and brush, every tile its own) from a fixed camera gives, bit for bit,
// the quads it has always given: any shortcut in the per-point walk must keep
// what is drawn and its order.
TEST_F(Meadow, APatchworkFillsTheSameQuadsBitForBit) {
    static constexpr uint32_t kTypes[] = {0, 26, 0, 3, 7, 26, 12, 0, 5};
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x)
            map->setTerrain(x, y, kTypes[static_cast<std::size_t>(x * 7 + y * 3 + (x / 5) * (y / 3)) % 9]);
    camera.position = Vec3(9.3f, 13.7f, 1.7f);
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xFFu)) * 1099511628211ull;
    };
    std::size_t quads = 0;
    for (int32_t ax = 0; ax < 32; ax += 4)
        for (int32_t ay = 0; ay < 32; ay += 4) {
            ClutterBatch batch;
            map->updateFrame(areaAt(float(ax), float(ay), *map), batch);
            for (const auto& e : batch.entries())
                for (const auto* list : {&e.lit, &e.shadowed}) {
                    mix(float(list->size()));
                    for (const ClutterQuad& q : *list) {
                        ++quads;
                        for (const BatchVertex& c : q.corners) {
                            mix(c.position.x);
                            mix(c.position.y);
                            mix(c.position.z);
                            mix(c.u);
                            mix(c.v);
                        }
                    }
                }
        }
    EXPECT_GT(quads, 500u);
    EXPECT_EQ(hash, 12059411412821642268ull) << quads << " quads";
}
