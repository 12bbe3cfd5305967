// Equipment items: gear and kit bits, grenades and carried items with their
// ids and records, and the equipment reader.
#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/items/gear_records.h"
#include "weapons/items/grenade.h"

namespace {

// Checks how grenades, carried items and the gear and kit flags are packed into records, read back
// and given weights, values and ids. The record tests write into a MemoryStream, rewind it, then
// read through a single type's reader or through readEquipmentItem, which picks the type from a
// leading kind byte. Ids come from registries shared by the whole process, so the fixture empties
// them around each test; expectations such as a first id of 1 depend on that.
class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override { clearAllIdRegistries(); }
    void TearDown() override { clearAllIdRegistries(); }
};

}  // namespace

TEST_F(ItemsTest, GearSinglesAreWrittenAsOneBitAndReadBackAsNone) {
    GearRecord g;
    g.singles = 5;
    g.itemD = true;
    g.count4 = 9;
    g.pairs = 17;
    MemoryStream s(16);
    writeGearFlags(g, s);
    ASSERT_EQ(s.size(), 2u);
    // itemA itemB singles itemC itemD count4 pairs: 0 0 1 0 1 1001 10001 + pad
    EXPECT_EQ(s.data()[0], 0x2Cu);
    EXPECT_EQ(s.data()[1], 0xC4u);
    s.rewind();
    GearRecord back;
    // Preset to a nonzero count so that the 0 below proves the reader overwrites the field instead
    // of leaving it alone.
    back.singles = 3;
    ASSERT_TRUE(readGearFlags(back, s, 155));
    EXPECT_EQ(back.singles, 0);
    EXPECT_TRUE(back.itemD);
    EXPECT_FALSE(back.itemA);
    EXPECT_EQ(back.count4, 9u);
    EXPECT_EQ(back.pairs, 17);
}

// Version 140 packs five flags and a three-bit count into one byte, then a whole byte for pairs.
// 0xC7 is 1 1 0 0 0 111, giving itemA, itemB and a count of 7; 0xFF read as signed is -1.
TEST_F(ItemsTest, OldGearRecordsTakeThreeCountBitsAndASignedPairsByte) {
    const uint8_t bytes[] = {0xC7, 0xFF};  // itemA, itemB, (singles 0), itemC 0, itemD 0, count4 111
    MemoryStream s(4);
    s.write(bytes, 2);
    s.rewind();
    GearRecord g;
    ASSERT_TRUE(readGearFlags(g, s, 140));
    EXPECT_TRUE(g.itemA && g.itemB);
    EXPECT_EQ(g.count4, 7u);
    EXPECT_EQ(g.pairs, -1);
    // With only the flag byte present, the pairs byte is missing and the read has to report
    // failure.
    MemoryStream cut(4);
    cut.write(bytes, 1);
    cut.rewind();
    EXPECT_FALSE(readGearFlags(g, cut, 140));
}

TEST_F(ItemsTest, GearAndKitFigures) {
    GearRecord g;
    g.itemA = g.itemC = true;
    g.singles = 2;
    g.pairs = 1;
    g.count4 = 1;
    EXPECT_NEAR(gearRecordWeight(g), 1.4514956 + 0.4535924 + 2 * 0.4535924 + 2 * 0.4535924, 1e-5);
    EXPECT_NEAR(gearRecordValue(g), 0.02 + 0.01 + 0.5 + 0.04 + 0.03, 1e-6);
    KitFlags k;
    k.flagD = true;
    EXPECT_FLOAT_EQ(kitFlagsValue(k), 0.03f);
    k.flagB = true;
    EXPECT_FLOAT_EQ(kitFlagsValue(k), 0.04f);
    EXPECT_NEAR(kitFlagsWeight(k), 0.29937098 + 0.40823315, 1e-6);
    MemoryStream s(4);
    writeKitFlags(k, s);
    ASSERT_EQ(s.size(), 1u);
    // The flags fill the byte from the top bit down: 0 1 0 1 and four bits of padding make 0x50.
    EXPECT_EQ(s.data()[0], 0x50u);
    s.rewind();
    KitFlags back;
    ASSERT_TRUE(readKitFlags(back, s));
    EXPECT_TRUE(back.flagB && back.flagD && !back.flagA && !back.flagC);
}

TEST_F(ItemsTest, GrenadeTableFigures) {
    // The second argument scales the row's 34.3 distance: 2 gives 0.7 of it (24.01), 1 gives 0.85
    // and 7 the full figure.
    EXPECT_NEAR(grenadeThrowDistance(2, 2), 24.01f, 1e-4);
    EXPECT_NEAR(grenadeThrowDistance(2, 1), 34.3f * 0.85f, 1e-4);
    EXPECT_FLOAT_EQ(grenadeThrowDistance(2, 7), 34.3f);
    for (uint32_t row = 5; row <= 12; ++row) EXPECT_TRUE(grenadeDoesNotDetonate(row)) << row;
    for (uint32_t row : {1u, 2u, 3u, 4u, 13u, 14u}) EXPECT_FALSE(grenadeDoesNotDetonate(row)) << row;
    EXPECT_EQ(grenadeImpactValue(2, 0.5f), 0.0f);
    // Id 0 stays at row 0, while an id as far out as 1000 comes back as row 1, not as an error.
    struct IdCase {
        uint32_t id, row;
    } ids[] = {{3, 5}, {10, 2}, {20, 14}, {29, 1}, {30, 6}, {0, 0}, {5, 1}, {31, 1}, {1000, 1}};
    for (const IdCase& c : ids) EXPECT_EQ(grenadeRowById(c.id), c.row) << c.id;
}

TEST_F(ItemsTest, GrenadeIdsRiseAboveALoadedOne) {
    Grenade first(2, 0);
    EXPECT_EQ(first.id(), 1u);
    MemoryStream s(32);
    writeU16(s, 0);    // owner
    writeU8(s, 4);     // nation
    writeU16(s, 500);  // item id
    writeU16(s, 26);   // grenade id: row 3
    s.rewind();
    std::unique_ptr<Grenade> loaded = Grenade::read(s, 155);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id(), 500u);
    EXPECT_EQ(loaded->type, 3u);
    EXPECT_EQ(loaded->nation, 4u);
    EXPECT_EQ(grenadeRegistry.find(500), loaded.get());
    // Loading id 500 moves the counter past it, so the next new grenade gets 501 and not 2.
    // Without that, later grenades could run into loaded ids.
    Grenade next(2, 0);
    EXPECT_EQ(next.id(), 501u);
    loaded.reset();
    EXPECT_EQ(grenadeRegistry.find(500), nullptr);
}

// The record carries the id of a grenade that still exists. The load succeeds, but the registry
// keeps pointing at the first holder, both while the copy lives and after it is destroyed.
TEST_F(ItemsTest, ALoadedIdNeverTakesOverALiveEntry) {
    Grenade live(2, 0);
    MemoryStream s(32);
    writeU16(s, 0);
    writeU8(s, 0);
    writeU16(s, uint16_t(live.id()));
    writeU16(s, 10);
    s.rewind();
    std::unique_ptr<Grenade> copy = Grenade::read(s, 155);
    ASSERT_TRUE(copy);
    EXPECT_EQ(grenadeRegistry.find(live.id()), &live);
    copy.reset();  // leaving does not remove the live grenade's entry
    EXPECT_EQ(grenadeRegistry.find(live.id()), &live);
}

TEST_F(ItemsTest, IdsThatWouldNotFitTheirRecordAreRefused) {
    grenadeRegistry.noteLoadedId(65534);  // the next is 65535, which reads back as "none"
    Grenade g(2, 0);
    EXPECT_EQ(g.id(), kNoItemId);
    // A refused id leaves the grenade usable but unregistered, and it goes into a record as 0.
    EXPECT_FALSE(g.idHandle.registered());
    EXPECT_EQ(g.idHandle.wire(), 0u);
    EXPECT_EQ(grenadeRegistry.size(), 0u);
    clearAllIdRegistries();  // a new battle starts the ids again
    Grenade h(2, 0);
    EXPECT_EQ(h.id(), 1u);
}

TEST_F(ItemsTest, RecordsRoundTripThroughTheEquipmentReader) {
    Grenade g(14, 3);
    CarriedItem tripod(2, 1);
    MemoryStream s(64);
    g.write(s, true);
    tripod.write(s, true);
    const uint32_t gid = uint32_t(g.id()), tid = uint32_t(tripod.id());
    // The originals are still alive, so their entries must go first; otherwise the loaded items
    // could not register under the same ids.
    clearAllIdRegistries();
    s.rewind();
    std::unique_ptr<Item> a = readEquipmentItem(s, 155);
    std::unique_ptr<Item> b = readEquipmentItem(s, 155);
    auto* ga = dynamic_cast<Grenade*>(a.get());
    auto* cb = dynamic_cast<CarriedItem*>(b.get());
    ASSERT_TRUE(ga && cb);
    EXPECT_EQ(ga->type, 14u);
    EXPECT_EQ(ga->nation, 3u);
    EXPECT_EQ(ga->id(), gid);
    EXPECT_EQ(cb->type, 2u);
    EXPECT_EQ(cb->id(), tid);
    EXPECT_FLOAT_EQ(cb->weight(true), 19.958065f);
    std::string name = "x";
    EXPECT_FALSE(cb->modelName(name));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(s.remaining(), 0u);
}

// Version 118 goes straight from the owner to the item id. The record is 7 bytes; a reader
// expecting a nation byte would need 8 and run out in the type.
TEST_F(ItemsTest, OlderRecordsHaveNoNationByte) {
    MemoryStream s(16);
    writeU8(s, 0);  // carried item
    writeU16(s, 0);
    writeU16(s, 7);
    writeU16(s, 5);
    s.rewind();
    std::unique_ptr<Item> item = readEquipmentItem(s, 118);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->nation, 0u);
    EXPECT_EQ(static_cast<CarriedItem&>(*item).type, 5u);
}

// Full records here are kind, owner (2 bytes), nation, item id (2) and type (2), low byte first,
// so {38, 0} is type 38.
TEST_F(ItemsTest, BadEquipmentRecordsFailTheLoad) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown kind", {9, 0, 0, 0, 1, 0, 2, 0}},
        {"weapon kind without a reader", {2, 0, 0, 0, 1, 0, 2, 0}},
        {"cut short", {1, 0, 0, 0, 1}},
        {"carried type past the table", {0, 0, 0, 0, 1, 0, 38, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        MemoryStream s(16);
        if (!c.bytes.empty()) s.write(c.bytes.data(), uint32_t(c.bytes.size()));
        s.rewind();
        EXPECT_EQ(readEquipmentItem(s, 155), nullptr) << c.what;
    }
    // A failed load must not leave an id registered for an item that was never handed out.
    EXPECT_EQ(grenadeRegistry.size(), 0u);
    EXPECT_EQ(carriedItemRegistry.size(), 0u);
}

TEST_F(ItemsTest, OwnersWithoutAModel) {
    CarriedItem c(1, 0);
    Soldier* someone = reinterpret_cast<Soldier*>(&c);  // only compared, never used
    // Null here does not mean failure: the owner is set and cleared all the same.
    EXPECT_EQ(c.setOwner(someone), nullptr);
    EXPECT_EQ(c.owner, someone);
    EXPECT_EQ(c.clearOwner(), nullptr);
    EXPECT_EQ(c.owner, nullptr);
}
