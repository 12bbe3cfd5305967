// A burning vehicle's fire lit anew at the end of a computed turn: only a
// vehicle that burns now is renewed; its old spots all go and new ones burn
// from now, laid out by a seed that is the one draw taken from the battle's
// generator for hits on vehicles and posted as the fire-seed record. The
// record applied on another copy clears that copy's spots first and lights
// the same ones, whatever burned there before, without drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "map/map_random.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"

namespace {

using namespace vehicle_test;

struct SeedWorld : VehicleDamageWorld {
    std::vector<VehicleDamageRecord> posted;
    void post(const VehicleDamageRecord& r) override { posted.push_back(r); }
};

// Where a spot is, for comparing two vehicles' fires.
struct SpotView {
    uint32_t start, end;
    int32_t location;
    float x, y, z, size;
    bool operator==(const SpotView&) const = default;
};

std::vector<SpotView> spotsOf(const Vehicle& v) {
    std::vector<SpotView> out;
    for (const FireSpot& f : v.fireSpots)
        out.push_back({f.start, f.end, f.location, f.point.x, f.point.y, f.point.z, f.size});
    return out;
}

class FireRenewal : public ::testing::Test {
protected:
    void SetUp() override {
        installVehicleDamageWorld(&world);
        tank = makeVehicle(kMediumTankRow);
        copy = makeVehicle(kMediumTankRow);
    }
    void TearDown() override { installVehicleDamageWorld(nullptr); }
    // The state the generator is in after one more draw.
    static uint32_t stateAfterOneDraw() {
        MapRandom ahead = vehicleDamageRandom();
        (void)ahead.next();
        return ahead.state();
    }
    // The seed that draw gives.
    static int16_t nextSeed() {
        MapRandom ahead = vehicleDamageRandom();
        return int16_t(ahead.next() & 0x7FFF);
    }

    VehicleScene scene;
    SeedWorld world;
    std::unique_ptr<Vehicle> tank, copy;
};

enum class Fire { None, BurntOut, Burning };

struct RenewCase {
    const char* name;
    Fire fire;
    uint32_t generatorSeed;
    bool renewed;
};

class FireRenewalCases : public FireRenewal, public ::testing::WithParamInterface<RenewCase> {};

TEST_P(FireRenewalCases, OnlyABurningVehicleIsRenewedFromOneDrawOfTheHitGenerator) {
    const RenewCase& c = GetParam();
    seedVehicleDamageRandom(c.generatorSeed);
    if (c.fire != Fire::None) tank->startFire(0);
    // The fire began ten minutes and more before, or an hour before and is out.
    clockMs += c.fire == Fire::BurntOut ? 3600000 : 30000;
    ASSERT_EQ(tank->isBurning(), c.fire == Fire::Burning);
    const std::vector<SpotView> old = spotsOf(*tank);
    const uint32_t generatorBefore = vehicleDamageRandom().state();
    const uint32_t generatorAfterADraw = stateAfterOneDraw();
    const int16_t seed = nextSeed();

    tank->renewFires();

    if (!c.renewed) {
        EXPECT_EQ(spotsOf(*tank), old) << "the spots stay as they were";
        EXPECT_TRUE(world.posted.empty()) << "nothing posted";
        EXPECT_EQ(vehicleDamageRandom().state(), generatorBefore) << "nothing drawn";
        return;
    }
    EXPECT_EQ(vehicleDamageRandom().state(), generatorAfterADraw) << "exactly one draw";
    ASSERT_EQ(world.posted.size(), 1u);
    const VehicleDamageRecord& r = world.posted[0];
    EXPECT_EQ(r.kind, VehicleDamageRecordKind::FireSeed);
    EXPECT_EQ(r.vehicleId, tank->wireId());
    EXPECT_EQ(r.time, clockMs);
    EXPECT_EQ(r.seed, seed) << "the draw's low fifteen bits";
    ASSERT_FALSE(tank->fireSpots.empty());
    EXPECT_TRUE(tank->isBurning());
    for (const FireSpot& f : tank->fireSpots) {
        EXPECT_EQ(f.start, clockMs) << "no old spot is left; every new one burns from now";
        EXPECT_GT(f.end, clockMs);
    }

    // The other copy, burning with spots of its own, applies the record: its
    // spots go first and it lights the same ones, drawing nothing.
    copy->startFire(12345);
    copy->addFireSpotPair(2, Vec3(9.0f, 9.0f, 9.0f));
    ASSERT_NE(spotsOf(*copy), spotsOf(*tank));
    const uint32_t generatorOfTheCopy = vehicleDamageRandom().state();
    applyVehicleDamageRecord(*copy, r);
    EXPECT_EQ(spotsOf(*copy), spotsOf(*tank));
    EXPECT_EQ(vehicleDamageRandom().state(), generatorOfTheCopy);
    // A copy that was not burning at all lights the same spots too.
    auto cold = makeVehicle(kMediumTankRow);
    applyVehicleDamageRecord(*cold, r);
    EXPECT_EQ(spotsOf(*cold), spotsOf(*tank));
}

INSTANTIATE_TEST_SUITE_P(
    Fires, FireRenewalCases,
    ::testing::Values(RenewCase{"not_burning", Fire::None, 5, false},
                      RenewCase{"burnt_out", Fire::BurntOut, 5, false},
                      RenewCase{"burning", Fire::Burning, 5, true},
                      RenewCase{"burning_other_generator", Fire::Burning, 977, true}),
    [](const ::testing::TestParamInfo<RenewCase>& i) { return std::string(i.param.name); });

// The seed alone lays the spots out: the generator's state before the draw
// shapes them only through the seed it gives, so equal seeds give equal fires
// and other seeds other fires.
TEST_F(FireRenewal, TheSeedShapesTheSpots) {
    seedVehicleDamageRandom(5);
    tank->startFire(0);
    tank->renewFires();
    ASSERT_EQ(world.posted.size(), 1u);
    const std::vector<SpotView> first = spotsOf(*tank);

    // The same generator state, another vehicle with another old fire: the same spots.
    seedVehicleDamageRandom(5);
    copy->startFire(777);
    copy->renewFires();
    ASSERT_EQ(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[1].seed, world.posted[0].seed);
    EXPECT_EQ(spotsOf(*copy), first);

    // A renewal later in the battle draws another seed and lays other spots.
    copy->renewFires();
    ASSERT_EQ(world.posted.size(), 3u);
    EXPECT_NE(world.posted[2].seed, world.posted[0].seed);
    EXPECT_NE(spotsOf(*copy), first);
}

// A vehicle set burning without a hit (a burning wreck at the start, a burning
// vehicle read back) lays its spots as a lit fire does: on its hull, where
// its flames show, not at its middle on the ground inside it; its own seed
// lays the same ones every time, and the hit generator is not drawn.
TEST_F(FireRenewal, AFireStartedFromTheVehiclesSeedBurnsOnItsHull) {
    seedVehicleDamageRandom(5);
    const uint32_t generatorBefore = vehicleDamageRandom().state();
    tank->startFire(0);
    ASSERT_TRUE(tank->isBurning());
    for (const FireSpot& f : tank->fireSpots) EXPECT_GT(f.point.z, 0.3f) << "above the ground, on the hull";
    const std::vector<SpotView> first = spotsOf(*tank);
    tank->startFire(0);
    EXPECT_EQ(spotsOf(*tank), first);
    EXPECT_EQ(vehicleDamageRandom().state(), generatorBefore) << "nothing drawn";
    EXPECT_TRUE(world.posted.empty()) << "nothing posted";
}

}  // namespace
