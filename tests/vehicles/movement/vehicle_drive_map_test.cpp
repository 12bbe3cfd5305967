// The drive step on a small open map: an impassable tile within braking
// distance plus 7 m ahead holds the speed to a crawl, a vehicle at rest on a
// spot it cannot stand on moves to the best spot within 7.5 m (or stays when
// there is none), and a stopped vehicle pulls away along its hull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "drive_map_fixture.h"
#include "engine/effect_test_host.h"

namespace {

using vehicle_test::makeVehicle;

class VehicleDriveOnMap : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        makeTank();
    }
    // A wall of tall-wall tiles across the map at the x.
    void wallAcross(int32_t x) {
        for (int32_t y = 0; y < map->tileRows; ++y) map->setTerrain(x, y, kTerrainTallWall);
    }
    void driveToward(const Vec3& from, const Vec3& to, float speed) {
        tank->placeAt(from, false, 0.0f);
        tank->WorldObject::velocity = Vec3(speed, 0.0f, 0.0f);
        tank->route = {to};
        owner.waypoints.assign(1, Waypoint::toCell(3, map->cellAt(to).number));
    }
};

TEST_F(VehicleDriveOnMap, AnImpassableTileAheadHoldsTheSpeedToACrawl) {
    wallAcross(58);
    finishMap();
    // 5 m/s looks 2.8 m (braking) + 7 m ahead: the wall 9 m ahead is seen.
    driveToward(Vec3(49.0f, 30.0f, 0.0f), Vec3(120.0f, 30.0f, 0.0f), 5.0f);
    tank->driveStep(driver, 50);
    EXPECT_LT(tank->WorldObject::velocity.length(), 5.0f) << "it brakes toward 1 m/s";
    for (int i = 0; i < 40; ++i) tank->driveStep(driver, 50);
    EXPECT_LE(tank->WorldObject::velocity.length(), 1.0f + 1e-4f);

    // Without the wall in reach it speeds up.
    driveToward(Vec3(20.0f, 30.0f, 0.0f), Vec3(120.0f, 30.0f, 0.0f), 5.0f);
    tank->driveStep(driver, 50);
    EXPECT_GT(tank->WorldObject::velocity.length(), 5.0f);
}

TEST_F(VehicleDriveOnMap, AStoppedVehiclePullsAwayAlongItsHull) {
    finishMap();
    driveToward(Vec3(30.0f, 30.0f, 0.0f), Vec3(90.0f, 30.0f, 0.0f), 0.0f);
    tank->WorldObject::velocity = Vec3();
    tank->driveStep(driver, 50);
    const Vec3 v = tank->WorldObject::velocity;
    EXPECT_GT(v.x, 0.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_GT(tank->motion.engineLoad, 0.0f);
    EXPECT_TRUE(tank->motion.movedThisTick);
}

TEST_F(VehicleDriveOnMap, AVehicleOnASpotItCannotStandOnMovesToTheBestWithinReach) {
    // Walls under the hull, open ground 3 m to the side.
    for (int32_t y = 26; y <= 34; ++y)
        for (int32_t x = 26; x <= 34; ++x) map->setTerrain(x, y, kTerrainTallWall);
    finishMap();
    tank->placeAt(Vec3(30.0f, 33.0f, 0.0f), false, 0.0f);
    tank->WorldObject::position = Vec3(30.0f, 32.0f, tank->WorldObject::position.z);
    owner.waypoints.clear();
    tank->route.clear();
    tank->WorldObject::velocity = Vec3();
    tank->driveStep(driver, 50);
    const Vec3 p = tank->WorldObject::position;
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    EXPECT_LT(tileMovementCost(map->tile(x, y), tank->mapMobilityClass()), kImpassable) << p.x << "," << p.y;
    EXPECT_LE(std::hypot(p.x - 30.0f, p.y - 32.0f), 7.5f + 1e-3f);
}

TEST_F(VehicleDriveOnMap, AVehicleWithNowhereToGoWithinReachStays) {
    for (int32_t y = 10; y <= 50; ++y)
        for (int32_t x = 10; x <= 50; ++x) map->setTerrain(x, y, kTerrainTallWall);
    finishMap();
    tank->WorldObject::position = Vec3(30.0f, 30.0f, map->groundHeightAt(30.0f, 30.0f));
    owner.waypoints.clear();
    tank->route.clear();
    tank->WorldObject::velocity = Vec3();
    tank->driveStep(driver, 50);
    EXPECT_FLOAT_EQ(tank->WorldObject::position.x, 30.0f);
    EXPECT_FLOAT_EQ(tank->WorldObject::position.y, 30.0f);
}

}  // namespace

namespace {

TEST_F(VehicleDriveOnMap, AStaticGunIsDugInToTheLowestGroundUnderItsFootprint) {
    finishMap();
    std::unique_ptr<Vehicle> gun = makeVehicle(vehicle_test::kBunkerRow);
    ASSERT_TRUE(gun->isStaticType());
    gun->placeAt(Vec3(30.0f, 30.0f, 0.0f), false, 0.0f);
    const Vec3 first = gun->WorldObject::position;
    EXPECT_NEAR(first.z, map->groundHeightAt(first.x, first.y), 1e-4f);
    // One height sample beside the centre, still under the footprint, dips 3 m.
    const float spacing = map->ground().sampleSpacing();
    const int32_t si = int32_t(first.x / spacing + 0.5f) + 1, sj = int32_t(first.y / spacing + 0.5f);
    const float low = map->groundHeightAt(first.x, first.y) - 3.0f;
    map->lowerHeightsTo({{si, sj}}, low);
    gun->placeAt(Vec3(30.0f, 30.0f, 0.0f), false, 0.0f);
    EXPECT_NEAR(gun->WorldObject::position.z, low, 1e-3f) << "sits as low as the lowest sample";
    EXPECT_GT(map->groundHeightAt(first.x, first.y), low + 0.5f) << "not the height at its centre";
}

}  // namespace

namespace {

// Dust behind a tank driving 10 s at speed: thick on dirt, none on a road.
size_t dustPuffsOver(VehicleDriveOnMap& test, std::unique_ptr<Vehicle>& tank, Team& owner, Soldier* driver,
                     BattleMap& map, uint32_t terrain) {
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, terrain);
    enginetest::TestEffectHost host;
    EffectHost* before = effectHost;
    effectHost = &host;
    tank->placeAt(Vec3(10.0f, 60.0f, 0.0f), false, 0.0f);
    tank->WorldObject::velocity = Vec3(6.0f, 0.0f, 0.0f);
    tank->route = {Vec3(120.0f, 60.0f, 0.0f)};
    owner.waypoints.assign(1, Waypoint::toCell(3, map.cellAt(Vec3(120.0f, 60.0f, 0.0f)).number));
    for (int i = 0; i < 200; ++i) tank->driveStep(driver, 50);
    effectHost = before;
    (void)test;
    return host.puffs.size();
}

TEST_F(VehicleDriveOnMap, ATankThrowsDustOnDryGroundAndNoneOnTheRoad) {
    finishMap();
    const size_t onDirt = dustPuffsOver(*this, tank, owner, driver, *map, kTerrainDirt);
    EXPECT_GT(onDirt, 20u);
    const size_t onRoad = dustPuffsOver(*this, tank, owner, driver, *map, 4);
    EXPECT_EQ(onRoad, 0u);
    EXPECT_EQ(dustClassOfTerrain(kTerrainMud), 0u);
    EXPECT_FLOAT_EQ(dustClassRow(3).density, 0.45f);
}

}  // namespace

namespace {

// A vehicle that cannot turn on the spot (a truck), at rest with its next
// path point straight off its side: a hull that cannot turn at rest must roll
// to turn at all, so it pulls away slowly and comes round; a tank pivots
// toward the point first.
TEST_F(VehicleDriveOnMap, AWheeledVehicleAtRestWithItsPointAbeamPullsAwayTurning) {
    finishMap();
    for (const uint32_t row : {vehicle_test::kTruckRow, vehicle_test::kMediumTankRow}) {
        std::unique_ptr<Vehicle> v = makeVehicle(row);
        v->ownerUnit = &owner;
        v->placeAt(Vec3(30.0f, 20.0f, 0.0f), false, 0.0f);
        v->route = {Vec3(30.0f, 45.0f, 0.0f)};
        owner.waypoints.assign(1, Waypoint::toCell(3, map->cellAt(v->route[0]).number));
        const float startHeading = v->heading();
        for (int i = 0; i < 200 && std::fabs(v->heading() - startHeading) < 0.3f; ++i) v->driveStep(driver, 50);
        EXPECT_GT(std::fabs(v->heading() - startHeading), 0.3f) << "row " << row << " came round toward its point";
        v->ownerUnit = nullptr;
    }
}

// A deck 16 m long and 3.6 m wide whose length runs north from (32, 20).
struct OneDeckWorld : VehicleMoveWorld {
    static constexpr uint32_t kIndex = 2;
    VehicleBridgeFacts bridgeAt(const Vec3& p) const override {
        VehicleBridgeFacts f;
        if (p.x < 30.2f || p.x > 33.8f || p.y < 20.0f || p.y > 36.0f) return f;
        f.present = true;
        f.index = kIndex;
        f.deckLength = 16.0f;
        f.deckWidth = 3.6f;
        return f;
    }
    bool bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const override {
        if (index != kIndex) return false;
        along = std::clamp(p.y - 20.0f, 0.0f, 16.0f);
        across = std::clamp(33.8f - p.x, 0.0f, 3.6f);
        return true;
    }
};

// On a deck a hull covers deck positions: deck keys of its bridge for the
// tiles under it that lie on the deck, nothing for those on the bank beyond
// the deck's end; on the ground, tile keys.
TEST_F(VehicleDriveOnMap, AHullOnADeckCoversDeckPositionsOnly) {
    finishMap();
    OneDeckWorld deck;
    installVehicleMoveWorld(&deck);
    const float halfPi = 1.5707964f;
    std::set<uint32_t> keys;
    tank->placeAt(Vec3(32.0f, 45.0f, 0.0f), false, halfPi);
    tank->collectFootprintKeys(keys, 0);
    ASSERT_FALSE(keys.empty());
    for (uint32_t k : keys) EXPECT_LT(k, 0x80000000u) << "on the ground: tile keys";

    // Its back hangs over the deck's start end onto the bank.
    tank->WorldObject::position = Vec3(32.0f, 21.0f, 0.0f);
    tank->collectFootprintKeys(keys, 0);
    ASSERT_FALSE(keys.empty());
    const int32_t rear = int32_t(std::ceil(21.0f - 0.5f * tank->type->hullLength));
    ASSERT_LT(rear, 20) << "the hull reaches past the deck's end";
    std::set<uint32_t> alongs;
    for (uint32_t k : keys) {
        EXPECT_EQ(k >> 30, 3u) << "a deck key";
        EXPECT_EQ((k >> 20) & 0x3FFu, OneDeckWorld::kIndex);
        EXPECT_LE(k & 0x3FFu, 3u) << "across within the deck";
        alongs.insert((k >> 10) & 0x3FFu);
    }
    // The tiles from the deck's end (along 0) to the hull's front, and none
    // for the bank tiles behind the end.
    const int32_t front = int32_t(std::floor(21.0f + 0.5f * tank->type->hullLength));
    EXPECT_EQ(alongs.size(), size_t(front - 20 + 1));
    EXPECT_EQ(*alongs.begin(), 0u);
    EXPECT_EQ(*alongs.rbegin(), uint32_t(front - 20));
    installVehicleMoveWorld(nullptr);
}

}  // namespace

namespace {

// While men board or get out the driver holds: with a unit just aboard
// (mode 1), a dismount ordered (2) or men climbing out (3) the vehicle rolls
// to a stop on its route; while the crew is held (2, 3) a waypoint it stands
// on is not taken as reached either, so the order waits for the transfer.
// The owner of a vehicle that reaches its last waypoint halts (once); one with
// a waypoint still to go drives on without halting.
class HaltCountingTeam : public Team {
public:
    int halts = 0;
    void markHalted() override {
        ++halts;
        Team::markHalted();
    }
};

TEST_F(VehicleDriveOnMap, ReachingItsLastWaypointHaltsTheOwner) {
    finishMap();
    struct Case {
        const char* what;
        bool secondWaypoint;
        int halts;
        size_t waypointsLeft;
    };
    const Case cases[] = {
        {"the last waypoint", false, 1, 0},
        {"the first of two", true, 0, 1},
    };
    for (const Case& c : cases) {
        HaltCountingTeam halting;
        tank->ownerUnit = &halting;
        Waypoint here = Waypoint::toCell(3, map->cellAt(Vec3(40.0f, 30.0f, 0.0f)).number);
        here.hasPoint = 1;
        here.pointX = 40.0f;
        here.pointY = 30.0f;
        halting.waypoints = {here};
        if (c.secondWaypoint) halting.waypoints.push_back(Waypoint::toCell(3, map->cellAt(Vec3(90.0f, 30.0f, 0.0f)).number));
        tank->placeAt(Vec3(40.0f, 30.5f, 0.0f), false, 0.0f);
        tank->WorldObject::velocity = Vec3();
        tank->driveStep(driver, 50);
        EXPECT_EQ(halting.halts, c.halts) << c.what;
        EXPECT_EQ(halting.waypoints.size(), c.waypointsLeft) << c.what;
        halting.waypoints.clear();
        tank->ownerUnit = &owner;
    }
}

struct TransferCase {
    uint32_t mode;
    bool drives;
    bool reachesWaypoint;
};

class VehicleDriveTransfer : public VehicleDriveOnMap, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(VehicleDriveTransfer, TheTransferModeHoldsTheDriver) {
    const TransferCase& c = GetParam();
    finishMap();
    tank->crewTransferMode = c.mode;
    driveToward(Vec3(30.0f, 30.0f, 0.0f), Vec3(90.0f, 30.0f, 0.0f), 5.0f);
    for (int i = 0; i < 20; ++i) tank->driveStep(driver, 50);
    const float speed = tank->WorldObject::velocity.length();
    if (c.drives) EXPECT_GT(speed, 5.0f) << "mode " << c.mode;
    else EXPECT_LT(speed, 5.0f) << "mode " << c.mode << " brakes";

    // Standing on its first waypoint, with a second one to go.
    Waypoint here = Waypoint::toCell(3, map->cellAt(Vec3(40.0f, 30.0f, 0.0f)).number);
    here.hasPoint = 1;
    here.pointX = 40.0f;
    here.pointY = 30.0f;
    owner.waypoints = {here, Waypoint::toCell(3, map->cellAt(Vec3(90.0f, 30.0f, 0.0f)).number)};
    tank->placeAt(Vec3(40.0f, 30.5f, 0.0f), false, 0.0f);
    tank->WorldObject::velocity = Vec3();
    tank->driveStep(driver, 50);
    EXPECT_EQ(owner.waypoints.size(), c.reachesWaypoint ? 1u : 2u) << "mode " << c.mode;
    owner.waypoints.clear();
}

INSTANTIATE_TEST_SUITE_P(Modes, VehicleDriveTransfer,
                         ::testing::Values(TransferCase{0, true, true}, TransferCase{1, false, true},
                                           TransferCase{2, false, false}, TransferCase{3, false, false}),
                         [](const ::testing::TestParamInfo<TransferCase>& i) {
                             return "mode" + std::to_string(i.param.mode);
                         });

}  // namespace
