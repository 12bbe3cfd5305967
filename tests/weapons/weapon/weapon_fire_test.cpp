// Firing a weapon: the launched shot, pellets, flame swing, back-blast, noise,
// the spent round and its ammunition record, and the muzzle's dust.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "units/id_registry.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/firing_world.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"
#include "support/test_soldier.h"

using namespace firingtest;

namespace {

// Fires a weapon whose answers the test can set and checks what reaches the battle, the journal
// and the weapon's own state. The fixture swaps the ammunition lookup for small tables of made-up
// rounds, so masses, bores and pellet counts are known exactly. A test loads a type, fires a shot
// built by shotAt, and then reads the lists that FiringWorld and FiringJournal collected. Those
// lists grow until they are cleared, so tests that loop over cases empty the ones they count. The
// hooks are global and must be put back after each test.
AmmunitionRow firingTestRow(uint32_t kind, float massKg, float pellets, uint32_t roundModel) {
    AmmunitionRow r;
    r.rowNumber = 1;
    r.ammunitionId = 1;
    r.projectileKind = kind;
    r.calibreMm = 10.0f;
    r.massKg = massKg;
    // For canister rounds this field carries the number of pellets, which may be a fraction.
    r.penetrationAdjust = pellets;
    r.roundModel = roundModel;
    return r;
}

// 1 a canister round of 5.7 pellets, 2 one of half a pellet, 3 a rifle ball,
// 4 a flame jet, 5 a heavy shell; other types read the game's table.
const AmmunitionRow* firingTestRows(uint32_t type) {
    // Static storage keeps the returned pointers valid after the call. Entry 0 only fills the gap,
    // so that a type can be used directly as an index.
    static const AmmunitionRow rows[6] = {
        firingTestRow(0, 0.0f, 0.0f, 0),   firingTestRow(33, 0.9f, 5.7f, 10), firingTestRow(33, 0.9f, 0.5f, 10),
        firingTestRow(0, 0.0128f, 0.0f, 0), firingTestRow(34, 0.1f, 0.0f, 0),  firingTestRow(4, 6.0f, 0.0f, 10)};
    if (type >= 1 && type <= 5) return &rows[type];
    return launchableAmmunitionRow(type);
}

struct FiringJournal : WeaponJournal {
    std::vector<WeaponAmmunitionRecord> ammunition;
    bool shouldRecord() const override { return true; }
    // Only ammunition records are kept; launch, flight and end records are accepted and dropped.
    void post(const WeaponAmmunitionRecord& r) override { ammunition.push_back(r); }
    void post(const ProjectileLaunchRecord&) override {}
    void post(const ProjectileFlightRecord&) override {}
    void post(const ProjectileEndRecord&) override {}
};

constexpr uint32_t kFiringRifleRow = 80;
// A round whose model (class 14) sits in the bore of the weapon that fires it.
constexpr uint32_t kFiringMuzzleRoundType = 42;

class WeaponFiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        // Has to be in place before a round is loaded, or types 1 to 5 would be read from the
        // game's table.
        ammunitionRow = firingTestRows;
        weaponJournal = &journal;
        weaponWorld = &world;
        itemServices = &services;
        seedWeaponRandom(11);
        weapon = std::make_unique<KnobWeapon>(kFiringRifleRow, 5);
        weapon->setOwner(&soldier);
    }
    void TearDown() override {
        // The weapon goes first, while the hooks are still set. Left to the fixture's destructor,
        // it would be destroyed after they had been cleared.
        weapon.reset();
        ammunitionRow = launchableAmmunitionRow;
        weaponJournal = nullptr;
        weaponWorld = nullptr;
        itemServices = nullptr;
        clearAllIdRegistries();
    }
    // The muzzle is always at (100, 100, 1), and expected directions and distances are counted
    // from there. Target and aim point are equal, so any difference in the launched aim comes from
    // the firing itself.
    FireRecord shotAt(const Vec3& aim) {
        FireRecord r;
        r.firer = &soldier;
        r.muzzle = Vec3(100, 100, 1);
        r.targetPoint = aim;
        r.aimPoint = aim;
        return r;
    }
    FiringJournal journal;
    FiringWorld world;
    StandInItemServices services;
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    Soldier& soldier = *soldierOwned;
    std::unique_ptr<KnobWeapon> weapon;
};

// Gives the horizontal angle in radians, zero along +x and growing towards +y.
float bearingFrom(const Vec3& from, const Vec3& to) { return std::atan2(to.y - from.y, to.x - from.x); }

}  // namespace

TEST_F(WeaponFiringTest, WithoutAnOwnerNothingHappens) {
    weapon->clearOwner();
    weapon->loadAmmunition(3, 5);
    // Clearing after the load leaves only what fire itself posts.
    journal.ammunition.clear();
    weapon->fire(shotAt(Vec3(200, 100, 1)), true);
    EXPECT_TRUE(world.launched.empty());
    EXPECT_TRUE(world.noise.empty());
    EXPECT_EQ(weapon->roundsLoaded, 5);
    EXPECT_TRUE(journal.ammunition.empty());
}

TEST_F(WeaponFiringTest, ARoundGoesToTheBattleWithTheLoadedTypeAndIsSpent) {
    weapon->loadAmmunition(3, 5);
    journal.ammunition.clear();
    weapon->fire(shotAt(Vec3(300, 100, 1)), false);
    ASSERT_EQ(world.launched.size(), 1u);
    EXPECT_EQ(world.launched[0].type, 3u);
    EXPECT_EQ(world.launched[0].weapon, weapon.get());
    EXPECT_EQ(world.launched[0].aimPoint, Vec3(300, 100, 1));
    EXPECT_EQ(weapon->roundsLoaded, 4);
    ASSERT_EQ(journal.ammunition.size(), 1u);
    // The record carries the count after the shot, 4 and not 5.
    EXPECT_EQ(journal.ammunition[0].rounds, 4);
    // Loudness mass^0.55 x speed^2 x 2e-8 for a 12.8 g ball at 400 m/s.
    ASSERT_EQ(world.noise.size(), 1u);
    EXPECT_NEAR(world.noise[0], 2.9115e-4f, 1e-7f);
}

TEST_F(WeaponFiringTest, AnEmptyWeaponFiresItsDefaultType) {
    // Nothing is loaded, so the type launched can only come from this default.
    weapon->defaultType = 3;
    weapon->fire(shotAt(Vec3(300, 100, 1)), false);
    ASSERT_EQ(world.launched.size(), 1u);
    EXPECT_EQ(world.launched[0].type, 3u);
}

TEST_F(WeaponFiringTest, TheAmmunitionRecordIsLeftToTheFireItselfForLocalNetworkShooters) {
    struct Case {
        bool localInNetworkPlay;
        size_t records;
    };
    // A local shooter in network play gets no record from fire, while in the ordinary case there
    // is exactly one.
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        world.localInNetworkPlay = c.localInNetworkPlay;
        weapon->loadAmmunition(3, 5);
        journal.ammunition.clear();
        weapon->fire(shotAt(Vec3(300, 100, 1)), false);
        EXPECT_EQ(journal.ammunition.size(), c.records) << c.localInNetworkPlay;
    }
}

TEST_F(WeaponFiringTest, ACanisterRoundLaunchesItsWholePelletsInASmallCone) {
    weapon->loadAmmunition(1, 2);
    weapon->fire(shotAt(Vec3(200, 100, 1)), false);
    ASSERT_EQ(world.launched.size(), 5u);  // int(5.7)
    bool allAlike = true;
    for (const LaunchedShot& s : world.launched) {
        // The pellets fly as a type of their own, not as the canister type that was loaded.
        EXPECT_EQ(s.type, kCanisterPelletType);
        EXPECT_FALSE(s.withRoundModel);
        const Vec3 d = s.aimPoint - s.muzzle;
        const float angle = d.angleTo(Vec3(1, 0, 0));
        // The limit is 1.2 degrees in radians, measured from +x, the direction in which the shot
        // was aimed.
        EXPECT_LT(angle, 0.020944f);
        if (!(s.aimPoint == world.launched[0].aimPoint)) allAlike = false;
    }
    // Each pellet must get its own deviation; five identical aim points would pass the cone check
    // above.
    EXPECT_FALSE(allAlike);
    // Five pellets went out but only one round was used.
    EXPECT_EQ(weapon->roundsLoaded, 1);
    EXPECT_EQ(weapon->roundModel, nullptr);
}

TEST_F(WeaponFiringTest, ACanisterRoundOfUnderOnePelletLaunchesNothingButIsSpent) {
    weapon->loadAmmunition(2, 3);
    weapon->fire(shotAt(Vec3(200, 100, 1)), false);
    // The count is cut to a whole number, int(0.5) = 0, so no pellet flies although the round
    // still leaves the magazine.
    EXPECT_TRUE(world.launched.empty());
    EXPECT_EQ(weapon->roundsLoaded, 2);
}

TEST_F(WeaponFiringTest, TheRoundModelFliesWithTheShotAndTheNextRoundGetsItsOwn) {
    // This type is outside 1 to 5, so its row and its model come from the game's own table.
    weapon->loadAmmunition(kFiringMuzzleRoundType, 2);
    ASSERT_NE(weapon->roundModel, nullptr);
    weapon->fire(shotAt(Vec3(200, 100, 1)), false);
    ASSERT_EQ(world.launched.size(), 1u);
    EXPECT_TRUE(world.launched[0].withRoundModel);
    EXPECT_NE(weapon->roundModel, nullptr);  // one round left in the bore
    weapon->fire(shotAt(Vec3(200, 100, 1)), false);
    EXPECT_TRUE(world.launched[1].withRoundModel);
    // With no round left there is none to show in the bore. The model seen after the first shot
    // was therefore a new one, made for the second round.
    EXPECT_EQ(weapon->roundModel, nullptr);
}

TEST_F(WeaponFiringTest, BackBlastIsNoticedOnlyFromAShelteredFirer) {
    struct Case {
        uint32_t code;
        bool sheltered;
        size_t notices;
    };
    // Both conditions are needed: a weapon with a back-blast code and a sheltered firer. Taking
    // either away leaves no notice.
    for (const Case& c : {Case{3, true, 1}, Case{3, false, 0}, Case{0, true, 0}}) {
        world.backBlasts.clear();
        weapon->backBlast = c.code;
        world.sheltered = c.sheltered;
        weapon->loadAmmunition(3, 5);
        weapon->fire(shotAt(Vec3(100, 200, 1)), false);
        ASSERT_EQ(world.backBlasts.size(), c.notices) << c.code << c.sheltered;
        if (c.notices == 1) {
            EXPECT_EQ(world.backBlasts[0].first, c.code);
            EXPECT_NEAR(world.backBlasts[0].second.y, 98.5f, 1e-4f);  // 1.5 m behind, firing along +y
            EXPECT_NEAR(world.backBlasts[0].second.x, 100.0f, 1e-4f);
        }
    }
}

// Rounds of the bores 12.7, 20, 37, 57, 75 and 88 mm (types 1 to 6).
namespace {

AmmunitionRow gunBoreRow(float calibreMm, float massKg) {
    AmmunitionRow r = firingTestRow(0, massKg, 0.0f, 0);
    // Replaces the 10 mm that firingTestRow gives every round, since here the bore decides the
    // result.
    r.calibreMm = calibreMm;
    return r;
}

const AmmunitionRow* gunBoreRows(uint32_t type) {
    static const AmmunitionRow rows[7] = {gunBoreRow(0.0f, 0.0f),  gunBoreRow(12.7f, 0.05f), gunBoreRow(20.0f, 0.1f),
                                          gunBoreRow(37.0f, 0.7f), gunBoreRow(57.0f, 2.9f),  gunBoreRow(75.0f, 6.8f),
                                          gunBoreRow(88.0f, 9.5f)};
    return type >= 1 && type <= 6 ? &rows[type] : launchableAmmunitionRow(type);
}

}  // namespace

// A gun mounted on a vehicle shakes the men riding it with every round, the
// harder the larger its bore; a machine gun's round and a gun off any vehicle
// do not.
TEST_F(WeaponFiringTest, AMountedGunsRoundsBlastTheMenOfItsVehicleByItsBore) {
    struct Case {
        uint32_t type;
        bool mounted;
        uint32_t strength;  // 0: no blast
    };
    ammunitionRow = gunBoreRows;
    int vehicleStandIn = 0;
    auto* vehicle = reinterpret_cast<Vehicle*>(&vehicleStandIn);  // only passed on, never used
    // The 12.7 mm round gives no blast, 20 and 37 mm give strength 1, 57 mm gives 2, and 75 and 88
    // mm give 3. The last case repeats the largest bore without a vehicle and expects none.
    for (const Case& c : {Case{1, true, 0}, Case{2, true, 1}, Case{3, true, 1}, Case{4, true, 2}, Case{5, true, 3},
                          Case{6, true, 3}, Case{6, false, 0}}) {
        world.firingBlasts.clear();
        weapon->vehicle = c.mounted ? vehicle : nullptr;
        weapon->loadAmmunition(c.type, 5);
        // Two shots in a row show that the blast comes with each round and not just with the
        // first.
        weapon->fire(shotAt(Vec3(100, 300, 1)), false);
        weapon->fire(shotAt(Vec3(100, 300, 1)), false);
        if (c.strength == 0) {
            EXPECT_TRUE(world.firingBlasts.empty()) << c.type << c.mounted;
            continue;
        }
        ASSERT_EQ(world.firingBlasts.size(), 2u) << "every round, type " << c.type;
        EXPECT_EQ(world.firingBlasts[0].strength, c.strength) << c.type;
        EXPECT_EQ(world.firingBlasts[0].vehicle, vehicle);
        EXPECT_EQ(world.firingBlasts[0].point, Vec3(100, 100, 1)) << "at the muzzle";
    }
    // The weapon lives until TearDown but the local integer does not, so no pointer to it may
    // remain.
    weapon->vehicle = nullptr;
}

TEST_F(WeaponFiringTest, AFlameJetSwingsMoreAtCloseRange) {
    weapon->flame = true;
    // The swing of 0.11 is scaled by distance: 7 times at 50 m gives 0.77 degrees, and 30 times at
    // 5 m gives 3.3.
    world.timeMs = 0;  // the swing is then 0.22 x 0.5
    struct Case {
        float distance;
        float degrees;
    };
    for (const Case& c : {Case{50.0f, 0.77f}, Case{5.0f, 3.3f}}) {
        world.launched.clear();
        weapon->loadAmmunition(4, 5);
        // The aim lies along +x, where the bearing is zero, so the bearing measured later is the
        // swing itself.
        const Vec3 aim(100 + c.distance, 100, 1);
        weapon->fire(shotAt(aim), false);
        ASSERT_EQ(world.launched.size(), 1u);
        const float turned = bearingFrom(Vec3(100, 100, 1), world.launched[0].aimPoint) * 180.0f / 3.14159265f;
        EXPECT_NEAR(turned, c.degrees, 1e-3f) << c.distance;
        // The aim point is turned about the muzzle and keeps its distance.
        EXPECT_NEAR((world.launched[0].aimPoint - Vec3(100, 100, 1)).length(), c.distance, 1e-3f);
    }
}

TEST_F(WeaponFiringTest, MuzzleDustFollowsMassSurfaceAndHeight) {
    struct Case {
        uint32_t type;
        float dust;
        float ground;  // the muzzle stands at 1 m
        bool flame;
        float expectedSize;  // < 0: no dust
    };
    const Case cases[] = {
        {3, 1.0f, 0.0f, false, -1.0f},  // a ball under 70 g
        {5, 0.0f, 0.0f, false, -1.0f},  // a surface without dust
        {5, 1.0f, 2.0f, false, -1.0f},  // the muzzle below the ground
        {4, 1.0f, 0.0f, true, -1.0f},   // flame
        // 6 kg at 400 m/s: (6 x 2 x 160000)^(1/3) x 0.1 at 1 m; at 3 m divided by 9 first.
        {5, 2.0f, 0.0f, false, 12.4283f},
        {5, 2.0f, -2.0f, false, 5.9749f},
    };
    for (const Case& c : cases) {
        world.dustPuffs.clear();
        world.dust = c.dust;
        // The height is the muzzle's 1 m less this value, so -2 gives 3 m and its square, 9,
        // divides the dust before the cube root is taken.
        world.ground = c.ground;
        world.surface = 9;
        weapon->flame = c.flame;
        // Reset before each shot, so that the 9 found afterwards must have been written by this
        // shot and not by an earlier case.
        weapon->surfaceClass = 0;
        weapon->loadAmmunition(c.type, 5);
        weapon->fire(shotAt(Vec3(200, 100, 1)), true);
        EXPECT_EQ(weapon->surfaceClass, 9u);  // kept even when no dust rises
        if (c.expectedSize < 0.0f) {
            EXPECT_TRUE(world.dustPuffs.empty()) << c.type << " " << c.dust << " " << c.ground;
            continue;
        }
        ASSERT_EQ(world.dustPuffs.size(), 1u);
        EXPECT_NEAR(world.dustPuffs[0].size, c.expectedSize, 1e-3f);
        EXPECT_NEAR(world.dustPuffs[0].jitter, 0.28f, 1e-5f);
        const float life = world.dustPuffs[0].lifeScale;
        // The life is scaled by a random factor between 1 and 1.2, either multiplied or divided,
        // so it lies between about 0.833 and 1.2.
        EXPECT_TRUE((life >= 1.0f && life <= 1.2f) || (life >= 1.0f / 1.2f && life <= 1.0f));
    }
}
