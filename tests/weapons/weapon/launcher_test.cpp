// Launchers over the launcher table: the dated generic types, postures and
// handling, reload and aim times, readiness, the saved record and the
// signature of a shot.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "units/id_registry.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/weapon/firing_world.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon_random.h"
#include "support/test_soldier.h"

using namespace firingtest;

namespace {

// These are row numbers in the launcher table. Row 1 is also the one an unknown saved id falls
// back to.
constexpr uint32_t kBazooka = 1;
constexpr uint32_t kProjector = 3;     // spring-fired: no back-blast, needs support
constexpr uint32_t kRecoillessGun = 4; // crew-served, 145 kg
constexpr uint32_t kSmallDisposable = 5;
constexpr uint32_t kHeavyShoulder = 9;  // may not fire standing

// Kept at file level because the date source is a plain function pointer, which cannot carry a
// fixture with it.
MissionDate launcherTestDate;
MissionDate launcherTestDateSource() { return launcherTestDate; }

// The month and year of date index k (k = 12 year + month - 23322).
void setLauncherDateIndex(int32_t k) {
    // Index 17 gives 23339, which is 1944 times 12 with 11 left over: November 1944. Index 3 is
    // September 1943.
    const int32_t total = k + 23322;
    launcherTestDate.year = total / 12;
    launcherTestDate.month = total % 12;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        // The globals point at members of this fixture, so TearDown has to clear them before those
        // members are destroyed.
        weaponWorld = &world;
        itemServices = &services;
        currentMissionDate = launcherTestDateSource;
        // A fixed seed makes the random draws the same in every run, whatever ran before.
        seedWeaponRandom(23);
    }
    void TearDown() override {
        weaponWorld = nullptr;
        itemServices = nullptr;
        currentMissionDate = savedDateSource;
        clearAllIdRegistries();
    }
    // The launcher keeps a plain pointer to the soldier. Tests hold it in a local, which goes
    // before the fixture's soldier does.
    std::unique_ptr<Launcher> carried(uint32_t row) {
        auto l = std::make_unique<Launcher>(row, nullptr, 5);
        l->setOwner(&soldier);
        return l;
    }
    // Initialised when the fixture is built, before SetUp installs the test's source, so it holds
    // the one that TearDown must put back.
    MissionDate (*savedDateSource)() = currentMissionDate;
    FiringWorld world;
    StandInItemServices services;
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    // Bound to the soldier made on the line before, so the two must stay in this order.
    Soldier& soldier = *soldierOwned;
};

}  // namespace

TEST_F(LauncherTest, GenericDisposableTypesResolveByDate) {
    struct Case {
        uint32_t type;
        int32_t k;
        uint32_t row;
    };
    // Row 0 means no launcher. It comes from a failed draw, from a date outside the table even for
    // type 12, and from type 13, which resolves to nothing.
    const Case cases[] = {
        {11, 17, kSmallDisposable},  // chance 0.5875 passes the fixed draw of 0.5
        {11, 14, 0},                 // chance 0.1937 does not
        {12, 14, kSmallDisposable},  // type 12 is always available
        {11, 2, 0}, {12, 23, 0},     // outside the dated table
        {13, 17, 0}, {kBazooka, 2, kBazooka},
    };
    for (const Case& c : cases) {
        setLauncherDateIndex(c.k);
        EXPECT_EQ(resolveLauncherType(c.type, false, nullptr), c.row) << c.type << " at " << c.k;
    }
    setLauncherDateIndex(17);
    // -1 is no possible chance, so a call that failed to write it would be noticed.
    float chance = -1.0f;
    EXPECT_EQ(resolveLauncherType(11, false, &chance), kSmallDisposable);
    // 2.5850334 / 4.4 is about 0.5875, above the fixed draw of 0.5, which is why the row is
    // granted.
    EXPECT_NEAR(chance, 2.5850334f / 4.4f, 1e-6f);
    EXPECT_EQ(resolveLauncherType(kBazooka, false, &chance), kBazooka);
    // A type that is already a row reports certainty, replacing the 0.5875 left by the call
    // before.
    EXPECT_EQ(chance, 1.0f);
}

TEST_F(LauncherTest, TheCertainTypeDrawsBetweenTheDatedRowsByWeight) {
    setLauncherDateIndex(3);  // weights 35.21 : 64.79 for rows 5 and 6
    // The generator's state is shared by the whole program, so it is saved here and put back after
    // the draws.
    const uint32_t savedLow = mwcLow, savedHigh = mwcHigh;
    mwcLow = 77;
    mwcHigh = 99;
    // Indexed by the row returned, so it has room for rows 0 to 9.
    uint32_t counts[10] = {};
    constexpr int kDraws = 2000;
    for (int i = 0; i < kDraws; ++i) ++counts[resolveLauncherType(12, true, nullptr)];
    // Nothing may land in slot 0: with the second argument true, each draw must yield one of the
    // two rows.
    EXPECT_EQ(counts[5] + counts[6], uint32_t(kDraws));
    mwcLow = savedLow;
    mwcHigh = savedHigh;
    // For 2,000 draws the spread of this share is about 0.011, so 0.04 allows nearly four times
    // that.
    EXPECT_NEAR(double(counts[5]) / kDraws, 0.3521, 0.04);
}

TEST_F(LauncherTest, PreferenceAndQuickness) {
    struct Case {
        uint32_t row;
        bool quick;
        bool shortRange;
    };
    for (const Case& c : {Case{kBazooka, false, false}, Case{kProjector, true, false}, Case{kRecoillessGun, false, false},
                          Case{kSmallDisposable, false, true}, Case{kHeavyShoulder, false, false}}) {
        auto l = carried(c.row);
        EXPECT_EQ(l->isQuickWeapon(true), c.quick) << c.row;
        EXPECT_FALSE(l->isQuickWeapon(false)) << c.row;
        EXPECT_EQ(l->isShortRange(), c.shortRange) << c.row;
        // A short-range launcher scores its bare category, the others a hundred times theirs.
        EXPECT_EQ(l->preferenceScore(), c.shortRange ? l->category() : l->category() * 100) << c.row;
    }
}

TEST_F(LauncherTest, TheProjectorNeedsSupportUnlessLying) {
    auto piat = carried(kProjector);
    struct Case {
        uint32_t posture;
        bool adjust, braced;
        uint32_t code;
    };
    // Code 0 allows firing and 2 asks for support. Bracing helps only when adjust is true: braced
    // and standing gives 0 with it but 2 without. Lying, posture 2, gives 0 in either case.
    const Case cases[] = {
        {0, true, true, 0},   {0, true, false, 2}, {2, true, false, 0},
        {0, false, true, 2},  {1, false, true, 2}, {2, false, false, 0},
    };
    for (const Case& c : cases) {
        world.braced = c.braced;
        EXPECT_EQ(piat->handlingCode(c.posture, c.adjust), c.code) << c.posture << c.adjust << c.braced;
    }
    // A launcher that may not fire lying cannot do so.
    EXPECT_EQ(carried(kSmallDisposable)->handlingCode(2, false), 3u);
    // The crew-served gun, not set up: only standing, with its unset code.
    auto gun = carried(kRecoillessGun);
    EXPECT_EQ(gun->handlingCode(0, false), 3u);
    EXPECT_EQ(gun->handlingCode(1, false), 3u);
}

TEST_F(LauncherTest, PosturesALauncherMayFireFrom) {
    // 9 is no posture, so the first check also proves that the call writes its answer.
    uint32_t out = 9;
    EXPECT_TRUE(carried(kBazooka)->postureFor(0, out));
    EXPECT_EQ(out, 0u);
    EXPECT_FALSE(carried(kHeavyShoulder)->postureFor(0, out));
    // A refusal still fills in the answer, here posture 1 in place of standing.
    EXPECT_EQ(out, 1u);
    EXPECT_TRUE(carried(kHeavyShoulder)->postureFor(2, out));
    EXPECT_EQ(out, 2u);
}

TEST_F(LauncherTest, ReloadIsSlowerForGreenSoldiers) {
    auto bazooka = carried(kBazooka);
    const float m = ammunitionTableRow(launcherTableRow(kBazooka).ammunitionList[0].ammunitionType).massKg;
    // The time is a base of about 4.8 seconds plus a part that grows more slowly than the round's
    // mass, cut to whole milliseconds.
    const uint32_t veteranBase = uint32_t(int32_t(std::pow(m + 0.26755452f, 0.4499229f) * 3789.7307f + 4783.662f));
    EXPECT_NEAR(double(bazooka->reloadTime(2)), veteranBase, 1.0);
    // Level 0 takes 0.8 / 0.55, about 1.45 times as long as level 2, so 10,000 ms would become
    // about 14,545. The tolerance of 2 covers the base having been cut already.
    EXPECT_NEAR(double(bazooka->reloadTime(0)), veteranBase * 0.8 / 0.55, 2.0);
    EXPECT_LT(bazooka->reloadTime(5), bazooka->reloadTime(2));
}

TEST_F(LauncherTest, AimTimeOfALaunchedWarheadScalesWithTheRow) {
    auto piat = carried(kProjector);
    const uint32_t type = piat->defaultAmmunitionType();
    const bool launched = isLaunchedWarheadClass(warheadRow(ammunitionTableRow(type).warhead).warheadClass);
    const uint32_t t = piat->aimTime(2, false, false, 100.0f, 0.0f);
    // The expected time depends on the warhead class in the tables, so the test looks it up
    // instead of assuming it.
    if (launched) {
        EXPECT_EQ(t, 9600u);  // 1.0 x 8000 x 1.2
    } else {
        EXPECT_GE(t, 2500u);
    }
    for (int i = 0; i < 16; ++i) {
        // With the second argument true the time varies by up to a factor of 1.2 either way: 9,600
        // may become anything from 8,000 to 11,520. The extra 1 in the bounds allows for rounding.
        const uint32_t r = piat->aimTime(2, true, false, 100.0f, 0.0f);
        EXPECT_GE(double(r), std::floor(t / 1.2) - 1.0);
        EXPECT_LE(double(r), t * 1.2 + 1.0);
    }
}

TEST_F(LauncherTest, Readiness) {
    auto bazooka = carried(kBazooka);
    EXPECT_FALSE(bazooka->isReady(true, false));  // nothing loaded
    bazooka->loadAmmunition(bazooka->defaultAmmunitionType(), 1);
    EXPECT_TRUE(bazooka->isReady(true, false));
    // The launcher is still loaded, so being kept in the vehicle is the sole reason for the
    // refusal.
    world.keptInVehicle = true;
    EXPECT_FALSE(bazooka->isReady(true, false));
    world.keptInVehicle = false;
    EXPECT_FALSE(carried(kRecoillessGun)->isReady(false, false));  // not set up, unset code 3
}

TEST_F(LauncherTest, SavedRecordKeepsTheRowAndAnUnknownIdReadsRowOne) {
    auto original = carried(kHeavyShoulder);
    MemoryStream s(128);
    original->write(s, true);
    s.rewind();
    std::unique_ptr<Item> back = readEquipmentItem(s, 155);
    auto* launcher = dynamic_cast<Launcher*>(back.get());
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->row, kHeavyShoulder);
    // The reader must use up exactly what was written, or whatever follows in a save would be read
    // from the wrong place.
    EXPECT_EQ(s.remaining(), 0u);

    MemoryStream bad(128);
    // Written with false for Launcher::read, which is called directly, whereas the record written
    // with true goes through the general item reader.
    original->write(bad, false);
    // The place is counted back from the end of the record, so a field added after the id would
    // make this change something else.
    bad.data()[bad.size() - 2] = 0xEE;  // an id no row has
    bad.rewind();
    auto fallback = Launcher::read(bad, 155);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->row, kBazooka);
}

TEST_F(LauncherTest, FiguresFromTheRow) {
    auto bazooka = carried(kBazooka);
    float v = 0.0f;
    bazooka->muzzleVelocity(22, v);
    // 100 is the stand-by speed for a round the launcher does not list; the call does not leave v
    // at 0.
    EXPECT_EQ(v, 100.0f);  // not a round of the launcher
    bazooka->muzzleVelocity(kLoadedAmmunition, v);
    EXPECT_NEAR(v, 82.9056f, 1e-4f);
    EXPECT_EQ(bazooka->mountCode(), 1u);
    EXPECT_EQ(carried(kRecoillessGun)->mountCode(), 2u);
    EXPECT_EQ(carried(kRecoillessGun)->crewPositionCount(), 3u);  // layout 7
    EXPECT_EQ(bazooka->backBlastCode(), 1u);
    EXPECT_FALSE(bazooka->isSmallCalibre());
}

TEST_F(LauncherTest, ALaunchRaisesNoDustAndWarnsOfItsBackBlast) {
    auto bazooka = carried(kBazooka);
    bazooka->loadAmmunition(bazooka->defaultAmmunitionType(), 1);
    // The ground is made very dusty, so an empty list of puffs is due to the launcher and not to
    // the terrain.
    world.dust = 5.0f;
    world.sheltered = true;
    FireRecord shot;
    shot.firer = &soldier;
    shot.muzzle = Vec3(10, 10, 1.5f);
    shot.aimPoint = shot.targetPoint = Vec3(110, 10, 1.5f);
    // The shot is moved into the call and must not be used afterwards.
    bazooka->fire(std::move(shot), true);
    EXPECT_EQ(world.launched.size(), 1u);
    EXPECT_TRUE(world.dustPuffs.empty());
    // This check stops the test on failure, because the next line reads the first entry.
    ASSERT_EQ(world.backBlasts.size(), 1u);
    EXPECT_EQ(world.backBlasts[0].first, 1u);
}

TEST_F(LauncherTest, FireSignatureByLightAndGround) {
    auto bazooka = carried(kBazooka);
    const AmmunitionRow& round = ammunitionTableRow(bazooka->defaultAmmunitionType());
    world.light = 1.0f;
    world.dustSeen = 0.27f;
    // In full light the last factor is 1 - 0.82 + 0.27 = 0.45, so a 1 kg round would give 1.7 x
    // 700 x 0.45 + 200 = 735.5. A round without launch blast keeps the flat 200.
    const float expected = round.launchBlast
                               ? 1.7f * std::pow(round.massKg, 0.3f) * 700.0f * (1.0f - 0.82f + 0.27f) + 200.0f
                               : 200.0f;
    EXPECT_NEAR(bazooka->fireSignature(), expected, 1e-2f);
}
