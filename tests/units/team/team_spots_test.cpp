// Where a team's soldiers stand in a cell: spot choice, and putting a team
// down at once.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "team_move_support.h"
#include "units/team/team_map_access.h"

using namespace teammove;

namespace {

// Checks which tiles a team picks for its soldiers and how it is put down on them, on a small flat
// map built anew for each test. The map comes first, then a team standing on it, then the route
// whose cell is the destination. assignSpots fills the team's spots in the order of its soldiers,
// and placeAtPoint also hands the spots to the world, which records positions and headings. Cells
// are eight tiles wide, so cell (2, 2) covers tiles 16 to 23 both ways.
class TeamSpotsTest : public ::testing::Test {
protected:
    MoveScope scope;
    MoveWorld& world = scope.world;
    TeamTestEnv& env = scope.base.env;
    std::unique_ptr<BattleMap> map;

    void makeFlatMap() {
        map = flatMap(4);
        finishCells(*map);
    }
    // Stands the soldiers side by side along x, so (50, 50) gives tiles 50, 51 and 52, well
    // outside cell (2, 2). The map must exist already, since it is dereferenced here.
    std::unique_ptr<Team> teamAt(int32_t x, int32_t y) {
        auto t = std::make_unique<Team>(1, 1, specOfSide(0), 1.0f);
        for (size_t i = 0; i < t->soldiers.size(); ++i) standAt(env, *map, t->soldiers[i], x + int32_t(i), y);
        return t;
    }
};

TEST_F(TeamSpotsTest, ASingleUsableTileIsSharedByTheRemainingSoldiers) {
    map = flatMap(4);
    // Cell (2, 2) lies under deep water but for the tile (19, 19).
    for (int32_t y = 16; y < 24; ++y)
        for (int32_t x = 16; x < 24; ++x)
            if (x != 19 || y != 19) map->setTerrain(x, y, kTerrainWater);
    // The terrain is set before the cells are finished, which is why this test does not use
    // makeFlatMap.
    finishCells(*map);
    auto t = teamAt(50, 50);
    t->route = {cellNumber(*map, 2, 2)};
    t->assignSpots(false, false, nullptr, false);
    ASSERT_EQ(t->spots.size(), 3u);
    // The best (only usable) tile goes first, then the list keeps its last entry
    // for everyone after.
    EXPECT_EQ(t->spots[0].x, 19);
    EXPECT_EQ(t->spots[0].y, 19);
    // Compares the two later soldiers with each other; that they share a tile is the point here.
    EXPECT_EQ(t->spots[1].x, t->spots[2].x);
    EXPECT_EQ(t->spots[1].y, t->spots[2].y);
}

TEST_F(TeamSpotsTest, ASoldierAlreadyInTheCellKeepsHisTileUnlessAllChooseAgain) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    // Tile (21, 18) lies in cell (2, 2), the destination, so this soldier has already arrived
    // while the other two have not.
    standAt(env, *map, t->soldiers[1], 21, 18);
    t->route = {cellNumber(*map, 2, 2)};
    // A facing is ordered, yet a soldier on open ground keeps his tile; on a house's floor the
    // same order makes him choose again.
    t->orderedFacing = 1.0f;
    t->assignSpots(false, false, nullptr, false);
    EXPECT_EQ(t->spots[1].x, 21);
    EXPECT_EQ(t->spots[1].y, 18);
    // The second argument makes all soldiers choose again, including the one who has arrived.
    t->assignSpots(false, true, nullptr, false);
    // Choosing again, nobody stands on a tile another was given.
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (const CellSpot& s : t->spots) tiles.insert({s.x, s.y});
    // The set drops duplicates, so three entries mean three different tiles.
    EXPECT_EQ(tiles.size(), 3u);
}

// A soldier standing in the destination cell on a house's floor keeps his
// place only when the team faces the threat; an ordered facing makes him
// choose again.
TEST_F(TeamSpotsTest, ASoldierOnAFloorInTheCellChoosesAgainWhenAFacingIsOrdered) {
    makeFlatMap();
    // Storey, y and x take six bits each from the bottom up, the house starts at bit 18 and the
    // top bit is set as well. The value comes to 0x800C5181.
    constexpr uint32_t kFloorNode = 0x80000000u | 3u << 18 | 5u << 12 | 6u << 6 | 1u;  // house 3, (5, 6), storey 1
    struct FloorWorld : MoveWorld {
        using MoveWorld::MoveWorld;
        const Soldier* onFloor = nullptr;
        uint32_t soldierRouteNodeId(Soldier* s) const override {
            return s == onFloor ? kFloorNode : MoveWorld::soldierRouteNodeId(s);
        }
    } floorWorld(env);
    installTeamWorld(&floorWorld);
    // A facing of zero or more is an order, and a negative one means that none was given.
    for (const float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        auto t = teamAt(50, 50);
        // Each pass builds a new team, so the soldier on the floor has to be named again.
        floorWorld.onFloor = t->soldiers[1];
        standAt(env, *map, t->soldiers[1], 21, 18);  // his cell is the destination
        t->route = {cellNumber(*map, 2, 2)};
        t->orderedFacing = facing;
        t->assignSpots(false, false, nullptr, false);
        const CellSpot& spot = t->spots[1];
        if (facing >= 0.0f) {
            EXPECT_EQ(spot.building, -1) << "he chose a tile of the cell";
            EXPECT_EQ(map->cellGrid.cellAtTile(spot.x, spot.y).number, cellNumber(*map, 2, 2));
        } else {
            // For a spot in a house, x and y are the ones packed into the route node, (5, 6), and
            // not his map tile (21, 18).
            EXPECT_EQ(spot.building, 3);
            EXPECT_EQ(spot.x, 5);
            EXPECT_EQ(spot.y, 6);
            EXPECT_EQ(spot.storey, 1);
        }
    }
    installTeamWorld(&world);
}

TEST_F(TeamSpotsTest, AHeavyWeaponIsGivenRoomInsideTheCell) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    WeaponToken heavy;
    // What makes the weapon heavy is that it cannot be lifted.
    heavy.facts.liftable = false;
    world.crewWeapons[t->soldiers[0]] = weaponOf(heavy);
    // The world's table names the weapon and this fact says that he has one; the two are set
    // separately and have to agree.
    env.soldiers[t->soldiers[0]].hasCrewServedWeapon = true;
    const uint32_t cell = cellNumber(*map, 0, 0);  // the map's corner
    t->route = {cell};
    t->assignSpots(false, false, nullptr, false);
    const CellSpot& s = t->spots[0];
    // Two tiles on every side must belong to the same cell. Cell (0, 0) covers tiles 0 to 7, so x
    // and y of the spot must each lie between 2 and 5.
    for (int32_t y = s.y - 2; y <= s.y + 2; ++y)
        for (int32_t x = s.x - 2; x <= s.x + 2; ++x) {
            // Stops the test before a tile outside the map is looked up in the cell grid.
            ASSERT_TRUE(map->tileInside(x, y)) << x << "," << y;
            EXPECT_EQ(map->cellGrid.cellAtTile(x, y).number, cell) << x << "," << y;
        }
}

TEST_F(TeamSpotsTest, AssignedSpotsCountAsTakenOnlyWhileTheTeamMovesOrWorks) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    t->route = {cellNumber(*map, 2, 2)};
    t->assignSpots(false, false, nullptr, false);
    std::set<uint32_t> taken;
    // The spots stay stored in the team; the idle state alone keeps them from being counted as
    // taken.
    t->state = kTeamStateIdle;
    t->addAssignedSpots(taken);
    EXPECT_TRUE(taken.empty());
    t->state = kTeamStateMovingToSpots;
    t->addAssignedSpots(taken);
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken.count(tileKey(t->spots[0].x, t->spots[0].y)));
}

TEST_F(TeamSpotsTest, ASoldierAskingForASpotLeavesTheRouteAsItWas) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    // Cells 7 and 8 are not the cell asked about, so a route overwritten during the search and not
    // put back would show.
    t->route = {7, 8};
    Vec3 out(-1.0f, -1.0f, -1.0f);
    t->spotForSoldier(t->soldiers[2], cellNumber(*map, 2, 2), true, out);
    EXPECT_EQ(t->route, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(map->cellGrid.cellAtTile(int32_t(out.x), int32_t(out.y)).number, cellNumber(*map, 2, 2));
}

TEST_F(TeamSpotsTest, PlacingPutsEverySoldierOnHisSpotWithTheHeading) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    t->route = {3};
    // Tile (20, 20) lies in cell (2, 2), which is where all three must end up although the route
    // names cell 3.
    t->placeAtPoint(Vec3(20.0f, 20.0f, 0.0f), false, 1.5f);
    EXPECT_EQ(t->route, (std::vector<uint32_t>{3}));
    EXPECT_FLOAT_EQ(t->orderedFacing, 1.5f);
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (size_t i = 0; i < 3; ++i) {
        Soldier* s = t->soldiers[i];
        // Checked first because the lookup below would otherwise create an empty entry and hide a
        // soldier who was not placed.
        ASSERT_TRUE(world.placedAt.count(s));
        const Vec3 p = world.placedAt[s];
        EXPECT_EQ(p.x, float(t->spots[i].x));
        EXPECT_EQ(p.y, float(t->spots[i].y));
        EXPECT_EQ(map->cellGrid.cellAtTile(int32_t(p.x), int32_t(p.y)).number, cellNumber(*map, 2, 2));
        EXPECT_FLOAT_EQ(world.headings[s], 1.5f);
        tiles.insert({int32_t(p.x), int32_t(p.y)});
    }
    EXPECT_EQ(tiles.size(), 3u);
}

TEST_F(TeamSpotsTest, PlacingWithoutAHeadingKeepsTheFacingAndTheSoldiersOrientation) {
    makeFlatMap();
    auto t = teamAt(50, 50);
    // A negative heading means none: the soldiers are moved, but no heading is sent to the world.
    t->placeAtPoint(Vec3(20.0f, 20.0f, 0.0f), false, -1.0f);
    EXPECT_EQ(t->orderedFacing, -1.0f);
    EXPECT_TRUE(world.headings.empty());
    EXPECT_EQ(world.placedAt.size(), 3u);
}

// Put down while deploying, a team aboard a vehicle gets out first, unless it
// belongs to a squad; outside deployment nobody is taken out.
TEST_F(TeamSpotsTest, PlacingWhileDeployingTakesATeamOnItsOwnOutOfItsVehicle) {
    makeFlatMap();
    struct DismountWorld : MoveWorld {
        using MoveWorld::MoveWorld;
        std::vector<Soldier*> leftVehicle;
        void leaveVehicleNow(Soldier* s) override { leftVehicle.push_back(s); }
    } dismountWorld(env);
    installTeamWorld(&dismountWorld);
    char vehicleToken = 0;
    // The address of a local byte stands for the vehicle, which needs an identity and no contents.
    Vehicle* ridden = reinterpret_cast<Vehicle*>(&vehicleToken);
    Squad squad;
    struct Case {
        const char* what;
        bool deploying, inSquad;
        size_t leaving;
    };
    const Case cases[] = {
        {"deploying, on its own", true, false, 3},
        {"deploying, in a squad", true, true, 0},
        {"not deploying", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = teamAt(50, 50);
        t->vehicle = ridden;
        t->state = kTeamStateAboard;
        t->parentSquad = c.inSquad ? &squad : nullptr;
        dismountWorld.deployment = c.deploying;
        dismountWorld.leftVehicle.clear();
        t->placeAtPoint(Vec3(20.0f, 20.0f, 0.0f), false, 1.0f);
        EXPECT_EQ(dismountWorld.leftVehicle.size(), c.leaving);
        EXPECT_EQ(dismountWorld.placedAt.size(), 3u) << "every soldier is put on his spot all the same";
        // The same world serves every row and each row has new soldiers, so without this the
        // second row would count six.
        dismountWorld.placedAt.clear();
        // The squad was linked by writing the field alone, so the link is taken back before the
        // team is destroyed at the end of the pass.
        t->parentSquad = nullptr;
    }
    installTeamWorld(&world);
}

TEST_F(TeamSpotsTest, FacingAHeadingPlacesTheTeamAgainInItsOwnCell) {
    makeFlatMap();
    // Tiles 34 to 36 all lie in the cell covering 32 to 39, so the team starts within one cell and
    // must still be in it afterwards.
    auto t = teamAt(34, 34);
    const uint32_t own = map->cellGrid.cellAtTile(34, 34).number;
    t->faceHeading(3.0f);
    for (Soldier* s : t->soldiers) {
        const Vec3 p = world.placedAt[s];
        EXPECT_EQ(map->cellGrid.cellAtTile(int32_t(p.x), int32_t(p.y)).number, own);
        EXPECT_FLOAT_EQ(world.headings[s], 3.0f);
    }
}

}  // namespace
