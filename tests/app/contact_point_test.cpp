// Packed contact points: clamping of position and height, the 4 ms time step,
// and the seven- and eight-byte forms by data version.
#include <gtest/gtest.h>

#include "app/contact_point.h"
#include "scenario/game_files.h"
#include "core/io/stream.h"

namespace {

// Ground that rises 1 m for every 100 m of x.
class Slope : public HeightField {
public:
    float heightAt(float x, float) const override { return x / 100.0f; }
};

class ContactPointTest : public ::testing::Test {
protected:
    void SetUp() override { GameFiles::fileVersion = kCurrentDataVersion; }
    void TearDown() override { GameFiles::fileVersion = kCurrentDataVersion; }

    ContactPoint roundTrip(const ContactPoint& p, bool packed, uint32_t* bytes = nullptr) {
        MemoryStream s(32);
        p.write(s, packed, &ground);
        if (bytes) *bytes = s.size();
        s.seek(0, kSeekStart);
        ContactPoint r;
        EXPECT_TRUE(r.read(s, packed, &ground));
        return r;
    }
    Slope ground;
};

TEST_F(ContactPointTest, PackedPointsClampToTheirRanges) {
    struct Case {
        float x, y, zAboveGround;
        float expectX, expectY, expectAbove;
    };
    for (const Case& c : {Case{500, 600, 50, 500, 600, 30},       // 50 m up is stored 30 m up
                          Case{500, 600, -7, 500, 600, -1},       // below ground: 1 m below
                          Case{-50, 9000, 2, -1, 8001, 2},        // outside the map: nearest bound
                          Case{1234.5f, 77.25f, 0, 1234.5f, 77.25f, 0}}) {
        ContactPoint p;
        p.x = c.x;
        p.y = c.y;
        p.z = ground.heightAt(c.x, c.y) + c.zAboveGround;
        p.time = 1000;
        uint32_t bytes = 0;
        ContactPoint r = roundTrip(p, true, &bytes);
        EXPECT_EQ(bytes, 8u);
        EXPECT_NEAR(r.x, c.expectX, 0.07f) << c.x;
        EXPECT_NEAR(r.y, c.expectY, 0.07f) << c.y;
        EXPECT_NEAR(r.z - ground.heightAt(r.x, r.y), c.expectAbove, 0.07f) << c.zAboveGround;
    }
}

TEST_F(ContactPointTest, TimeKeepsFourMillisecondStepsAndNeverReadsAsZero) {
    struct Case {
        uint32_t written, read;
        bool packed;
    };
    for (const Case& c : {Case{6, 4, true}, Case{0, 1, true}, Case{3, 1, true}, Case{4, 4, true},
                          Case{0, 1, false}, Case{6, 6, false}, Case{0xFFFFFFFFu, (1u << 26) - 4, true}}) {
        ContactPoint p;
        p.x = p.y = 10;
        p.time = c.written;
        EXPECT_EQ(roundTrip(p, c.packed).time, c.read) << c.written << (c.packed ? " packed" : " plain");
    }
}

// Packing began with data version 92: an entry read as packed from an older file is
// the plain 16-byte form, its height taken as stored (not over the ground) and a time
// of 0 read as 1. The packed forms start at 92 (seven bytes) and 131 (eight).
TEST_F(ContactPointTest, PackedEntriesOfFilesBeforeVersion92AreThePlainForm) {
    struct Case {
        int32_t version;
        uint32_t bytes;
    };
    for (const Case& c : {Case{0, 16}, Case{91, 16}, Case{92, 7}, Case{130, 7}, Case{131, 8}}) {
        SCOPED_TRACE(c.version);
        MemoryStream s(32);
        if (c.bytes == 16) {
            writeF32(s, 123.5f);
            writeF32(s, 77.25f);
            writeF32(s, 5.0f);
            writeU32(s, 0);
        } else {
            const bool current = c.bytes == 8;
            const float top = current ? 8001.0f : 4000.0f;
            s.writeQuantized(current ? 16 : 12, 123.5f, -1.0f, top);
            s.writeQuantized(current ? 16 : 12, 77.25f, -1.0f, top);
            s.writeQuantized(8, 5.0f - ground.heightAt(123.5f, 77.25f), -1.0f, 30.0f);
            s.writeBits(0, 24);
            s.flushBits(c.bytes);
        }
        s.write("\x7F\x7F", 2);  // the next entry stays unread
        s.seek(0, kSeekStart);
        GameFiles::fileVersion = c.version;
        ContactPoint r;
        ASSERT_TRUE(r.read(s, true, &ground));
        EXPECT_EQ(s.tell(), c.bytes);
        const float step = c.bytes == 16 ? 0.0f : (c.bytes == 8 ? 0.07f : 1.0f);
        EXPECT_NEAR(r.x, 123.5f, step);
        EXPECT_NEAR(r.y, 77.25f, step);
        EXPECT_NEAR(r.z, 5.0f, c.bytes == 16 ? 0.0f : 0.2f);
        EXPECT_EQ(r.time, 1u);
    }
}

TEST_F(ContactPointTest, OlderFilesReadTheirOwnForms) {
    // Version 120: seven bytes, x and y in 12 bits over [-1, 4000].
    MemoryStream s(16);
    s.writeQuantized(12, 2000.0f, -1.0f, 4000.0f);
    s.writeQuantized(12, 3000.0f, -1.0f, 4000.0f);
    s.writeQuantized(8, 5.0f, -1.0f, 30.0f);
    s.writeBits(250, 24);
    s.flushBits(7);
    s.write("\x7F", 1);  // the next entry's first byte stays unread
    s.seek(0, kSeekStart);
    GameFiles::fileVersion = 120;
    ContactPoint r;
    ASSERT_TRUE(r.read(s, true, &ground));
    EXPECT_EQ(s.tell(), 7u);
    EXPECT_NEAR(r.x, 2000.0f, 1.0f);
    EXPECT_NEAR(r.y, 3000.0f, 1.0f);
    EXPECT_NEAR(r.z, ground.heightAt(r.x, r.y) + 5.0f, 0.07f);
    EXPECT_EQ(r.time, 1000u);
    EXPECT_EQ(ContactPoint::storedSize(true, 120), 7u);
    EXPECT_EQ(ContactPoint::storedSize(true, 155), 8u);

    // A stream that ends inside an entry gives false.
    MemoryStream shortStream(4);
    shortStream.write("abc", 3);
    shortStream.seek(0, kSeekStart);
    GameFiles::fileVersion = kCurrentDataVersion;
    EXPECT_FALSE(r.read(shortStream, true, &ground));
    shortStream.seek(0, kSeekStart);
    EXPECT_FALSE(r.read(shortStream, false, &ground));
}

}  // namespace
