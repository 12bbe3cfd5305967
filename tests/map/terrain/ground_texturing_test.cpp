// The ground textures a map chooses, their layers and weights, and the overview
// picture's size and smoothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

#include "engine/render/graphics_caps.h"
#include "map/battle_map.h"
#include "map/terrain/ground_textures.h"
#include "map/terrain/terrain_types.h"
#include "map/square_grid.h"

namespace {

constexpr uint32_t kDirtTex = 0, kSandTex = 8, kDirtRoadTex = 9, kGrassTex = 10;

void fillAll(BattleMap& map, uint32_t terrain) {
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, terrain);
}

}  // namespace

TEST(GroundTextureTable, RowsVariantsAndTheTerrainColumn) {
    struct Row {
        uint32_t row;
        const char* name;
        float size;
        uint32_t variants, first;
    };
    const Row rows[] = {{0, "ground dirt", 22.7f, 4, 41},      {9, "ground dirt road", 4.5f, 2, 73},
                        {10, "ground grass", 8.0f, 4, 57},     {16, "ground grain", 2.56f, 0, 0},
                        {26, "ground cliff", 6.4f, 2, 83},     {34, "ground water", 22.7f, 0, 0},
                        {41, "ground dirt 1", 10.0f, 0, 0},    {57, "ground grass 1", 8.0f, 0, 0},
                        {86, "ground gravel 2", 10.0f, 0, 0},  {40, "ground dense forest floor", 10.0f, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const GroundTexture& t = groundTextureTable[r.row];
        EXPECT_STREQ(t.name, r.name);
        EXPECT_FLOAT_EQ(t.tileSize, r.size);
        EXPECT_EQ(t.variantCount, r.variants);
        EXPECT_EQ(t.firstVariant, r.first);
    }
    // Every base row's variants are named after it.
    for (uint32_t r = 0; r < 41; ++r) {
        const GroundTexture& t = groundTextureTable[r];
        for (uint32_t k = 0; k < t.variantCount; ++k)
            EXPECT_EQ(std::string(groundTextureTable[t.firstVariant + k].name),
                      std::string(t.name) + " " + std::to_string(k + 1));
    }
    // Every terrain type shows a base texture; the kinds show their own.
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) EXPECT_LT(groundTextureOfTerrain(k), 41u) << k;
    EXPECT_EQ(groundTextureOfTerrain(kTerrainGrass), kGrassTex);
    EXPECT_EQ(groundTextureOfTerrain(kTerrainDirt), kDirtTex);
    EXPECT_EQ(groundTextureOfTerrain(kTerrainSand), kSandTex);
    EXPECT_EQ(groundTextureOfTerrain(kTerrainWater), 34u);
    EXPECT_EQ(groundTextureOfTerrain(200), kDirtTex) << "types above 106 count as dirt";
    EXPECT_EQ(miniGroundTextureName(23), "mini ground cobblestones");
}

TEST(GroundLayers, OneTextureGivesOneLayerAndNoWeights) {
    BattleMap map(2, 2, nullptr);
    fillAll(map, kTerrainGrass);
    const auto textures = map.collectGroundTextures(squaresOf(2, 2), kGrassTex);
    EXPECT_EQ(textures, (BattleMap::GroundTextureUse{{kGrassTex, 32u * 32u}}));
    map.loadGroundTextures(textures, kGrassTex, 0.5f, 0);
    EXPECT_EQ(map.layerCount, 1);
    EXPECT_TRUE(map.layerWeights.empty());
    EXPECT_EQ(map.layerNames, (std::vector<std::string>{"ground grass"}));
    EXPECT_FLOAT_EQ(map.layerRepeat[0], 16.0f / 8.0f);
    map.paintTerrainWeights();
    EXPECT_TRUE(map.layerWeights.empty());
}

TEST(GroundLayers, BaseFirstThenByRowAndTheTerrainPlanes) {
    BattleMap map(2, 2, nullptr);
    fillAll(map, kTerrainGrass);
    map.setTerrain(3, 4, kTerrainSand);
    map.setTerrain(20, 20, kTerrainDirt);
    auto squares = squaresOf(2, 2);
    squares[5].overlayPiece = 7;
    const auto textures = map.collectGroundTextures(squares, kGrassTex, [](uint32_t piece) {
        return piece == 7 ? kDirtRoadTex : kNoGroundTexture;
    });
    EXPECT_EQ(textures, (BattleMap::GroundTextureUse{
                            {kDirtTex, 1}, {kSandTex, 1}, {kDirtRoadTex, 64}, {kGrassTex, 32 * 32 - 2}}));
    map.loadGroundTextures(textures, kGrassTex, 0.5f, 0);
    ASSERT_EQ(map.layerCount, 4);
    EXPECT_EQ(map.layerNames,
              (std::vector<std::string>{"ground grass", "ground dirt", "ground sand", "ground dirt road"}));
    EXPECT_EQ(map.groundLayerOf(kGrassTex), 0);
    EXPECT_EQ(map.groundLayerOf(kSandTex), 2);
    EXPECT_EQ(map.groundLayerOf(34), -1);
    EXPECT_EQ(map.layerWeights.size(), size_t(3 * map.sampleCount));
    EXPECT_EQ(map.cloudTextureName, "alpha clouds2");
    EXPECT_FLOAT_EQ(map.cloudTileSize, 1400.0f);
    EXPECT_FLOAT_EQ(map.cloudDarkness, 0.22f);

    map.paintTerrainWeights();
    EXPECT_EQ(map.layerWeight(2, 3, 4), 255);
    EXPECT_EQ(map.layerWeight(1, 3, 4), 0);
    EXPECT_EQ(map.layerWeight(1, 20, 20), 255);
    for (int32_t l = 1; l < 4; ++l) EXPECT_EQ(map.layerWeight(l, 10, 10), 0) << "grass is the base layer";

    // A base texture no tile uses is not forced in as layer 0.
    BattleMap other(2, 2, nullptr);
    fillAll(other, kTerrainGrass);
    other.loadGroundTextures(std::set<uint32_t>{kGrassTex, kSandTex}, kDirtTex, 0.5f, 0);
    EXPECT_EQ(other.layerNames, (std::vector<std::string>{"ground sand", "ground grass"}));
}

TEST(GroundLayers, MoreTexturesThanLayersShareTheLayerOfTheirStandIn) {
    // All 41 textures the terrain types show, and two detail variants: the base
    // texture (grass) and the 31 that cover the most tiles keep their own layers.
    BattleMap::GroundTextureUse use;
    for (uint32_t row = 0; row < 41; ++row) use[row] = 1000 + row;  // the higher rows cover more
    use[kGrassTex] = 0;
    use[kDirtTex] = 5;     // few tiles: drawn as its stand-in, which is a root
    use[1] = 7;            // red dirt: its stand-in is dirt, which has no layer
    use[kSandTex] = 9;     // stand-in dirt
    use[12] = 11;          // brush: stand-in grass, the base
    use[19] = 13;          // pavement, a root
    use[30] = 14;          // hard snow: stand-in dirt snow, which keeps its layer
    use[31] = 15;          // rocky snow
    use[3] = 16;           // hard: stand-in dirt
    use[42] = 2;           // "ground dirt 2", a variant of dirt
    use[66] = 3;           // "ground rocky 2": its stand-in is rocky, which keeps its layer
    BattleMap map(2, 2, nullptr);
    map.loadGroundTextures(use, kGrassTex, 0.5f, 0);
    ASSERT_EQ(map.layerCount, Terrain::kMaxLayers);
    EXPECT_EQ(map.layerNames[0], "ground grass");
    const int32_t rocky = map.groundLayerOf(5), dirtSnow = map.groundLayerOf(29);
    EXPECT_GE(rocky, 1);
    EXPECT_GE(dirtSnow, 1);
    struct Case {
        uint32_t row;
        int32_t layer;
    };
    const Case merged[] = {{kDirtTex, 0}, {1, 0}, {kSandTex, 0}, {12, 0}, {19, 0}, {3, 0},
                           {30, dirtSnow}, {31, dirtSnow}, {42, 0}, {66, rocky}};
    for (const Case& c : merged) EXPECT_EQ(map.groundLayerOf(c.row), c.layer) << c.row;
    // Every row shown maps onto a layer that exists, and each kept row on its own.
    std::set<int32_t> ownLayers;
    for (const auto& [row, tiles] : use) {
        const int32_t l = map.groundLayerOf(row);
        EXPECT_GE(l, 0) << row;
        EXPECT_LT(l, map.layerCount) << row;
        if (std::string(groundTextureTable[row].name) == map.layerNames[size_t(l)]) ownLayers.insert(l);
    }
    EXPECT_EQ(ownLayers.size(), size_t(Terrain::kMaxLayers));
    // The planes are painted only within the planes there are.
    BattleMap painted(2, 2, nullptr);
    for (int32_t y = 0; y < painted.tileRows; ++y)
        for (int32_t x = 0; x < painted.tileRowLength; ++x) painted.setTerrain(x, y, uint32_t(x + 3 * y) % 107);
    painted.loadGroundTextures(painted.collectGroundTextures(squaresOf(2, 2), kGrassTex), kGrassTex, 0.5f, 0);
    EXPECT_EQ(painted.layerCount, Terrain::kMaxLayers);
    painted.paintTerrainWeights();
    for (int32_t x = 0; x < 8; ++x) painted.paintPieceTile(x, 3, uint32_t(x * 5) % 41, 5, 0.5f);
    EXPECT_EQ(painted.layerWeights.size(), size_t(Terrain::kMaxLayers - 1) * size_t(painted.sampleCount));
}

TEST(GroundLayers, FogOrFullOvercastLeaveNoCloudShadows) {
    struct Case {
        float cover;
        uint32_t fog;
        bool clouds;
    };
    for (const Case c : {Case{0.3f, 0, true}, Case{1.0f, 0, false}, Case{0.3f, 2, false}, Case{0.99f, 0, true}}) {
        BattleMap map(1, 1, nullptr);
        map.loadGroundTextures(std::set<uint32_t>{kDirtTex}, kDirtTex, c.cover, c.fog);
        EXPECT_EQ(map.cloudTextureName.empty(), !c.clouds) << c.cover << " " << c.fog;
    }
}

TEST(GroundWeights, OverlayPieceTilesBlendTheirTexture) {
    BattleMap map(2, 2, nullptr);
    fillAll(map, kTerrainGrass);
    map.setTerrain(5, 5, kTerrainDirt);
    map.loadGroundTextures(std::set<uint32_t>{kGrassTex, kDirtTex, kDirtRoadTex}, kGrassTex, 0.5f, 0);
    ASSERT_EQ(map.groundLayerOf(kDirtTex), 1);
    ASSERT_EQ(map.groundLayerOf(kDirtRoadTex), 2);
    map.paintTerrainWeights();

    // A paved piece (no texture) changes the tile, not the weights.
    map.paintPieceTile(1, 1, kNoGroundTexture, 30, 200 / 255.0f);
    EXPECT_EQ(map.terrainAt(1, 1), 30u);
    EXPECT_EQ(map.layerWeight(2, 1, 1), 0);
    // A dirt road over grass: the road's weight is its blend value.
    map.paintPieceTile(2, 1, kDirtRoadTex, 5, 1.0f);
    EXPECT_EQ(map.layerWeight(2, 2, 1), 255);
    map.paintPieceTile(3, 1, kDirtRoadTex, 5, 128 / 255.0f);
    EXPECT_EQ(map.layerWeight(2, 3, 1), 128);  // 255 - trunc(255 x 127/255)
    // Where the mask is 0 the grass stays.
    map.paintPieceTile(4, 1, kDirtRoadTex, 5, 0.0f);
    EXPECT_EQ(map.terrainAt(4, 1), 5u);
    EXPECT_EQ(map.layerWeight(2, 4, 1), 0);
    // Over dirt the other planes share what the road leaves.
    map.paintPieceTile(5, 5, kDirtRoadTex, 5, 128 / 255.0f);
    EXPECT_EQ(map.layerWeight(1, 5, 5), 127);
    EXPECT_EQ(map.layerWeight(2, 5, 5), 128);
    // A piece of the base texture scales every plane down.
    map.setTerrain(6, 6, kTerrainDirt);
    map.paintTerrainWeights();
    map.paintPieceTile(6, 6, kGrassTex, 26, 1.0f);
    EXPECT_EQ(map.layerWeight(1, 6, 6), 0);
    // Building tiles and the keep-tile value are left alone.
    for (uint32_t building : {17u, 18u}) {
        map.setTerrain(7, 7, building);
        map.paintPieceTile(7, 7, kDirtRoadTex, 5, 1.0f);
        EXPECT_EQ(map.terrainAt(7, 7), building);
        EXPECT_EQ(map.layerWeight(2, 7, 7), 0);
    }
    map.paintPieceTile(8, 8, kDirtRoadTex, 108, 1.0f);
    EXPECT_EQ(map.terrainAt(8, 8), uint32_t(kTerrainGrass));
    EXPECT_EQ(map.layerWeight(2, 8, 8), 0);
    // Outside the grid nothing happens.
    map.paintPieceTile(-1, 3, kDirtRoadTex, 5, 1.0f);
    map.paintPieceTile(3, 9999, kDirtRoadTex, 5, 1.0f);
}

TEST(OverviewTexture, SizeStepsAndSmoothingPasses) {
    struct Case {
        int32_t samples;
        bool npot;
        int32_t limit;
        int32_t size, step, passes;
    };
    const Case cases[] = {{1025, false, 0, 2048, 1, 3}, {1025, false, 1024, 1024, 2, 1}, {1025, true, 0, 1025, 1, 1},
                          {1025, true, 512, 512, 2, 1}, {1025, true, 256, 256, 4, 1}, {129, false, 8192, 256, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " " << c.npot << " " << c.limit);
        const OverviewSize s = overviewTextureSize(c.samples, c.samples, c.npot, c.limit);
        EXPECT_EQ(s.width, c.size);
        EXPECT_EQ(s.height, c.size);
        EXPECT_EQ(s.stepX, c.step);
        EXPECT_EQ(s.stepY, c.step);
        EXPECT_EQ(s.smoothingPasses, c.passes);
    }
}

TEST(OverviewTexture, SmoothingWeighsTheCentreFourTimes) {
    // A 3 x 2 picture: one white pixel in the lower middle, the rest black.
    const std::vector<uint32_t> in = {0xFF000000u, 0x00FFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    std::vector<uint32_t> out;
    smoothOverviewPass(in, out, 3, 2);
    ASSERT_EQ(out.size(), 6u);
    // Centre: n = 4 + 3 neighbours; (4 x 255 + 7/2 + 1) / 7 = 146.
    EXPECT_EQ(out[1], 0xFF000000u | 146u << 16 | 146u << 8 | 146u);
    // Corner beside it: n = 6; (255 + 3 + 1) / 6 = 43.
    EXPECT_EQ(out[0] & 0xFFu, 43u);
    // Above it: n = 7; (255 + 4) / 7 = 37.
    EXPECT_EQ(out[4] & 0xFFu, 37u);
    // Diagonal: no white neighbour, only the rounding: (3 + 1) / 6 = 0.
    EXPECT_EQ(out[3] & 0xFFu, 0u);
    for (uint32_t p : out) EXPECT_EQ(p >> 24, 255u);
}

TEST(OverviewTexture, SmoothingOfEveryPixelMatchesTheWeightedMean) {
    // Random pictures: every pixel, edges and inner ones, is the centre four
    // times and its neighbours once, rounded as (sum + n / 2 + 1) / n. The
    // widths give inner rows of every length around whole groups of four (inner
    // pixels are worked four at a time); the bright fill saturates the sums.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 3}, {3, 3}, {5, 4}, {6, 3},
                                                 {7, 5}, {8, 4}, {9, 3}, {37, 23}, {64, 5}};
    for (const auto& [w, h] : sizes)
        for (const bool bright : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << (bright ? " bright" : ""));
            std::mt19937 rng(uint32_t(4 + w * 100 + h));
            std::vector<uint32_t> in(size_t(w) * size_t(h));
            for (uint32_t& p : in) p = bright ? rng() | 0xF0F0F0F0u : rng();
            std::vector<uint32_t> out;
            smoothOverviewPass(in, out, w, h);
            ASSERT_EQ(out.size(), in.size());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t expected = 0xFF000000u;
                    for (int c = 0; c < 3; ++c) {
                        const auto at = [&](int32_t px, int32_t py) {
                            return (in[size_t(py * w + px)] >> (8 * c)) & 255u;
                        };
                        uint32_t sum = 4 * at(x, y), n = 4;
                        for (const auto& [dx, dy] :
                             {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
                            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) sum += at(x + dx, y + dy), ++n;
                        expected |= std::min((sum + n / 2 + 1) / n, 255u) << (8 * c);
                    }
                    ASSERT_EQ(out[size_t(y * w + x)], expected) << x << ", " << y;
                }
        }
}

TEST(OverviewTexture, BuiltWithoutGraphicsKeepsItsSize) {
    // No probe has run: another test of this program may have probed a context already.
    const GraphicsCaps saved = graphicsCaps;
    graphicsCaps = GraphicsCaps{};
    struct Restore {
        const GraphicsCaps& caps;
        ~Restore() { graphicsCaps = caps; }
    } restore{saved};
    BattleMap map(2, 2, nullptr);
    fillAll(map, kTerrainGrass);
    const OverviewSize size = overviewTextureSize(map.samplesX, map.samplesY, false, 0);
    const auto pixels = map.overviewPixels(size);
    EXPECT_EQ(pixels.size(), size_t(size.width) * size_t(size.height));
    map.buildMinimap();
    EXPECT_EQ(map.overview.texelsX, 64);
    EXPECT_EQ(map.overview.samplesPerTexelX, 1);
}
