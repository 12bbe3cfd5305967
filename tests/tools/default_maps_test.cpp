// The default scenario maps read back through the game's own readers: the
// prologue, the header, the body with its map block (loaded as for a battle) and
// its mission block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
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
