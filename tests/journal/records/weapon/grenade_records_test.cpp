// Thrown-grenade records through the journal's queue form: the throw, flight
// and end read back with their values, a grenade type outside the table or a
// value that is no number does not read, the throw and the end reach the
// battle's replay links, a flight step moves the image its id names, and
// records of id 0 do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/support/weapon_journal_poster.h"
#include "journal/records/weapon/grenade_records.h"
#include "weapons/items/grenade.h"
#include "weapons/replay/projectile_image.h"

namespace {

// Follows thrown-grenade records from creation to their effect in replay. The throw and end
// records act through two replaceable links, which the fixture points at the static lists here,
// while a flight record looks up a live image by its identifier. That makes order matter: the
// image has to exist before a flight step is applied. The remaining tests check what reading
// refuses and how the weapon poster stamps and queues records.
struct GrenadeLinksSeen {
    static inline std::vector<GrenadeThrowRecord> thrown;
    static inline std::vector<uint16_t> removed;
};

// The lists and the image registry outlive a test, so they are emptied before each one; the links
// go back to their defaults afterwards so that later tests do not write into these lists.
class GrenadeRecords : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        resetGrenadeImageRegistry();
        GrenadeLinksSeen::thrown.clear();
        GrenadeLinksSeen::removed.clear();
        grenadeReplayLinks.launch = [](const GrenadeThrowRecord& r) { GrenadeLinksSeen::thrown.push_back(r); };
        grenadeReplayLinks.remove = [](uint16_t id) { GrenadeLinksSeen::removed.push_back(id); };
    }
    void TearDown() override {
        grenadeReplayLinks = GrenadeReplayLinks();
        resetGrenadeImageRegistry();
        EnvironmentFixture::TearDown();
    }
};

// The type is not checked here, so the refusal test can ask for rows the table does not have.
GrenadeThrowRecord grenadeRecordsThrow(uint16_t id, uint16_t type) {
    GrenadeThrowRecord r;
    r.time = 61000;
    r.grenadeId = id;
    r.throwerId = 33;
    r.grenadeType = type;
    r.position = {10, 20, 1.5f};
    r.velocity = {3, -4, 6};
    // Four halves make a unit quaternion (4 * 0.25 = 1), and each is exact as a float.
    r.orientation = Quaternion{0.5f, 0.5f, 0.5f, 0.5f};
    return r;
}

TEST_F(GrenadeRecords, ThrowFlightAndEndReadBackAndReachTheReplay) {
    GrenadeFlightRecord step;
    step.time = 61100;
    step.grenadeId = 12;
    step.position = {11, 19, 2};
    step.velocity = {3, -4, 5};
    // The queue keeps this order, so the entries are later applied by position: throw, flight,
    // end.
    RecordQueue back = journaltest::roundTripQueue({makeGrenadeThrowJournalRecord(grenadeRecordsThrow(12, 3)),
                                            makeGrenadeFlightJournalRecord(step),
                                            makeGrenadeEndJournalRecord(GrenadeEndRecord{61200, 12})});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0]->type(), 55u);
    EXPECT_EQ(back[1]->type(), 56u);
    EXPECT_EQ(back[2]->type(), 57u);
    EXPECT_EQ(back[2]->time, 61200u);

    // Applying the throw makes no image itself; it hands the whole record to the launch link,
    // which stores a copy for the checks below.
    back[0]->apply(back[0]->time, kLargestRecordTime);
    ASSERT_EQ(GrenadeLinksSeen::thrown.size(), 1u);
    const GrenadeThrowRecord& t = GrenadeLinksSeen::thrown[0];
    EXPECT_EQ(t.time, 61000u);
    EXPECT_EQ(t.grenadeId, 12u);
    EXPECT_EQ(t.throwerId, 33u);
    EXPECT_EQ(t.grenadeType, 3u);
    EXPECT_EQ(t.velocity.y, -4.0f);
    EXPECT_EQ(t.orientation.z, 0.5f);

    // The battle would make the image; here the test does.
    ThrownGrenadeImage image(t);
    // The image was built from the throw, so it carries identifier 12, and the step finds it by
    // that. Height goes from 1.5 to 2, vertical speed from 6 to 5 and the time from 61000 to
    // 61100, so each check fails if the step is not applied.
    back[1]->apply(back[1]->time, kLargestRecordTime);
    EXPECT_EQ(image.position.z, 2.0f);
    EXPECT_EQ(image.velocity.z, 5.0f);
    EXPECT_EQ(image.timeMs, 61100u);

    back[2]->apply(back[2]->time, kLargestRecordTime);
    EXPECT_EQ(GrenadeLinksSeen::removed, std::vector<uint16_t>{12});
}

TEST_F(GrenadeRecords, RecordsOfIdZeroDoNothing) {
    // Both records are otherwise valid and go through the queue like the others; identifier 0
    // matters when they are applied, and neither link may be called.
    RecordQueue back = journaltest::roundTripQueue({makeGrenadeThrowJournalRecord(grenadeRecordsThrow(0, 3)),
                                            makeGrenadeEndJournalRecord(GrenadeEndRecord{61200, 0})});
    for (RecordPtr& r : back) r->apply(r->time, kLargestRecordTime);
    EXPECT_TRUE(GrenadeLinksSeen::thrown.empty());
    EXPECT_TRUE(GrenadeLinksSeen::removed.empty());
}

TEST_F(GrenadeRecords, AThrowOutsideTheTableOrWithoutNumbersDoesNotRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        GrenadeThrowRecord record;
    };
    // The two type cases sit on the edges: 0 is refused, and so is kGrenadeRows, the first value
    // past the end. The NaN cases use type 3, which reads well elsewhere, so the number alone
    // causes the refusal.
    GrenadeThrowRecord noRow = grenadeRecordsThrow(5, 0);
    GrenadeThrowRecord pastTable = grenadeRecordsThrow(5, uint16_t(kGrenadeRows));
    GrenadeThrowRecord nanPoint = grenadeRecordsThrow(5, 3);
    nanPoint.position.x = nan;
    GrenadeThrowRecord nanTurn = grenadeRecordsThrow(5, 3);
    nanTurn.orientation.w = nan;
    for (const Case& c : {Case{"row 0", noRow}, Case{"past the table", pastTable}, Case{"point", nanPoint},
                          Case{"turn", nanTurn}}) {
        RecordPtr record(makeGrenadeThrowJournalRecord(c.record));
        MemoryStream s(128);
        // Writing does not check the values, so the bad record reaches the stream whole and
        // createRecord is what must turn it down with null.
        record->write(s);
        s.rewind();
        uint8_t type = 0;
        ASSERT_TRUE(readU8(s, type));
        RecordPtr back(EventJournal::createRecord(s, type));
        EXPECT_EQ(back, nullptr) << c.what;
    }
}

class GrenadePosterBattle : public JournalBattle {
public:
    bool mayPost() const override { return true; }
    void retireIed(Ied*) override {}
};

TEST_F(GrenadeRecords, TheWeaponPosterQueuesTheGrenadesRecordsStampedWhenPosted) {
    GrenadePosterBattle battle;
    journalBattle = &battle;
    installJournalWeaponPoster();
    env.setGameTime(75000);
    GrenadeThrowRecord thrown = grenadeRecordsThrow(8, 2);
    thrown.time = 0;  // stamped when posted
    weaponJournal->post(thrown);
    GrenadeFlightRecord step;
    // A flight step carries its own time, which must be kept: it stays 75050 although the game
    // clock says 75000. The throw and the end are posted with time 0 and take the clock's value.
    step.time = 75050;
    step.grenadeId = 8;
    weaponJournal->post(step);
    weaponJournal->post(GrenadeEndRecord{0, 8});
    // The poster and the battle pointer are removed before the fatal size check, which would
    // otherwise leave the test early with the global pointing at a destroyed local.
    uninstallJournalWeaponPoster();
    journalBattle = nullptr;
    ASSERT_EQ(currentEventQueue.size(), 3u);
    const uint8_t types[3] = {55, 56, 57};
    const uint32_t times[3] = {75000, 75050, 75000};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(currentEventQueue[i]->type(), types[i]);
        EXPECT_EQ(currentEventQueue[i]->time, times[i]);
        // The three kinds share this base, so one cast reaches the identifier whichever record is
        // in the slot.
        EXPECT_EQ(static_cast<const GrenadeEventRecord&>(*currentEventQueue[i]).subjectId, 8u);
    }
}

}  // namespace
