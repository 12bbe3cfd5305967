// The default scenario maps read back through the game's own readers: the
// prologue, the header, the body with its map block (loaded as for a battle) and
// its mission block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/image.h"
#include "map/map_block_loader.h"
#include "scenario/scenario_file.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"

namespace {

struct LoadedScenario {
    ScenarioHeader header;
    MapBuildInput map;
    std::unique_ptr<MissionData> mission = std::make_unique<MissionData>();
};

void loadScenario(const std::string& name, LoadedScenario& out) {
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + name + ".btt", std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    ScenarioFileParts parts;
    ASSERT_TRUE(splitScenarioFile(file, parts));
    EXPECT_TRUE(parts.prologue.bodyCompressed);
    ASSERT_EQ(out.header.read(*parts.header, kScenarioDataVersion, false, false), HeaderReadResult::Ok);
    ASSERT_EQ(loadMapBlock(*parts.map, parts.bodyVersion, 1, out.map), MapBlockError::None);
    EXPECT_EQ(parts.map->remaining(), 0u);
    ASSERT_EQ(out.mission->read(*parts.mission, parts.bodyVersion, false, false), MissionReadResult::Ok);
    EXPECT_EQ(parts.mission->remaining(), 0u);
}

uint32_t countKind(const MapBuildInput& m, uint32_t kind) {
    uint32_t n = 0;
    for (const MapSquare& q : m.squares) n += q.kind == kind ? 1u : 0u;
    return n;
}

// A picture of the map for a person to look at: four pixels a square, coloured by
// ground, shaded by height, buildings in red.
void writeOverview(const std::string& name, const MapBuildInput& m) {
    const int32_t A = 2 * m.blocksX, B = 2 * m.blocksY, scale = 4;
    std::vector<uint32_t> pixels(size_t(A * scale) * size_t(B * scale));
    const FloatGrid& h = *m.elevation.heights;
    for (int32_t j = 0; j < B; ++j)
        for (int32_t i = 0; i < A; ++i) {
            const MapSquare& q = m.squares[size_t(j) * size_t(A) + size_t(i)];
            uint32_t r = 90, g = 150, b = 60;
            switch (q.kind) {
                case 22: r = 40; g = 80; b = 200; break;
                case 24: r = 110; g = 160; b = 220; break;
                case 26: case 28: case 29: r = g = b = 150; break;
                case 17: case 18: r = 30; g = 90; b = 30; break;
                case 30: case 0: r = 140; g = 110; b = 70; break;
                case 38: case 39: r = 120; g = 90; b = 60; break;
                case 40: case 42: case 44: r = 200; g = 180; b = 80; break;
                default: break;
            }
            if (q.treeDensity != 0) g = std::min(255u, g + 30);
            const float shade = 0.6f + 0.4f * std::min(1.0f, std::max(0.0f, (h.at(8 * i + 4, 8 * j + 4) - 20.0f) / 40.0f));
            const uint32_t colour = 0xFF000000u | (uint32_t(float(r) * shade) << 16) | (uint32_t(float(g) * shade) << 8) |
                                    uint32_t(float(b) * shade);
            for (int32_t y = 0; y < scale; ++y)
                for (int32_t x = 0; x < scale; ++x)
                    pixels[size_t(j * scale + y) * size_t(A * scale) + size_t(i * scale + x)] = colour;
        }
    for (const BuildingMapRecord& b : m.buildings) {
        const BuildingFootprint& f = footprintOf(b.footprintType);
        for (int32_t y = 2 * b.y; y < 2 * (b.y + int32_t(f.depth)); ++y)
            for (int32_t x = 2 * b.x; x < 2 * (b.x + int32_t(f.width)); ++x)
                if (x >= 0 && y >= 0 && x < A * scale && y < B * scale)
                    pixels[size_t(y) * size_t(A * scale) + size_t(x)] = 0xFFC03020u;
    }
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "tools";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), A * scale, B * scale, pixels.data(), false));
}

}  // namespace

TEST(DefaultMaps, EachScenarioLoadsItsMap) {
    struct Case {
        const char* name;
        int32_t blocks;
        int32_t metres;
        bool water, buildings;
    };
    for (const Case& c : {Case{"village farmland", 63, 1000, true, true}, Case{"wooded valley", 50, 800, true, false},
                          Case{"test ground", 31, 496, false, false}}) {
        SCOPED_TRACE(c.name);
        LoadedScenario s;
        loadScenario(c.name, s);
        if (HasFatalFailure()) return;
        EXPECT_EQ(s.header.mapWidth, c.metres);
        EXPECT_EQ(s.map.blocksX, c.blocks);
        EXPECT_EQ(s.map.blocksY, c.blocks);
        EXPECT_EQ(countKind(s.map, 22) > 0, c.water);  // water
        EXPECT_EQ(!s.map.buildings.empty(), c.buildings);
        ASSERT_NE(s.map.elevation.heights, nullptr);
        EXPECT_EQ(s.map.elevation.heights->width(), 16 * c.blocks + 1);
        writeOverview(c.name, s.map);
    }
}

TEST(DefaultMaps, VillageHasItsCrossroadsFordBridgeAndHills) {
    LoadedScenario s;
    loadScenario("village farmland", s);
    if (HasFatalFailure()) return;
    EXPECT_GT(countKind(s.map, 26), 100u);  // the paved road
    EXPECT_GT(countKind(s.map, 29), 100u);  // the gravel lane
    EXPECT_GT(countKind(s.map, 24), 0u);    // the ford
    EXPECT_EQ(s.map.bridges.size(), 1u);
    EXPECT_GE(s.map.buildings.size(), 8u);
    float low = 1e9f, high = -1e9f;
    const FloatGrid& h = *s.map.elevation.heights;
    for (int32_t y = 0; y < h.height(); y += 8)
        for (int32_t x = 0; x < h.width(); x += 8) {
            low = std::min(low, h.at(x, y));
            high = std::max(high, h.at(x, y));
        }
    EXPECT_GT(high - low, 10.0f);  // rolling, not flat
}
