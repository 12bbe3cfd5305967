// The weapon base: identifiers, the saved record, loading and unloading with
// the journal record, the 551/552 rule, parts and fire sounds.
#include <gtest/gtest.h>

#include <vector>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/weapon/table_weapon.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_journal.h"

namespace {

// Checks what a weapon keeps and reports by itself, with no battle around it. The recording
// journal is installed as the global weaponJournal, so the tests can read back what loading and
// unloading post. Weapons take their ids from weaponRegistry as they are built, and the fixture
// clears the registries around each test so that numbering starts again at 1. Saved weapons go
// through a MemoryStream into a WeaponRecord, from which a second weapon is built; its parts
// become pointers only once resolveLinks() has run.
struct RecordingWeaponJournal : WeaponJournal {
    bool recording = true;
    std::vector<WeaponAmmunitionRecord> ammunition;
    bool shouldRecord() const override { return recording; }
    void post(const WeaponAmmunitionRecord& r) override { ammunition.push_back(r); }
    void post(const ProjectileLaunchRecord&) override {}
    void post(const ProjectileFlightRecord&) override {}
    void post(const ProjectileEndRecord&) override {}
};

class WeaponTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        weaponJournal = &journal;
    }
    // The journal is a member of the fixture, so the global must let go of it before the fixture
    // is destroyed.
    void TearDown() override {
        weaponJournal = nullptr;
        clearAllIdRegistries();
    }
    RecordingWeaponJournal journal;
};

constexpr uint32_t kMachineGunRow = 6;  // tripod .50: needs carried part 2
constexpr uint32_t kRifleRow = 80;      // bolt-action rifle, fire sound 21
constexpr uint32_t kLmgRow = 87;        // fire sound 24

}  // namespace

TEST_F(WeaponTest, IdsStartAtOneEachBattleAndAreRegistered) {
    TableWeapon a(kRifleRow, 5), b(kRifleRow, 5);
    EXPECT_EQ(a.id(), 1u);
    EXPECT_EQ(b.id(), 2u);
    EXPECT_EQ(weaponRegistry.find(2), &b);
    // Numbering restarts even though a and b are still alive, so c gets the same id as a.
    clearAllIdRegistries();
    TableWeapon c(kRifleRow, 5);
    EXPECT_EQ(c.id(), 1u);
}

TEST_F(WeaponTest, AnIdPastTheSixteenBitFormIsRefusedNotAliased) {
    // Acts as if a loaded game had used ids up to 65534. The next would be 65535, the largest
    // 16-bit value, and the weapon gets kNoItemId instead.
    weaponRegistry.noteLoadedId(65534);
    TableWeapon w(kRifleRow, 5);
    EXPECT_EQ(w.id(), kNoItemId);
    EXPECT_EQ(weaponRegistry.find(65535), nullptr);
    EXPECT_EQ(weaponRegistry.find(65535 & 0xFFFF), nullptr);
    MemoryStream s(64);
    w.write(s, false);
    s.rewind();
    WeaponRecord r;
    ASSERT_TRUE(readWeaponRecord(r, s, 155));
    EXPECT_EQ(r.weaponId, 0u);  // written as none, not as 65535 or its low bits
}

TEST_F(WeaponTest, TheTypeRuleFallsBackToTheDefault) {
    TableWeapon w(26, 0);  // 37 mm: AP 16 first, HE 17, canister 89
    // Asking for the loaded type gives 17 when 17 is loaded, but 0 or either placeholder in
    // loadedType falls back to the default, 16. A real type such as 89 is returned as asked,
    // whatever is loaded.
    struct Case {
        uint32_t loaded, asked, resolved;
    } cases[] = {
        {17, kLoadedAmmunition, 17}, {17, kDefaultAmmunition, 16}, {0, kLoadedAmmunition, 16},
        {kLoadedAmmunition, kLoadedAmmunition, 16}, {kDefaultAmmunition, kLoadedAmmunition, 16}, {17, 89, 89},
    };
    for (const Case& c : cases) {
        w.loadedType = c.loaded;
        uint32_t type = c.asked;
        EXPECT_EQ(w.resolveAmmunitionType(type), c.resolved) << c.loaded << " " << c.asked;
    }
    w.loadedType = kLoadedAmmunition;
    EXPECT_EQ(w.ammunitionRow(kLoadedAmmunition).rowNumber, 16u);
    EXPECT_EQ(w.ammunitionRow(900).rowNumber, 16u);  // outside the table: the default
    // Unlike ammunitionRow(), this hands back a placeholder held in loadedType without resolving
    // it.
    EXPECT_EQ(w.loadedOrDefaultType(), kLoadedAmmunition);
}

TEST_F(WeaponTest, LoadingAndUnloadingPostTheirRecords) {
    TableWeapon w(kRifleRow, 5);
    w.loadAmmunition(3, 5);
    ASSERT_EQ(journal.ammunition.size(), 1u);
    EXPECT_EQ(journal.ammunition[0].weaponId, 1u);
    EXPECT_EQ(journal.ammunition[0].type, 3u);
    EXPECT_EQ(journal.ammunition[0].rounds, 5);
    uint32_t type = 0;
    int32_t rounds = 0;
    // Unloading hands the type and rounds to the caller, then empties the weapon and posts a
    // second record, with type 0.
    w.unloadAmmunition(type, rounds);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(rounds, 5);
    EXPECT_EQ(w.loadedType, 0u);
    EXPECT_EQ(w.roundsLoaded, 0);
    EXPECT_EQ(w.roundModel, nullptr);
    ASSERT_EQ(journal.ammunition.size(), 2u);
    EXPECT_EQ(journal.ammunition[1].type, 0u);
    journal.recording = false;
    w.loadAmmunition(3, 5);
    EXPECT_EQ(journal.ammunition.size(), 2u);
}

TEST_F(WeaponTest, APlayedBackRecordWithABadTypeChangesNothing) {
    TableWeapon w(kRifleRow, 5);
    EXPECT_TRUE(w.applyAmmunitionRecord(3, 4));
    EXPECT_FALSE(w.applyAmmunitionRecord(550, 9));
    EXPECT_FALSE(w.applyAmmunitionRecord(kLoadedAmmunition, 9));
    EXPECT_EQ(w.loadedType, 3u);
    EXPECT_EQ(w.roundsLoaded, 4);
    // The record names its weapon by id, here 1 because w is the first weapon built in this test.
    EXPECT_TRUE(applyWeaponAmmunitionRecord(WeaponAmmunitionRecord{0, 1, 7, 12}));
    EXPECT_EQ(w.loadedType, 7u);
    EXPECT_EQ(w.roundsLoaded, 12);
    EXPECT_FALSE(applyWeaponAmmunitionRecord(WeaponAmmunitionRecord{0, 2, 7, 1}));  // no such weapon
    EXPECT_FALSE(applyWeaponAmmunitionRecord(WeaponAmmunitionRecord{0, 0, 7, 1}));
    EXPECT_FALSE(applyWeaponAmmunitionRecord(WeaponAmmunitionRecord{0, 1, 600, 1}));
    // None of the three refused records above may have touched the weapon, including the last,
    // which names it but has a bad type.
    EXPECT_EQ(w.roundsLoaded, 12);
    MemoryStream s(16);
    // A negative count shows that the sign survives the trip through the stream.
    writeWeaponAmmunitionBody(WeaponAmmunitionRecord{0, 1, 3, -2}, s);
    EXPECT_EQ(s.size(), 10u);
    s.rewind();
    WeaponAmmunitionRecord back;
    ASSERT_TRUE(readWeaponAmmunitionBody(back, s));
    EXPECT_EQ(back.weaponId, 1u);
    EXPECT_EQ(back.rounds, -2);
}

TEST_F(WeaponTest, TheSavedRecordRoundTripsAndRaisesTheCounter) {
    CarriedItem tripod(2, 0);
    TableWeapon w(kMachineGunRow, 1);
    w.addPart(&tripod);
    w.loadAmmunition(7, 110);
    w.surfaceClass = 100;
    w.reserve16 = 0xBEEF;
    MemoryStream s(64);
    w.write(s, false);
    // owner, nation, bits, id, vehicle, ammo id, rounds, reserve, count, one part
    EXPECT_EQ(s.size(), 2u + 1 + 1 + 2 + 2 + 2 + 2 + 2 + 1 + 2);
    s.rewind();
    WeaponRecord r;
    ASSERT_TRUE(readWeaponRecord(r, s, 155));
    // w is still registered as 1, so the copy takes another id. 700 also lets the last check see
    // the counter move on to 701.
    r.weaponId = 700;
    TableWeapon back(r, kMachineGunRow);
    EXPECT_EQ(back.id(), 700u);
    EXPECT_EQ(back.loadedType, 7u);
    EXPECT_EQ(back.roundsLoaded, 110);
    EXPECT_EQ(back.surfaceClass, 100u);
    EXPECT_EQ(back.reserve16, 0xBEEF);
    // The record holds a part as a two-byte id. This turns it back into a pointer, so the tripod
    // must still be registered.
    back.resolveLinks();
    ASSERT_EQ(back.parts.size(), 1u);
    EXPECT_EQ(back.parts[0], &tripod);
    EXPECT_TRUE(back.hasRequiredParts());
    TableWeapon later(kRifleRow, 0);
    EXPECT_EQ(later.id(), 701u);
}

TEST_F(WeaponTest, CutShortRecordsAreRefused) {
    TableWeapon w(kMachineGunRow, 1);
    CarriedItem tripod(2, 0);
    w.addPart(&tripod);
    MemoryStream full(64);
    w.write(full, false);
    // Tries every length from empty to one byte short, so the cuts fall inside fields as well as
    // between them. The attached part puts the part list under the same test.
    for (uint32_t n = 0; n < full.size(); ++n) {
        MemoryStream s(64);
        s.write(full.data(), n);
        s.rewind();
        WeaponRecord r;
        EXPECT_FALSE(readWeaponRecord(r, s, 155)) << n;
    }
}

TEST_F(WeaponTest, RequiredParts) {
    TableWeapon mg(kMachineGunRow, 0);
    EXPECT_TRUE(mg.needsParts());
    EXPECT_FALSE(mg.hasRequiredParts());
    CarriedItem wrong(3, 0), tripod(2, 0);
    mg.addPart(&wrong);
    EXPECT_FALSE(mg.hasRequiredParts());
    mg.addPart(&tripod);
    EXPECT_TRUE(mg.hasRequiredParts());
    // The set is compared with the part the gun needs, 2, not with everything attached: {3} fails
    // although part 3 is on the gun.
    EXPECT_TRUE(mg.partsInSet({2, 9}));
    EXPECT_FALSE(mg.partsInSet({3}));
    uint32_t mode = 0;
    EXPECT_FALSE(mg.holdMode(mode));
    EXPECT_EQ(mg.takeLastPart(), &tripod);
    EXPECT_EQ(mg.takeLastPart(), &wrong);
    EXPECT_EQ(mg.takeLastPart(), nullptr);
    TableWeapon rifle(kRifleRow, 0);
    EXPECT_TRUE(rifle.hasRequiredParts());
    EXPECT_FALSE(rifle.needsParts());
}

TEST_F(WeaponTest, BurstVariantsOfTheFireSound) {
    TableWeapon rifle(kRifleRow, 0), lmg(kLmgRow, 0), gun(114, 0);
    // For the rifle and the LMG the cue is the row's fire sound plus one for a second shot and two
    // for three or more: 5 shots on 24 give 26.
    struct Case {
        const Weapon* w;
        uint32_t shots, cue;
    } cases[] = {{&rifle, 1, 21}, {&rifle, 2, 22}, {&rifle, 3, 23}, {&rifle, 9, 23}, {&lmg, 1, 24},
                 {&lmg, 2, 25},   {&lmg, 5, 26},   {&gun, 3, 27}};
    for (const Case& c : cases) EXPECT_EQ(c.w->fireSoundCue(c.shots), c.cue) << c.shots;
}

TEST_F(WeaponTest, CrewFractionAndLaunchedWarheads) {
    TableWeapon mg(kMachineGunRow, 0);
    EXPECT_FLOAT_EQ(mg.crewFraction(1), 1.0f / 3.0f);
    // The full crew is 3, so 5 / 3 is capped at 1.
    EXPECT_FLOAT_EQ(mg.crewFraction(5), 1.0f);
    EXPECT_FALSE(mg.canUseLaunchedWarhead());
    EXPECT_EQ(mg.category(), 7u);
    EXPECT_EQ(mg.mountFactor(), 0.0f);
}

TEST_F(WeaponTest, CarriedWeaponsAnswerTheCrewServedOperationsWithTheirBaseBehaviour) {
    TableWeapon rifle(kRifleRow, 0);
    Vec3 p, d;
    EXPECT_EQ(rifle.aimAt(Vec3(10, 0, 0)), 0u);
    EXPECT_TRUE(rifle.canTraverseTo(Vec3(10, 0, 0)));
    EXPECT_FALSE(rifle.beginFire(1000, Vec3()));
    EXPECT_FALSE(rifle.nodeFrame("muzzle", p, d, false));
    EXPECT_EQ(rifle.worldPart(), nullptr);
    EXPECT_TRUE(rifle.canMove() && rifle.isAvailable());
    EXPECT_FALSE(rifle.isDeployed() || rifle.isLaying() || rifle.isBusy() || rifle.isKnockedOut());
    // Starts true so that the check below proves the call wrote false.
    bool general = true;
    EXPECT_FALSE(rifle.suitsGeneralFire(general));
    EXPECT_FALSE(general);
    EXPECT_EQ(rifle.visionDeviceId(), 70u);
    // In radians: 45 degrees here and 89.9 degrees for the highest.
    EXPECT_FLOAT_EQ(rifle.lowestElevation(), 0.7853982f);
    EXPECT_FLOAT_EQ(rifle.highestElevation(), 1.569051f);
}
