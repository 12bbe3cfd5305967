/*
 * Follows a bridge through damage, collapse, saving and loading. Blasts add to its damage until
 * the strength in its table row is passed; the fall is then reported through the BridgeEvents
 * interface, which the tests replace with a recorder. The saved form is checked in both its
 * present and an older layout, and then with bytes altered or cut off, where load has to return
 * null. Those tests compute byte offsets from the size of the WorldObject part, so they depend on
 * the order in which the fields are written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "structures/bridge.h"

namespace {

BridgeRecord bridgeRecord(int32_t kind, bool destroyed = false) {
    BridgeRecord r;
    r.type = kind;
    r.x = 5;
    r.y = 6;
    r.direction = 3;
    r.flag = destroyed;
    return r;
}

// Counts what a bridge reports. The two switches decide how the bridge sees the journal: whether
// one is recorded, and whether it is replayed from the start of the turn.
struct BridgeWatch : BridgeEvents {
    bool journal = true;
    bool turnStart = false;
    int destroyedCalls = 0;
    int puffs = 0;
    std::vector<std::pair<uint16_t, bool>> records;
    bool recordsJournal() const override { return journal; }
    bool replaysFromTurnStart() const override { return turnStart; }
    void bridgeDestroyed(Bridge&) override { ++destroyedCalls; }
    void destructionPuff(const Vec3&, const Vec3&, uint32_t sheet, uint32_t) override {
        // The sheet is checked on every puff, so one outside 11 to 13 fails whichever test caused
        // it.
        EXPECT_GE(sheet, 11u);
        EXPECT_LE(sheet, 13u);
        ++puffs;
    }
    void postBridgeRecord(uint16_t index, bool destroyed, bool) override { records.push_back({index, destroyed}); }
};

}  // namespace

TEST(BridgeState, BlastsDestroyWhatIsNotIndestructible) {
    Bridge b(bridgeRecord(0), 2);  // wooden foot bridge, strength 7
    BridgeWatch watch;
    // Damage adds up: 5.0 stays below the strength of 7, and the further 2.5 makes 7.5 and brings
    // the bridge down.
    b.applyBlastDamage(b.position, 5.0f, watch);
    EXPECT_EQ(b.destroyed, 0);
    b.applyBlastDamage(b.position, 2.5f, watch);
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(watch.destroyedCalls, 1);
    // The deck is 16 m long, hence 16 x 2 = 32.
    EXPECT_EQ(watch.puffs, 32);  // two per metre of deck
    ASSERT_EQ(watch.records.size(), 1u);
    EXPECT_EQ(watch.records[0], (std::pair<uint16_t, bool>{2, true}));
    // Once down, nothing more.
    b.applyBlastDamage(b.position, 50.0f, watch);
    EXPECT_EQ(watch.destroyedCalls, 1);
    Vec3 p = b.position;
    EXPECT_FALSE(b.deckHeightAt(p, true));

    Bridge arnhem(bridgeRecord(22), 0);
    // An indestructible row takes no damage at all, so nothing builds up however large the blast.
    arnhem.applyBlastDamage(arnhem.position, 1e9f, watch);
    EXPECT_EQ(arnhem.destroyed, 0);
    EXPECT_FLOAT_EQ(arnhem.damage, 0.0f);

    // Replays from the turn's start see it standing first.
    Bridge again(bridgeRecord(0), 4);
    BridgeWatch replay;
    replay.turnStart = true;
    again.applyBlastDamage(again.position, 8.0f, replay);
    // A fall posts a second record in this mode, for the same index but with the bridge standing.
    ASSERT_EQ(replay.records.size(), 2u);
    EXPECT_EQ(replay.records[1], (std::pair<uint16_t, bool>{4, false}));
}

TEST(BridgeState, BlastPressureIsTakenAtTheNearestPointOfTheDeck) {
    Bridge b(bridgeRecord(1), 0);  // 16 m steel, strength 38
    b.deckLevel = 0.0f;
    BridgeWatch watch;
    // Static, so that the lambda can write to it without a capture.
    static float nearest = -1.0f;
    auto pressure = [](float, float d, float minimum) {
        nearest = d;
        EXPECT_FLOAT_EQ(minimum, 6.0f);
        return 10.0f;
    };
    const Vec3 end = b.localToWorld(16.0f, 1.8f);
    // The blast is 3 m straight above the deck's end, so the nearest deck point is that end and
    // the distance is 3, not the longer way to the middle.
    b.applyBlast(end + Vec3(0.0f, 0.0f, 3.0f), 5.0f, pressure, watch);
    EXPECT_NEAR(nearest, 3.0f, 1e-3f);
    // With a pressure of 10 this is 0.06 x 39.81, about 2.39, far below the strength of 38.
    EXPECT_NEAR(b.damage, 0.06f * std::pow(10.0f, 1.6f), 1e-3f);
}

TEST(BridgeState, DeckHeightsAndLocalPoints) {
    Bridge b(bridgeRecord(1), 0);
    b.deckLevel = 12.0f;
    Vec3 on = b.localToWorld(8.0f, 1.0f);
    on.z = 40.0f;
    // The height is written into the point itself: z goes from 40 to the deck level of 12, while a
    // miss is told by the return value.
    EXPECT_TRUE(b.deckHeightAt(on, true));
    EXPECT_FLOAT_EQ(on.z, 12.0f);
    Vec3 off = b.localToWorld(8.0f, 1.0f) + Vec3(30.0f, 30.0f, 0.0f);
    EXPECT_FALSE(b.deckHeightAt(off, true));
    // Beyond the ends the deck-local point stays on the deck.
    float x = 0.0f, y = 0.0f;
    // Adding the whole deck vector to the far end gives a point at local x = 32, which is clamped
    // to 16.
    b.worldToLocal(b.localToWorld(16.0f, 1.0f) + (b.localToWorld(16.0f, 1.0f) - b.localToWorld(0.0f, 1.0f)), x, y);
    EXPECT_FLOAT_EQ(x, 16.0f);
    EXPECT_EQ(b.cellAtLocal(15.0f, 1.0f), 0);  // segment 0 lies at the far end
    EXPECT_EQ(b.cellAtLocal(1.0f, 1.0f), 1);
}

TEST(BridgeState, SavedRecordsAndTheirVersions) {
    Bridge b(bridgeRecord(8, true), 7);
    // More than 65535, so a first cell cut to 16 bits would not come back the same.
    b.firstCell = 70000;
    b.deckLevel = 3.5f;
    MemoryStream s(256);
    b.save(s);
    s.seek(0, kSeekStart);
    auto r = Bridge::load(s, kMapDataVersion);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, 7u);
    EXPECT_EQ(r->kind, 8u);
    EXPECT_EQ(r->destroyed, 1);
    EXPECT_EQ(r->firstCell, 70000);
    EXPECT_FLOAT_EQ(r->damage, b.damage);
    EXPECT_FLOAT_EQ(r->deckLevel, 3.5f);
    // The angle is compared by cosine and sine, as two yaws a full turn apart are the same
    // direction.
    EXPECT_NEAR(std::cos(r->yaw), std::cos(b.yaw), 1e-5f);
    EXPECT_NEAR(std::sin(r->yaw), std::sin(b.yaw), 1e-5f);
    MemoryStream again(256);
    r->save(again);
    ASSERT_EQ(again.size(), s.size());

    // An old file: a 16-bit first cell, no damage (destroyed: just past the
    // strength), no deck level.
    MemoryStream wo(256);
    // The old layout is built by hand: the WorldObject part, then index, first cell, cell count
    // and kind in 16 bits each, and one byte for destroyed.
    static_cast<const WorldObject&>(b).save(wo);
    MemoryStream old(256);
    old.write(wo.data(), wo.size());
    writeU16(old, 7);
    writeU16(old, 1234);
    writeU16(old, uint16_t(b.cellCount));
    writeU16(old, 8);
    writeU8(old, 1);
    old.seek(0, kSeekStart);
    r = Bridge::load(old, 74);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->firstCell, 1234);
    EXPECT_FLOAT_EQ(r->damage, r->row().strength + 1.0f);
    EXPECT_FLOAT_EQ(r->deckLevel, -1.0f);

    // A kind beyond the table, or a cell count that does not fit it, is refused;
    // so is every record cut short.
    std::vector<uint8_t> bytes(s.data(), s.data() + s.size());
    // Skips the index (2 bytes), the first cell (4) and the cell count (2); two bytes before the
    // kind is therefore the cell count.
    const size_t kindAt = wo.size() + 2 + 4 + 2;
    for (auto [offset, value] : {std::pair<size_t, uint8_t>{kindAt, 53}, {kindAt - 2, 9}}) {
        std::vector<uint8_t> bad = bytes;
        bad[offset] = value;
        MemoryStream t(256);
        t.write(bad.data(), uint32_t(bad.size()));
        t.seek(0, kSeekStart);
        EXPECT_EQ(Bridge::load(t, kMapDataVersion), nullptr) << offset;
    }
    // Each proper prefix is tried, from the empty stream to one byte short of the full record.
    for (size_t n = 0; n < bytes.size(); ++n) {
        MemoryStream t(256);
        t.write(bytes.data(), uint32_t(n));
        t.seek(0, kSeekStart);
        EXPECT_EQ(Bridge::load(t, kMapDataVersion), nullptr) << n;
    }
}

// A position that is no number (its route key would convert NaN to an
// integer), damage that is none and a deck level outside the world are
// refused at the reader with their reason.
TEST(BridgeState, OutOfRangeNumbersAreRefused) {
    Bridge b(bridgeRecord(8), 7);
    // Ordinary finite values, so that the one patched number is the only reason for a refusal.
    b.position = Vec3(300.0f, 400.0f, 2.0f);
    MemoryStream s(256);
    b.save(s);
    MemoryStream wo(256);
    static_cast<const WorldObject&>(b).save(wo);
    const std::vector<uint8_t> bytes(s.data(), s.data() + s.size());
    // After the WorldObject part come index, first cell, cell count, kind and the destroyed byte,
    // 11 bytes in all; damage follows as a 4-byte float and the deck level after it.
    const size_t damageAt = wo.size() + 2 + 4 + 2 + 2 + 1, deckAt = damageAt + 4;
    struct Case {
        size_t offset;
        float value;
    };
    const Case cases[] = {
        {12, NAN}, {16, INFINITY}, {8, 1e12f}, {damageAt, NAN}, {deckAt, INFINITY}, {deckAt, -1e9f},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        MemoryStream t(256);
        t.write(bad.data(), uint32_t(bad.size()));
        t.seek(0, kSeekStart);
        // Cleared before each load, or a reason left by the previous case would satisfy the check
        // below.
        clearRecordRefusal();
        EXPECT_EQ(Bridge::load(t, kMapDataVersion), nullptr) << c.offset << " " << c.value;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.offset;
    }
}

TEST(BridgeState, JournalRecordOfAFall) {
    MemoryStream s(8);
    writeBridgeRecord(s, 517, true);
    writeBridgeRecord(s, 3, false);
    // Two bytes a record: the index and the destroyed flag share 16 bits. 517 needs more than
    // eight of them, which shows the index is not cut to a byte.
    EXPECT_EQ(s.size(), 4u);
    s.seek(0, kSeekStart);
    uint16_t index = 0;
    bool destroyed = false;
    ASSERT_TRUE(readBridgeRecord(s, index, destroyed));
    EXPECT_EQ(index, 517);
    EXPECT_TRUE(destroyed);
    ASSERT_TRUE(readBridgeRecord(s, index, destroyed));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(destroyed);
    // At the end of the stream the reader reports failure rather than a made-up record.
    EXPECT_FALSE(readBridgeRecord(s, index, destroyed));
}
