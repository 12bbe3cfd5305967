/*
 * Checks what a vehicle answers about itself: whether its components work and can be used, whether
 * a side may fire at it, how exposed and how visible it is, how many seats it has and where its
 * discharger charges go. The tests set up a VehicleScene first, then make a vehicle, write
 * straight into its fields and ask again after the change. Where the type data must differ, a
 * local copy of the table row is edited and the vehicle pointed at it, so the shared table keeps
 * its values. Fires and shots are timed against the shared clockMs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../vehicle_test_support.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "vehicles/crew/crew_station.h"

namespace {

using namespace vehicle_test;

TEST(VehicleQueries, ADestroyedDependencyStopsAComponent) {
    VehicleScene scene;
    // The added dependency goes into a copy of the row. The copy is declared before the vehicle
    // and so outlives it, which matters because v->type only points at it.
    VehicleType t = vehicleTypeRow(kMediumTankRow);
    const int32_t radio = componentIndex(kMediumTankRow, 89, 0, 0);
    const int32_t drive = componentIndex(kMediumTankRow, 103, 0, 0);
    t.components[size_t(radio)].dependencies[0] = {103, 0};  // the radio runs off the engine
    auto v = makeVehicle(kMediumTankRow);
    v->type = &t;
    EXPECT_TRUE(v->isComponentWorking(radio));
    v->components[size_t(drive)].damage = 1.0f;
    EXPECT_FALSE(v->isComponentWorking(radio));
    // The radio's own damage stays 0: it stops because of what it depends on, not because damage
    // was passed on to it.
    EXPECT_FLOAT_EQ(v->components[size_t(radio)].damage, 0.0f);
    // The engine is now only half damaged, but its disabled flag is set, and that too stops the
    // radio.
    v->components[size_t(drive)].damage = 0.5f;
    v->components[size_t(drive)].disabled = 1;
    EXPECT_FALSE(v->isComponentWorking(radio));
    EXPECT_TRUE(v->isComponentWorking(-1));   // out of range counts as working
    EXPECT_TRUE(v->isComponentWorking(99));
}

TEST(VehicleQueries, UsageKindsDecideUsability) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const int32_t smoke = componentIndex(kMediumTankRow, 95, 0, 0);    // charges
    const int32_t drive = componentIndex(kMediumTankRow, 103, 0, 0);   // no usage: a mount
    EXPECT_TRUE(v->isComponentUsable(smoke, 0, false, false, false));
    v->components[size_t(smoke)].charges = 0;
    EXPECT_FALSE(v->isComponentUsable(smoke, 0, false, false, false));
    EXPECT_TRUE(v->isComponentUsable(drive, 0, false, false, false));
    // Only the third argument differs from the line above, and it alone makes the undamaged mount
    // unusable.
    EXPECT_FALSE(v->isComponentUsable(drive, 0, true, false, false));
    v->components[size_t(drive)].damage = 1.0f;
    EXPECT_FALSE(v->isComponentUsable(drive, 0, false, false, false));
}

TEST(VehicleQueries, BurningOrKnockedOutVehiclesAreNoTargets) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);  // side 1
    struct Case {
        uint32_t condition;
        bool burning;
        uint32_t side;
        bool target, knockedOut;
    };
    // The vehicle is of side 1. Condition 2 divides the sides: side 0 may still fire at it, while
    // its own side counts it as knocked out. Condition 3 or a fire knocks it out for side 0 as
    // well.
    const Case cases[] = {
        {0, false, 0, true, false},  {0, false, 1, false, false}, {0, false, 2, true, false},
        {0, true, 0, false, true},   {0, true, 1, false, true},   {3, false, 0, false, true},
        {2, false, 0, true, false},  {2, false, 1, false, true},  {1, false, 0, true, false},
    };
    for (const Case& c : cases) {
        v->condition = c.condition;
        v->fireSpots.clear();
        // The fire began 1 ms before the present clock and ends 1 s after it, so it is alight at
        // the moment of asking.
        if (c.burning) v->fireSpots.push_back({clockMs - 1, clockMs + 1000});
        EXPECT_EQ(v->isTargetFor(c.side, false, 0), c.target) << c.condition << c.burning << c.side;
        EXPECT_EQ(v->isKnockedOutFor(c.side), c.knockedOut) << c.condition << c.burning << c.side;
    }
}

TEST(VehicleQueries, ExposureAreaFollowsMotionAndWeight) {
    VehicleScene scene;
    VehicleType t = vehicleTypeRow(kMediumTankRow);
    t.weight = 30.0f;
    Vehicle v;
    v.type = &t;
    EXPECT_FLOAT_EQ(v.exposureArea(), 125.0f);
    // One point on the route is enough to count as moving: 125 becomes 200, before any drive
    // effort is set.
    v.route.push_back(Vec3(1, 1, 0));
    EXPECT_FLOAT_EQ(v.exposureArea(), 200.0f);
    v.driveEffort = 0.5f;
    EXPECT_FLOAT_EQ(v.exposureArea(), 250.0f);
    t.weight = 3.75f;  // an eighth: the area halves with the 0.3 power of 1/8
    // 0.125 to the power 0.3 is about 0.536, so about 134 of the 250 is left. The new weight
    // counts at once because the vehicle reads it through its type pointer.
    EXPECT_NEAR(v.exposureArea(), 250.0f * std::pow(0.125f, 0.3f), 1e-3f);
}

// Every weapon an occupant fires shows 250 m.
struct SignatureWorld : SoldierWorld {
    // The weapon is only tested for null and never read, so a test may pass a pointer that leads
    // to no real weapon.
    float weaponSignature(const Weapon* w) const override { return w ? 250.0f : 0.0f; }
};

// The vehicle is seen by its size, less far among crops, from farther while
// a rider's shot is recent, and from everywhere while it burns.
TEST(VehicleQueries, TheSightingRangeTakesItsCellsTerrainItsRidersShotsAndAFire) {
    VehicleScene scene;
    SignatureWorld soldiers;
    installSoldierWorld(&soldiers);
    // The clock must stand well past 30 s, or subtracting the oldest shot's age from it would go
    // below zero and wrap.
    clockMs = 100000;
    auto v = makeVehicle(kMediumTankRow);
    v->WorldObject::position = Vec3(20.0f, 20.0f, 0.0f);
    const VehicleType& t = *v->type;
    const float bySize = std::pow((t.length + t.width) * t.height * 0.043f, 0.4f) * 4500.0f;
    auto rider = makeTestSoldier(1);
    ASSERT_FALSE(v->stations.empty());
    v->stations[0].occupant = rider.get();
    struct Case {
        const char* name;
        uint32_t terrain;  // of the square under it
        int32_t firedMsAgo;  // -1 never
        bool burning;
        float expected;
    };
    // Crops let 0.5 of it be seen; 0.4 of the range is never hidden.
    const Case cases[] = {
        {"on bare ground", kTerrainDirt, -1, false, bySize + 30.0f},
        {"among crops", 68, -1, false, bySize * (0.6f * 0.5f + 0.4f) + 30.0f},
        {"its rider fired 5 s ago", kTerrainDirt, 5000, false, bySize + 250.0f + 30.0f},
        {"its rider fired 30 s ago", kTerrainDirt, 30000, false, bySize + 30.0f},
        {"burning", 68, 5000, true, 99999.0f + 30.0f},
    };
    {
        BattleMap map(1, 1, nullptr);
        for (const Case& c : cases) {
            // The whole map gets the case's terrain, so it does not matter which square lies under
            // the vehicle at (20, 20).
            for (int32_t cy = 0; cy < map.cellRows; ++cy)
                for (int32_t cx = 0; cx < map.cellsPerRow; ++cx) map.fillSquare(cx, cy, c.terrain);
            // The rider's own address is cast to get a weapon pointer that is not null, which is
            // all SignatureWorld looks at.
            rider->lastFiredWeapon = c.firedMsAgo >= 0 ? reinterpret_cast<Weapon*>(rider.get()) : nullptr;
            // With the clock at 100000, a shot 5 s ago is stamped 95000 and still adds its 250 m;
            // one 30 s ago is stamped 70000 and adds nothing.
            rider->lastFireTime = c.firedMsAgo >= 0 ? clockMs - uint32_t(c.firedMsAgo) : 0;
            v->fireSpots.clear();
            if (c.burning) v->fireSpots.push_back({clockMs - 1, clockMs + 1000});
            EXPECT_NEAR(v->sightingRange(), c.expected, 0.05f) << c.name;
        }
    }
    // The rider was made after the vehicle and is destroyed before it, so the seat is emptied
    // first and the world, a local too, is uninstalled before it goes.
    v->stations[0].occupant = nullptr;
    installSoldierWorld(nullptr);
}

TEST(VehicleQueries, SeatCounts) {
    VehicleScene scene;
    auto v = makeVehicle(kHalftrackRow);
    const int32_t all = int32_t(crewPositionCount(vehicleTypeRow(kHalftrackRow)));
    EXPECT_EQ(v->countCrewPositions(true, true), all);
    EXPECT_EQ(vehicleTypeSeatCount(kHalftrackRow, 0), all);
    // Ten passenger benches and three crew seats; passengers' roles are of level 0.
    EXPECT_EQ(vehicleTypeSeatCount(kHalftrackRow, 1), 3);
    EXPECT_EQ(vehicleTypeSeatCount(kHalftrackRow, 3), all);
    EXPECT_EQ(vehicleTypeSeatCount(kHalftrackRow, 4), 10);
    EXPECT_EQ(vehicleTypeSeatCount(kHalftrackRow, 2), 0);
    // The address only marks seat 5 as taken; there is no soldier behind it. With the second
    // argument false a taken seat is left out, hence one fewer.
    v->stations[5].occupant = reinterpret_cast<Soldier*>(uintptr_t(0x1000));
    EXPECT_EQ(v->countCrewPositions(true, false), all - 1);
}

TEST(VehicleQueries, DischargerChargesGoBackToTheirStore) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const int32_t smoke = componentIndex(kMediumTankRow, 95, 0, 0);
    v->components[size_t(smoke)].charges = 3;
    v->unloadChargesIntoStores();
    EXPECT_EQ(v->components[size_t(smoke)].charges, 0u);
    // The three charges leave the component for store 9, which then holds 7.
    EXPECT_EQ(v->chargeStores.at(9), 7);
    EXPECT_TRUE(v->hasAmmunitionType(21, false));
    EXPECT_FALSE(v->hasAmmunitionType(21, true));
}

}  // namespace
