/*
 * Tests the records that carry a vehicle's state: when a ticking vehicle posts them, how they are
 * written to and read from a stream, and what replaying them does to a vehicle. The recording
 * tests switch on scene.world.records, tick a vehicle and look through scene.journal. The stream
 * tests write a body, rewind, and read it into a record whose kind was set first, because the body
 * alone does not tell it. A VehicleRecordForm chooses the compact or full form and, through
 * dataVersion, the layout to read; a default one writes the newest layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/read_checks.h"
#include "core/io/stream.h"

namespace {

using namespace vehicle_test;

bool postedKind(const KeptJournal& j, VehicleRecordKind k) {
    const auto kinds = j.kinds();
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

TEST(VehicleJournal, TheFirstRecordingTickPostsEverySnapshot) {
    VehicleScene scene;
    scene.world.records = true;
    auto v = makeVehicle(kMediumTankRow);
    v->WorldObject::position = Vec3(10, 20, 0);
    // Both angles need a value here, since a tilt with one angle unset is not posted and its kind
    // would be missing below.
    v->tilt.pitch = 0.1f;
    v->tilt.roll = 0.2f;
    v->tick(16);
    for (VehicleRecordKind k : {VehicleRecordKind::Motion, VehicleRecordKind::Steering, VehicleRecordKind::TrackSpeed,
                                VehicleRecordKind::Tilt, VehicleRecordKind::Sway, VehicleRecordKind::Orientation})
        EXPECT_TRUE(postedKind(scene.journal, k)) << int(k);
    // Every record carries the vehicle's wire identifier and the clock's present value. The clock
    // is not moved in this test, so one value fits them all.
    for (const VehicleRecord& r : scene.journal.posted) {
        EXPECT_EQ(r.vehicleId, v->wireId());
        EXPECT_EQ(r.time, clockMs);
    }
}

TEST(VehicleJournal, TiltWaitsUntilBothAnglesAreKnown) {
    VehicleScene scene;
    scene.world.records = true;
    auto v = makeVehicle(kJeepRow);
    v->tilt.pitch = 0.1f;  // roll still unset
    v->tick(16);
    EXPECT_FALSE(postedKind(scene.journal, VehicleRecordKind::Tilt));
}

TEST(VehicleJournal, AStoppedVehiclePostsItsRestPositionOnce) {
    VehicleScene scene;
    scene.world.records = true;
    auto v = makeVehicle(kJeepRow);
    v->WorldObject::position = Vec3(10, 20, 0);
    v->tick(16);
    // Counts again from the start of the journal at each call, so the figures below are running
    // totals.
    const auto motions = [&] {
        return std::count_if(scene.journal.posted.begin(), scene.journal.posted.end(),
                             [](const VehicleRecord& r) { return r.kind == VehicleRecordKind::Motion; });
    };
    EXPECT_EQ(motions(), 1);
    // The tests move the clock by hand, in step with the tick's 16, so that successive records
    // have different times.
    clockMs += 16;
    v->WorldObject::position = Vec3(11, 20, 0);
    v->tick(16);
    EXPECT_EQ(motions(), 2);
    // The position no longer changes. Five more ticks may add just one motion record, which takes
    // the total from 2 to 3; posting at every tick would make it 7.
    for (int i = 0; i < 5; ++i) {
        clockMs += 16;
        v->tick(16);
    }
    EXPECT_EQ(motions(), 3);  // the one record at rest
}

TEST(VehicleJournal, NothingIsPostedWhileTheJournalDoesNotRecord) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    // Gives the vehicle a hatch in motion as well, so there is activity that could be recorded,
    // while the world's records flag is left as the scene sets it up.
    v->hatches[0].state = HatchMotion::Opening;
    v->tick(16);
    EXPECT_TRUE(scene.journal.posted.empty());
}

// Fills the fields whatever the kind, so the same record serves for any body. The replay test
// depends on index 2, code 1 and word32 4444, and the round trip on 7 of entry 120 in the tally.
// The identifier 300 is above 127 and so takes the longer head.
VehicleRecord sampleRecord(VehicleRecordKind kind) {
    VehicleRecord r;
    r.kind = kind;
    r.time = 123456;
    r.vehicleId = 300;
    r.index = 2;
    r.code = 1;
    r.word16 = 17;
    r.word32 = 4444;
    r.value = 0.5f;
    r.pair = {0.25f, 1.5f};
    r.position = Vec3(100.0f, 200.0f, 5.0f);
    r.velocity = Vec3(1.0f, -2.0f, 0.5f);
    r.quaternion = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.3f);
    r.rate = Quaternion::identity();
    r.tally.add(120, 7);
    return r;
}

TEST(VehicleJournal, EveryKindRoundTripsThroughItsWireForm) {
    for (bool compact : {false, true}) {
        for (VehicleRecordKind kind : kVehicleRecordKinds) {
            SCOPED_TRACE(int(kind));
            const VehicleRecord r = sampleRecord(kind);
            VehicleRecordForm form;
            form.compact = compact;
            MemoryStream s(128);
            ASSERT_TRUE(writeVehicleRecordHead(r, s, false));
            writeVehicleRecordBody(r, s, form);
            s.rewind();
            VehicleRecord back;
            ASSERT_TRUE(readVehicleRecordHead(back, s, false, 0));
            ASSERT_TRUE(readVehicleRecordBody(back, s, form));
            // The reader must take exactly what the writer put down. A byte too few or too many
            // would shift every record that follows in a stream.
            EXPECT_EQ(s.remaining(), 0u);
            EXPECT_EQ(back.kind, r.kind);
            EXPECT_EQ(back.time, r.time);
            EXPECT_EQ(back.vehicleId, r.vehicleId);
            // Only fields that the kind carries can be compared. One half survives both forms
            // without rounding, so exact equality is right here.
            if (kind == VehicleRecordKind::Traverse || kind == VehicleRecordKind::Recoil) {
                EXPECT_EQ(back.value, r.value);
            }
            if (kind == VehicleRecordKind::Hatch) {
                EXPECT_EQ(back.word32, r.word32);
            }
            if (kind == VehicleRecordKind::Motion) {
                // The compact motion body is 8 bytes, too few for three full floats, so the
                // position is rounded and needs a margin.
                EXPECT_NEAR(back.position.x, r.position.x, 0.05f);
            }
            if (kind == VehicleRecordKind::Ammunition) {
                EXPECT_EQ(back.tally.count(120), 7);
            }
        }
    }
}

// Compact bodies that once changed a byte when read, written, read and written
// again (the rotation's axis, made a unit vector again by the reader, moved a
// field a step): the second writing must equal the first.
TEST(VehicleJournal, CompactRotationsKeepTheirBytesThroughWriteReadWrite) {
    struct Case {
        VehicleRecordKind kind;
        std::vector<uint8_t> body;
    };
    // The rows are raw bytes and not angles because the matter to check starts with what the
    // reader makes of a stored body. An orientation takes 5 bytes, a sway 10.
    const Case cases[] = {
        {VehicleRecordKind::Orientation, {0x25, 0xeb, 0x8c, 0x48, 0xff}},
        {VehicleRecordKind::Orientation, {0x89, 0xcb, 0x85, 0x4f, 0xc0}},
        {VehicleRecordKind::Orientation, {0xfd, 0x2b, 0x93, 0x4f, 0x46}},
        {VehicleRecordKind::Sway, {0xa9, 0xc7, 0x45, 0xc6, 0x17, 0x01, 0x59, 0x26, 0xfa, 0x8c}},
        {VehicleRecordKind::Sway, {0x00, 0x00, 0x00, 0x00, 0x00, 0x3b, 0x7c, 0xb8, 0xd1, 0x88}},
    };
    VehicleRecordForm compact;
    compact.compact = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        MemoryStream in(16);
        in.write(c.body.data(), uint32_t(c.body.size()));
        in.rewind();
        VehicleRecord r;
        r.kind = c.kind;
        ASSERT_TRUE(readVehicleRecordBody(r, in, compact));
        // The first writing is compared with the second, not with the row's own bytes: what has to
        // hold is that the bytes settle after one pass.
        MemoryStream first(16);
        writeVehicleRecordBody(r, first, compact);
        first.rewind();
        VehicleRecord back;
        back.kind = c.kind;
        ASSERT_TRUE(readVehicleRecordBody(back, first, compact));
        MemoryStream second(16);
        writeVehicleRecordBody(back, second, compact);
        // Must stop the test on a mismatch, because memcmp below reads as many bytes from the
        // second stream as the first one holds.
        ASSERT_EQ(second.size(), first.size());
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
    }
}

// The full form's floats from a file or a peer: a value that is no number, a
// position outside the world, a rotation that is no unit quaternion are refused
// with their reason.
TEST(VehicleJournal, FullFormNumbersOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        VehicleRecordKind kind;
        // A plain function pointer is enough, as the lambdas in the rows capture nothing.
        void (*spoil)(VehicleRecord&);
    };
    // Not every bad value is NaN or infinite. 7e9 and 3e38 are finite floats, so a test for
    // finiteness alone would let them pass; the square of 3e38 overflows a float when a length is
    // taken. A quaternion of zeros has no length to divide by, and the sway rate of 2, 0, 0, 0 has
    // length 2 instead of 1.
    const Case cases[] = {
        {"a position that is no number", VehicleRecordKind::Motion, [](VehicleRecord& r) { r.position.y = NAN; }},
        {"a position far outside the world", VehicleRecordKind::Motion, [](VehicleRecord& r) { r.position.x = 7e9f; }},
        {"an infinite speed", VehicleRecordKind::Motion, [](VehicleRecord& r) { r.velocity.z = INFINITY; }},
        {"a huge orientation", VehicleRecordKind::Orientation,
         [](VehicleRecord& r) { r.quaternion = Quaternion(3e38f, 3e38f, 0.0f, 0.0f); }},
        {"an orientation of no length", VehicleRecordKind::Orientation,
         [](VehicleRecord& r) { r.quaternion = Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }},
        {"a sway rate that is no rotation", VehicleRecordKind::Sway,
         [](VehicleRecord& r) { r.rate = Quaternion(2.0f, 0.0f, 0.0f, 0.0f); }},
        {"a tilt that is no number", VehicleRecordKind::Tilt, [](VehicleRecord& r) { r.pair[1] = NAN; }},
        {"a turret turn that is no number", VehicleRecordKind::Traverse, [](VehicleRecord& r) { r.value = NAN; }},
        {"a hatch that is no number", VehicleRecordKind::Hatch, [](VehicleRecord& r) { r.value = -INFINITY; }},
    };
    VehicleRecordForm full;
    full.dataVersion = kNewestVehicleRecordLayout;
    for (const Case& c : cases) {
        VehicleRecord r = sampleRecord(c.kind);
        {
            // The untouched record has to read first. Without this, a refusal further down could
            // come from the form or the sample and not from the spoiled number.
            MemoryStream s(128);
            writeVehicleRecordBody(r, s, full);
            s.rewind();
            VehicleRecord back;
            back.kind = c.kind;
            ASSERT_TRUE(readVehicleRecordBody(back, s, full)) << c.what << ": the sound record reads";
        }
        c.spoil(r);
        MemoryStream s(128);
        // The writer passes the spoiled number on, so it is the reader that has to catch it.
        writeVehicleRecordBody(r, s, full);
        s.rewind();
        VehicleRecord back;
        back.kind = c.kind;
        // Forgets the reason left by the row before, so the text checked below must come from this
        // read.
        clearRecordRefusal();
        EXPECT_FALSE(readVehicleRecordBody(back, s, full)) << c.what;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.what;
    }
}

TEST(VehicleJournal, CompactSizesAndTheIdentifierHead) {
    VehicleRecordForm compact;
    compact.compact = true;
    // A compact tilt spends one byte on each of its two angles. Changing any of these sizes
    // changes the compact form that the reader expects.
    for (auto [kind, bytes] : {std::pair{VehicleRecordKind::Motion, 8u}, std::pair{VehicleRecordKind::TrackSpeed, 5u},
                               std::pair{VehicleRecordKind::Tilt, 2u}}) {
        MemoryStream s(64);
        writeVehicleRecordBody(sampleRecord(kind), s, compact);
        EXPECT_EQ(s.size(), bytes) << int(kind);
    }
    struct Case {
        uint16_t id;
        bool written;
        uint32_t headBytes;
    };
    // The identifier takes one byte up to 127, which is 7 bits, and two bytes up to 32767, which
    // is 15 bits. 32768 does not fit: the write reports failure and leaves the stream empty, with
    // no half-written head in it.
    for (const Case& c : {Case{127, true, 5}, Case{128, true, 6}, Case{32767, true, 6}, Case{32768, false, 0}}) {
        VehicleRecord r = sampleRecord(VehicleRecordKind::Removal);
        r.vehicleId = c.id;
        MemoryStream s(16);
        EXPECT_EQ(writeVehicleRecordHead(r, s, false), c.written) << c.id;
        EXPECT_EQ(s.size(), c.headBytes) << c.id;
    }
}

TEST(VehicleJournal, HostileBodiesAreRefused) {
    VehicleRecordForm form;
    // The hatch row is long enough to be read in full, so its refusal comes from the last byte,
    // the state code. The motion row fails for lack of bytes.
    const std::pair<VehicleRecordKind, std::vector<uint8_t>> cases[] = {
        {VehicleRecordKind::Condition, {7, 0}},              // condition outside 0..3
        {VehicleRecordKind::Hatch, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},  // hatch state code 9
        {VehicleRecordKind::Motion, {1, 2, 3}},              // cut short
    };
    for (const auto& [kind, bytes] : cases) {
        MemoryStream s(64);
        s.write(bytes.data(), uint32_t(bytes.size()));
        s.rewind();
        VehicleRecord r;
        r.kind = kind;
        EXPECT_FALSE(readVehicleRecordBody(r, s, form)) << int(kind);
    }
    // A head made of the single byte 200 must be refused as well.
    MemoryStream unknown(8);
    writeU8(unknown, 200);
    unknown.rewind();
    VehicleRecord r;
    EXPECT_FALSE(readVehicleRecordHead(r, unknown, true, 0));
}

// The track record: the newest layout is two 8-bit amounts, the same bytes
// again after a read and a write; files before the packed form hold two f32,
// read (clamped to the packed range) at every version below it and never at
// or after it.
TEST(VehicleJournal, TrackMotionReadsEveryLayoutAndWritesTheNewest) {
    VehicleRecord r = sampleRecord(VehicleRecordKind::TrackMotion);
    r.pair = {0.4f, -0.75f};
    for (bool compact : {false, true}) {
        VehicleRecordForm form;
        form.compact = compact;
        MemoryStream first(16);
        writeVehicleRecordBody(r, first, form);
        // Both forms give the same two bytes for this kind, one for each amount.
        ASSERT_EQ(first.size(), 2u);
        first.rewind();
        VehicleRecord back;
        back.kind = VehicleRecordKind::TrackMotion;
        ASSERT_TRUE(readVehicleRecordBody(back, first, form));
        // One byte cannot hold 0.4 exactly, so the first reading may be off by up to 1/127. The
        // bytes written from it must then no longer move.
        EXPECT_NEAR(back.pair[0], 0.4f, 1.0f / 127.0f);
        EXPECT_NEAR(back.pair[1], -0.75f, 1.0f / 127.0f);
        MemoryStream second(16);
        writeVehicleRecordBody(back, second, form);
        ASSERT_EQ(second.size(), first.size());
        EXPECT_TRUE(std::equal(first.data(), first.data() + first.size(), second.data())) << "bit-exact";
    }

    struct Case {
        const char* what;
        uint32_t version;
        float first, second;
        bool reads;
        float wantFirst, wantSecond;
        uint32_t bytesRead;
    };
    // The first row is the last version that still holds floats. The expected values can be
    // compared exactly because 0.25, 0.5 and 0.125 have exact float forms and the clamped ones end
    // at 1 and -1, as 1.5 and -3 do. Values that are not finite are refused and not clamped.
    const Case cases[] = {
        {"two f32 of an old file", kPackedTrackMotionVersion - 1, 0.25f, -0.5f, true, 0.25f, -0.5f, 8},
        {"the oldest file", 1, 0.125f, 0.0f, true, 0.125f, 0.0f, 8},
        {"an unclamped old amount", 8, 1.5f, -3.0f, true, 1.0f, -1.0f, 8},
        {"no number", 8, NAN, 0.0f, false, 0, 0, 0},
        {"infinite", 8, 0.0f, INFINITY, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream s(16);
        writeF32(s, c.first);
        writeF32(s, c.second);
        s.rewind();
        VehicleRecordForm form;
        form.dataVersion = c.version;
        VehicleRecord back;
        back.kind = VehicleRecordKind::TrackMotion;
        ASSERT_EQ(readVehicleRecordBody(back, s, form), c.reads);
        if (!c.reads) continue;
        EXPECT_EQ(back.pair[0], c.wantFirst);
        EXPECT_EQ(back.pair[1], c.wantSecond);
        // Eight bytes were written, so eight less the remainder is what the reader took.
        EXPECT_EQ(8u - s.remaining(), c.bytesRead);
    }
    // A file of the first packed version holds the two bytes, not two f32.
    for (uint32_t version : {kPackedTrackMotionVersion, kPackedTrackMotionVersion + 1}) {
        MemoryStream s(16);
        // The two packed bytes and the filler make four, fewer than the eight of two floats, so a
        // reader that chose the old layout would run out. The right one leaves the two filler
        // bytes.
        writeVehicleRecordBody(r, s, VehicleRecordForm());
        writeU16(s, 0xBEEF);  // the next record's bytes stay unread
        s.rewind();
        VehicleRecordForm form;
        form.dataVersion = version;
        VehicleRecord back;
        back.kind = VehicleRecordKind::TrackMotion;
        ASSERT_TRUE(readVehicleRecordBody(back, s, form)) << version;
        EXPECT_EQ(s.remaining(), 2u) << version;
        EXPECT_NEAR(back.pair[0], 0.4f, 1.0f / 127.0f) << version;
    }
    // Cut short, an old record is refused.
    MemoryStream cut(8);
    // Six bytes in all: the first float is whole, the second lacks its last two bytes.
    writeF32(cut, 0.5f);
    writeU16(cut, 0);
    cut.rewind();
    VehicleRecordForm old;
    old.dataVersion = kPackedTrackMotionVersion - 1;
    VehicleRecord back;
    back.kind = VehicleRecordKind::TrackMotion;
    EXPECT_FALSE(readVehicleRecordBody(back, cut, old));
}

// Reads one body of the kind from the bytes; how many bytes it took, or -1
// when it was refused.
int readBody(VehicleRecordKind kind, const std::vector<uint8_t>& bytes, const VehicleRecordForm& form,
             VehicleRecord& out) {
    MemoryStream s(64);
    // An empty vector may give a null data pointer, so nothing is written in that case.
    if (!bytes.empty()) s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    // Starts from a fresh record, so no value of an earlier read can pass for one of this body.
    // The kind has to be set again afterwards, as the body reader goes by it.
    out = VehicleRecord{};
    out.kind = kind;
    if (!readVehicleRecordBody(out, s, form)) return -1;
    return int(bytes.size() - s.remaining());
}

// Uses the stream's own float writer, so the rows hold the same byte order that the reader
// expects.
std::vector<uint8_t> floats(std::initializer_list<float> values) {
    MemoryStream s(32);
    for (float v : values) writeF32(s, v);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Returns the body alone, without a head, which lets the tests compare whole layouts byte by byte.
std::vector<uint8_t> bodyBytes(const VehicleRecord& r, const VehicleRecordForm& form) {
    MemoryStream s(32);
    writeVehicleRecordBody(r, s, form);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// The steering byte: 0 reads as full left, 255 as full right, and every byte
// read and written again is the same byte.
TEST(VehicleJournal, EverySteeringByteReadsAndWritesBackTheSame) {
    VehicleRecord back;
    ASSERT_EQ(readBody(VehicleRecordKind::Steering, {0}, VehicleRecordForm(), back), 1);
    EXPECT_EQ(back.value, -1.0f);
    ASSERT_EQ(readBody(VehicleRecordKind::Steering, {255}, VehicleRecordForm(), back), 1);
    EXPECT_EQ(back.value, 1.0f);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b < 256; ++b) {
        for (bool compact : {false, true}) {
            VehicleRecordForm form;
            form.compact = compact;
            ASSERT_EQ(readBody(VehicleRecordKind::Steering, {uint8_t(b)}, form, back), 1);
            EXPECT_EQ(bodyBytes(back, form), std::vector<uint8_t>{uint8_t(b)}) << b;
        }
    }
    struct Case {
        float steering;
        uint8_t byte;
    };
    // A steering of 0 lies halfway along the byte's range, at 127.5, and is written as 127; 0.375
    // comes to about 175.3 and is written as 175. Amounts beyond full lock are held to the ends,
    // so 3 writes 255 and -2 writes 0.
    for (const Case& c : {Case{-1.0f, 0}, Case{0.0f, 127}, Case{0.375f, 175}, Case{1.0f, 255}, Case{3.0f, 255},
                          Case{-2.0f, 0}}) {
        VehicleRecord r = sampleRecord(VehicleRecordKind::Steering);
        r.value = c.steering;
        EXPECT_EQ(bodyBytes(r, VehicleRecordForm()), std::vector<uint8_t>{c.byte}) << c.steering;
    }
}

// Every tilt byte a file or a host wrote reads back into an angle that writes
// the same byte again.
TEST(VehicleJournal, EveryTiltByteReadsAndWritesBackTheSame) {
    VehicleRecordForm compact;
    compact.compact = true;
    for (int b = 0; b < 256; ++b) {
        VehicleRecord back;
        // The second byte runs down while the first runs up, so both angles pass through every
        // value in one loop. The two are never equal, since their sum is odd, and angles read in
        // the wrong order would show.
        ASSERT_EQ(readBody(VehicleRecordKind::Tilt, {uint8_t(b), uint8_t(255 - b)}, compact, back), 2);
        EXPECT_EQ(bodyBytes(back, compact), (std::vector<uint8_t>{uint8_t(b), uint8_t(255 - b)})) << b;
    }
}

// The steering and tilt records of older files: before the byte steering both
// hold f32; files from then until the f32 tilt came back hold the tilt in two
// bytes. Whatever a file held, the newest layout is written.
TEST(VehicleJournal, SteeringAndTiltReadEveryLayoutAndWriteTheNewest) {
    // The four versions stand on both sides of the two changes: the last with float steering, the
    // first with byte steering, the last with byte tilt and the first with float tilt again.
    const uint32_t floatFile = kByteSteeringVersion - 1, byteTiltFile = kByteSteeringVersion;
    const uint32_t lastByteTiltFile = kFloatTiltAgainVersion - 1, newer = kFloatTiltAgainVersion;
    struct Case {
        const char* what;
        VehicleRecordKind kind;
        uint32_t version;
        std::vector<uint8_t> bytes;
        int taken;  // -1: refused
        float first, second;  // the value (steering) or the two angles read
    };
    // A tilt byte reads as the middle of its step on a full turn: 3 becomes 3.5 / 255.9 of the
    // turn, about 0.086 radians, and 250 about 6.15. Half a step from the edge, a small rounding
    // error does not tip the angle into the neighbouring byte.
    const float byte3 = (3.5f / 255.9f) * 6.2831855f, byte250 = (250.5f / 255.9f) * 6.2831855f;
    // The 9s are filler that must stay unread. They bring the byte steering row to four bytes,
    // enough for a float, so only the count taken shows that the byte layout was chosen. The
    // unclamped steering of 4 is held to 1, while the float tilts come back as stored, negative
    // ones included.
    const Case cases[] = {
        {"f32 steering of the oldest file", VehicleRecordKind::Steering, 1, floats({0.375f}), 4, 0.375f, 0},
        {"f32 steering just before the byte", VehicleRecordKind::Steering, floatFile, floats({-0.5f}), 4, -0.5f, 0},
        {"an unclamped old steering", VehicleRecordKind::Steering, floatFile, floats({4.0f}), 4, 1.0f, 0},
        {"old steering that is no number", VehicleRecordKind::Steering, floatFile, floats({NAN}), -1, 0, 0},
        {"old steering cut short", VehicleRecordKind::Steering, floatFile, {0, 0}, -1, 0, 0},
        {"the first byte steering", VehicleRecordKind::Steering, byteTiltFile, {255, 9, 9, 9}, 1, 1.0f, 0},
        {"f32 tilt of an old file", VehicleRecordKind::Tilt, floatFile, floats({0.125f, -0.25f}), 8, 0.125f, -0.25f},
        {"byte tilt from the byte steering on", VehicleRecordKind::Tilt, byteTiltFile, {3, 250, 9, 9}, 2, byte3,
         byte250},
        {"byte tilt of the last such file", VehicleRecordKind::Tilt, lastByteTiltFile, {3, 250}, 2, byte3, byte250},
        {"byte tilt cut short", VehicleRecordKind::Tilt, lastByteTiltFile, {3}, -1, 0, 0},
        {"f32 tilt again", VehicleRecordKind::Tilt, newer, floats({0.125f, -0.25f}), 8, 0.125f, -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleRecordForm form;
        form.dataVersion = c.version;
        VehicleRecord back;
        ASSERT_EQ(readBody(c.kind, c.bytes, form, back), c.taken);
        // A refused body gives no values to compare or to write again.
        if (c.taken < 0) continue;
        if (c.kind == VehicleRecordKind::Steering) {
            EXPECT_EQ(back.value, c.first);
        } else {
            // The byte tilts are worked out with a division, so a few units in the last place are
            // allowed, unlike the steering values above.
            EXPECT_FLOAT_EQ(back.pair[0], c.first);
            EXPECT_FLOAT_EQ(back.pair[1], c.second);
        }
        // Written again, the record takes the newest layout, which reads back
        // to the same bytes once more.
        const std::vector<uint8_t> newest = bodyBytes(back, VehicleRecordForm());
        // One byte for the steering, two floats for the tilt, whatever layout the record came
        // from.
        EXPECT_EQ(newest.size(), c.kind == VehicleRecordKind::Steering ? 1u : 8u);
        VehicleRecord again;
        ASSERT_EQ(readBody(c.kind, newest, VehicleRecordForm(), again), int(newest.size()));
        // Compares bytes and not values, because a steering such as -0.5 from an old file need not
        // come back exactly once it is held in one byte.
        EXPECT_EQ(bodyBytes(again, VehicleRecordForm()), newest);
    }
}

TEST(VehicleJournal, ReplayRestoresTheRecordedValues) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    VehicleRecord r = sampleRecord(VehicleRecordKind::Hatch);
    // The sample's index 2 picks the hatch, its code 1 becomes Opening and its word32 the time the
    // movement began.
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->hatches[2].state, HatchMotion::Opening);
    EXPECT_EQ(v->hatches[2].startTime, 4444u);
    r = sampleRecord(VehicleRecordKind::Exposure);
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->stations[2].visibility, 2u);
    r = sampleRecord(VehicleRecordKind::Recoil);
    r.index = 3;
    // The last argument is the present time, from which the record's age follows: at 499 after its
    // own time a recoil is still put on the gun.
    applyVehicleRecord(*v, r, r.time + 499);
    EXPECT_FLOAT_EQ(v->locations[3].recoil.value, 0.5f);
    applyVehicleRecord(*v, r, r.time + 501);  // too late to matter
    EXPECT_FLOAT_EQ(v->locations[3].recoil.value, 0.5f);
    r = sampleRecord(VehicleRecordKind::DriveState);
    // Index 6 reaches workingTool and leaves driveState at 0, while index 2 further down is stored
    // in driveState itself.
    r.index = 6;
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->workingTool, 1);
    EXPECT_EQ(v->driveState, 0u);
    r.index = 2;
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->driveState, 2u);
    r = sampleRecord(VehicleRecordKind::Traverse);
    r.index = 200;  // out of range: ignored
    applyVehicleRecord(*v, r, 0);
    r = sampleRecord(VehicleRecordKind::Motion);
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->WorldObject::position.x, 100.0f);
    // The time noted is the record's own 123456, not the 0 handed to the call.
    EXPECT_EQ(v->replayTimes[1], r.time);
}

}  // namespace
