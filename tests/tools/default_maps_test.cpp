// The default scenario maps read back through the game's own readers: the
// prologue, the header, the body with its map block (loaded as for a battle) and
// its mission block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/stream.h"
#include "map/map_block_loader.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"

namespace {

struct LoadedScenario {
    ScenarioHeader header;
    MapBuildInput map;
    std::unique_ptr<MissionData> mission = std::make_unique<MissionData>();
};

bool readBlock(Stream& s, MemoryStream& block) {
    block.clear();
    const bool ok = block.readSubStream(s, false);
    block.rewind();
    return ok;
}

void loadScenario(const std::string& name, LoadedScenario& out) {
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + name + ".btt", std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    GameFilePrologue prologue;
    ASSERT_TRUE(parseGameFilePrologue(file, prologue));
    EXPECT_EQ(prologue.kind, uint32_t(kFileScenario));
    ASSERT_TRUE(prologue.bodyCompressed);
    MemoryStream block(4096);
    ASSERT_TRUE(readBlock(file, block));
    ASSERT_EQ(out.header.read(block, kScenarioDataVersion, false, false), HeaderReadResult::Ok);
    ASSERT_TRUE(readBlock(file, block));  // the briefing
    MemoryStream body(1 << 20);
    ASSERT_TRUE(decompressStream(body, file));
    body.rewind();
    ASSERT_TRUE(GameFiles::skipRandomFiller(body));
    uint8_t flags[4] = {};
    ASSERT_EQ(body.read(flags, 4), 4u);
    EXPECT_EQ(flags[0], 0);  // no game set-up
    EXPECT_EQ(flags[1], 0);  // the set-up blocks follow
    const int32_t version = flags[2] | (flags[3] << 8);
    ASSERT_TRUE(readBlock(body, block));
    ASSERT_EQ(loadMapBlock(block, version, 1, out.map), MapBlockError::None);
    EXPECT_EQ(block.remaining(), 0u);
    ASSERT_TRUE(readBlock(body, block));  // the computer-player plans
    ASSERT_TRUE(readBlock(body, block));
    ASSERT_EQ(out.mission->read(block, version, false, false), MissionReadResult::Ok);
    ASSERT_TRUE(readBlock(body, block));  // the forces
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
