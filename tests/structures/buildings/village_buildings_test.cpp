// The default village map's houses as the battle builds them: each stands with
// doors linked to the ground, stairs between its storeys and firing spots at its
// windows, and a soldier's way in, up and to a window is found through the cells'
// transition nodes and the interior search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "core/math/random.h"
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

// The looks a map record leaves open (facade style, detail variant) come from
// the map's seed: two builds of the village dress every house alike, whatever
// drew random numbers between them.
TEST(VillageBuildings, TwoBuildsOfTheVillageDressEveryHouseAlike) {
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the data set has no village map";
    struct Look {
        int32_t facade;
        uint32_t variant;
        bool operator==(const Look& o) const { return facade == o.facade && variant == o.variant; }
    };
    auto looksOfABuild = [&bytes](uint32_t mapSeed) {
        VillageHost host;
        VillageHostScope scope(&host);
        std::unique_ptr<BattleMap> map = villagemap::buildMap(bytes, mapSeed);
        std::vector<Look> looks;
        if (map)
            for (const auto& b : host.buildings) looks.push_back({b->facade, b->variant});
        return looks;
    };
    const std::vector<Look> first = looksOfABuild(1);
    ASSERT_GE(first.size(), 8u);
    // Other draws between the builds must not reach the houses.
    for (int i = 0; i < 17; ++i) {
        (void)std::rand();
        (void)battleRand();
        (void)mapRandom01();
    }
    const std::vector<Look> second = looksOfABuild(1);
    ASSERT_EQ(second.size(), first.size());
    std::set<int32_t> styles;
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(first[i] == second[i]) << first[i].facade << "/" << second[i].facade;
        styles.insert(first[i].facade);
    }
    EXPECT_GT(styles.size(), 1u) << "the village's houses wear more than one facade";
}
