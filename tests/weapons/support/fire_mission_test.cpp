// Fire missions: their stream forms across data versions and their length classes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/io/stream.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_tables.h"

namespace {

// Checks how a fire mission is written to and read from a stream, and how its length code becomes
// a number of rounds. The stream tests write a sample mission, rewind, read it into a fresh one
// and compare, at the current layout and at older data versions. They also feed in truncated
// bodies and a bad radius, which must be refused. The length tests pass in fixed draws, so the
// expected round counts are exact.
FireMission sampleAreaMission() {
    FireMission m;
    m.pieces = 3;
    m.kind = 2;
    // 1200 does not fit in one byte, so a round trip would expose a rounds field written too
    // narrow.
    m.rounds = 1200;
    m.fuse = 1;
    m.delayMinutes = 4;
    m.requesterId = 77;
    m.target.kind = kTargetCell;
    m.target.target = 4242;
    m.target.dx = 3;
    m.target.dy = -2;
    m.shape = TargetShape::Area;
    m.radius = 45.5f;
    m.lengthClass = 3;
    m.spareByte = 9;
    m.spareWord = 0xDEADBEEF;
    m.prePlanned = true;
    return m;
}

}  // namespace

TEST(FireMissionStream, RoundTripsEveryFieldInTheNetworkForm) {
    const FireMission m = sampleAreaMission();
    MemoryStream s(64);
    m.write(s);
    // Writing leaves the position at the end, so the stream must be rewound before reading.
    s.seek(0, kSeekStart);
    FireMission back;
    ASSERT_EQ(back.read(s), FireMissionReadResult::Ok);
    EXPECT_EQ(back.pieces, 3u);
    EXPECT_EQ(back.kind, 2u);
    EXPECT_EQ(back.rounds, 1200u);
    EXPECT_EQ(back.fuse, 1u);
    EXPECT_EQ(back.delayMinutes, 4u);
    EXPECT_EQ(back.requesterId, 77u);
    EXPECT_EQ(back.target.kind, uint32_t(kTargetCell));
    EXPECT_EQ(back.target.target, 4242u);
    EXPECT_EQ(back.shape, TargetShape::Area);
    EXPECT_FLOAT_EQ(back.radius, 45.5f);
    EXPECT_EQ(back.lengthClass, 3);
    EXPECT_EQ(back.spareByte, 9);
    EXPECT_EQ(back.spareWord, 0xDEADBEEFu);
    EXPECT_TRUE(back.prePlanned);
    // Nothing may be left over: the reader must consume exactly what the writer produced, or
    // whatever follows in a stream would be misread.
    EXPECT_EQ(s.remaining(), 0u);
}

TEST(FireMissionStream, OlderVersionsDropTheirLaterFields) {
    struct Case {
        uint32_t version;
        bool lengthClass, spareWord, prePlanned;
    };
    // Each version adds one more field than the one before: none of the three at 46, the length
    // class at 56, the spare word at 67 and the pre-planned flag at 102.
    for (const Case& c : {Case{46, false, false, false}, Case{56, true, false, false}, Case{67, true, true, false},
                          Case{102, true, true, true}}) {
        FireMission m = sampleAreaMission();
        m.rounds = 200;  // one byte before version 47
        MemoryStream s(64);
        m.write(s, c.version);
        s.seek(0, kSeekStart);
        FireMission back;
        ASSERT_EQ(back.read(s, c.version), FireMissionReadResult::Ok) << c.version;
        EXPECT_EQ(back.rounds, 200u) << c.version;
        // A field the version lacks keeps its default of 0 in the fresh mission, although the
        // sample had set it to 3.
        EXPECT_EQ(back.lengthClass, c.lengthClass ? 3 : 0) << c.version;
        EXPECT_EQ(back.spareWord, c.spareWord ? 0xDEADBEEFu : 0u) << c.version;
        EXPECT_EQ(back.prePlanned, c.prePlanned) << c.version;
        EXPECT_EQ(s.remaining(), 0u) << c.version;
    }
}

TEST(FireMissionStream, ShapeCodesAndOldShapeValues) {
    FireMission line = sampleAreaMission();
    line.shape = TargetShape::Line;
    line.lineEndCell = 999;
    MemoryStream s(64);
    line.write(s);
    s.seek(0, kSeekStart);
    FireMission back;
    ASSERT_EQ(back.read(s), FireMissionReadResult::Ok);
    EXPECT_EQ(back.shape, TargetShape::Line);
    EXPECT_EQ(back.lineEndCell, 999u);

    // Before version 40 the shape value itself, one lower before version 38.
    for (uint32_t version : {37u, 39u}) {
        MemoryStream old(32);
        TargetRef t;
        t.kind = kTargetCell;
        t.target = 5;
        // The target is written in the same old version as the read below, so that the shape value
        // after it falls where the reader expects it.
        t.write(old, version);
        // Area is 86 in version 37 and 87 in version 39; both must come back as the same shape.
        writeU16(old, uint16_t(version < 38 ? 86 : 87));
        // The radius is written as the raw bits of a 32-bit float.
        writeU32(old, 0x42000000u);  // 32.0
        old.seek(0, kSeekStart);
        TargetRef rt;
        TargetShape shape = TargetShape::Point;
        float radius = 0;
        uint32_t cell = 0;
        ASSERT_EQ(readShapedTarget(old, rt, shape, radius, cell, version), FireMissionReadResult::Ok);
        EXPECT_EQ(shape, TargetShape::Area) << version;
        EXPECT_FLOAT_EQ(radius, 32.0f);
    }
}

TEST(FireMissionStream, RefusesBadShapesAndShortBodies) {
    FireMission m = sampleAreaMission();
    MemoryStream s(64);
    m.write(s);
    const uint32_t full = uint32_t(s.size());
    // Tries each length short of the full body, including an empty one. The source is rewound on
    // each pass because the previous read moved its position.
    for (uint32_t cut = 0; cut < full; ++cut) {
        MemoryStream part(64);
        s.seek(0, kSeekStart);
        std::vector<uint8_t> bytes(cut);
        // An empty vector may return a null data pointer, so the zero-length read and write are
        // skipped.
        if (cut) s.read(bytes.data(), cut);
        if (cut) part.write(bytes.data(), cut);
        part.seek(0, kSeekStart);
        FireMission back;
        EXPECT_NE(back.read(part), FireMissionReadResult::Ok) << cut;
    }
    // A not-a-number radius would poison every round's place.
    FireMission nan = sampleAreaMission();
    nan.radius = std::numeric_limits<float>::quiet_NaN();
    MemoryStream n(64);
    nan.write(n);
    n.seek(0, kSeekStart);
    FireMission back;
    // The body has its full length, so only the check on the radius can refuse it.
    EXPECT_EQ(back.read(n), FireMissionReadResult::BadShape);
}

TEST(FireMissionLength, ClassesAndRounds) {
    struct Case {
        uint32_t code;
        float draw;
        uint8_t cls;
        uint32_t rounds;
    };
    // The draw picks a count within the class: class 2 gives 12 at draw 0 and 18 at 0.99. Code 55
    // lands in the same class as 106.
    for (const Case& c : {Case{104, 0.5f, 0, 9999}, Case{105, 0.99f, 1, 31}, Case{106, 0.0f, 2, 12},
                          Case{107, 0.99f, 3, 11}, Case{108, 0.5f, 4, 3}, Case{55, 0.99f, 2, 18}}) {
        FireMission m;
        // A rate factor of 0 leaves the count unscaled instead of reducing it to nothing.
        setMissionLength(m, c.code, c.draw, 0.0f);
        EXPECT_EQ(m.lengthClass, c.cls) << c.code;
        EXPECT_EQ(m.rounds, c.rounds) << c.code;
    }
    FireMission again;
    // A draw of 0 sets class 3 first, so the 11 rounds expected below can only come from the
    // second call's draw of 0.99.
    setMissionLength(again, 107, 0.0f, 0.0f);
    setMissionLength(again, 0, 0.99f, 0.0f);  // code 0 keeps the class, draws again
    EXPECT_EQ(again.lengthClass, 3);
    EXPECT_EQ(again.rounds, 11u);
}

TEST(FireMissionLength, BatteryRateScalesTheRounds) {
    // Works out the expected factor from the piece's own table row. For rates of 2 and 4 it is
    // 0.41 * sqrt(1.6 + 0.8), about 0.635.
    auto factor = [](uint32_t pieceRow) {
        const ArtilleryPieceRow& p = artilleryPieceRow(pieceRow);
        return 0.41f * std::sqrt(0.8f * p.sustainedRate + 0.2f * p.maxRate);
    };
    EXPECT_NEAR(factor(9), 0.635f, 0.001f);  // "m1 howitzer 155mm": 2 and 4 a minute
    EXPECT_NEAR(factor(1), 1.85f, 0.005f);   // "m2 mortar": 18 and 30
    FireMission m;
    setMissionLength(m, 106, 0.0f, factor(9));
    // Adding 0.5 before the cast rounds to the nearest whole: 12 * 0.635 is about 7.6, which gives
    // 8 rounds.
    EXPECT_EQ(m.rounds, uint32_t(12 * factor(9) + 0.5f));
    setMissionLength(m, 104, 0.0f, factor(1));
    // The 9999 of code 104 is scaled like any other count, so the result, about 18,500, goes well
    // past 9999.
    EXPECT_EQ(m.rounds, uint32_t(9999 * factor(1) + 0.5f));
}
