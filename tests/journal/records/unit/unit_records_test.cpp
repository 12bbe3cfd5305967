// The unit, squad and team records through the journal's queue form onto
// registered stand-in units: every type round-trips and applies twice to the
// same state, records of unregistered units change nothing, the value queue
// always reads back with its posting interval, and the units' change reports
// become their records.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/unit/unit_records.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// Filled by the links below. The queue is replaced on each call, while the sync values are
// appended, so reading a payload twice leaves two entries.
struct QueueSeen {
    static inline TeamEventQueue last;
    static inline int applied = 0;
    static inline std::vector<uint32_t> syncValues;
};

// Works on one real squad and one real team whose state is checked directly. Only the team's event
// queue and its sync payload go through links, because they are handed on instead of being stored
// in fields that the tests read.
class UnitRecords : public journaltest::EnvironmentFixture {
protected:
    std::unique_ptr<Squad> squad;
    std::unique_ptr<Team> team;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        squad = std::make_unique<Squad>();
        team = std::make_unique<Team>();
        QueueSeen::applied = 0;
        QueueSeen::syncValues.clear();
        unitRecordLinks.setTeamEventQueue = [](Team&, const TeamEventQueue& q) {
            QueueSeen::last = q;
            ++QueueSeen::applied;
        };
        // Takes one 32-bit word and leaves the rest of a longer payload unread, which the test of
        // partial reading depends on.
        unitRecordLinks.readTeamRecord = [](Stream& s) {
            uint32_t v = 0;
            if (!readU32(s, v)) return false;
            QueueSeen::syncValues.push_back(v);
            return true;
        };
    }
    void TearDown() override {
        // Puts the default links back, so that later tests do not reach these lambdas.
        unitRecordLinks = UnitRecordLinks();
        team.reset();
        squad.reset();
        EnvironmentFixture::TearDown();
    }
    uint16_t idOf(const Unit& u) const { return uint16_t(u.id); }
    template <class T>
    static T* unitRecord(uint16_t id) {
        return journaltest::newRecordAt<T>(5000, id);
    }
    // Joins the squad fields that the records change into one string, so that two moments can be
    // compared at once. The command's time limit and a team's parent are not in it and need their
    // own checks.
    std::string unitState(const Unit& u) const {
        std::ostringstream o;
        // The int conversions make byte-sized values print as numbers and not as characters.
        o << int(u.active) << ' ' << u.conditionLevel() << ' ' << u.command.kind << ' ' << u.command.cell << ' '
          << int(u.situation.packed()) << ' ' << u.formation << ' ' << u.startDelay();
        return o.str();
    }
};

TEST_F(UnitRecords, EveryTypeRoundTripsAndAppliesTwiceToTheSameState) {
    auto* active = unitRecord<UnitActiveRecord>(idOf(*squad));
    active->active = 0;
    auto* row = unitRecord<UnitTypeRecord>(idOf(*squad));
    row->row = 3;
    auto* command = unitRecord<UnitCommandRecord>(idOf(*squad));
    command->command.kind = kCommandArea;
    command->command.cell = 1234;
    command->command.timeLimit = 9000;
    auto* status = unitRecord<UnitStatusRecord>(idOf(*squad));
    status->packed = 0b10110110;
    auto* formation = unitRecord<UnitFormationRecord>(idOf(*squad));
    // An unknown formation resolves to no formation at all, so the squad ends with a null pointer.
    formation->formationId = 77;  // not registered
    auto* delay = unitRecord<UnitStartDelayRecord>(idOf(*squad));
    delay->delayMs = 45000;
    auto* parent = unitRecord<TeamParentRecord>(idOf(*team));
    // The subject is the team and the squad travels as an id, which becomes a pointer when the
    // record is applied.
    parent->squadId = idOf(*squad);
    auto* sync = unitRecord<TeamStateRecord>(idOf(*team));
    writeU32(sync->record, 0xC0FFEE);
    auto* queue = unitRecord<TeamEventQueueRecord>(idOf(*team));
    queue->queue.first = 4;
    queue->queue.second = 9;
    queue->queue.entries = {{1.5f, 1000}, {-2.0f, 2000}};
    // One queue holds nine types, so a reader that took too many or too few bytes for one of them
    // would spoil the records after it.
    RecordQueue back = journaltest::roundTripQueue({active, row, command, status, formation, delay, parent, sync, queue});

    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    // Taken between the passes: a record that added to the state instead of setting it would make
    // the second string differ.
    const std::string once = unitState(*squad);
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(unitState(*squad), once);

    EXPECT_EQ(squad->active, 0);
    EXPECT_EQ(squad->conditionLevel(), 3u);
    EXPECT_EQ(squad->command.kind, uint32_t(kCommandArea));
    EXPECT_EQ(squad->command.cell, 1234u);
    EXPECT_EQ(squad->command.timeLimit, 9000u);
    EXPECT_EQ(squad->situation.packed(), 0b10110110);
    EXPECT_EQ(squad->formation, nullptr);
    EXPECT_EQ(squad->startDelay(), 45000);
    EXPECT_EQ(team->parentSquad, squad.get());
    // The same word twice means that each apply read the payload from its start.
    EXPECT_EQ(QueueSeen::syncValues, (std::vector<uint32_t>{0xC0FFEE, 0xC0FFEE}));
    EXPECT_EQ(QueueSeen::applied, 2);
    EXPECT_EQ(QueueSeen::last.entries.size(), 2u);
    EXPECT_FLOAT_EQ(QueueSeen::last.entries[1].first, -2.0f);
    EXPECT_EQ(QueueSeen::last.second, 9u);
}

TEST_F(UnitRecords, AValueQueueReadsBackWithItsPostingInterval) {
    auto* queue = unitRecord<TeamEventQueueRecord>(idOf(*team));
    // Both values differ from what is expected back, so the check below cannot pass by simply
    // returning what was posted.
    queue->queue.intervalMs = 2500;
    queue->queue.intervalTime = 777;
    RecordQueue back = journaltest::roundTripQueue({queue});
    const TeamEventQueue& q = static_cast<TeamEventQueueRecord&>(*back.front()).queue;
    // The posted 2500 and 777 do not survive. The queue that is read has the fixed interval 15000
    // and a time of 0.
    EXPECT_EQ(q.intervalMs, 15000u);
    EXPECT_EQ(q.intervalTime, 0u);
}

TEST_F(UnitRecords, ACommandWhoseTargetLeftKeepsItsKindWithoutTarget) {
    auto gone = std::make_unique<Team>();
    auto* command = unitRecord<UnitCommandRecord>(idOf(*squad));
    command->command.kind = kCommandTargetUnit;
    // A bare pointer to a unit that this test owns, and the queue does not keep it alive.
    command->command.unit = gone.get();
    MemoryStream s(64);
    RecordQueue out;
    out.push_back(RecordPtr(command));
    ASSERT_TRUE(EventJournal::writeQueue(s, out));
    // The order matters: the target must exist while the command is written and be gone before it
    // is read, so that its id no longer finds a unit.
    gone.reset();
    s.rewind();
    RecordQueue back;
    ASSERT_TRUE(EventJournal::readQueue(s, back));
    back.front()->apply(0, 0);
    EXPECT_EQ(squad->command.kind, uint32_t(kCommandTargetUnit));
    EXPECT_EQ(squad->command.unit, nullptr);
}

TEST_F(UnitRecords, RecordsOfUnregisteredUnitsChangeNothing) {
    // Id 0 names no unit, and the next record uses an id 50 above the team's, which is not taken
    // either.
    auto* row = unitRecord<UnitTypeRecord>(0);
    row->row = 4;
    auto* parent = unitRecord<TeamParentRecord>(uint16_t(idOf(*team) + 50));
    parent->squadId = idOf(*squad);
    auto* parentOfSquad = unitRecord<TeamParentRecord>(idOf(*squad));  // a squad is no team
    parentOfSquad->squadId = idOf(*squad);
    // The squad is registered but is not a team, so the link must not be called for it.
    auto* queueOfSquad = unitRecord<TeamEventQueueRecord>(idOf(*squad));
    RecordQueue back = journaltest::roundTripQueue({row, parent, parentOfSquad, queueOfSquad});
    const std::string before = unitState(*squad);
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(unitState(*squad), before);
    // Neither parent record may reach the real team, although both carry a valid squad id.
    EXPECT_EQ(team->parentSquad, nullptr);
    EXPECT_EQ(QueueSeen::applied, 0);
}

// The team's reader takes the first word of a longer sync record; applying it,
// twice as a rewound replay does, leaves the record whole for the next writing.
TEST_F(UnitRecords, ASyncRecordReadOnlyInPartIsWrittenAgainWhole) {
    auto* sync = unitRecord<TeamStateRecord>(idOf(*team));
    writeValues(sync->record, uint32_t(41), uint32_t(42), uint32_t(43));
    RecordQueue queue;
    queue.push_back(RecordPtr(sync));
    // Written before anything is applied, as the reference for the comparison at the end.
    MemoryStream first(256);
    ASSERT_TRUE(EventJournal::writeQueue(first, queue));
    RecordQueue back = journaltest::roundTripQueue(queue);
    for (int i = 0; i < 2; ++i)
        for (const RecordPtr& r : back) r->apply(0, 0);
    // Only the first word is taken on each pass, and the second pass begins at 41 again and not at
    // 42.
    EXPECT_EQ(QueueSeen::syncValues, (std::vector<uint32_t>{41, 41}));
    MemoryStream again(256);
    // If applying used up the payload or moved the point from which it is written, this second
    // writing would lose words.
    ASSERT_TRUE(EventJournal::writeQueue(again, back));
    // The sizes are compared first, and a difference ends the test before the bytes are looked at.
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(std::vector<uint8_t>(again.data(), again.data() + again.size()),
              std::vector<uint8_t>(first.data(), first.data() + first.size()));
}

TEST_F(UnitRecords, BadFieldsDoNotRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each entry is a whole queue of one record whose fields are wrong in the way its label says,
    // so the refusal has to come from the reader of that record type.
    const Case cases[] = {
        {"a condition row past the table", {1, 0, 0, 0, 2, 0, 5, 0, 5, 0, 9}},
        {"a queue longer than its bytes", {1, 0, 0, 0, 93, 0, 5, 0, 5, 0, 1, 0, 0, 0, 2, 0, 0, 0, 200, 0}},
        {"a sync record longer than its bytes", {1, 0, 0, 0, 13, 0, 5, 0, 5, 0, 40, 0, 0, 0, 1, 2}},
        {"a command cut short", {1, 0, 0, 0, 3, 0, 5, 0, 5, 0, 5, 1, 2}},
    };
    for (const Case& c : cases) {
        MemoryStream s(64);
        s.write(c.bytes.data(), uint32_t(c.bytes.size()));
        s.rewind();
        RecordQueue back;
        EXPECT_FALSE(EventJournal::readQueue(s, back)) << c.what;
        // The queue must stay empty after a failure, so that a caller cannot apply a record with
        // only some of its fields.
        EXPECT_TRUE(back.empty()) << c.what;
    }
}

TEST_F(UnitRecords, ChangeReportsBecomeTheirRecords) {
    MemoryStream row(4);
    writeU8(row, 2);
    // The type number selects the record and the payload holds its fields alone: here one byte,
    // the row 2, which shows up as condition level 2.
    std::unique_ptr<EventRecord> r(unitRecordFromPayload(2, idOf(*squad), row));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type(), 2);
    r->apply(0, 0);
    EXPECT_EQ(squad->conditionLevel(), 2u);
    MemoryStream delay(4);
    writeI32(delay, 3000);
    // Type 6 takes the start delay as a signed 32-bit value.
    r.reset(unitRecordFromPayload(6, idOf(*squad), delay));
    ASSERT_NE(r, nullptr);
    r->apply(0, 0);
    EXPECT_EQ(squad->startDelay(), 3000);
    MemoryStream tooLong(8);
    writeU32(tooLong, 1);
    writeU32(tooLong, 2);
    // A payload must be used up completely. The delay needs 4 of these 8 bytes, and the 4 left
    // over make the function return null instead of a record.
    EXPECT_EQ(unitRecordFromPayload(6, idOf(*squad), tooLong), nullptr);
}

}  // namespace
