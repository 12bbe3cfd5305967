// Projectile launch, track, flight and removal records through the journal's
// queue form: the packed flight state keeps its ranges and clamps beyond
// them, older files read their layouts, identifiers too wide for their fields
// travel as 0, and applying drives the replicas (a double here) the same way
// twice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "core/io/read_checks.h"
#include "journal/journal_test_support.h"
#include "journal/records/projectile/projectile_records.h"
#include "weapons/ammunition_table.h"

namespace {

// Points the journal's projectile replay links at a static map keyed by projectile id, so replicas
// can be compared as plain values. Records are filled by hand, sent through the queue's byte form
// and applied, or a packed flight state is written to a memory stream and read back in a chosen
// data version. Links, map and removal count are shared by the whole program and outlive a test,
// so the fixture sets them up afresh before a test applies anything.
struct ReplicaSeen {
    Vec3 position, velocity;
    uint32_t time = 0;
    uint32_t ammunitionType = 0;
    bool oriented = false;
    bool operator==(const ReplicaSeen&) const = default;
};

// Static because the link lambdas capture nothing and so have no fixture to reach. What it holds
// stays until SetUp clears it.
struct ReplicaDouble {
    static inline std::map<uint32_t, ReplicaSeen> flying;
    static inline int removed = 0;
};

// A launchable ammunition row whose persistent id fits the launch record.
uint32_t projectileTestAmmunitionRow() {
    // Takes the first row that passes, and falls back to row 1, unchecked, when none does.
    for (uint32_t type = 2; type < 550; ++type) {
        const uint32_t id = ammunitionIdByIndex(type);
        // The id must lead back to the same row, since the tests compare rows after reading. If
        // two rows shared an id, one of them would come back as the other.
        if (launchableAmmunitionRow(type) && id > 0 && id < 1024 && ammunitionIndexById(id) == type) return type;
    }
    return 1;
}

class ProjectileRecords : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        // Tests of older layouts set another version after this, or pass one straight to the
        // packed state's read.
        env.setLoadedDataVersion(kNewestDataVersion);
        ReplicaDouble::flying.clear();
        ReplicaDouble::removed = 0;
        // Assigning by id replaces an existing replica whole, so a launch applied again starts
        // over with the launch values and no orientation.
        projectileReplayLinks.launch = [](uint32_t id, uint32_t time, const ProjectileLaunchJournalRecord& r) {
            ReplicaDouble::flying[id] = {r.flight.position, r.flight.velocity, time, r.ammunitionType, false};
        };
        // Both the short track and the full correction arrive here. A null quaternion marks a
        // track without orientation, which the replica keeps as oriented = false.
        projectileReplayLinks.track = [](uint32_t id, uint32_t time, const Vec3& p, const Vec3& v,
                                         const Quaternion* q) {
            auto it = ReplicaDouble::flying.find(id);
            // An unknown id is left alone instead of created, so a track that comes after the
            // removal cannot bring the projectile back.
            if (it == ReplicaDouble::flying.end()) return;
            it->second.position = p;
            it->second.velocity = v;
            it->second.time = time;
            it->second.oriented = q != nullptr;
        };
        projectileReplayLinks.remove = [](uint32_t id) {
            // Counts a removal when a replica was really erased, so removing an absent id leaves
            // the count as it was.
            if (ReplicaDouble::flying.erase(id)) ++ReplicaDouble::removed;
        };
    }
    void TearDown() override {
        // Default links take the double out again, so records applied by a later test do not reach
        // it.
        projectileReplayLinks = ProjectileReplayLinks();
        EnvironmentFixture::TearDown();
    }
    // Takes a pooled record and sets the two values the queue tests share. The full flight
    // correction is made with new in the tests instead.
    template <class T>
    static T* projectileRecord(uint32_t id, uint32_t time) {
        T* r = takePooledRecord<T>();
        r->subjectId = id;
        r->time = time;
        return r;
    }
    // Writes and reads one state in the newest version. The checks inside are EXPECT ones because
    // a fatal ASSERT needs a function that returns void.
    static PackedFlightState packedRoundTrip(const Vec3& position, const Vec3& velocity) {
        PackedFlightState in{position, velocity}, out;
        MemoryStream s(16);
        in.write(s);
        // The size is fixed: nine bytes, or 72 bits, whatever the values are, clamped ones
        // included.
        EXPECT_EQ(s.size(), 9u);
        s.rewind();
        EXPECT_TRUE(out.read(s, kNewestDataVersion));
        return out;
    }
};

// Two projectiles are interleaved by time: 0x12345 is launched, tracked and removed, while 7 is
// launched and corrected and stays in flight. Two further tracks name a projectile that is gone
// and one that never was.
TEST_F(ProjectileRecords, AFlightRoundTripsAndAppliesTwiceToTheSameReplicas) {
    const uint32_t row = projectileTestAmmunitionRow();
    // 0x12345 is 74565, more than 16 bits can hold, so this also checks that the projectile id
    // travels wider than that.
    auto* launch = projectileRecord<ProjectileLaunchJournalRecord>(0x12345, 1000);
    launch->ammunitionType = row;
    // These three stay just inside their fields: 16000 is below 16384, 8000 below 8192 and 1000
    // below 1024. The first values beyond them are tried in the test of too wide identifiers.
    launch->firerId = 16000;
    launch->targetSoldierId = 8000;
    launch->targetVehicleId = 1000;
    launch->freeFlight = 1;
    launch->flight = {{1000.0f, 2000.0f, 30.0f}, {300.0f, -400.0f, 20.0f}};
    auto* track = projectileRecord<ProjectileTrackJournalRecord>(0x12345, 1090);
    track->flight = {{1030.0f, 1960.0f, 31.0f}, {300.0f, -400.0f, 10.0f}};
    auto* other = projectileRecord<ProjectileLaunchJournalRecord>(7, 1100);
    other->flight = {{10.0f, 10.0f, 0.0f}, {}};
    auto* flight = new ProjectileFlightJournalRecord;
    flight->subjectId = 7;
    flight->time = 1150;
    // The position is compared exactly further down, so the full correction must not pass through
    // the packed form. All three numbers are exact in binary floating point.
    flight->position = {11.5f, 12.25f, 3.0f};
    // A rotation needs a length to be read at all; this one has length 1.
    flight->orientation = {0.0f, 1.0f, 0.0f, 0.0f};
    auto* gone = projectileRecord<ProjectileRemovedJournalRecord>(0x12345, 1200);
    auto* trackAfterRemoval = projectileRecord<ProjectileTrackJournalRecord>(0x12345, 1250);
    auto* trackOfNone = projectileRecord<ProjectileTrackJournalRecord>(0, 1250);
    RecordQueue back = journaltest::roundTripQueue({launch, track, other, flight, gone, trackAfterRemoval, trackOfNone});

    // The cast relies on the queue keeping its order: the launch went in first, so it must come
    // out first.
    const auto& readLaunch = static_cast<ProjectileLaunchJournalRecord&>(*back[0]);
    EXPECT_EQ(readLaunch.subjectId, 0x12345u);
    EXPECT_EQ(readLaunch.ammunitionType, row);
    EXPECT_EQ(readLaunch.firerId, 16000);
    EXPECT_EQ(readLaunch.targetSoldierId, 8000);
    EXPECT_EQ(readLaunch.targetVehicleId, 1000);
    EXPECT_EQ(readLaunch.freeFlight, 1);

    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    const std::map<uint32_t, ReplicaSeen> once = ReplicaDouble::flying;
    // The second pass starts with 7 already in the map and 0x12345 gone. It launches 0x12345
    // again, moves it and removes it, and must end in the same map.
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(ReplicaDouble::flying, once);
    // Fatal on purpose, because at(7) below throws if the replica is not there.
    ASSERT_EQ(once.size(), 1u);
    const ReplicaSeen& seven = once.at(7);
    EXPECT_EQ(seven.position, (Vec3{11.5f, 12.25f, 3.0f}));
    EXPECT_TRUE(seven.oriented);
    // The time of the full correction, not the 1100 of the launch, which shows that the later
    // record had the last word.
    EXPECT_EQ(seven.time, 1150u);
    // One removal in each of the two passes. The late track in the first pass left nothing behind
    // for the second to remove.
    EXPECT_EQ(ReplicaDouble::removed, 2);
}

TEST_F(ProjectileRecords, ThePackedFlightStateKeepsItsRangesAndClampsBeyondThem) {
    struct Case {
        const char* what;
        Vec3 position, velocity;
        Vec3 expectedPosition, expectedVelocity;
        // The position tolerance holds for all three axes. It is 2 m for the projectile 1100 m up,
        // where the stored height may be coarser, and 0.2 m elsewhere.
        float positionTolerance, speedTolerance;
    };
    // Values out of range land on the nearest limit: a speed of -5000 along y becomes -2000, -1500
    // upwards becomes -1000, and x = -600 becomes -500. Values that are no numbers become 0
    // instead, so an infinite speed does not turn into the top speed.
    const Case cases[] = {
        {"top speeds", {100.0f, 100.0f, 0.0f}, {2000.0f, -2000.0f, 1000.0f}, {100.0f, 100.0f, 0.0f},
         {2000.0f, -2000.0f, 1000.0f}, 0.2f, 0.5f},
        {"beyond the top speeds", {100.0f, 100.0f, 0.0f}, {3000.0f, -5000.0f, -1500.0f}, {100.0f, 100.0f, 0.0f},
         {2000.0f, -2000.0f, -1000.0f}, 0.2f, 0.5f},
        {"off the map's edges", {-600.0f, 9000.0f, 0.0f}, {}, {-500.0f, 8501.0f, 0.0f}, {}, 0.2f, 0.5f},
        {"1100 m up", {4000.0f, 4000.0f, 1100.0f}, {}, {4000.0f, 4000.0f, 1100.0f}, {}, 2.0f, 0.5f},
        {"below the ground", {4000.0f, 4000.0f, -30.0f}, {}, {4000.0f, 4000.0f, 0.0f}, {}, 0.2f, 0.5f},
        {"not a number", {NAN, 10.0f, 0.0f}, {INFINITY, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.2f,
         0.5f},
    };
    for (const Case& c : cases) {
        const PackedFlightState out = packedRoundTrip(c.position, c.velocity);
        EXPECT_NEAR(out.position.x, c.expectedPosition.x, c.positionTolerance) << c.what;
        EXPECT_NEAR(out.position.y, c.expectedPosition.y, c.positionTolerance) << c.what;
        EXPECT_NEAR(out.position.z, c.expectedPosition.z, c.positionTolerance) << c.what;
        EXPECT_NEAR(out.velocity.x, c.expectedVelocity.x, c.speedTolerance) << c.what;
        EXPECT_NEAR(out.velocity.y, c.expectedVelocity.y, c.speedTolerance) << c.what;
        EXPECT_NEAR(out.velocity.z, c.expectedVelocity.z, c.speedTolerance) << c.what;
    }
}

TEST_F(ProjectileRecords, OlderFilesReadTheirFlightLayouts) {
    struct Case {
        const char* what;
        // Picks the layout in the reader; the writer beside it must produce that same layout bit
        // for bit.
        uint32_t version;
        uint32_t bytes;
        std::function<void(Stream&)> write;
        Vec3 position, velocity;
    };
    const Case cases[] = {
        {"raw floats", 8, 24, [](Stream& s) { writeValues(s, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, -6.0f); },
         {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, -6.0f}},
        {"linear speeds", 12, 8,
         [](Stream& s) {
             // The widths add up to 15 + 15 + 11 + 8 + 8 + 7 = 64 bits, the 8 bytes flushed below.
             // Speeds are stored as they are, so 8 bits over 5000 m/s give steps of about 20 m/s.
             s.writeQuantized(15, 2000.0f, -1.0f, 4000.0f);
             s.writeQuantized(15, 1000.0f, -1.0f, 4000.0f);
             s.writeQuantized(11, 50.0f, 0.0f, 200.0f);
             s.writeQuantized(8, 2500.0f, -2500.0f, 2500.0f);
             s.writeQuantized(8, -2500.0f, -2500.0f, 2500.0f);
             s.writeQuantized(7, 1000.0f, -1000.0f, 1000.0f);
             s.flushBits(8);
         },
         {2000.0f, 1000.0f, 50.0f}, {2500.0f, -2500.0f, 1000.0f}},
        {"absolute height, 8 bytes", 20, 8,
         [](Stream& s) {
             s.writeQuantized(16, 3000.0f, -1.0f, 4000.0f);
             s.writeQuantized(16, 100.0f, -1.0f, 4000.0f);
             s.writeQuantized(12, 200.0f, 0.0f, 200.0f);
             // From this layout on, speeds travel as square roots with their sign: 50 reads back
             // as 2500 and -50 as -2500. This gives slow projectiles finer steps than fast ones.
             s.writeQuantized(7, 50.0f, -50.0f, 50.0f);
             s.writeQuantized(7, -50.0f, -50.0f, 50.0f);
             s.writeQuantized(6, 0.0f - 31.622776f, -31.622776f, 31.622776f);
             s.flushBits(8);
         },
         {3000.0f, 100.0f, 200.0f}, {2500.0f, -2500.0f, -1000.0f}},
        {"absolute height, 9 bytes", 31, 9,
         [](Stream& s) {
             s.writeQuantized(16, 3000.0f, -1.0f, 4000.0f);
             s.writeQuantized(16, 100.0f, -1.0f, 4000.0f);
             s.writeQuantized(11, 0.0f, 0.0f, 200.0f);
             // The root of 2000 is 44.72136, so the range now ends at 2000 m/s. The wider speed
             // fields bring the total to 16 + 16 + 11 + 11 + 11 + 7 = 72 bits, or 9 bytes.
             s.writeQuantized(11, 0.0f - 44.72136f, -44.72136f, 44.72136f);
             s.writeQuantized(11, 44.72136f, -44.72136f, 44.72136f);
             s.writeQuantized(7, 31.622776f, -31.622776f, 31.622776f);
             s.flushBits(9);
         },
         {3000.0f, 100.0f, 0.0f}, {-2000.0f, 2000.0f, 1000.0f}},
        {"a 4500 m map", 100, 9,
         [](Stream& s) {
             // Both ends of the new range are used, 4500 and -500, so a reader still on the -1 to
             // 4000 range would miss by hundreds of metres.
             s.writeQuantized(16, 4500.0f, -500.0f, 4500.0f);
             s.writeQuantized(16, -500.0f, -500.0f, 4500.0f);
             s.writeQuantized(11, 0.0f, 0.0f, 4.057687f);
             s.writeQuantized(11, 0.0f, -44.72136f, 44.72136f);
             s.writeQuantized(11, 0.0f, -44.72136f, 44.72136f);
             s.writeQuantized(7, 0.0f, -31.622776f, 31.622776f);
             s.flushBits(9);
         },
         {4500.0f, -500.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        MemoryStream s(32);
        c.write(s);
        // Checks the hand-written layout itself first, so a wrong width in a writer is not
        // mistaken for a fault in the reader.
        ASSERT_EQ(s.size(), c.bytes) << c.what;
        writeU8(s, 0xEE);  // what follows the state stays unread
        s.rewind();
        PackedFlightState out;
        ASSERT_TRUE(out.read(s, c.version)) << c.what;
        // Exactly the marker byte is left. A reader that took too few or too many bytes would
        // throw off whatever follows the state in a file.
        EXPECT_EQ(s.remaining(), 1u) << c.what;
        EXPECT_NEAR(out.position.x, c.position.x, 0.5f) << c.what;
        EXPECT_NEAR(out.position.y, c.position.y, 0.5f) << c.what;
        EXPECT_NEAR(out.position.z, c.position.z, 0.5f) << c.what;
        EXPECT_NEAR(out.velocity.x, c.velocity.x, 25.0f) << c.what;
        EXPECT_NEAR(out.velocity.y, c.velocity.y, 25.0f) << c.what;
        // Vertical speed gets the widest tolerance because it has the fewest bits in each packed
        // layout, 6 or 7.
        EXPECT_NEAR(out.velocity.z, c.velocity.z, 40.0f) << c.what;
    }
}

// A flight no projectile can have, in the raw form of the oldest files or in
// the full correction, is refused with its reason: the replica never flies on it.
TEST_F(ProjectileRecords, FlightsThatAreNoNumbersOrOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        Vec3 position, velocity;
        Quaternion orientation;
    };
    // A proper rotation, so the cases about position and speed can be refused for nothing else.
    const Quaternion turned = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.4f);
    // Each case spoils one part. 4e9 and 3e5 are finite, so a test for finite numbers alone would
    // let them through; the square of 1e30 no longer fits a float.
    const Case cases[] = {
        {"a position that is no number", {NAN, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, turned},
        {"an infinite height", {1.0f, 2.0f, INFINITY}, {1.0f, 0.0f, 0.0f}, turned},
        {"a position far outside the world", {1.0f, 4e9f, 3.0f}, {1.0f, 0.0f, 0.0f}, turned},
        {"an infinite speed", {1.0f, 2.0f, 3.0f}, {-INFINITY, 0.0f, 0.0f}, turned},
        {"a speed beyond any shell's", {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 3e5f}, turned},
        {"a huge rotation", {1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {1e30f, 1e30f, 0.0f, 0.0f}},
        {"a rotation of no length", {1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // True for the last two cases. The packed state carries no rotation, so nothing in it
        // could be refused there and the raw part is skipped.
        const bool badRotationOnly = isFinite(c.position) && std::fabs(c.position.y) < 10.0f &&
                                     isFinite(c.velocity) && std::fabs(c.velocity.z) < 10.0f;
        if (!badRotationOnly) {
            // The oldest files' raw packed state.
            MemoryStream raw(32);
            writeValues(raw, c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y, c.velocity.z);
            raw.rewind();
            PackedFlightState out;
            // Clears the reason left by the case before, which would otherwise satisfy the check
            // for a reason even if this refusal gave none.
            clearRecordRefusal();
            EXPECT_FALSE(out.read(raw, 8)) << c.what;
            EXPECT_STRNE(lastRecordRefusal(), "") << c.what;
        }
        // The full correction.
        auto* flight = new ProjectileFlightJournalRecord;
        flight->subjectId = 5;
        flight->time = 30;
        flight->position = c.position;
        flight->velocity = c.velocity;
        flight->orientation = c.orientation;
        RecordQueue queue;
        queue.push_back(RecordPtr(flight));
        MemoryStream s(256);
        // Writing is expected to succeed even with such values; the refusal comes from reading.
        ASSERT_TRUE(EventJournal::writeQueue(s, queue));
        s.rewind();
        RecordQueue back;
        clearRecordRefusal();
        EXPECT_FALSE(EventJournal::readQueue(s, back)) << c.what;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.what;
    }
}

TEST_F(ProjectileRecords, IdentifiersTooWideForTheirFieldsTravelAsZero) {
    auto* launch = projectileRecord<ProjectileLaunchJournalRecord>(9, 10);
    // The first values past 14, 13 and 10 bits: 16384, 8192 and 1024.
    launch->firerId = 1u << 14;
    launch->targetSoldierId = 1u << 13;
    launch->targetVehicleId = 1024;
    RecordQueue back = journaltest::roundTripQueue({launch});
    const auto& r = static_cast<ProjectileLaunchJournalRecord&>(*back.front());
    EXPECT_EQ(r.firerId, 0);
    EXPECT_EQ(r.targetSoldierId, 0);
    EXPECT_EQ(r.targetVehicleId, 0);
}

TEST_F(ProjectileRecords, AnOldLaunchReadsWholeValuesAndRefusesNoNumbers) {
    const uint32_t row = projectileTestAmmunitionRow();
    struct Case {
        const char* what;
        float x;
        bool reads;
    };
    const Case cases[] = {{"a plain launch", 250.0f, true}, {"no number", NAN, false}};
    // The queue's reader takes no version argument, so the old version has to be set in the
    // environment before reading.
    env.setLoadedDataVersion(91);
    for (const Case& c : cases) {
        MemoryStream s(64);
        // A queue starts with the number of its records.
        writeU32(s, 1);
        writeValues(s, ProjectileLaunchJournalRecord::kType, uint8_t(0), uint16_t(40));
        // The id takes three bytes here, a zero byte ahead of the 16-bit 77, and reads as 77.
        writeValues(s, uint8_t(0), uint16_t(77));  // projectile id
        // 20000 would not fit the 14 bits of the newest layout. The old one has 16 whole bits for
        // the firer, so it must come back unchanged.
        writeValues(s, uint16_t(ammunitionIdByIndex(row)), uint16_t(20000), uint16_t(3), uint16_t(4));
        writeValues(s, c.x, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
        s.rewind();
        RecordQueue back;
        EXPECT_EQ(EventJournal::readQueue(s, back), c.reads) << c.what;
        // A refused read leaves no record to look at.
        if (!c.reads) continue;
        const auto& r = static_cast<ProjectileLaunchJournalRecord&>(*back.front());
        EXPECT_EQ(r.subjectId, 77u);
        EXPECT_EQ(r.ammunitionType, row);
        EXPECT_EQ(r.firerId, 20000);
        // Compared exactly, since this layout holds plain floats and nothing is rounded.
        EXPECT_EQ(r.flight.position.x, 250.0f);
        EXPECT_EQ(r.flight.velocity.z, 5.0f);
    }
}

}  // namespace
