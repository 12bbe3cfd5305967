// The byte layouts of the crater, tile-state, smoke and moving-puff records:
// the field order other programs' readers expect, the packed moving puff's
// ranges and what the older data versions' readers take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "journal/journal_test_support.h"
#include "journal/map_edit_records.h"
#include "journal/puff_records.h"

namespace {

// Tests look at the bytes after the common header through fieldsOf, then pass them to readBack,
// which puts a header back in front. Each test starts at the newest data version; one lowers it to
// reach the older readers.
class RecordLayouts : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        registerPuffRecords();
        env.setLoadedDataVersion(kNewestDataVersion);
    }
    // The record's bytes after its type byte and time.
    static std::vector<uint8_t> fieldsOf(const EventRecord& r) {
        MemoryStream s(256);
        r.write(s);
        // Four bytes are skipped: the type byte and three bytes of time.
        return std::vector<uint8_t>(s.data() + 4, s.data() + s.size());
    }
    static std::unique_ptr<EventRecord> readBack(uint8_t type, const std::vector<uint8_t>& fields,
                                                 uint32_t* unread = nullptr) {
        MemoryStream s(uint32_t(fields.size()) + 8);
        // The time createRecord expects first, as one byte and a 16-bit value. The type byte is
        // not written because it is passed as an argument.
        writeValues(s, uint8_t(0), uint16_t(500));
        if (!fields.empty()) s.write(fields.data(), uint32_t(fields.size()));
        s.rewind();
        std::unique_ptr<EventRecord> r(EventJournal::createRecord(s, type));
        if (unread) *unread = s.remaining();
        return r;
    }
    static float floatAt(const std::vector<uint8_t>& b, size_t at) {
        float v;
        // Copied instead of cast, because fields can start at offsets such as 2 or 6 that are not
        // aligned for a float.
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static int32_t intAt(const std::vector<uint8_t>& b, size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    // A puff with its values inside the packed ranges, so a test can push one field out and know
    // the rest are not the cause.
    static PuffRecord movingPuff() {
        PuffRecord p;
        p.type = PuffRecord::MovingPuff;
        p.position = Vec3(1234.5f, 876.25f, 12.0f);
        p.velocity = Vec3(3.0f, -4.0f, 1.5f);
        p.opacity = 0.6f;
        p.side = 1;
        p.sheet = 12;
        p.lifeMs = 16000;
        p.delayMs = 250;
        p.maxSize = 25.0f;
        p.growthKind = 3;
        p.blocksSight = 1;
        p.blocksSightAlways = 0;
        return p;
    }
    static const PuffRecord& puffOf(const EventRecord& r) { return static_cast<const PuffEventRecord&>(r).puff; }
};

TEST_F(RecordLayouts, CraterWritesTheDiameterBeforeThePoint) {
    CraterRecord c;
    c.diameter = 6.5f;
    c.position = Vec3(10.0f, 20.0f, 3.0f);
    const auto b = fieldsOf(c);
    // Four floats: the diameter at 0, then x, y and z at 4, 8 and 12.
    ASSERT_EQ(b.size(), 16u);
    EXPECT_FLOAT_EQ(floatAt(b, 0), 6.5f);
    EXPECT_FLOAT_EQ(floatAt(b, 4), 10.0f);
    EXPECT_FLOAT_EQ(floatAt(b, 12), 3.0f);
    auto back = readBack(CraterRecord::kType, b);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(static_cast<CraterRecord&>(*back).diameter, 6.5f);
    EXPECT_FLOAT_EQ(static_cast<CraterRecord&>(*back).position.y, 20.0f);
}

TEST_F(RecordLayouts, TileStateWritesTerrainHeightValueThenPosition) {
    TileRestoreRecord t;
    t.tile.terrain = 7;
    t.tile.height = 12.25f;
    t.tile.craterDepth = 2.5f;
    t.tile.x = 300;
    // Negative, to show that the position is stored signed.
    t.tile.y = -2;
    const auto b = fieldsOf(t);
    // The terrain takes two bytes, low byte first; two floats follow at 2 and 6, and two integers
    // at 10 and 14.
    ASSERT_EQ(b.size(), 2u + 4u * 4u);
    EXPECT_EQ(b[0] | (b[1] << 8), 7);
    EXPECT_FLOAT_EQ(floatAt(b, 2), 12.25f);
    EXPECT_FLOAT_EQ(floatAt(b, 6), 2.5f);
    EXPECT_EQ(intAt(b, 10), 300);
    EXPECT_EQ(intAt(b, 14), -2);
    auto back = readBack(TileRestoreRecord::kType, b);
    ASSERT_NE(back, nullptr);
    const TileRestore& r = static_cast<TileRestoreRecord&>(*back).tile;
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, -2);
    EXPECT_FLOAT_EQ(r.craterDepth, 2.5f);
}

TEST_F(RecordLayouts, SmokeWritesSizePositionVelocity) {
    for (uint8_t type : {uint8_t(PuffRecord::BlackSmoke), uint8_t(PuffRecord::GraySmoke)}) {
        PuffRecord p;
        p.type = PuffRecord::Type(type);
        p.opacity = 0.75f;
        p.position = Vec3(1.0f, 2.0f, 3.0f);
        p.velocity = Vec3(4.0f, 5.0f, 6.0f);
        const auto b = fieldsOf(*makePuffEventRecord(p));
        // Seven floats: the puff's opacity at 0, the position from 4 and the velocity from 16,
        // which puts velocity.z at 24.
        ASSERT_EQ(b.size(), 28u);
        EXPECT_FLOAT_EQ(floatAt(b, 0), 0.75f);
        EXPECT_FLOAT_EQ(floatAt(b, 4), 1.0f);
        EXPECT_FLOAT_EQ(floatAt(b, 24), 6.0f);
        auto back = readBack(type, b);
        ASSERT_NE(back, nullptr) << int(type);
        EXPECT_EQ(back->type(), type);
        EXPECT_FLOAT_EQ(puffOf(*back).opacity, 0.75f);
        EXPECT_FLOAT_EQ(puffOf(*back).velocity.y, 5.0f);
    }
}

TEST_F(RecordLayouts, MovingPuffIsEighteenPackedBytesWithinItsSteps) {
    const PuffRecord p = movingPuff();
    const auto b = fieldsOf(*makePuffEventRecord(p));
    ASSERT_EQ(b.size(), 18u);
    // Flags A and B, side 1, sheet 12 in the first byte.
    EXPECT_EQ(b[0], 0b1'0'01'1100);
    auto back = readBack(PuffRecord::MovingPuff, b);
    ASSERT_NE(back, nullptr);
    const PuffRecord& r = puffOf(*back);
    EXPECT_EQ(r.side, 1u);
    EXPECT_EQ(r.sheet, 12u);
    EXPECT_EQ(r.growthKind, 3u);
    EXPECT_EQ(r.lifeMs, 16000u);
    EXPECT_EQ(r.delayMs, 250u);
    EXPECT_EQ(r.blocksSight, 1);
    EXPECT_EQ(r.blocksSightAlways, 0);
    // Seven bits give 127 steps, and rounding may be off by half of one. 0.6 * 127 = 76.2 is
    // stored as 76 and reads back as about 0.598.
    EXPECT_NEAR(r.opacity, 0.6f, 0.5f / 127);
    EXPECT_NEAR(r.maxSize, 25.0f, 0.12f);
    // One step of an 18-bit value over -1000 to 9001 is about 0.038 m. The height has 17 bits over
    // -1 to 2000, and each velocity component 8 bits over -20 to 20.
    EXPECT_NEAR(r.position.x, 1234.5f, 10001.0f / 262143);
    EXPECT_NEAR(r.position.y, 876.25f, 10001.0f / 262143);
    EXPECT_NEAR(r.position.z, 12.0f, 2001.0f / 131071);
    EXPECT_NEAR(r.velocity.x, 3.0f, 40.0f / 255);
    EXPECT_NEAR(r.velocity.y, -4.0f, 40.0f / 255);
}

TEST_F(RecordLayouts, MovingPuffFieldsAreHeldToTheirRanges) {
    struct Case {
        const char* what;
        void (*change)(PuffRecord&);
        bool (*holds)(const PuffRecord&);
    };
    // Values out of range are moved to the nearest end of the range instead of being refused. The
    // ends are themselves steps, so 0.01 is enough here although a step in x is wider than that.
    const Case cases[] = {
        {"size 200 is stored as 143.999", [](PuffRecord& p) { p.maxSize = 200.0f; },
         [](const PuffRecord& r) { return std::fabs(r.maxSize - 143.999f) < 0.01f; }},
        {"3000 m up is stored at 2000 m", [](PuffRecord& p) { p.position.z = 3000.0f; },
         [](const PuffRecord& r) { return std::fabs(r.position.z - 2000.0f) < 0.01f; }},
        {"below the ground is stored at -1 m", [](PuffRecord& p) { p.position.z = -50.0f; },
         [](const PuffRecord& r) { return std::fabs(r.position.z + 1.0f) < 0.01f; }},
        {"x -2000 is stored at -1000", [](PuffRecord& p) { p.position.x = -2000.0f; },
         [](const PuffRecord& r) { return std::fabs(r.position.x + 1000.0f) < 0.01f; }},
        {"a fast puff is stored at 20 m/s", [](PuffRecord& p) { p.velocity.z = 90.0f; },
         [](const PuffRecord& r) { return std::fabs(r.velocity.z - 20.0f) < 0.01f; }},
        {"a negative size is stored as 0", [](PuffRecord& p) { p.maxSize = -4.0f; },
         [](const PuffRecord& r) { return r.maxSize == 0.0f; }},
    };
    for (const Case& c : cases) {
        // A new puff for each case, so that just one field is out of range.
        PuffRecord p = movingPuff();
        c.change(p);
        auto back = readBack(PuffRecord::MovingPuff, fieldsOf(*makePuffEventRecord(p)));
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_TRUE(c.holds(puffOf(*back))) << c.what;
    }
}

TEST_F(RecordLayouts, OlderVersionsReadTheirMovingPuffLayouts) {
    struct Case {
        uint32_t version;
        uint32_t bytes;
        float velocityLimit;
    };
    // The packed groups of the older versions, built field by field.
    const Case cases[] = {{152, 18, 15.0f}, {137, 18, 15.0f}, {136, 17, 15.0f}, {131, 17, 15.0f},
                          {130, 17, 15.0f}, {38, 17, 15.0f},  {37, 17, 15.0f},  {22, 17, 15.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const bool wideMap = c.version >= 137;
        const float mapMax = c.version >= 137 ? 9001.0f : c.version >= 131 ? 8001.0f : 4000.0f;
        MemoryStream s(64);
        // Bit fields have no markers, so the order and widths of these writes must match the
        // reader exactly; one wrong width would shift each field after it.
        if (c.version >= 23) s.writeBits(1, 1);  // flag A
        s.writeBits(1, 1);                       // flag B
        if (c.version >= 38) s.writeBits(0, 2);
        // Before version 38 there is no side, and the sheet and the growth kind each take one of
        // its two bits, so the group keeps its length.
        s.writeBits(5, c.version >= 38 ? 4 : 5);
        s.writeBits(2, c.version >= 38 ? 3 : 4);
        s.writeBits(9000, 22);
        // Version 22 has no flag A, and its bit goes to the delay, which is 19 bits wide there.
        s.writeBits(100, c.version >= 23 ? 18 : 19);
        s.writeQuantized(7, 0.5f, 0.0f, 1.0f);
        // The field holds the square root of the size: 3.0 written here must read back as 9.0.
        // Half a step is 12 / 511 / 2, about 0.012, which near 3 moves the square by about 0.07,
        // within the 0.1 allowed below.
        s.writeQuantized(9, 3.0f, 0.0f, 12.0f);
        s.writeQuantized(wideMap ? 18 : 17, 500.0f, wideMap ? -1000.0f : -1.0f, mapMax);
        s.writeQuantized(wideMap ? 18 : 17, 600.0f, wideMap ? -1000.0f : -1.0f, mapMax);
        // The narrow form has 11 bits over -1 to 30, a step of about 0.015, hence the tolerance of
        // 0.02 below.
        s.writeQuantized(wideMap ? 17 : 11, 10.0f, -1.0f, wideMap ? 2000.0f : 30.0f);
        s.writeQuantized(8, 15.0f, -c.velocityLimit, c.velocityLimit);
        // Zero falls between two steps of this range (127.5 of 255), so it cannot come back
        // exactly. The checks below use only x and z, which lie on the range's ends.
        s.writeQuantized(8, 0.0f, -c.velocityLimit, c.velocityLimit);
        s.writeQuantized(8, -15.0f, -c.velocityLimit, c.velocityLimit);
        // The wide layout adds up to 144 bits, 18 bytes, and the narrow ones to 136 bits, 17
        // bytes.
        ASSERT_TRUE(s.flushBits(c.bytes));
        std::vector<uint8_t> b(s.data(), s.data() + s.size());
        env.setLoadedDataVersion(c.version);
        uint32_t unread = 99;
        auto back = readBack(PuffRecord::MovingPuff, b, &unread);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(unread, 0u);
        const PuffRecord& r = puffOf(*back);
        // Where the file stores no side the reader fills in 2, as it does for older foam records.
        EXPECT_EQ(r.side, c.version >= 38 ? 0u : 2u);
        EXPECT_EQ(r.blocksSight, 1);
        EXPECT_EQ(r.sheet, 5u);
        EXPECT_EQ(r.growthKind, 2u);
        EXPECT_EQ(r.lifeMs, 9000u);
        EXPECT_EQ(r.delayMs, 100u);
        EXPECT_NEAR(r.maxSize, 9.0f, 0.1f);
        EXPECT_NEAR(r.position.x, 500.0f, 0.1f);
        EXPECT_NEAR(r.position.y, 600.0f, 0.1f);
        EXPECT_NEAR(r.position.z, 10.0f, 0.02f);
        EXPECT_NEAR(r.velocity.x, 15.0f, 0.01f);
        EXPECT_NEAR(r.velocity.z, -15.0f, 0.01f);
    }
    env.setLoadedDataVersion(16);
    // Forty bytes are more than any layout above needs, so it is the version that is refused, not
    // the length.
    EXPECT_EQ(readBack(PuffRecord::MovingPuff, std::vector<uint8_t>(40, 0)), nullptr);
}

TEST_F(RecordLayouts, AMovingPuffWithAnUnknownSheetOrCutShortDoesNotRead) {
    PuffRecord p = movingPuff();
    // 14 fits the sheet's four bits, so the record is written at full length and the reader has to
    // check the number itself.
    p.sheet = 14;
    EXPECT_EQ(readBack(PuffRecord::MovingPuff, fieldsOf(*makePuffEventRecord(p))), nullptr);
    auto whole = fieldsOf(*makePuffEventRecord(movingPuff()));
    // Leaves 17 of the 18 bytes, the length of the older layouts, which the newest version must
    // not accept.
    whole.pop_back();
    EXPECT_EQ(readBack(PuffRecord::MovingPuff, whole), nullptr);
}

}  // namespace
