// The crew-served classes in saved games: kinds 3, 5 and 7, the part's block
// after the weapon record, the mortar's fire target last, and a reader that
// refuses a cut-short or impossible block.
#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "weapons/crew_served/crew_served_test_support.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/items/equipment_reader.h"

namespace {
using namespace crewtest;

// Writes a mortar or a gun to a memory stream, empties the identifier registries, reads the piece
// back through readEquipmentItem and compares its fields. The reader hands back a plain Item, so
// the tests cast it to find out which class was built. The record readers are registered in SetUp,
// after the base fixture has installed the clock and the recording world. A truncated stream or an
// impossible state must give a null item.
constexpr uint32_t kSavedMortarRow = 1;
constexpr uint32_t kSavedGunRow = 30;
constexpr uint32_t kSavingDataVersion = 155;

class CrewServedSaving : public CrewServedFixture {
protected:
    void SetUp() override {
        CrewServedFixture::SetUp();
        registerCrewServedRecordReaders();
    }
};

TEST_F(CrewServedSaving, AMortarComesBackWithItsFireTargetAndTheTimeItsShotHadLeft) {
    CrewServedMortar mortar(kSavedMortarRow, 1, 1, 1, 0, 0);
    mortar.deploy();
    ASSERT_TRUE(mortar.beginFire(1000, Vec3(300.0f, 40.0f, 2.0f)));
    run(mortar, 580);  // 120 ms of the 700 before the shot are left
    MemoryStream s(512);
    mortar.write(s, true);
    s.rewind();
    uint8_t kind = 0;
    ASSERT_TRUE(readU8(s, kind));
    EXPECT_EQ(kind, kCrewServedMortarKind);
    // Reading the kind has moved the stream on by one byte, so it goes back to the start before
    // the reader gets it.
    s.seek(0, kSeekStart);
    // The written mortar is still alive at this point; emptying the registries lets the copy be
    // read without meeting it there.
    clearAllIdRegistries();
    std::unique_ptr<Item> item = readEquipmentItem(s, kSavingDataVersion);
    ASSERT_NE(item, nullptr);
    // Bytes left over would make the next item of a saved game start in the wrong place.
    EXPECT_EQ(s.remaining(), 0u);
    auto* loaded = dynamic_cast<CrewServedMortar*>(item.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->fireTarget, Vec3(300.0f, 40.0f, 2.0f));
    EXPECT_EQ(loaded->state(), DeployedWeaponState::FireOrdered);
    EXPECT_TRUE(loaded->isDeployed());
    // The clock has stood still since the write, so the shot is due 700 - 580 = 120 ms from now.
    EXPECT_EQ(loaded->fireTimer.dueMs - now(), 120u);
    EXPECT_EQ(loaded->side(), 1u);
}

TEST_F(CrewServedSaving, AGunKeepsItsAnglesAndMovementFlags) {
    CrewServedSmallArms gun(kSavedGunRow, 2, 1, 0, 1, 0, 0);
    gun.traverse = 0.4f;
    gun.elevation = -0.05f;
    gun.movedInPlay = true;
    gun.place() = Vec3(5.0f, 6.0f, 7.0f);
    MemoryStream s(512);
    gun.write(s, true);
    s.rewind();
    clearAllIdRegistries();
    std::unique_ptr<Item> item = readEquipmentItem(s, kSavingDataVersion);
    auto* loaded = dynamic_cast<CrewServedSmallArms*>(item.get());
    ASSERT_NE(loaded, nullptr);
    // Compared exactly, not within a tolerance: saving must not round the angles.
    EXPECT_EQ(loaded->traverse, 0.4f);
    EXPECT_EQ(loaded->elevation, -0.05f);
    EXPECT_TRUE(loaded->movedInPlay);
    EXPECT_FALSE(loaded->turnedInPlace);
    EXPECT_EQ(loaded->place(), Vec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(world.first.size(), 2u);  // both stand on the map: heavy guns
}

TEST_F(CrewServedSaving, ACutShortOrImpossibleBlockIsRefused) {
    CrewServedSmallArms gun(kSavedGunRow, 2, 1, 0, 1, 0, 0);
    MemoryStream whole(512);
    gun.write(whole, true);
    // The cuts fall one byte before the end, ten bytes before it and after the first twelve bytes,
    // so the reader runs out of data at different depths.
    for (uint32_t cut : {whole.size() - 1, whole.size() - 10, 12u}) {
        MemoryStream s(512);
        s.write(whole.data(), cut);
        s.rewind();
        EXPECT_EQ(readEquipmentItem(s, kSavingDataVersion), nullptr) << cut;
    }
    // State 9 lies beyond KnockedOut. This block has its full length, so the refusal has to come
    // from the value itself.
    gun.setState(DeployedWeaponState(9));
    MemoryStream bad(512);
    gun.write(bad, true);
    bad.rewind();
    EXPECT_EQ(readEquipmentItem(bad, kSavingDataVersion), nullptr);
}

}  // namespace
