// The animation request's stream form, as saves, the journal and the network
// carry it: each category's size and steps, what narrow fields lose, unknown
// categories, the older layouts and streams that end early.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/io/stream.h"
#include "soldiers/animation/animation_request.h"

namespace {

// Payload values land in the words by position, starting at word 0, and words beyond the list keep
// the default of a fresh request. The index is not checked, so a list must not be longer than the
// words array.
AnimationRequest requestOf(uint32_t category, std::initializer_list<uint32_t> payload, Vec3 target = Vec3()) {
    AnimationRequest r;
    r.category = category;
    r.target = target;
    int i = 0;
    for (uint32_t v : payload) r.words[i++] = v;
    return r;
}

// Lets a float stand in a payload list of integers: the request itself stores it through
// setWordFloat, so the bits are the ones wordFloat turns back into the same number.
uint32_t angleBits(float a) {
    AnimationRequest r;
    r.setWordFloat(0, a);
    return r.words[0];
}


// Hands back the same stream so that the rewind can sit inside the read call. Use it for the first
// read only; a later read of the same stream must go on from where the last one stopped.
MemoryStream& rewoundRequestStream(MemoryStream& s) {
    s.rewind();
    return s;
}

}  // namespace

// Every index within its table, so nothing is read back as the first row.
TEST(AnimationRequestStream, EveryCategoryRoundTripsInItsSizeWithinItsSteps) {
    struct Case {
        AnimationRequest request;
        uint32_t bytes;
        float angleStep;  // largest error of the quantised angle fields
    };
    const float pi = 3.14159265f;
    // The angle steps are a full turn divided by 2^n - 1: 63 gives about 0.0997 rad, 1023 about
    // 0.0061 and 8191 about 0.00077. Values compared exactly are ones their field can hold, such
    // as 1016 = 127 * 8 in category 7. The second row of category 4 takes the target to its
    // limits: -5 and 8192 across, 22 up.
    const Case cases[] = {
        {requestOf(0, {angleBits(1.0f), 0x0101u, 2, 32}, Vec3(100.0f, 200.0f, 1.5f)), 9, 2 * pi / 63},
        {requestOf(1, {0, 2, angleBits(-2.0f)}), 3, 2 * pi / 8191},
        {requestOf(2, {30}), 2, 0},
        {requestOf(3, {32, angleBits(0.5f), angleBits(0.25f)}, Vec3(10.0f, 20.0f, 3.0f)), 10, 2 * pi / 1023},
        {requestOf(4, {1, 0, 1, 2, 300}, Vec3(8000.0f, 7.0f, 0.0f)), 9, 0},
        {requestOf(4, {0, 2, 0, 1, 511}, Vec3(-5.0f, 8192.0f, 22.0f)), 9, 0},
        {requestOf(5, {17}), 2, 0},
        {requestOf(6, {0, 1, angleBits(3.0f)}), 3, 2 * pi / 8191},
        {requestOf(7, {24, 2, 1016}), 3, 0},
        {requestOf(8, {1, 2, 8}), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.category);
        MemoryStream s(64);
        c.request.write(s, nullptr);
        // The size is taken before the read and includes the category byte, so a field that grows
        // by a few bits shows here once it spills into another byte.
        EXPECT_EQ(s.size(), c.bytes);
        AnimationRequest back;
        ASSERT_EQ(back.read(rewoundRequestStream(s), 155, nullptr), AnimationReadResult::Ok);
        // The read must use up exactly what was written; a byte left over would be taken for the
        // start of the next record.
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(back.category, c.request.category);
        const uint32_t cat = c.request.category;
        const bool point = cat == 0 || cat == 3 || cat == 4;
        // Only these three categories carry a target. Across the map, 18 bits over -5 to 8192 make
        // steps of about 0.031 m, so rounding to the nearest step stays within 0.016 m and passes
        // the 0.02 m limit.
        if (point) {
            EXPECT_NEAR(back.target.x, c.request.target.x, 0.02f);
            EXPECT_NEAR(back.target.y, c.request.target.y, 0.02f);
            EXPECT_NEAR(back.target.z, c.request.target.z, 0.003f);
        }
        // Angles and the scale come back rounded, so their bits differ and they are compared as
        // floats with a tolerance. The other words must match exactly. The default branch compares
        // five words even for shorter payloads, which also shows that the unlisted ones keep their
        // default.
        switch (cat) {
        case 0:
            EXPECT_NEAR(back.wordFloat(0), c.request.wordFloat(0), c.angleStep);
            EXPECT_EQ(back.words[1], c.request.words[1]);
            EXPECT_EQ(back.words[2], c.request.words[2]);
            EXPECT_EQ(back.words[3], c.request.words[3]);
            break;
        case 1:
        case 6:
            EXPECT_EQ(back.words[1], c.request.words[1]);
            EXPECT_NEAR(back.wordFloat(2), c.request.wordFloat(2), c.angleStep);
            break;
        case 3:
            EXPECT_EQ(back.words[0], c.request.words[0]);
            EXPECT_NEAR(back.wordFloat(1), c.request.wordFloat(1), c.angleStep);
            EXPECT_NEAR(back.wordFloat(2), c.request.wordFloat(2), 1.0f / 255);
            // One step of an 8-bit field over 0 to 1, about 0.0039.
            break;
        default:
            for (int i = 0; i < 5; ++i) EXPECT_EQ(back.words[i], c.request.words[i]) << "p" << i;
        }
    }
}

TEST(AnimationRequestStream, NarrowFieldsLoseWhatTheyCannotHold) {
    // Without flag B the 6-bit field is written as 0.
    AnimationRequest noFlagB = requestOf(0, {angleBits(0.0f), 0x0001u, 1, 40});
    // The random variant's third field travels in steps of 8.
    AnimationRequest variant = requestOf(7, {1, 1, 100});
    // The target's height above the terrain is held to 22 m.
    AnimationRequest high = requestOf(3, {1, angleBits(0.0f), angleBits(0.0f)}, Vec3(50.0f, 50.0f, 30.0f));
    // The three requests share one stream and only the first read rewinds it. Each read must
    // therefore end exactly where its write ended, or the next one would start inside a record.
    MemoryStream s(64);
    noFlagB.write(s, nullptr);
    variant.write(s, nullptr);
    high.write(s, nullptr);
    AnimationRequest a, b, c;
    ASSERT_EQ(a.read(rewoundRequestStream(s), 155, nullptr), AnimationReadResult::Ok);
    ASSERT_EQ(b.read(s, 155, nullptr), AnimationReadResult::Ok);
    ASSERT_EQ(c.read(s, 155, nullptr), AnimationReadResult::Ok);
    // Word 3 was set to 40, but 0x0001 is only the off-ground flag; without the arrival pose flag
    // 0x0100 the value is dropped.
    EXPECT_EQ(a.words[3], 0u);
    EXPECT_TRUE(a.offGround());
    EXPECT_FALSE(a.hasArrivalPose());
    // 100 / 8 is cut to 12 steps, and 12 * 8 = 96.
    EXPECT_EQ(b.words[2], 96u);
    // Without a ground field the height is the plain z, so 30 is held to 22. That is the top of
    // the field's range, hence the tight tolerance.
    EXPECT_NEAR(c.target.z, 22.0f, 1e-4f);
}

TEST(AnimationRequestStream, UnknownCategoriesConsumeOnlyTheirByte) {
    // 9 is the first value after the known categories 0 to 8; the other two are high values with
    // and without the top bit.
    for (uint8_t category : {uint8_t(9), uint8_t(0x7F), uint8_t(0xFF)}) {
        MemoryStream s(64);
        writeU8(s, category);
        // A marker behind the category byte: it must still be unread after the refusal.
        writeU8(s, 0xAB);
        AnimationRequest r;
        EXPECT_EQ(r.read(rewoundRequestStream(s), 155, nullptr), AnimationReadResult::BadCategory);
        EXPECT_EQ(s.remaining(), 1u) << int(category);
    }
}

TEST(AnimationRequestStream, OlderLayoutsReadTheirFields) {
    // Before version 92: whole fields; a locomotion request's last byte only with flag B.
    MemoryStream old(64);
    writeU8(old, 0);
    // The top bit is the off-ground flag. With the arrival pose flag clear, the record ends after
    // the target, and the check for no remaining bytes shows that the reader does not look for a
    // pose byte.
    writeU8(old, 0b10000000);  // flag A set, flag B clear
    writeU32(old, angleBits(0.75f));
    writeU8(old, 3);
    writeValue(old, Vec3(1.0f, 2.0f, 3.0f));
    AnimationRequest r;
    ASSERT_EQ(r.read(rewoundRequestStream(old), 91, nullptr), AnimationReadResult::Ok);
    EXPECT_EQ(old.remaining(), 0u);
    EXPECT_TRUE(r.offGround());
    EXPECT_FALSE(r.hasArrivalPose());
    EXPECT_FLOAT_EQ(r.wordFloat(0), 0.75f);
    EXPECT_EQ(r.words[2], 3u);
    EXPECT_FLOAT_EQ(r.target.z, 3.0f);

    // Version 92: the coarser turn toward a point and an absolute height of 20 bits.
    MemoryStream mid(64);
    writeU8(mid, 3);
    // 5 + 6 + 5 bits fill exactly the two bytes that flushBits closes, so the target behind them
    // starts on a whole byte.
    mid.writeBits(17, 5);
    mid.writeQuantized(6, 0.0f, -3.14159265f, 3.14159265f);
    mid.writeQuantized(5, 1.0f, 0.0f, 1.0f);
    mid.flushBits(2);
    mid.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
    mid.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
    // 20 bits over the 1004 m from -5 to 999 make steps of just under 0.001 m. With the two 18-bit
    // fields that is 56 bits, or 7 bytes.
    mid.writeQuantized(20, 500.0f, -5.0f, 999.0f);
    mid.flushBits(7);
    ASSERT_EQ(r.read(rewoundRequestStream(mid), 92, nullptr), AnimationReadResult::Ok);
    EXPECT_EQ(mid.remaining(), 0u);
    EXPECT_EQ(r.words[0], 17u);
    EXPECT_NEAR(r.wordFloat(2), 1.0f, 1e-6f);
    EXPECT_NEAR(r.target.z, 500.0f, 0.001f);
}

TEST(AnimationRequestStream, AStreamThatEndsEarlyFails) {
    AnimationRequest full = requestOf(0, {angleBits(1.0f), 0, 1, 0}, Vec3(5.0f, 5.0f, 0.0f));
    MemoryStream s(64);
    full.write(s, nullptr);
    // Cuts the record at each length short of its full size: the 9 bytes of this category give the
    // prefixes 0 to 8. The empty one lacks even the category byte, and it too must report
    // Truncated.
    for (uint32_t keep = 0; keep < s.size(); ++keep) {
        MemoryStream cut(64);
        cut.write(s.data(), keep);
        AnimationRequest r;
        EXPECT_EQ(r.read(rewoundRequestStream(cut), 155, nullptr), AnimationReadResult::Truncated) << keep;
    }
}

