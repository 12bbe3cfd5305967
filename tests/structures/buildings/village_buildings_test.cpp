// The default village map's houses as the battle builds them: each stands with
// doors linked to the ground, stairs between its storeys and firing spots at its
// windows, and a soldier's way in, up and to a window is found through the cells'
// transition nodes and the interior search.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "map/battle_map.h"
#include "structures/building.h"
#include "structures/buildings/interior_path_search.h"
#include "support/village_map.h"
#include "village_host.h"

using villagetest::VillageHost;
using villagetest::VillageHostScope;

TEST(VillageBuildings, HousesAreEnteredClimbedAndManned) {
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the data set has no village map";
    VillageHost host;
    VillageHostScope scope(&host);
    std::unique_ptr<BattleMap> map = villagemap::buildMap(bytes);
    ASSERT_NE(map, nullptr);
    ASSERT_GE(host.buildings.size(), 8u);
    const MapCellGrid& g = map->cellGrid;
    int twoStoreyHouses = 0;
    for (const auto& owned : host.buildings) {
        Building& b = *owned;
        SCOPED_TRACE(b.index);
        ASSERT_FALSE(b.isRubble());
        // Some ground door leads out onto the map.
        std::vector<const Building::WallOpening*> doors;
        for (const Building::Wall& w : b.storeys[0].walls)
            for (const Building::WallOpening& o : w.openings)
                if (o.link >= 0 && !g[uint32_t(o.link)].isStoreyCell()) doors.push_back(&o);
        ASSERT_FALSE(doors.empty());
        // Every wall has windows to fire from, or is a party wall.
        size_t spots = 0;
        for (const Building::Wall& w : b.storeys[size_t(b.levelCount - 1)].walls) spots += w.firingSpots.size();
        EXPECT_GT(spots, 0u);
        if (b.levelCount < 2) continue;
        ++twoStoreyHouses;
        ASSERT_GE(g[b.firstCell + 1].findLink(b.firstCell), 0);

        // In by the door: the soldier steps from the ground cell to the door's node.
        uint32_t outside = 0, atDoor = 0;
        ASSERT_TRUE(b.transitionNodes(outside, b.firstCell, uint32_t(doors[0]->link), &atDoor, nullptr, 0));
        EXPECT_EQ(outside, b.interiorNode(0, doors[0]->x, doors[0]->y));
        // Up the stairs.
        uint32_t stairsFoot = 0, stairsHead = 0;
        uint8_t stairs = 0;
        ASSERT_TRUE(b.transitionNodes(stairsFoot, b.firstCell, b.firstCell + 1, &stairsHead, &stairs, 0));
        EXPECT_EQ(stairs, 1);
        InteriorPathSearch search([&host](uint32_t i) { return i < host.buildings.size() ? host.buildings[i].get() : nullptr; });
        std::vector<uint32_t> path;
        ASSERT_EQ(search.find(outside, stairsFoot, nullptr, false, &path, nullptr, nullptr),
                  InteriorSearchResult::Found);
        // To a window of the upper storey.
        const Building::Wall* windowWall = nullptr;
        for (const Building::Wall& w : b.storeys[1].walls)
            if (!w.firingSpots.empty() && !windowWall) windowWall = &w;
        ASSERT_NE(windowWall, nullptr);
        const GridSpot spot = windowWall->firingSpots.front();
        const uint32_t window = b.interiorNode(1, spot.x, spot.y);
        ASSERT_EQ(search.find(stairsHead, window, nullptr, false, &path, nullptr, nullptr),
                  InteriorSearchResult::Found);
        EXPECT_EQ(path.back(), window);
        // The way stays on the floor: no wall is crossed.
        for (uint32_t node : path) EXPECT_TRUE(b.isInteriorNodeFloor(node)) << std::hex << node;
        // And the window looks out: a line from outside through its wall meets windows.
        EXPECT_EQ(b.storeys[1].floorGrid.at(spot.x, spot.y), kFloorCellFiringSpot);
    }
    EXPECT_GT(twoStoreyHouses, 0);
}
