// The weapon in use: ready state, aim and laying times, owner-to-world points,
// the gunner's place, and drawing in the hands, on the back and limbered.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "units/id_registry.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/firing_world.h"
#include "weapons/weapon_random.h"
#include "support/test_soldier.h"

using namespace firingtest;

namespace {

constexpr float kHandlingTestPi = 3.14159265f;
constexpr uint32_t kHandlingRifleRow = 80;
constexpr uint32_t kHandlingTripodGunRow = 6;  // needs carried part 2
constexpr uint32_t kHandlingRecessedRow = 11;  // its round sits 9 cm back in the bore
constexpr uint32_t kHandlingHeldRoundType = 42;  // round model class 14: drawn only in the firing hands

class WeaponHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        weaponWorld = &world;
        itemServices = &services;
        seedWeaponRandom(5);
    }
    void TearDown() override {
        weaponWorld = nullptr;
        itemServices = nullptr;
        clearAllIdRegistries();
    }
    // The weapon comes back already owned by the fixture's soldier, so a case without an owner has
    // to call clearOwner() itself.
    std::unique_ptr<KnobWeapon> make(uint32_t row = kHandlingRifleRow) {
        auto w = std::make_unique<KnobWeapon>(row, 5);
        w->setOwner(&soldier);
        return w;
    }
    FiringWorld world;
    StandInItemServices services;
    // Keep this above soldier: members are initialised in declaration order, and the reference
    // binds to the object held here.
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    Soldier& soldier = *soldierOwned;
};

}  // namespace

TEST_F(WeaponHandlingTest, ReadyStateByBusinessSetUpAndParts) {
    struct Case {
        const char* what;
        uint32_t row;
        bool busy, strict, deployed, withPart;
        bool ready;
    };
    // Busy refuses outright, and strict refuses even a gun set up with its part. Otherwise the
    // tripod gun is refused in one state: part attached but not set up.
    const Case cases[] = {
        {"busy", kHandlingRifleRow, true, false, false, false, false},
        {"strict while set up", kHandlingTripodGunRow, false, true, true, true, false},
        {"needs no part", kHandlingRifleRow, false, false, false, false, true},
        {"part missing: fired without its mount", kHandlingTripodGunRow, false, false, false, false, true},
        {"all parts but not set up", kHandlingTripodGunRow, false, false, false, true, false},
        {"set up", kHandlingTripodGunRow, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        auto w = make(c.row);
        CarriedItem tripod(2, 0);
        if (c.withPart) w->addPart(&tripod);
        w->busy = c.busy;
        w->deployed = c.deployed;
        EXPECT_EQ(w->isReady(false, c.strict), c.ready) << c.what;
    }
}

TEST_F(WeaponHandlingTest, AimTimeByRangeLevelAndMobility) {
    struct Case {
        float range;
        uint32_t level;
        bool movable;
        uint32_t ms;
    };
    const Case cases[] = {
        {100.0f, 2, true, 1511},   {100.0f, 0, true, 2568},   {1000.0f, 5, true, 3796},
        {500.0f, 2, false, 9320},  {4000.0f, 2, true, 12684}, {6000.0f, 2, true, 12684},  // capped at 4 km
        {0.0f, 2, true, 1},        // never 0
    };
    auto w = make();
    for (const Case& c : cases) {
        w->movable = c.movable;
        // Single-precision steps may round a product up to the next whole ms.
        EXPECT_NEAR(double(w->aimTime(c.level, false, false, c.range, 0.0f)), double(c.ms), 3.0)
            << c.range << " " << c.level;
    }
}

TEST_F(WeaponHandlingTest, RandomAimTimeVariesByAFifthEitherWay) {
    auto w = make();
    const double plain = w->aimTime(2, false, false, 100.0f, 0.0f);
    bool longer = false, shorter = false;
    for (int i = 0; i < 64; ++i) {
        const double t = w->aimTime(2, true, false, 100.0f, 0.0f);
        // With a plain time near 1511 ms the draws lie between about 1259 and 1813 ms. The extra 1
        // ms below leaves room for rounding to whole milliseconds.
        EXPECT_GE(t, std::floor(plain / 1.2) - 1.0);
        EXPECT_LE(t, plain * 1.2);
        longer |= t > plain;
        shorter |= t < plain;
    }
    // Without this, a weapon that ignored the random flag would pass, since the plain time itself
    // lies within both bounds.
    EXPECT_TRUE(longer && shorter);
    // Range 0 gives the floor of 1 ms, and 1 / 1.2 cut to a whole number would be 0, so the floor
    // must hold after the random factor too.
    EXPECT_EQ(w->aimTime(2, true, false, 0.0f, 0.0f), 1u);
}

TEST_F(WeaponHandlingTest, LayingTimeOfMountedAndSetUpWeapons) {
    int vehicleStandIn = 0;
    auto* vehicle = reinterpret_cast<Vehicle*>(&vehicleStandIn);  // only compared, never used
    struct Case {
        const char* what;
        bool mounted, fixedKind, deployed;
        float range;
        uint32_t added;
    };
    // The figures fit 1000 ms for each degree past 10: 28.648 - 10 gives 18648. At 40 degrees,
    // 20000 ms for the stretch up to 30 is followed by a steeper 33333 ms for the last 10.
    const Case cases[] = {
        // Goal 0.5 rad (28.65 degrees) off the target: 18648 ms on the 10/30/45 degree curve.
        {"mounted", true, false, false, 100.0f, 18648},
        // A towed or static vehicle also pays for a close target: 10 m gives 13500 ms.
        {"mounted, fixed kind", true, true, false, 10.0f, 18648 + 13500},
        // A set-up piece whose muzzle is 40 degrees off: 53333 ms.
        {"set up", false, false, true, 100.0f, 53333},
        {"carried", false, false, false, 100.0f, 0},
    };
    for (const Case& c : cases) {
        auto w = make();
        w->vehicle = c.mounted ? vehicle : nullptr;
        world.hasStationGoal = true;
        world.stationGoal = 0.5f;
        world.stationFixedKind = c.fixedKind;
        w->deployed = c.deployed;
        // The station goal and this muzzle, raised 40 degrees above +x, are set in every row. The
        // carried row adding 0 thus shows that neither counts for a weapon that is not mounted or
        // set up.
        w->hasPieceMuzzle = true;
        const float up = 40.0f * kHandlingTestPi / 180.0f;
        w->pieceMuzzle = Vec3(std::cos(up), 0.0f, std::sin(up));
        // Starts above 0 to show that addAimTime() adds to the time it is given instead of
        // replacing it.
        uint32_t t = 1000;
        w->addAimTime(t, c.range, 0.0f);
        EXPECT_NEAR(double(t), 1000.0 + c.added, 2.0) << c.what;
        // The pointer leads to a plain int, so it is dropped before the weapon's destructor runs.
        w->vehicle = nullptr;
    }
}

TEST_F(WeaponHandlingTest, LocalPointsTurnWithTheOwner) {
    struct Case {
        Vec3 ownerFacing;  // where the owner's +x axis points
        Vec3 point;
        float heading;
        Vec3 worldPoint;
        float worldHeading;
    };
    // First row: a quarter turn left takes (1, 0, 0) to (0, 1, 0), and the owner's place makes it
    // (10, 21, 0). Second row: the turn counts as 270 degrees, so the heading 3.0 + 4.712 = 7.712
    // passes a full circle and wraps to 1.429.
    const Case cases[] = {
        {Vec3(0, 1, 0), Vec3(1, 0, 0), 0.5f, Vec3(10, 21, 0), 0.5f + kHandlingTestPi / 2},
        {Vec3(0, -1, 0), Vec3(0, 2, 1), 3.0f, Vec3(12, 20, 1), 3.0f + 3 * kHandlingTestPi / 2 - 2 * kHandlingTestPi},
    };
    auto w = make();
    world.ownerAt = Vec3(10, 20, 0);
    for (const Case& c : cases) {
        world.ownerTurn = Quaternion::fromTwoVectors(Vec3(1, 0, 0), c.ownerFacing);
        Vec3 p = c.point;
        float h = c.heading;
        w->localToWorld(p, h);
        EXPECT_NEAR((p - c.worldPoint).length(), 0.0f, 1e-4f);
        EXPECT_NEAR(h, c.worldHeading, 1e-4f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 2 * kHandlingTestPi);
    }
}

TEST_F(WeaponHandlingTest, TheGunnerStandsAtTheEntryAndIsWalkedBackIntoHisCell) {
    world.cellSize = 10.0f;
    world.ownerAt = Vec3(10, 20, 0);
    struct Case {
        float offsetY;   // along the piece
        uint32_t cell;   // 0: no cell asked
        float x;         // expected
        bool inPlace;
    };
    // The entry puts the gunner 1 m to the right (offsetX) of the point offsetY
    // ahead; cell 101 is x 10..20, y 10..20; cell 100 is x 0..10. A walk toward
    // the cell's centre (5, 15) steps 0.25 m; after entering, two more steps.
    const Case cases[] = {
        {0.0f, 0, 10.0f, true},      // 1 m from the owner
        {2.0f, 101, 12.0f, false},   // already in its cell
        {1.0f, 100, -1.0f, false},   // enters at step 5, walks 7 steps
        {2.0f, 100, -2.0f, false},   // not in by step 9: 12 steps
    };
    for (const Case& c : cases) {
        auto w = make();
        w->crewEntry = CrewPositionEntry{2, 0, 1, 1.0f, c.offsetY, 90.0f, 0};
        Weapon::GunnerPlace place;
        const bool flagB = w->gunnerPosition(&soldier, c.cell ? &c.cell : nullptr, 0, place);
        EXPECT_TRUE(flagB);
        EXPECT_NEAR(place.heading, kHandlingTestPi / 2, 1e-5f);
        // The owner at (10, 20) faces +x, so ahead adds to x and 1 m to the right lowers y to 19.
        const Vec3 start(10 + c.offsetY, 19, 0);
        const Vec3 toCentre = Vec3(5, 15, 0) - start;
        // From (11, 19) a step moves x by about -0.208, so step 5 reaches 9.96, inside cell 100.
        // From (12, 19) step 9 only reaches 10.05, still outside.
        const Vec3 step = toCentre * (0.25f / toCentre.length());
        Vec3 expected = start;
        // The values -1 and -2 in x are markers that choose the 7-step or 12-step walk, not
        // coordinates.
        if (c.x == -1.0f) expected = start + step * 7.0f;
        if (c.x == -2.0f) expected = start + step * 12.0f;
        EXPECT_NEAR((place.position - expected).length(), 0.0f, 1e-4f) << c.offsetY << " " << c.cell;
        // Being in place goes with the distance from the owner: 1 m in the first row, about 2.24 m
        // in the second.
        EXPECT_EQ(place.inPlace, c.inPlace);
    }
}

TEST_F(WeaponHandlingTest, DrawingInTheHandsNeedsAnOwnerAPoseAndANearEnoughView) {
    struct Case {
        const char* what;
        bool owned, soldierGiven, movable;
        int32_t lod;
        size_t posed;
    };
    const Case cases[] = {
        {"owned", true, false, true, 2, 1},
        {"takes the soldier given as its owner", false, true, true, 2, 1},
        {"nobody to hold it", false, false, true, 2, 0},
        {"too far to see", true, false, true, 5, 0},
        {"neither set up nor movable", true, false, false, 2, 0},
    };
    for (const Case& c : cases) {
        // The world outlives each case's weapon and would otherwise still hold the bones posed in
        // earlier rows.
        world.posedOnBones.clear();
        world.lod = c.lod;
        auto w = make();
        if (!c.owned) w->clearOwner();
        w->movable = c.movable;
        w->drawHeld(false, c.soldierGiven ? &soldier : nullptr, 1.0f);
        EXPECT_EQ(world.posedOnBones.size(), c.posed) << c.what;
        if (c.soldierGiven) {
            EXPECT_EQ(w->owner, &soldier) << c.what;
        }
    }
}

TEST_F(WeaponHandlingTest, TheLoadedRoundIsDrawnAtTheMuzzleOfTheHandsThatFireIt) {
    struct Case {
        const char* what;
        uint32_t row;
        int32_t rounds;
        bool held;
        int draws;
        float shift;  // m back along the muzzle axis
    };
    const Case cases[] = {
        {"held and loaded", kHandlingRifleRow, 1, true, 1, 0.0f},
        {"only carried", kHandlingRifleRow, 1, false, 0, 0.0f},
        {"no round left", kHandlingRifleRow, 0, true, 0, 0.0f},
        {"recessed in the bore", kHandlingRecessedRow, 1, true, 1, 0.09f},
    };
    for (const Case& c : cases) {
        auto w = make(c.row);
        w->loadAmmunition(kHandlingHeldRoundType, 1);
        // Set after loading, so the round model exists even in the row with no rounds. The 0 draws
        // expected there then come from the count and not from a missing model.
        w->roundsLoaded = c.rounds;
        world.heldInHands = c.held;
        auto* round = dynamic_cast<StandInModel*>(w->roundModel.get());
        ASSERT_NE(round, nullptr);
        auto* weaponModel = dynamic_cast<StandInModel*>(w->model.get());
        ASSERT_NE(weaponModel, nullptr);
        // With the axis along +y, a round sitting back in the bore shows up as a smaller y: 0.09 m
        // less for the recessed row.
        weaponModel->muzzleAxis = Vec3(0, 1, 0);
        w->drawHeld(false, nullptr, 1.0f);
        EXPECT_EQ(round->draws, c.draws) << c.what;
        if (c.draws) {
            EXPECT_NEAR((round->drawnAt - (weaponModel->muzzle - Vec3(0, c.shift, 0))).length(), 0.0f, 1e-5f) << c.what;
        }
    }
}

TEST_F(WeaponHandlingTest, CarriedOnTheBackIsPosedOnTheStorageBone) {
    auto w = make();
    EXPECT_EQ(w->backBone, 42u);
    w->drawOnBack(1.0f);
    ASSERT_EQ(world.posedOnBones.size(), 1u);
    EXPECT_EQ(world.posedOnBones[0], 42u);
}

TEST_F(WeaponHandlingTest, TheHoldPoseIsEmptyWithoutAnOwner) {
    world.pose = HoldPose{3, true, 0.5f};
    auto w = make();
    EXPECT_EQ(w->holdInfo().pose, 3u);
    w->clearOwner();
    // world.pose still holds pose 3 here, so the 0 comes from the lost owner.
    EXPECT_EQ(w->holdInfo().pose, 0u);
    EXPECT_FALSE(w->holdInfo().clipOut);
}

TEST_F(WeaponHandlingTest, LimberingSwapsInTheLimberedModelOnlyWhenThereIsOne) {
    auto plain = make();
    ModelInstance* itemModel = plain->model.get();
    plain->setLimbered(true);
    EXPECT_EQ(plain->model.get(), itemModel);

    // Has to be set before make(), as the piece is expected to hold its limbered model as soon as
    // it is built.
    services.withLimbered = true;
    auto piece = make();
    itemModel = piece->model.get();
    ASSERT_NE(piece->limberedModel, nullptr);
    piece->setLimbered(true);
    EXPECT_EQ(piece->model.get(), piece->limberedModel);
    // A bare swap of the two models would bring the item model back on this second call.
    piece->setLimbered(true);  // already limbered: stays
    EXPECT_EQ(piece->model.get(), piece->limberedModel);
    piece->setLimbered(false);
    EXPECT_EQ(piece->model.get(), itemModel);
}
