// Rubble, falling debris, IED and minefield records through the journal's
// queue form: they round-trip, state records apply twice to the same state,
// records of missing objects and stale debris do nothing, and older debris
// launches read their layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/hazard/hazard_records.h"
#include "structures/fieldworks/field_work_tag.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"

namespace {

// Applies hazard records and compares what they do to rubble, debris, an IED and a minefield.
// Rubble and debris calls go through links that the fixture replaces with recorders, while the IED
// and minefield are real objects that the records find by id. Rubble is kept in a map by id, so
// repeating a creation or removal changes nothing; debris is appended to a list, so each launch
// counts. The fixture clears both and sets the clock to 0 before a test.
struct HazardsSeen {
    struct Pile {
        Vec3 position;
        float yaw = 0.0f;
        bool settle = false;
        // Needed to compare whole maps of piles after the first and second application.
        bool operator==(const Pile&) const = default;
    };
    struct Piece {
        uint8_t kind = 0, side = 0;
        Vec3 start, velocity, heading;
    };
    static inline std::map<uint16_t, Pile> piles;
    static inline std::vector<Piece> pieces;
};

class HazardRecords : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        replayClock = 0;
        HazardsSeen::piles.clear();
        HazardsSeen::pieces.clear();
        hazardRecordLinks.createRubble = [](uint16_t id, const Vec3& p, float yaw, bool settle) {
            HazardsSeen::piles[id] = {p, yaw, settle};
        };
        hazardRecordLinks.removeRubble = [](uint16_t id) { HazardsSeen::piles.erase(id); };
        hazardRecordLinks.launchDebris = [](uint8_t kind, uint8_t side, const Vec3& s, const Vec3& v,
                                            const Vec3& h) { HazardsSeen::pieces.push_back({kind, side, s, v, h}); };
    }
    void TearDown() override {
        // Takes the recording lambdas out again so that no later test writes into these static
        // lists.
        hazardRecordLinks = HazardRecordLinks();
        replayClock = 0;
        EnvironmentFixture::TearDown();
    }
};

TEST_F(HazardRecords, EveryTypeRoundTripsAndStateAppliesTwiceToTheSameState) {
    // Nothing but their ids connects these two objects with the records, so they must stay alive
    // until the last apply.
    Minefield field(1, FieldWorkTag{});
    Ied ied(0, FieldWorkTag{});
    auto* pile = journaltest::newRecordAt<RubbleCreatedRecord>(100);
    pile->rubbleId = 12;
    pile->settle = 1;
    pile->yaw = 1.25f;
    pile->position = {300.0f, 400.0f, 5.0f};
    auto* other = journaltest::newRecordAt<RubbleCreatedRecord>(110);
    other->rubbleId = 13;
    auto* removed = journaltest::newRecordAt<RubbleRemovedRecord>(120);
    removed->rubbleId = 13;
    auto* removedAgain = journaltest::newRecordAt<RubbleRemovedRecord>(130);  // no longer there
    removedAgain->rubbleId = 13;
    auto* revealed = journaltest::newRecordAt<IedRevealedRecord>(140);
    revealed->iedId = uint16_t(ied.id);
    auto* mines = journaltest::newRecordAt<MinefieldStateJournalRecord>(150);
    mines->body.id = uint16_t(field.id);
    mines->body.known = 1;
    mines->body.state = uint8_t(MinefieldState::Marked);
    auto* piece = journaltest::newRecordAt<FallingDebrisRecord>(160);
    piece->value = 77;
    piece->start = {1.0f, 2.0f, 3.0f};
    piece->velocity = {0.0f, 0.0f, 9.0f};
    piece->heading = {0.0f, 1.0f, 0.0f};
    auto* launch = journaltest::newRecordAt<FallingDebrisLaunchRecord>(170);
    launch->side = 1;
    launch->kind = 7;
    // The launch keeps its heading as an angle. Pi becomes a vector with x = -1 when the record is
    // applied, which the check on the packed piece expects.
    launch->heading = std::numbers::pi_v<float>;
    launch->velocity = {5.0f, -1.0f, 4.0f};  // 5 is kept at 4
    launch->start = {10.0f, 20.0f, 30.0f};
    RecordQueue back = journaltest::roundTripQueue({pile, other, removed, removedAgain, revealed, mines, piece, launch});

    // At clock 170 the debris records of times 160 and 170 are 10 and 0 ms late, well inside their
    // limit, so both launch.
    replayClock = 170;
    for (const RecordPtr& r : back) r->apply(r->time, replayClock);
    // A copy taken between the passes. The second pass creates pile 13 again and removes it again,
    // and must end in this same state.
    const auto pilesOnce = HazardsSeen::piles;
    const uint8_t knownOnce = field.known;
    const MinefieldState stateOnce = field.fieldState;
    for (const RecordPtr& r : back) r->apply(r->time, replayClock);
    EXPECT_EQ(HazardsSeen::piles, pilesOnce);
    EXPECT_EQ(field.known, knownOnce);
    EXPECT_EQ(field.fieldState, stateOnce);

    // Pile 13 was created at 110 and removed at 120, and the second removal at 130 found nothing,
    // so only pile 12 remains.
    ASSERT_EQ(pilesOnce.size(), 1u);
    EXPECT_EQ(pilesOnce.at(12), (HazardsSeen::Pile{{300.0f, 400.0f, 5.0f}, 1.25f, true}));
    EXPECT_EQ(ied.detected, 1);
    EXPECT_EQ(field.known, 1);
    EXPECT_EQ(field.fieldState, MinefieldState::Marked);
    // Two debris records applied in two passes give four pieces: a launch is an event and repeats,
    // unlike the state records. The assertion also guards the indexing below.
    ASSERT_EQ(HazardsSeen::pieces.size(), 4u);
    const auto& old = HazardsSeen::pieces[0];
    // The plain debris record holds neither kind nor side, so it launches with the default kind
    // and for both sides.
    EXPECT_EQ(old.kind, kDefaultDebrisKind);
    EXPECT_EQ(old.side, kDebrisBothSides);
    EXPECT_EQ(old.heading, (Vec3{0.0f, 1.0f, 0.0f}));
    const auto& packed = HazardsSeen::pieces[1];
    EXPECT_EQ(packed.kind, 7);
    EXPECT_EQ(packed.side, 1);
    EXPECT_NEAR(packed.heading.x, -1.0f, 0.01f);
    // The velocity is packed into a limited range and 5 comes back as its upper end, 4. The start
    // is stored whole and must match exactly.
    EXPECT_NEAR(packed.velocity.x, 4.0f, 0.01f);
    EXPECT_NEAR(packed.velocity.y, -1.0f, 0.1f);
    EXPECT_EQ(packed.start, (Vec3{10.0f, 20.0f, 30.0f}));
}

TEST_F(HazardRecords, RecordsOfMissingObjectsDoNothing) {
    Minefield field(1, FieldWorkTag{});
    auto* revealed = journaltest::newRecordAt<IedRevealedRecord>(0);
    revealed->iedId = 999;
    // Keeps the id of a new record, so an IED record that was never given an id is covered as well
    // as one with an unknown id.
    auto* noIed = journaltest::newRecordAt<IedRevealedRecord>(0);
    auto* mines = journaltest::newRecordAt<MinefieldStateJournalRecord>(0);
    // An id that differs from the only field's; its known flag of 1 would show in the field if the
    // lookup matched wrongly.
    mines->body.id = uint16_t(field.id + 100);
    mines->body.known = 1;
    auto* removed = journaltest::newRecordAt<RubbleRemovedRecord>(0);
    RecordQueue back = journaltest::roundTripQueue({revealed, noIed, mines, removed});
    // Placed after the round trip and before applying, so that the removal record with its default
    // id has a pile 0 it could wrongly erase.
    HazardsSeen::piles[0] = {};
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(field.known, 0);
    EXPECT_EQ(HazardsSeen::piles.size(), 1u);  // id 0 removes nothing
}

TEST_F(HazardRecords, AMinefieldsReportIsPostedAtItsTime) {
    Minefield field(1, FieldWorkTag{});
    // The report's first value is the time, which becomes the time of the queued record; the id,
    // known flag and state follow.
    postMinefieldStateRecord({8000, uint16_t(field.id), 1, uint8_t(MinefieldState::Cleared)});
    ASSERT_EQ(currentEventQueue.size(), 1u);
    EXPECT_EQ(currentEventQueue.front()->time, 8000u);
    // Applying the queued record carries the report to the field, which is looked up by its id.
    currentEventQueue.front()->apply(8000, 8000);
    EXPECT_EQ(field.fieldState, MinefieldState::Cleared);
    EXPECT_EQ(field.known, 1);
}

TEST_F(HazardRecords, DebrisThePlaybackHasPassedIsSkipped) {
    struct Case {
        uint32_t late;
        bool launched;
    };
    // Both debris records share a limit of 1000 ms. With records of time 2000, a clock of 2999
    // launches two pieces and 3000 launches none.
    for (const Case& c : {Case{999, true}, Case{1000, false}}) {
        HazardsSeen::pieces.clear();
        RecordPtr packed(journaltest::newRecordAt<FallingDebrisLaunchRecord>(2000));
        RecordPtr whole(journaltest::newRecordAt<FallingDebrisRecord>(2000));
        replayClock = 2000 + c.late;
        packed->apply(2000, replayClock);
        whole->apply(2000, replayClock);
        EXPECT_EQ(HazardsSeen::pieces.size(), c.launched ? 2u : 0u) << c.late << " ms late";
    }
}

TEST_F(HazardRecords, OlderDebrisLaunchesReadTheirLayout) {
    struct Case {
        const char* what;
        uint32_t version;
        // The heading vector written by the layout before version 92; the packed layouts ignore
        // these two values and write an angle of 0.
        float hx, hy;
        float heading;
        uint8_t kind;
    };
    // A zero vector has no direction and reads as angle 0. The vector (0, -1) reads as 1.5 pi, not
    // -0.5 pi, so angles are kept from 0 upward.
    const Case cases[] = {
        {"a zero heading vector", 91, 0.0f, 0.0f, 0.0f, 2},
        {"a heading below the axis", 91, 0.0f, -1.0f, 1.5f * std::numbers::pi_v<float>, 2},
        {"packed without kind", 95, 0.0f, 0.0f, 0.0f, 2},
        {"packed with kind", 100, 0.0f, 0.0f, 0.0f, 9},
    };
    for (const Case& c : cases) {
        env.setLoadedDataVersion(c.version);
        MemoryStream s(64);
        writeU32(s, 1);
        writeValues(s, FallingDebrisLaunchRecord::kType, uint8_t(0), uint16_t(0));
        if (c.version < 92) {
            // The unpacked layout has whole values throughout: the side comes first, and the
            // heading ends the record as an x and y pair.
            writeValues(s, uint8_t(1), uint32_t(5), 1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 0.5f, c.hx, c.hy);
        } else {
            s.writeBits(1, 2);
            // The same bits are written for both packed versions. At version 100 they are read as
            // kind 9, while at 95 the reader leaves them alone and the kind is 2.
            s.writeBits(9, 5);
            s.writeQuantized(7, 0.0f, 0.0f, 2.0f * std::numbers::pi_v<float>);
            s.writeBits(0, 18);
            // The packed part is 2 + 5 + 7 + 18 = 32 bits, which fills four bytes; the start point
            // follows as whole floats.
            s.flushBits(4);
            writeValues(s, 1.0f, 2.0f, 3.0f);
        }
        s.rewind();
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(s, back)) << c.what;
        // Checks that each version consumed its whole record, so the following record in a real
        // queue would start at the right byte.
        EXPECT_EQ(s.remaining(), 0u) << c.what;
        const auto& r = static_cast<FallingDebrisLaunchRecord&>(*back.front());
        EXPECT_NEAR(r.heading, c.heading, 0.001f) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.side, 1) << c.what;
        EXPECT_EQ(r.start, (Vec3{1.0f, 2.0f, 3.0f})) << c.what;
    }
}

}  // namespace
