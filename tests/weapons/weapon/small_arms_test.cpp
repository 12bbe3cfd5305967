// Small arms and guns over their weapon-table rows: construction and the saved
// record, the figures read from the row, recoil, muzzle effects, readiness and
// the set-up and pack-up times.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/firing_world.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon_random.h"
#include "support/test_soldier.h"

using namespace firingtest;

namespace {

// Checks small arms and guns against the weapon table, where one class covers everything from a
// rifle to a field gun and the row decides the behaviour. Tests build a weapon through carried or
// mounted, which differ only in whether a vehicle is given, then change the fixture's world and
// ask the weapon again. Expected values come from the row itself where they are plain data, and
// are written out as formulas where the class derives them. The saved record is checked in both
// directions, by a full round trip and by records cut short.
constexpr uint32_t kSmallArmsRifle = 80;        // bolt-action rifle, 7.92 mm ball (type 3), 3.9 kg
constexpr uint32_t kSmallArmsTripodGun = 6;     // crew-served .50 on a tripod (part 2), 38 kg
constexpr uint32_t kSmallArmsAaMount = 8;       // crew-served .50 mount: layout 12, traverse 25, elevation -10..90
constexpr uint32_t kSmallArmsFieldGun = 27;     // 75 mm gun, layout 16, elevation -5..45
constexpr uint32_t kSmallArmsFlamethrower = 24;
constexpr uint32_t kSmallArmsPistolish = 15;    // 50 m range, kind 4: short range
constexpr uint32_t kSmallArmsBoltKind5 = 3;     // kind 5: reload 4000 ms from the kind table

class SmallArmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        weaponWorld = &world;
        itemServices = &services;
        seedWeaponRandom(17);
    }
    void TearDown() override {
        weaponWorld = nullptr;
        itemServices = nullptr;
        clearAllIdRegistries();
    }
    // Takes a row of the weapon table, unlike the SmallArms constructor used in the saved record
    // test, which takes a type that may name a variant.
    std::unique_ptr<SmallArms> carried(uint32_t row) {
        auto w = SmallArms::ofRow(row, 0, 5, nullptr);
        w->setOwner(&soldier);
        return w;
    }
    std::unique_ptr<SmallArms> mounted(uint32_t row) {
        auto w = SmallArms::ofRow(row, 0, 5, vehicle);
        w->setOwner(&soldier);
        return w;
    }
    FiringWorld world;
    StandInItemServices services;
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    Soldier& soldier = *soldierOwned;
    int vehicleStandIn = 0;
    // The address of a local integer is enough to be a non-null vehicle pointer. Anything that
    // read a Vehicle through it would be undefined behaviour.
    Vehicle* vehicle = reinterpret_cast<Vehicle*>(&vehicleStandIn);  // compared, never used
};

}  // namespace

TEST_F(SmallArmsTest, MagazineReloadFitPassesThroughItsPoints) {
    struct Case {
        int32_t rounds;
        uint32_t ms;
    };
    // The time climbs with the magazine and then levels off, so 100 and 400 rounds both give 10000
    // ms. The tolerance of 2 ms absorbs the rounding of the fitted curve.
    for (const Case& c : {Case{10, 1000}, Case{20, 5000}, Case{100, 10000}, Case{400, 10000}})
        EXPECT_NEAR(double(magazineReloadMs(c.rounds)), double(c.ms), 2.0) << c.rounds;
    // Rows outside the magazine loading classes take their kind's time.
    EXPECT_EQ(carried(kSmallArmsBoltKind5)->reloadTime(2), 4000u);
}

// Row 0 must answer without failing: type 0 as its default and index -1 for a type it does not
// list.
TEST_F(SmallArmsTest, AnEmptyRowHasNoDefaultTypeAndUnlistedTypesFlyAt700) {
    auto none = SmallArms::ofRow(0, 0, 5, nullptr);
    EXPECT_EQ(none->defaultAmmunitionType(), 0u);
    EXPECT_EQ(none->ammunitionIndex(3), -1);
    auto rifle = carried(kSmallArmsRifle);
    float v = 0.0f;
    // An unlisted type still reports success, so a caller cannot tell from the return value that
    // 700 is a fallback.
    EXPECT_TRUE(rifle->muzzleVelocity(22, v));
    EXPECT_EQ(v, 700.0f);
    rifle->muzzleVelocity(3, v);
    EXPECT_EQ(v, weaponTableRow(kSmallArmsRifle).ammunitionList[0].muzzleVelocity);
}

TEST_F(SmallArmsTest, AVariantTypeCarriesItsVariantThroughTheSavedRecord) {
    struct Case {
        uint32_t type;
        uint32_t row, variant;
    };
    // Type 142 resolves to row 16 with variant 11, while the rifle's type is its own row with
    // variant 0, meaning none.
    for (const Case& c : {Case{142, 16, 11}, Case{kSmallArmsRifle, kSmallArmsRifle, 0}}) {
        SmallArms made(c.type, nullptr, 2, 5);
        EXPECT_EQ(made.weaponRow, c.row);
        EXPECT_EQ(made.variantRow, c.variant);
        std::string name;
        made.modelName(name);
        const WeaponRow& r = weaponTableRow(c.row);
        // A weapon with a variant takes its model from the row's variant model, not from the
        // variant number.
        EXPECT_EQ(name, weaponModel(c.variant ? r.variantModel : r.model).modelName);

        MemoryStream s(256);
        // The leading kind is included here because readEquipmentItem needs it to choose the class
        // to build. SmallArms::read, used in the next test, takes a record without it.
        made.write(s, true);
        s.rewind();
        std::unique_ptr<Item> back = readEquipmentItem(s, 155);
        auto* arms = dynamic_cast<SmallArms*>(back.get());
        ASSERT_NE(arms, nullptr) << c.type;
        EXPECT_EQ(arms->weaponRow, c.row);
        EXPECT_EQ(arms->variantRow, c.variant);
        // Nothing may be left over, since in a longer file the next item would then be read from
        // the wrong position.
        EXPECT_EQ(s.remaining(), 0u);
    }
}

TEST_F(SmallArmsTest, ACutShortRecordReadsNothing) {
    auto rifle = carried(kSmallArmsRifle);
    MemoryStream full(256);
    rifle->write(full, false);
    // Cut inside the row and variant ids that follow the weapon record.
    for (uint32_t cut : {full.size() - 1, full.size() - 3}) {
        MemoryStream s(256);
        s.write(full.data(), cut);
        s.rewind();
        // A partial id must give a null result, not a weapon with half its fields filled in.
        EXPECT_EQ(SmallArms::read(s, 155), nullptr) << cut;
    }
}

TEST_F(SmallArmsTest, WeightCountsTheLoadedRoundsByCalibre) {
    auto rifle = carried(kSmallArmsRifle);
    rifle->loadAmmunition(3, 5);
    EXPECT_NEAR(rifle->weight(false), 3.9f, 1e-5f);
    // Five rounds of 0.0128 kg, each counted at 2.6 times its mass, add 0.1664 kg, so the rifle
    // weighs 4.0664 kg.
    EXPECT_NEAR(rifle->weight(true), 3.9f + 5 * 0.0128f * 2.6f, 1e-5f);
    rifle->loadAmmunition(22, 2);  // a 75 mm shell packs at 1.5
    // The new load replaces the old one, so the five ball rounds no longer count. Two shells add 2
    // x 6.62 x 1.5 = 19.86 kg, for 23.76 kg in all.
    EXPECT_NEAR(rifle->weight(true), 3.9f + 2 * 6.62f * 1.5f, 1e-4f);
}

TEST_F(SmallArmsTest, CrewAndElevationFiguresFromTheRow) {
    struct Case {
        uint32_t row;
        uint32_t crew;
        float lowestDeg, highestDeg;
    };
    // In both gun layouts the lowest elevation is 15 degrees below the row's own figure: -10
    // becomes -25 and -5 becomes -20. The highest elevation is the row's, unchanged.
    const Case cases[] = {
        {kSmallArmsRifle, 2, -45.0f, 25.0f},      // no traverse: two; defaults
        {kSmallArmsAaMount, 5, -25.0f, 90.0f},    // layout 12
        {kSmallArmsFieldGun, 3, -20.0f, 45.0f},   // layout 16
    };
    for (const Case& c : cases) {
        auto w = carried(c.row);
        EXPECT_EQ(w->crewPositionCount(), c.crew) << c.row;
        // Elevations are returned in radians and converted here so that they compare with the
        // table's degrees.
        EXPECT_NEAR(w->lowestElevation() * 180.0f / 3.14159265f, c.lowestDeg, 1e-3f) << c.row;
        EXPECT_NEAR(w->highestElevation() * 180.0f / 3.14159265f, c.highestDeg, 1e-3f) << c.row;
    }
}

// A towed gun a piece of the artillery tables uses can fire missions; an
// anti-tank gun and a rifle cannot.
TEST_F(SmallArmsTest, OnlyAGunThatServesAsAnArtilleryPieceIsOne) {
    const std::pair<uint32_t, bool> cases[] = {{kSmallArmsFieldGun, true}, {107, true}, {114, false},
                                               {kSmallArmsRifle, false}};
    for (const auto& [row, piece] : cases) EXPECT_EQ(carried(row)->isArtilleryPiece(), piece) << row;
}

TEST_F(SmallArmsTest, HandlingAndSetUpNeeds) {
    auto gun = carried(kSmallArmsTripodGun);
    EXPECT_EQ(gun->handlingCode(0, false), 3u);  // carried without its tripod
    EXPECT_TRUE(gun->needsSetupToFire());
    // The first argument is the part type, which must match the part 2 that the gun's row
    // requires.
    CarriedItem tripod(2, 0);
    gun->addPart(&tripod);
    // With the tripod attached the answer comes from the row again instead of the blanket refusal
    // 3.
    EXPECT_EQ(gun->handlingCode(2, false), weaponTableRow(kSmallArmsTripodGun).handlingCodes[0][2]);
    // A vehicle's weapon cannot be handled by a man on foot, even when the same row could be
    // carried.
    EXPECT_EQ(mounted(kSmallArmsRifle)->handlingCode(0, false), 3u);
    EXPECT_FALSE(carried(kSmallArmsRifle)->needsSetupToFire());
    EXPECT_TRUE(carried(kSmallArmsPistolish)->isShortRange());
    EXPECT_EQ(carried(kSmallArmsPistolish)->category(), 1u);
    EXPECT_FALSE(carried(kSmallArmsRifle)->isShortRange());
}

TEST_F(SmallArmsTest, ReadinessNeedsRoundsWhenAskedAndNoFlameInsideAVehicle) {
    auto rifle = carried(kSmallArmsRifle);
    EXPECT_TRUE(rifle->isReady(false, false));
    // The first argument asks for loaded rounds, so the empty rifle that was ready a line earlier
    // is not ready here.
    EXPECT_FALSE(rifle->isReady(true, false));
    rifle->loadAmmunition(3, 1);
    EXPECT_TRUE(rifle->isReady(true, false));
    auto flame = carried(kSmallArmsFlamethrower);
    ASSERT_TRUE(flame->isFlamethrower());
    EXPECT_TRUE(flame->isReady(false, false));
    // The same weapon was ready just before, so the change comes from the firer being inside a
    // vehicle and not from missing fuel or rounds.
    world.keptInVehicle = true;
    EXPECT_FALSE(flame->isReady(false, false));
}

TEST_F(SmallArmsTest, AimTimeAddsLongRangeCareAndTheFlameJet) {
    auto rifle = carried(kSmallArmsRifle);
    // The qualified call skips the SmallArms override and gives the plain Weapon figure. Comparing
    // against it isolates what the override adds: nothing for an ordinary firer, 15000 ms in the
    // long-range role and 5000 ms for a flame jet.
    const uint32_t base = rifle->Weapon::aimTime(2, false, false, 600.0f, 0.0f);
    EXPECT_EQ(rifle->aimTime(2, false, false, 600.0f, 0.0f), base);
    world.longRangeRole = true;
    EXPECT_EQ(rifle->aimTime(2, false, false, 600.0f, 0.0f), base + 15000u);
    world.longRangeRole = false;
    auto flame = carried(kSmallArmsFlamethrower);
    EXPECT_EQ(flame->aimTime(2, false, false, 30.0f, 0.0f), flame->Weapon::aimTime(2, false, false, 30.0f, 0.0f) + 5000u);
}

TEST_F(SmallArmsTest, RecoilThrowsTheAimUpOfSingleLoadWeapons) {
    struct Case {
        uint32_t row;
        bool kicks;
    };
    // The tripod gun carries one load; the rifle twelve; the flame jet has no recoil.
    for (const Case& c : {Case{kSmallArmsTripodGun, true}, Case{kSmallArmsRifle, false},
                          Case{kSmallArmsFlamethrower, false}}) {
        auto w = carried(c.row);
        const Vec3 origin(0, 0, 1);
        // The target is made anew on each pass, so kicks do not add up and every one of the eight
        // is checked alone.
        for (int i = 0; i < 8; ++i) {
            Vec3 target(100, 0, 1);
            w->applyRecoil(origin, target, 0);
            EXPECT_NEAR((target - origin).length(), 100.0f, 1e-2f);  // turned, not moved away
            if (c.kicks) {
                EXPECT_NE(target, Vec3(100, 0, 1)) << c.row;
            } else {
                EXPECT_EQ(target, Vec3(100, 0, 1)) << c.row;
            }
        }
    }
}

TEST_F(SmallArmsTest, MountedGunsScatterMoreAtCloseRange) {
    auto gun = mounted(kSmallArmsAaMount);
    const float base = weaponTableRow(kSmallArmsAaMount).dispersion;
    // The factor falls with distance, from 8 at 100 m to 2.25 at 600 m and 1 at 1500 m. The last
    // check shows that the same row off a vehicle keeps its plain dispersion even at 100 m.
    EXPECT_NEAR(gun->dispersion(kLoadedAmmunition, 100.0f), base * 8.0f, 1e-6f);
    EXPECT_NEAR(gun->dispersion(kLoadedAmmunition, 600.0f), base * 2.25f, 1e-6f);
    EXPECT_NEAR(gun->dispersion(kLoadedAmmunition, 1500.0f), base, 1e-6f);
    EXPECT_NEAR(carried(kSmallArmsAaMount)->dispersion(kLoadedAmmunition, 100.0f), base, 1e-6f);
}

TEST_F(SmallArmsTest, MuzzleSmokeAndFlashOnlyWithARoundInTheBore) {
    auto rifle = carried(kSmallArmsRifle);
    rifle->muzzleEffects(0, Vec3(1, 2, 3), Vec3(1, 0, 0));
    EXPECT_TRUE(world.smoke.empty());
    rifle->loadAmmunition(3, 1);
    // The direction has length 2 here but the smoke speed expected below does not double, so the
    // direction is brought to unit length before use.
    rifle->muzzleEffects(0, Vec3(1, 2, 3), Vec3(2, 0, 0));
    ASSERT_EQ(world.smoke.size(), 1u);
    const float v = weaponTableRow(kSmallArmsRifle).ammunitionList[0].muzzleVelocity;
    const float plain = std::pow(7.92f, 0.6f) * 0.00016f * v;
    // The smoke speed varies at random by a factor of up to 1.15 either way, so only the bounds
    // can be checked. The small slack covers float rounding.
    EXPECT_GE(world.smoke[0].velocity.x, plain / 1.15f - 1e-4f);
    EXPECT_LE(world.smoke[0].velocity.x, plain * 1.15f + 1e-4f);
    // 55 x 7.92 is 435.6, cut to 435, so the smoke lasts at least 1035 ms.
    EXPECT_GE(world.smoke[0].lifeMs, uint32_t(55.0f * 7.92f) + 600u);
    ASSERT_EQ(world.flashes.size(), 1u);
    EXPECT_FALSE(world.flashes[0].second);  // 7.92 mm: the small-arms flash
    auto gun = carried(kSmallArmsFieldGun);
    gun->loadAmmunition(22, 1);
    gun->muzzleEffects(0, Vec3(), Vec3(1, 0, 0));
    // The list was not cleared, so the rifle's flash is still entry 0 and the gun's is entry 1.
    ASSERT_EQ(world.flashes.size(), 2u);
    EXPECT_TRUE(world.flashes[1].second);  // 75 mm: the gun's blast
}

TEST_F(SmallArmsTest, FireSignatureByLightAndDust) {
    auto rifle = carried(kSmallArmsRifle);
    const float v = weaponTableRow(kSmallArmsRifle).ammunitionList[0].muzzleVelocity;
    const float massTerm = std::pow(0.0128f, 0.3f) * 1.7f;
    world.light = 1.0f;
    world.dustSeen = 0.5f;
    // In full light the factor is 0.5 + 0.18 = 0.68, and a fixed 200 is added after the product.
    EXPECT_NEAR(rifle->fireSignature(), v * massTerm * (0.5f + 0.18f) + 200.0f, 1e-2f);
    world.light = 0.0f;  // at night the flash shows fully
    // The dust is still at 0.5, yet the factor is exactly 1, so dust adds nothing on top of the
    // full flash.
    EXPECT_NEAR(rifle->fireSignature(), v * massTerm * 1.0f + 200.0f, 1e-2f);
}

TEST_F(SmallArmsTest, SetUpAndPackUpTimes) {
    auto gun = carried(kSmallArmsTripodGun);
    EXPECT_EQ(gun->setupTime(nullptr), 23u);
    // Passing a cell instead of null is what allows the halving, but only once the tripod is
    // attached.
    const uint32_t cell = 4;
    EXPECT_EQ(gun->setupTime(&cell), 23u);  // the tripod is missing: no halving
    CarriedItem tripod(2, 0);
    gun->addPart(&tripod);
    // Integer halving: 23 / 2 gives 11.
    EXPECT_EQ(gun->setupTime(&cell), 11u);
    world.upperStoreyOnly = true;
    // The upper storey adds 120 to the halved time: 11 + 120 = 131. The order matters, since
    // halving last would give 71.
    EXPECT_EQ(gun->setupTime(&cell), 131u);
    EXPECT_EQ(gun->packUpTime(), 21u);
    EXPECT_EQ(carried(kSmallArmsRifle)->packUpTime(), 0u);
}
