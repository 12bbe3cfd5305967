// Vehicle records through the journal's queue form: every kind reads back as
// the same kind with its values, in the plain and the compact (network host)
// forms, an identifier above 127 takes two bytes, a record whose vehicle is
// not registered is skipped, and applying restores the values on the vehicle
// the identifier names.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/vehicle/vehicle_journal_poster.h"
#include "journal/records/vehicle/vehicle_records.h"
#include "units/id_registry.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Builds vehicle records from fixed samples, sends them through the journal's write and read code,
// and compares what comes back or what applying it does to a live vehicle. The fixture supplies
// the shared state: the installed world, the identifier registries and the loaded data version,
// which decides the layout a record is read in. Some tests go through a whole queue, while others
// write or hand-build one record in a memory stream and read its type byte before the body. The
// last test enters from the other end, posting through the installed poster and looking at the
// current event queue.
struct VehicleRecordsTestWorld : VehicleWorld {};

class VehicleRecords : public journaltest::EnvironmentFixture {
protected:
    VehicleRecordsTestWorld world;
    // The registries are emptied before a vehicle exists, so its identifier cannot clash with one
    // left by an earlier test. The world goes in before the test body runs because the body may
    // construct a vehicle.
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        clearAllIdRegistries();
        installVehicleWorld(&world);
    }
    // Runs after the test body, so a vehicle held in a local there is already destroyed while the
    // world was still installed.
    void TearDown() override {
        installVehicleWorld(nullptr);
        clearAllIdRegistries();
        EnvironmentFixture::TearDown();
    }
    static std::unique_ptr<Vehicle> makeRecordsTestVehicle() {
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        entry.ammunitionColumn = 4;
        return std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
    }
    // Wraps each plain record in its journal form, keeping the order, so entry i of the result can
    // be compared with entry i of the input.
    static RecordQueue throughVehicleQueue(const std::vector<VehicleRecord>& posted) {
        RecordQueue out;
        for (const VehicleRecord& r : posted) out.push_back(RecordPtr(makeVehicleJournalRecord(r)));
        return journaltest::roundTripQueue(out);
    }
};

// A record of the kind with values every form keeps exactly.
VehicleRecord vehicleRecordsSample(VehicleRecordKind kind, uint16_t vehicleId) {
    VehicleRecord r;
    r.kind = kind;
    // 70000 does not fit in 16 bits (70000 = 1 * 65536 + 4464), so a form that dropped the high
    // byte of the time would read back 4464.
    r.time = 70000;
    r.vehicleId = vehicleId;
    // Kinds without a case keep the default index, code and word32, so for them the comparison
    // after reading is against those defaults.
    switch (kind) {
    case VehicleRecordKind::Hatch:
        r.index = 1;
        r.code = 2;
        r.word32 = 4444;
        break;
    case VehicleRecordKind::Exposure:
        r.index = 1;
        r.code = 1;
        break;
    case VehicleRecordKind::DriveState:
        r.index = 2;
        break;
    default:
        break;
    }
    return r;
}

TEST_F(VehicleRecords, EveryKindReadsBackAsItsKindInBothForms) {
    // Mode 1 selects the plain form and mode 4 the compact one; the mode is set before the queue
    // is written and stays the same for reading.
    for (uint32_t mode : {1u, 4u}) {
        env.mode = mode;
        std::vector<VehicleRecord> posted;
        for (VehicleRecordKind kind : kVehicleRecordKinds) posted.push_back(vehicleRecordsSample(kind, 5));
        RecordQueue back = throughVehicleQueue(posted);
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(back.size(), posted.size()) << "mode " << mode;
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(int(posted[i].kind));
            EXPECT_EQ(back[i]->type(), uint8_t(posted[i].kind));
            EXPECT_EQ(back[i]->time, 70000u);
            const auto& r = static_cast<const VehicleJournalRecord&>(*back[i]);
            EXPECT_EQ(r.subjectId, 5u);
            EXPECT_EQ(r.body.kind, posted[i].kind);
            EXPECT_EQ(r.body.vehicleId, 5u);
            EXPECT_EQ(r.body.index, posted[i].index);
            EXPECT_EQ(r.body.code, posted[i].code);
        }
    }
}

TEST_F(VehicleRecords, WideIdentifiersTakeTwoBytes) {
    struct Case {
        uint16_t id;
        uint32_t bytes;  // type, time, identifier (a removal has no body)
    };
    // One type byte and three time bytes make 4, so 127 gives 5 bytes in all, while 128 and 20000
    // need a second identifier byte and give 6.
    for (const Case c : {Case{127, 5}, Case{128, 6}, Case{20000, 6}}) {
        auto record = RecordPtr(makeVehicleJournalRecord(vehicleRecordsSample(VehicleRecordKind::Removal, c.id)));
        MemoryStream s(64);
        record->write(s);
        EXPECT_EQ(s.size(), c.bytes) << c.id;
        s.rewind();
        uint8_t type = 0;
        // The type is taken off the stream first because createRecord receives it as an argument
        // and reads on from the time.
        ASSERT_TRUE(readU8(s, type));
        RecordPtr back(EventJournal::createRecord(s, type));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<const VehicleJournalRecord&>(*back).subjectId, c.id);
    }
}

TEST_F(VehicleRecords, ApplyRestoresOnTheNamedVehicleAndSkipsAMissingOne) {
    auto tank = makeRecordsTestVehicle();
    const uint16_t id = tank->wireId();
    ASSERT_NE(id, 0u);
    // The last record names an identifier nobody holds, since the registries were cleared and one
    // vehicle was made. It must still read back, which is why three are expected; the skip happens
    // in apply.
    RecordQueue back = throughVehicleQueue({vehicleRecordsSample(VehicleRecordKind::Hatch, id),
                                            vehicleRecordsSample(VehicleRecordKind::Exposure, id),
                                            vehicleRecordsSample(VehicleRecordKind::Hatch, uint16_t(id + 40))});
    ASSERT_EQ(back.size(), 3u);
    for (const RecordPtr& r : back) r->apply(r->time, kLargestRecordTime);
    // The hatch sample's index 1 picks the hatch, its code 2 arrives as Closing and its word32 as
    // the start time. If the record for the missing vehicle hit this one it would write the same
    // values, so these checks show the restore, and the skip shows as apply returning normally.
    EXPECT_EQ(tank->hatches[1].state, HatchMotion::Closing);
    EXPECT_EQ(tank->hatches[1].startTime, 4444u);
    EXPECT_EQ(tank->stations[1].visibility, 2u);
}

TEST_F(VehicleRecords, ACutBodyDoesNotRead) {
    auto record = RecordPtr(makeVehicleJournalRecord(vehicleRecordsSample(VehicleRecordKind::Hatch, 3)));
    MemoryStream whole(64);
    record->write(whole);
    // Starts at 1 so the type byte is present and the failure comes from createRecord. Each
    // shorter length is tried, which puts the cut inside the time, the identifier and the body in
    // turn.
    for (uint32_t cut = 1; cut < whole.size(); ++cut) {
        MemoryStream s(64);
        s.write(whole.data(), cut);
        s.rewind();
        uint8_t type = 0;
        ASSERT_TRUE(readU8(s, type));
        RecordPtr back(EventJournal::createRecord(s, type));
        EXPECT_EQ(back, nullptr) << cut;
    }
}

// A track record of a file before the packed form (two f32 after a u16
// identifier) reads with the file's data version and turns the tracks of the
// vehicle it names.
TEST_F(VehicleRecords, AnOldFilesTrackRecordReadsWithTheFilesVersion) {
    auto tank = makeRecordsTestVehicle();
    const uint16_t id = tank->wireId();
    ASSERT_NE(id, 0u);
    // Holds no type byte: the kind is passed straight to createRecord below. The time is split by
    // hand, 70000 giving high byte 1 and low half 4464.
    MemoryStream s(64);
    writeU8(s, uint8_t(70000 >> 16));  // the time: high byte, low half
    writeU16(s, uint16_t(70000 & 0xFFFF));
    writeU16(s, id);  // identifiers of these files are a plain u16
    writeF32(s, 0.25f);
    writeF32(s, -0.5f);
    s.rewind();
    // One below the version that brought the packed form, so the reader must choose the two-float
    // layout. It has to be set before createRecord, which reads the body.
    env.setLoadedDataVersion(kPackedTrackMotionVersion - 1);
    RecordPtr back(EventJournal::createRecord(s, int32_t(VehicleRecordKind::TrackMotion)));
    ASSERT_NE(back, nullptr);
    // Nothing may be left over: an identifier read as one byte, or a packed body, would leave
    // bytes behind.
    EXPECT_EQ(s.remaining(), 0u);
    back->apply(back->time, kLargestRecordTime);
    // Both values are exact in binary floating point, so equality without a tolerance is right.
    EXPECT_EQ(tank->motion.totalTrackTravel[0], 0.25f);
    EXPECT_EQ(tank->motion.totalTrackTravel[1], -0.5f);
}

class VehiclePosterBattle : public JournalBattle {
public:
    // Cleared in mid-test to act out a battle that has stopped recording; the poster must then
    // drop what it is given.
    bool records = true;
    bool mayPost() const override { return records; }
    void retireIed(Ied*) override {}
};

TEST_F(VehicleRecords, ThePosterQueuesWhatAVehiclePostsWhileTheBattleRecords) {
    VehiclePosterBattle battle;
    journalBattle = &battle;
    installJournalVehiclePoster();
    env.setGameTime(42000);
    VehicleRecord stamped = vehicleRecordsSample(VehicleRecordKind::Exposure, 9);
    stamped.time = 0;  // stamped when posted
    vehicleJournal()->post(stamped);
    vehicleJournal()->post(vehicleRecordsSample(VehicleRecordKind::Removal, 40000));  // no two-byte form
    battle.records = false;
    vehicleJournal()->post(vehicleRecordsSample(VehicleRecordKind::Hatch, 9));
    // Of three posts one stays: 40000 is too large for the identifier's two-byte form, and the
    // hatch came after recording was switched off.
    ASSERT_EQ(currentEventQueue.size(), 1u);
    EXPECT_EQ(currentEventQueue[0]->type(), uint8_t(VehicleRecordKind::Exposure));
    EXPECT_EQ(currentEventQueue[0]->time, 42000u);
    removeJournalVehiclePoster();
    EXPECT_EQ(vehicleJournal(), nullptr);
    journalBattle = nullptr;
}

}  // namespace
