// The village's stream in the started battle's cell graph: its water cuts the
// map's ground cells in two, so that no class gets from the north bank to the
// south bank over ground cells but by the deck of the bridge or through a cell
// standing in water the class can cross (the ford).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/types/vehicle_type.h"

using namespace villagedrive;

namespace {

// The terrain of the stream-bed overlay: passable ground, not water.
constexpr uint32_t kStreamBedTerrain = 105;

// Whether the links of the class lead from one cell to the other through
// cells the filter lets in.
bool reaches(const MapCellGrid& grid, uint32_t from, uint32_t to, uint32_t mobilityClass,
             const std::function<bool(const MapCell&)>& enters) {
    std::vector<bool> seen(grid.size(), false);
    std::deque<uint32_t> open{from};
    seen[from] = true;
    while (!open.empty()) {
        const MapCell& c = grid[open.front()];
        open.pop_front();
        if (c.number == to) return true;
        for (uint32_t i = 0; i < c.linkCount(); ++i) {
            const MapCellLink& l = c.links[i];
            if (l.cost[mobilityClass] == kLinkImpassable || seen[l.neighbour] || !enters(grid[l.neighbour])) continue;
            seen[l.neighbour] = true;
            open.push_back(l.neighbour);
        }
    }
    return false;
}

// A cell whose reference tile stands in water the class can cross: a ford.
bool fordCell(const BattleMap& map, const MapCell& c, uint32_t mobilityClass) {
    if (c.isBridgeCell() || !map.tileInside(c.refX, c.refY)) return false;
    const MapTile& t = map.tile(c.refX, c.refY);
    return terrainTypeTable[t.terrain].water && tileMovementCost(t, mobilityClass) < kImpassable;
}

TEST_F(VehicleVillageDrive, TheStreamsWaterIsCrossedOnlyByTheFordAndTheBridgesDeck) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b.bridges.empty());
    const BattleMap& map = *b.map;
    const MapCellGrid& grid = map.cellGrid;

    // Every column of tiles across the stream's course meets water, none of
    // it the passable stream bed.
    int32_t dryColumns = 0, bedTiles = 0;
    for (int32_t x = 0; x < map.tileRowLength; ++x) {
        bool water = false;
        for (int32_t y = 260; y < 380; ++y) {
            water = water || terrainTypeTable[map.terrainAt(x, y)].water;
            bedTiles += map.terrainAt(x, y) == kStreamBedTerrain ? 1 : 0;
        }
        dryColumns += water ? 0 : 1;
    }
    EXPECT_EQ(dryColumns, 0) << "columns of tiles with no water across the stream's course";
    EXPECT_EQ(bedTiles, 0) << "stream-bed tiles: a way across the water";

    const uint32_t north = grid.cellAtTile(470, 420).number, south = grid.cellAtTile(470, 240).number;
    const uint32_t tankClass = vehicleMobilityRow(vehicleTypeRow(kDriveTankRow).mobilityClass).mapClass;
    const uint32_t truckClass = vehicleMobilityRow(vehicleTypeRow(85).mobilityClass).mapClass;
    struct Case {
        const char* who;
        uint32_t mobilityClass;
    };
    for (const Case& k : {Case{"on foot", 0}, Case{"the medium tank", tankClass}, Case{"the truck", truckClass}}) {
        SCOPED_TRACE(k.who);
        const uint32_t c = k.mobilityClass;
        const auto ground = [&](const MapCell& cell) { return !cell.isBridgeCell() && !fordCell(map, cell, c); };
        const auto groundOrDeck = [&](const MapCell& cell) { return !fordCell(map, cell, c); };
        const auto groundOrFord = [&](const MapCell& cell) { return !cell.isBridgeCell(); };
        EXPECT_FALSE(reaches(grid, north, south, c, ground)) << "over ground cells alone";
        EXPECT_TRUE(reaches(grid, north, south, c, groundOrFord)) << "through the ford";
        // The deck carries up to medium loads: every class of these.
        EXPECT_TRUE(reaches(grid, north, south, c, groundOrDeck)) << "over the deck";
    }
}

}  // namespace
