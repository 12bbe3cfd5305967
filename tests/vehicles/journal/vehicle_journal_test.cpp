#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../vehicle_test_support.h"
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
    v->tilt.pitch = 0.1f;
    v->tilt.roll = 0.2f;
    v->tick(16);
    for (VehicleRecordKind k : {VehicleRecordKind::Motion, VehicleRecordKind::Steering, VehicleRecordKind::TrackSpeed,
                                VehicleRecordKind::Tilt, VehicleRecordKind::Sway, VehicleRecordKind::Orientation})
        EXPECT_TRUE(postedKind(scene.journal, k)) << int(k);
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
    const auto motions = [&] {
        return std::count_if(scene.journal.posted.begin(), scene.journal.posted.end(),
                             [](const VehicleRecord& r) { return r.kind == VehicleRecordKind::Motion; });
    };
    EXPECT_EQ(motions(), 1);
    clockMs += 16;
    v->WorldObject::position = Vec3(11, 20, 0);
    v->tick(16);
    EXPECT_EQ(motions(), 2);
    for (int i = 0; i < 5; ++i) {
        clockMs += 16;
        v->tick(16);
    }
    EXPECT_EQ(motions(), 3);  // the one record at rest
}

TEST(VehicleJournal, NothingIsPostedWhileTheJournalDoesNotRecord) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    v->hatches[0].state = HatchMotion::Opening;
    v->tick(16);
    EXPECT_TRUE(scene.journal.posted.empty());
}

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
            EXPECT_EQ(s.remaining(), 0u);
            EXPECT_EQ(back.kind, r.kind);
            EXPECT_EQ(back.time, r.time);
            EXPECT_EQ(back.vehicleId, r.vehicleId);
            if (kind == VehicleRecordKind::Traverse || kind == VehicleRecordKind::Recoil) {
                EXPECT_EQ(back.value, r.value);
            }
            if (kind == VehicleRecordKind::Hatch) {
                EXPECT_EQ(back.word32, r.word32);
            }
            if (kind == VehicleRecordKind::Motion) {
                EXPECT_NEAR(back.position.x, r.position.x, 0.05f);
            }
            if (kind == VehicleRecordKind::Ammunition) {
                EXPECT_EQ(back.tally.count(120), 7);
            }
        }
    }
}

TEST(VehicleJournal, CompactSizesAndTheIdentifierHead) {
    VehicleRecordForm compact;
    compact.compact = true;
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
        ASSERT_EQ(first.size(), 2u);
        first.rewind();
        VehicleRecord back;
        back.kind = VehicleRecordKind::TrackMotion;
        ASSERT_TRUE(readVehicleRecordBody(back, first, form));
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
        EXPECT_EQ(8u - s.remaining(), c.bytesRead);
    }
    // A file of the first packed version holds the two bytes, not two f32.
    for (uint32_t version : {kPackedTrackMotionVersion, kPackedTrackMotionVersion + 1}) {
        MemoryStream s(16);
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
    writeF32(cut, 0.5f);
    writeU16(cut, 0);
    cut.rewind();
    VehicleRecordForm old;
    old.dataVersion = kPackedTrackMotionVersion - 1;
    VehicleRecord back;
    back.kind = VehicleRecordKind::TrackMotion;
    EXPECT_FALSE(readVehicleRecordBody(back, cut, old));
}

TEST(VehicleJournal, ReplayRestoresTheRecordedValues) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    VehicleRecord r = sampleRecord(VehicleRecordKind::Hatch);
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->hatches[2].state, HatchMotion::Opening);
    EXPECT_EQ(v->hatches[2].startTime, 4444u);
    r = sampleRecord(VehicleRecordKind::Exposure);
    applyVehicleRecord(*v, r, 0);
    EXPECT_EQ(v->stations[2].visibility, 2u);
    r = sampleRecord(VehicleRecordKind::Recoil);
    r.index = 3;
    applyVehicleRecord(*v, r, r.time + 499);
    EXPECT_FLOAT_EQ(v->locations[3].recoil.value, 0.5f);
    applyVehicleRecord(*v, r, r.time + 501);  // too late to matter
    EXPECT_FLOAT_EQ(v->locations[3].recoil.value, 0.5f);
    r = sampleRecord(VehicleRecordKind::DriveState);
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
    EXPECT_EQ(v->replayTimes[1], r.time);
}

}  // namespace
