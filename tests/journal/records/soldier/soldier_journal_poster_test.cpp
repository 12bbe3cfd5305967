// The soldiers' posting through the journal: a real soldier going prone
// becomes a ground-tilt record on the queue that replays onto another soldier;
// nothing is posted while the battle does not record; every posting call
// makes the record of its kind with its time; and the replay links change the
// registered soldier a record names and skip an unknown one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/journal_posters.h"
#include "journal/records/soldier/soldier_journal_poster.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"

namespace {

// Stands in for the battle, with a switch that says whether records may be posted. A call on
// soldierJournal(), made by a real soldier or by the test, puts a record on currentEventQueue; the
// test sends that queue through its byte form and applies the result, which finds its soldier
// through the id registries. The battle has to be in place before anything is posted, and teardown
// takes the posters, the battle and the registries away again.
class SoldierPosterBattle : public JournalBattle {
public:
    bool records = true;
    bool mayPost() const override { return records; }
    void retireIed(Ied*) override {}
};

class SoldierJournalPosterTest : public journaltest::EnvironmentFixture {
protected:
    // The global journalBattle points at this member, so TearDown has to clear the pointer before
    // the fixture goes.
    SoldierPosterBattle battle;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        // Posted records take their time from this clock, which is where the 90000 in the tests
        // comes from.
        env.setGameTime(90000);
        // Starts from empty registries, so a soldier left by another test cannot answer to an id
        // used here.
        clearAllIdRegistries();
        journalBattle = &battle;
        installJournalPosters();
    }
    void TearDown() override {
        // The posters go first, while the battle they post to is still set. The test's own
        // soldiers are locals and are already destroyed by now.
        removeJournalPosters();
        journalBattle = nullptr;
        EventJournal::reset();
        clearAllIdRegistries();
        EnvironmentFixture::TearDown();
    }
    // Searches by type because one action of a soldier may post several records. The pointer
    // belongs to the queue and is good as long as the queue lives; null means there was no such
    // record.
    static const EventRecord* firstOfType(const RecordQueue& queue, uint8_t type) {
        for (const RecordPtr& r : queue)
            if (r->type() == type) return r.get();
        return nullptr;
    }
};

TEST_F(SoldierJournalPosterTest, GoingProneBecomesAGroundTiltRecordThatReplaysOntoAnotherSoldier) {
    std::unique_ptr<Soldier> first = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> second = makeTestSoldier(0, 1);
    // With equal ids, pointing the record at the second soldier below would prove nothing.
    ASSERT_NE(uint16_t(first->id), uint16_t(second->id));
    first->posture = 0;
    // Nothing here posts directly: the record has to come out of the change of state itself.
    first->setState(12, 2, Soldier::kKeepFollowUp);

    RecordQueue back = journaltest::roundTripQueue(currentEventQueue);
    const auto* tilt = static_cast<const SoldierGroundTiltRecord*>(firstOfType(back, SoldierGroundTiltRecord::kType));
    ASSERT_NE(tilt, nullptr);
    EXPECT_EQ(tilt->subjectId, idToWire(first->id));
    EXPECT_EQ(tilt->start, 1u);
    EXPECT_EQ(tilt->time, 90000u);

    // Checked before the replay, so the 0.5 at the end can come from nothing but the applied
    // record.
    EXPECT_EQ(second->motion.tiltHalfLength, 0.0f);
    for (RecordPtr& r : back)
        if (r->type() == SoldierGroundTiltRecord::kType) {
            // Renames the subject after the round trip. The first soldier has already tilted by
            // himself, so replaying onto him would show no change.
            static_cast<SoldierGroundTiltRecord&>(*r).subjectId = idToWire(second->id);
            r->apply(r->time, kLargestRecordTime);
        }
    EXPECT_EQ(second->motion.tiltHalfLength, 0.5f);
}

TEST_F(SoldierJournalPosterTest, NothingIsPostedWhileTheBattleDoesNotRecord) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier();
    // Switched off after the soldier is made and before he changes state, so the empty queue below
    // covers the same change that posts a record in the test above.
    battle.records = false;
    soldier->posture = 0;
    soldier->setState(12, 2, Soldier::kKeepFollowUp);
    EXPECT_TRUE(currentEventQueue.empty());
    journalBattle = nullptr;  // no battle at all
    // The poster stays installed without a battle, so recording() has to cope with a null
    // journalBattle.
    EXPECT_FALSE(soldierJournal()->recording());
}

TEST_F(SoldierJournalPosterTest, EveryPostingCallMakesTheRecordOfItsKind) {
    struct Case {
        const char* call;
        // Wraps one posting call, so the loop can treat calls with different arguments alike.
        std::function<void(SoldierJournal&)> post;
        uint8_t type;
        uint32_t time;
    };
    const uint16_t weaponIds[3] = {4, 0, 9};
    // Two of the calls capture this stream or the weapon ids by reference, so both must live until
    // the loop is done.
    MemoryStream state(16);
    writeU32(state, 0x01020304u);
    // Most rows carry the clock's 90000. The stamped animation comes out one later, at 90001, and
    // the weapons keep the 89999 handed to the call.
    const std::vector<Case> cases = {
        {"position", [](SoldierJournal& j) { j.position(7, Vec3{1, 2, 3}); }, 14, 90000},
        {"heading", [](SoldierJournal& j) { j.heading(7, 1.0f); }, 15, 90000},
        {"animation", [](SoldierJournal& j) { j.animationRequest(7, AnimationRequest{}, 1, false); }, 16, 90000},
        {"stamped animation", [](SoldierJournal& j) { j.animationRequest(7, AnimationRequest{}, 1, true); }, 16,
         90001},
        {"posture change", [](SoldierJournal& j) { j.postureChange(7, 0, 300); }, 18, 90000},
        {"removed", [](SoldierJournal& j) { j.soldierRemoved(7); }, 19, 90000},
        {"held item", [](SoldierJournal& j) { j.heldItem(7, 3); }, 21, 90000},
        {"state", [](SoldierJournal& j) { j.state(7, 12); }, 22, 90000},
        {"posture", [](SoldierJournal& j) { j.posture(7, 2); }, 23, 90000},
        {"wound", [](SoldierJournal& j) { j.wound(7, 2, 5000); }, 24, 90000},
        {"carrier", [](SoldierJournal& j) { j.carrier(7, nullptr); }, 25, 90000},
        {"team", [](SoldierJournal& j) { j.team(7, nullptr); }, 26, 90000},
        {"full state", [&state](SoldierJournal& j) { j.fullState(7, state); }, 28, 90000},
        {"ammunition", [](SoldierJournal& j) { j.ammunition(7, AmmoTally{}); }, 84, 90000},
        {"weapons", [&weaponIds](SoldierJournal& j) { j.weapons(7, weaponIds, 89999); }, 86, 89999},
    };
    for (const Case& c : cases) {
        // Empties the queue so that the one record found below belongs to this call.
        EventJournal::clearCurrent();
        c.post(*soldierJournal());
        ASSERT_EQ(currentEventQueue.size(), 1u) << c.call;
        RecordQueue back = journaltest::roundTripQueue(currentEventQueue);
        ASSERT_EQ(back.size(), 1u) << c.call;
        EXPECT_EQ(back[0]->type(), c.type) << c.call;
        EXPECT_EQ(back[0]->time, c.time) << c.call;
        // The shared base of the soldier records is enough to reach the subject id, whatever the
        // type.
        EXPECT_EQ(static_cast<const SoldierEventRecord&>(*back[0]).subjectId, 7u) << c.call;
    }
    // The last case left its record on the queue, which would hide what the next call does.
    EventJournal::clearCurrent();
    // An activity state is applied as one byte, and 300 cut to a byte would replay as state 44.
    soldierJournal()->state(7, 300);  // no state of the table: nothing to record
    EXPECT_TRUE(currentEventQueue.empty());
}

TEST_F(SoldierJournalPosterTest, RecordsChangeTheRegisteredSoldierTheyNameAndSkipAnUnknownOne) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier();
    soldier->posture = 0;
    const uint16_t id = idToWire(soldier->id);
    auto* posture = takePooledRecord<SoldierPostureRecord>();
    posture->subjectId = id;
    posture->posture = 1;
    auto* wound = new SoldierWoundRecord;
    wound->subjectId = id;
    wound->level = 2;
    wound->outOfActionMs = 4000;
    auto* unknown = takePooledRecord<SoldierPostureRecord>();
    // The registries were emptied in SetUp and hold this one soldier, so an id 50 higher names
    // nobody.
    unknown->subjectId = uint16_t(id + 50);
    // Differs from the 1 set above and is applied last, so a record that reached the wrong soldier
    // would show in the posture.
    unknown->posture = 2;
    RecordQueue queue;
    queue.push_back(RecordPtr(posture));
    queue.push_back(RecordPtr(wound));
    queue.push_back(RecordPtr(unknown));
    RecordQueue back = journaltest::roundTripQueue(queue);
    for (RecordPtr& r : back) r->apply(r->time, kLargestRecordTime);
    EXPECT_EQ(soldier->posture, 1u);
    // The duration arrives as it was given, without the clock's 90000 added to it.
    EXPECT_EQ(soldier->timeOutOfAction, 4000u);
}

TEST_F(SoldierJournalPosterTest, RemovingGivesBackOnlyWhatTheJournalInstalled) {
    EXPECT_NE(soldierJournal(), nullptr);
    EXPECT_NE(soldierRecordLinks.find, nullptr);
    // TearDown removes the posters once more, so removal must bear being repeated.
    removeJournalPosters();
    EXPECT_EQ(soldierJournal(), nullptr);
    EXPECT_EQ(soldierRecordLinks.find, nullptr);
    SoldierJournal other;
    installSoldierJournal(&other);
    // Removing must compare what is installed with the journal's own poster and leave a different
    // one in place.
    removeJournalSoldierPoster();
    EXPECT_EQ(soldierJournal(), &other);
    // The other journal is a local, so the global pointer has to be cleared before it goes out of
    // scope.
    installSoldierJournal(nullptr);
}

}  // namespace
