// The crew-served classes and their factories, the mortar's fire sequence and
// the 41-byte sync record with its receiving rules.
#include <gtest/gtest.h>

#include <cstring>

#include "core/io/stream.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/crew_served_test_support.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/tables/weapon_table.h"

namespace {
using namespace crewtest;

// Builds crew-served pieces through the factories or directly and steps them on the fixture's
// clock against the recording world. The factory tests look at worldPart, which is null for a
// rifle and for a piece mounted on a vehicle. The mortar tests deploy first, then give a fire
// order and let run carry it out. The sync tests write a piece's state, change the piece or the
// bytes, and hand the stream to applyDeployedWeaponSync, which finds the weapon by the identifier
// in the record and reports what it did with it.
constexpr uint32_t kTripodMachineGunRow = 20;  // 14 kg, crew-served
constexpr uint32_t kAntiTankGunRow = 30;       // 1230 kg, crew-served
constexpr uint32_t kRifleRow = 80;
constexpr uint32_t kMortarRow = 1;

class CrewServedWeaponsTest : public CrewServedFixture {
protected:
    EquipmentOwnerTag tag{.side = 1, .nation = 1, .branch = 1, .formationNumber = 0, .combatantValue = 3};
};

TEST_F(CrewServedWeaponsTest, CrewServedRowsGetAWorldPartUnlessMountedOnAVehicle) {
    auto gun = createWeapon(kTripodMachineGunRow, tag, 2, nullptr);
    ASSERT_NE(gun->worldPart(), nullptr);
    EXPECT_EQ(gun->worldPart(), gun->worldPartAlias());
    EXPECT_EQ(gun->worldPart()->side(), 1u);
    EXPECT_NE(dynamic_cast<CrewServedSmallArms*>(gun.get()), nullptr);

    Vehicle truck;
    // The row is the same as before and only the vehicle differs, so the missing world part is due
    // to the mounting.
    auto mounted = createWeapon(kTripodMachineGunRow, tag, 2, &truck);
    EXPECT_EQ(mounted->worldPart(), nullptr);
    auto rifle = createWeapon(kRifleRow, tag, 2, nullptr);
    EXPECT_EQ(rifle->worldPart(), nullptr);
}

TEST_F(CrewServedWeaponsTest, EveryUnmountedMortarIsCrewServed) {
    for (uint32_t row = 1; row < kMortarRows; ++row) {
        auto mortar = createMortar(row, tag, nullptr);
        EXPECT_NE(mortar->worldPart(), nullptr) << row;
    }
    Vehicle carrier;
    EXPECT_EQ(createMortar(kMortarRow, tag, &carrier)->worldPart(), nullptr);
}

TEST_F(CrewServedWeaponsTest, AChoiceListIsJudgedByItsFirstOption) {
    for (uint32_t type = 147; type <= 200; ++type) {
        // Types in this range that have no choice list are passed over.
        const ChoiceList* list = weaponChoiceList(type);
        if (!list) continue;
        uint32_t first = list->options[0].weaponType;
        if (first >= 147) continue;  // a list of lists walks on
        uint32_t variant = 0;
        resolveWeaponVariant(first, variant);
        // The row has to be that of the first option, whatever else the list offers: a list that
        // opens with type 20 must answer 20.
        EXPECT_EQ(crewServiceRow(type), first) << type;
    }
}

TEST_F(CrewServedWeaponsTest, ACrewServedGunAnswersTheWeaponOperationsFromItsPart) {
    auto made = createWeapon(kAntiTankGunRow, tag, 2, nullptr);
    Weapon& gun = *made;
    // At 1230 kg the gun is on the map from the start and its crew cannot carry it. The machine
    // gun at the end of the test is the opposite case: movable, and packed until someone deploys
    // it.
    EXPECT_TRUE(gun.isDeployed());
    EXPECT_TRUE(gun.isAtRest());
    EXPECT_FALSE(gun.canMove());
    // Unforced packing limbers a heavy gun instead of taking it off the map. Limbered counts as
    // busy, and deploying brings it back to rest.
    gun.pack(false);
    EXPECT_TRUE(gun.isBusy());
    gun.deploy();
    EXPECT_TRUE(gun.isAtRest());
    Vec3 at;
    float elevation = 0.0f;
    EXPECT_TRUE(gun.piecePose(at, elevation));
    auto light = createWeapon(kTripodMachineGunRow, tag, 2, nullptr);
    EXPECT_TRUE(light->canMove());
    EXPECT_FALSE(light->isDeployed());
}

TEST_F(CrewServedWeaponsTest, AResetMortarStandsAtSeventyDegreesAndKnockedOutKeepsItsElevation) {
    CrewServedMortar mortar(kMortarRow, 1, 0, 1, 0, 0);
    EXPECT_NEAR(mortar.elevation, CrewServedMortar::kRestElevation, 1e-6f);
    EXPECT_FLOAT_EQ(mortar.aimTolerance(), DeployedWeapon::kMortarAimTolerance);
    mortar.knockOut(nullptr);
    // The elevation after the knock-out is not predicted, only remembered. A reset that ignored
    // the knock-out would raise the wreck's barrel back to its rest elevation.
    const float slumped = mortar.elevation;
    mortar.resetAim();
    EXPECT_EQ(mortar.elevation, slumped);
}

TEST_F(CrewServedWeaponsTest, APackedOrBusyMortarRefusesToFire) {
    CrewServedMortar mortar(kMortarRow, 1, 0, 1, 0, 0);
    ASSERT_FALSE(mortar.isDeployed());
    EXPECT_FALSE(mortar.beginFire(1000, Vec3(100.0f, 0.0f, 0.0f)));
    mortar.deploy();
    // Setting aim angles starts the laying, and a mortar that is still laying is busy. The refused
    // order must also leave that state as it was.
    mortar.setAimAngles(0.2f, 1.0f);
    EXPECT_FALSE(mortar.beginFire(1000, Vec3(100.0f, 0.0f, 0.0f)));
    EXPECT_EQ(mortar.state(), DeployedWeaponState::Laying);
}

TEST_F(CrewServedWeaponsTest, TheShotIsHeardSevenHundredMillisecondsInAndTheRoundLeavesAtOneSecond) {
    CrewServedMortar mortar(kMortarRow, 1, 0, 1, 0, 0);
    mortar.deploy();
    const uint32_t start = now();
    ASSERT_TRUE(mortar.beginFire(1000, Vec3(200.0f, 0.0f, 0.0f)));
    EXPECT_EQ(mortar.state(), DeployedWeaponState::FireOrdered);
    // The steps add up to the delay passed to beginFire: 690 + 10 + 290 + 10 = 1000 ms. The checks
    // on either side of each 10 ms frame pin the sound to the frame that ends at 700 and the
    // return to Ready to the one that ends at 1000.
    run(mortar, 690);
    EXPECT_TRUE(world.sounds.empty());
    run(mortar, 10);
    ASSERT_EQ(world.sounds.size(), 1u);
    EXPECT_EQ(world.sounds[0] - start, 700u);
    EXPECT_EQ(mortar.state(), DeployedWeaponState::Firing);
    run(mortar, 290);
    EXPECT_EQ(mortar.state(), DeployedWeaponState::Firing);
    run(mortar, 10);
    EXPECT_EQ(mortar.state(), DeployedWeaponState::Ready);
    EXPECT_EQ(mortar.fireTarget, Vec3(200.0f, 0.0f, 0.0f));
}

TEST_F(CrewServedWeaponsTest, ADelayShorterThanTheRoundTimeStillFires) {
    CrewServedMortar mortar(kMortarRow, 1, 0, 1, 0, 0);
    mortar.deploy();
    // The sound normally comes 300 ms before the round leaves (1000 - 700). A delay of 100 ms is
    // shorter than that, so counting back would give a time before the order; the shot must still
    // be heard exactly once.
    ASSERT_TRUE(mortar.beginFire(100, Vec3(50.0f, 0.0f, 0.0f)));
    run(mortar, 400);
    EXPECT_EQ(world.sounds.size(), 1u);
    EXPECT_EQ(mortar.state(), DeployedWeaponState::Ready);
}

// ---- The sync record ----

void writeSyncRecord(const DeployedWeapon& part, MemoryStream& s) {
    part.writeState(s);
    s.rewind();
}

TEST_F(CrewServedWeaponsTest, TheSyncRecordIsFortyOneBytesAndRoundTrips) {
    PieceUnderTest source({.weightKg = 1500.0f}, 0, 1);
    source.traverse = 0.25f;
    source.elevation = 0.125f;
    source.place() = Vec3(10.0f, 20.0f, 3.0f);
    source.setState(DeployedWeaponState::Turning);
    MemoryStream s(64);
    writeSyncRecord(source, s);
    EXPECT_EQ(s.size(), DeployedWeapon::kSyncRecordBytes);

    // The piece is altered and then restored from its own record, which finds it because it is
    // still registered. Without these changes the checks below would hold even if nothing had been
    // applied.
    source.traverse = 0.0f;
    source.place() = Vec3();
    source.setState(DeployedWeaponState::Ready);
    // The second argument is the side whose records are accepted; the piece was built for side 1.
    EXPECT_EQ(applyDeployedWeaponSync(s, 1), SyncApply::Applied);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(source.traverse, 0.25f);
    EXPECT_EQ(source.place(), Vec3(10.0f, 20.0f, 3.0f));
    EXPECT_EQ(source.state(), DeployedWeaponState::Turning);
}

TEST_F(CrewServedWeaponsTest, AnUnregisteredWeaponWritesIdentifierZero) {
    // A weapon whose identifier would not fit a record stays unregistered.
    while (weaponRegistry.issueId() < kLargestWireItemId) {
    }
    PieceUnderTest unregistered({.weightKg = 1500.0f});
    // The loop has used up the identifiers that fit a record, so the piece is left with kNoItemId.
    ASSERT_EQ(unregistered.FiguredWeapon::id(), kNoItemId);
    MemoryStream s(64);
    writeSyncRecord(unregistered, s);
    // Starts from a value other than zero, so that a read which stored nothing could not pass for
    // the expected identifier.
    uint16_t id = 0xFFFF;
    ASSERT_TRUE(readU16(s, id));
    EXPECT_EQ(id, 0u);
}

TEST_F(CrewServedWeaponsTest, ARecordOfTheOtherSideOrAnUnknownWeaponIsConsumedAndIgnored) {
    PieceUnderTest ours({.weightKg = 1500.0f}, 0, 0);
    ours.traverse = 1.0f;
    // Two records stand back to back, 82 bytes in all. Ignoring the first must still consume its
    // 41 bytes, or the second would be read from the middle of the first.
    MemoryStream twice(128);
    ours.writeState(twice);
    ours.writeState(twice);
    twice.rewind();
    ours.traverse = 0.0f;
    EXPECT_EQ(applyDeployedWeaponSync(twice, 1), SyncApply::OtherSide);
    EXPECT_EQ(twice.remaining(), DeployedWeapon::kSyncRecordBytes);
    EXPECT_EQ(ours.traverse, 0.0f);
    EXPECT_EQ(applyDeployedWeaponSync(twice, 0), SyncApply::Applied);
    EXPECT_EQ(ours.traverse, 1.0f);

    MemoryStream unknown(64);
    // No weapon in this test holds this identifier. The zeros fill the record up to its 41 bytes,
    // so the answer is about the weapon and not about the length.
    writeU16(unknown, 4321);
    unknown.writeZeros(DeployedWeapon::kSyncRecordBytes - 2);
    unknown.rewind();
    EXPECT_EQ(applyDeployedWeaponSync(unknown, 0), SyncApply::UnknownWeapon);
    EXPECT_EQ(unknown.remaining(), 0u);

    MemoryStream cut(64);
    // The identifier is a known one and the stream ends right after it, which must be told apart
    // from an unknown weapon.
    writeU16(cut, uint16_t(ours.FiguredWeapon::id()));
    cut.rewind();
    EXPECT_EQ(applyDeployedWeaponSync(cut, 0), SyncApply::CutShort);
}

TEST_F(CrewServedWeaponsTest, AStateBeyondKnockedOutOrANonNumberIsRefused) {
    PieceUnderTest ours({.weightKg = 1500.0f});
    MemoryStream bad(64);
    writeSyncRecord(ours, bad);
    // State 9 in the high seven bits of the third byte.
    MemoryStream edited(64);
    // The identifier and the packed byte are read off the good record first, so that appendRest
    // carries on with what follows them and only the third byte is changed.
    uint16_t id = 0;
    ASSERT_TRUE(readU16(bad, id));
    writeU16(edited, id);
    uint8_t packed = 0;
    ASSERT_TRUE(readU8(bad, packed));
    // Bit 0 is the deployed flag and is kept. For this deployed gun the byte becomes (9 << 1) | 1
    // = 19.
    writeU8(edited, uint8_t((9u << 1) | (packed & 1u)));
    edited.appendRest(bad);
    edited.rewind();
    EXPECT_EQ(applyDeployedWeaponSync(edited, 0), SyncApply::BadValues);
    // A refused record is consumed to its end too, so that whatever follows it in the stream can
    // still be read.
    EXPECT_EQ(edited.remaining(), 0u);
    EXPECT_EQ(ours.state(), DeployedWeaponState::Ready);
}

TEST_F(CrewServedWeaponsTest, AClearDeployedBitLimbersAHeavyGunBeforeTheRecordedStateOverrides) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    // Leaves 0.5 rad of traverse to go, whose disappearance will show that the gun was limbered on
    // the way.
    gun.setAimAngles(0.5f, 0.0f);
    gun.setState(DeployedWeaponState::Laying);
    MemoryStream s(64);
    writeU16(s, uint16_t(gun.FiguredWeapon::id()));
    // The byte says two things at once: not deployed, which packs the gun, and state Ready, which
    // is set afterwards.
    writeU8(s, uint8_t(uint32_t(DeployedWeaponState::Ready) << 1));  // deployed bit clear
    s.writeZeros(DeployedWeapon::kSyncRecordBytes - 3);
    s.rewind();
    EXPECT_EQ(applyDeployedWeaponSync(s, 0), SyncApply::Applied);
    // Limbering cleared the laying still to go; the recorded state then won.
    EXPECT_EQ(gun.traverseToGo, 0.0f);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    // Limbering leaves a heavy gun on the map, so it still counts as deployed although the
    // record's bit was clear.
    EXPECT_TRUE(gun.isDeployed());
}

}  // namespace
