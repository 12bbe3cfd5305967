// Flavor object pose and reveal records and the trench reveal record through
// the journal's queue form: they round-trip, find their object by the
// record's point, apply twice to the same state and do nothing without one.
#include <gtest/gtest.h>

#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/map/object_records.h"
#include "structures/fieldworks/trench.h"

namespace {

// Checks that flavor object and trench records find their target through lookup links, by position
// and not by id. The fixture's lookups note each point asked for; the trench lookup can return a
// real trench, whose spotted time shows the result, while the flavor lookups return nothing, so
// flavor records are judged by the lookups they make. Posted reports are read from the current
// event queue, and the last test also reads one record in two layouts.
struct ObjectLookupsSeen {
    static inline std::vector<Vec3> flavorPoints, trenchPoints;
    // Points at the fixture's own trench, since the lookup lambda captures nothing. SetUp sets it
    // anew for each test, because each test has its own fixture object.
    static inline Trench* trench = nullptr;
    static inline std::vector<uint16_t> revealTwins;
};

class ObjectRecords : public journaltest::EnvironmentFixture {
protected:
    Trench trench{1};
    void SetUp() override {
        EnvironmentFixture::SetUp();
        ObjectLookupsSeen::flavorPoints.clear();
        ObjectLookupsSeen::trenchPoints.clear();
        ObjectLookupsSeen::trench = &trench;
        objectRecordLinks.flavorObjectAt = [](const Vec3& at) -> FlavorObject* {
            ObjectLookupsSeen::flavorPoints.push_back(at);
            return nullptr;
        };
        objectRecordLinks.trenchAt = [](const Vec3& at) -> Trench* {
            ObjectLookupsSeen::trenchPoints.push_back(at);
            // Points with x under 1000 find the trench and those beyond find none, so a test picks
            // hit or miss by the position it puts in the record.
            return at.x < 1000.0f ? ObjectLookupsSeen::trench : nullptr;
        };
    }
    void TearDown() override {
        objectRecordLinks = ObjectRecordLinks();
        EnvironmentFixture::TearDown();
    }
};

TEST_F(ObjectRecords, EveryTypeRoundTripsAndFindsItsObjectByItsPoint) {
    auto* pose = new FlavorObjectPoseRecord;
    pose->body.position = {10.0f, 20.0f, 1.0f};
    // The fourth value is the z part: the check after the round trip expects z to be 1.
    pose->body.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    auto* flavorRevealed = new FlavorObjectRevealRecord;
    flavorRevealed->body.position = {30.0f, 40.0f, 0.0f};
    flavorRevealed->body.revealedAt = 12000;
    auto* trenchRevealed = new TrenchRevealRecord;
    trenchRevealed->time = 15000;
    trenchRevealed->body.position = {50.0f, 60.0f, 0.0f};
    trenchRevealed->body.spottedTime = 15000;
    auto* farTrench = new TrenchRevealRecord;  // finds none
    farTrench->body.position = {5000.0f, 60.0f, 0.0f};
    // If this record reached the trench by mistake, it would overwrite 15000 with 99, because it
    // is applied after the record that does find it.
    farTrench->body.spottedTime = 99;
    RecordQueue back = journaltest::roundTripQueue({pose, flavorRevealed, trenchRevealed, farTrench});

    const auto& p = static_cast<FlavorObjectPoseRecord&>(*back[0]).body;
    EXPECT_EQ(p.position, (Vec3{10.0f, 20.0f, 1.0f}));
    EXPECT_EQ(p.orientation.z, 1.0f);
    EXPECT_EQ(static_cast<FlavorObjectRevealRecord&>(*back[1]).body.revealedAt, 12000);
    for (int pass = 0; pass < 2; ++pass) {
        // Each record is applied at its own time, so lateness plays no part here.
        for (const RecordPtr& r : back) r->apply(r->time, r->time);
        EXPECT_EQ(trench.spottedTime, 15000) << "pass " << pass;
    }
    // The pose and the reveal each look up their point once per pass, in queue order. With no
    // separate lookup for revealed objects installed, the reveal uses the same link as the pose.
    EXPECT_EQ(ObjectLookupsSeen::flavorPoints,
              (std::vector<Vec3>{{10.0f, 20.0f, 1.0f}, {30.0f, 40.0f, 0.0f}, {10.0f, 20.0f, 1.0f}, {30.0f, 40.0f, 0.0f}}));
    // Two trench records in two passes; the far one asks too, and gets no trench.
    EXPECT_EQ(ObjectLookupsSeen::trenchPoints.size(), 4u);
}

TEST_F(ObjectRecords, WithoutTheBattlesLookupsNothingHappens) {
    // Removes the lookups the fixture installed, leaving the default links. Applying must then do
    // nothing, and the trench keeps -1, its value while unspotted.
    objectRecordLinks = ObjectRecordLinks();
    auto* trenchRevealed = new TrenchRevealRecord;
    trenchRevealed->body.spottedTime = 500;
    RecordQueue back = journaltest::roundTripQueue({trenchRevealed, new FlavorObjectPoseRecord, new FlavorObjectRevealRecord});
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(trench.spottedTime, -1);
}

TEST_F(ObjectRecords, TheFieldWorksReportsArePostedAtTheirTimes) {
    // The first value of each report becomes the record's time. The two reveals also carry the
    // time in their body, and that is the one stored in the trench.
    postFlavorPoseRecord({4000, {1.0f, 2.0f, 0.0f}, {}});
    postTrenchSpottedRecord({5000, {50.0f, 60.0f, 0.0f}, 5000});
    postFlavorRevealedRecord({6000, {3.0f, 4.0f, 0.0f}, 6000});
    ASSERT_EQ(currentEventQueue.size(), 3u);
    const uint8_t types[] = {FlavorObjectPoseRecord::kType, TrenchRevealRecord::kType, FlavorObjectRevealRecord::kType};
    // The records stay in the order they were posted, at 4000, 5000 and 6000.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(currentEventQueue[i]->type(), types[i]);
        EXPECT_EQ(currentEventQueue[i]->time, 4000u + 1000u * i);
    }
    currentEventQueue[1]->apply(5000, 5000);
    EXPECT_EQ(trench.spottedTime, 5000);
}

// Two field works may stand at one point: the record names its object by its
// place among them from the layout that holds it; an older record holds none
// and leaves the battle to guess by the time.
TEST_F(ObjectRecords, ARevealRecordCarriesItsObjectsPlaceAndOneOfTheOlderLayoutNone) {
    using Seen = ObjectLookupsSeen;
    // Notes the place number a reveal asks with. Returning no object is enough, as only the
    // argument is checked.
    objectRecordLinks.revealedFlavorObjectAt = [](const Vec3&, int32_t, uint16_t twin) -> FlavorObject* {
        Seen::revealTwins.push_back(twin);
        return nullptr;
    };
    // Derives the place from the x coordinate, so the report at x = 1 must produce a record with
    // place 1.
    objectRecordLinks.flavorTwinIndexOf = [](const FlavorObject*, const Vec3& at, int32_t) -> uint16_t {
        return uint16_t(at.x);
    };
    postFlavorRevealedRecord({700, {1.0f, 4.0f, 0.0f}, 700});
    ASSERT_EQ(currentEventQueue.size(), 1u);
    const auto& posted = static_cast<const FlavorObjectRevealRecord&>(*currentEventQueue[0]);
    EXPECT_EQ(posted.twin, 1u);
    MemoryStream newest(256);
    // Written before the second report is posted, so the bytes hold exactly one record.
    ASSERT_TRUE(EventJournal::writeQueue(newest, currentEventQueue));
    // Without this link the poster cannot find the object's place and stores the marker for none.
    objectRecordLinks.flavorTwinIndexOf = nullptr;
    postFlavorRevealedRecord({800, {1.0f, 4.0f, 0.0f}, 800});
    EXPECT_EQ(static_cast<const FlavorObjectRevealRecord&>(*currentEventQueue[1]).twin, kNoTwinIndex)
        << "a poster without the battle's lists names no place";

    struct Case {
        const char* what;
        uint32_t version;
        // The place is the last field, two bytes long. Cutting two bytes from the newest form
        // therefore gives the older one, with no second writer needed.
        uint32_t cut;  // bytes left off the end
        uint16_t twin;
    };
    for (const Case& c : {Case{"newest layout", kFlavorRevealTwinVersion, 0, 1},
                          Case{"older layout", kFlavorRevealTwinVersion - 1, 2, kNoTwinIndex}}) {
        SCOPED_TRACE(c.what);
        // The version must agree with the cut: one below the version that added the place, the
        // reader must not look for those two bytes.
        env.setLoadedDataVersion(c.version);
        MemoryStream in(256);
        in.write(newest.data(), newest.size() - c.cut);
        in.rewind();
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(in, back));
        EXPECT_EQ(in.remaining(), 0u);
        ASSERT_EQ(back.size(), 1u);
        const auto& r = static_cast<const FlavorObjectRevealRecord&>(*back[0]);
        EXPECT_EQ(r.body.revealedAt, 700);
        EXPECT_EQ(r.twin, c.twin);
        Seen::revealTwins.clear();
        back[0]->apply(700, 700);
        // Exactly one lookup is expected, and for the older layout it receives the marker for
        // none, which tells the lookup that the record names no place.
        EXPECT_EQ(Seen::revealTwins, std::vector<uint16_t>{c.twin});
    }
    env.setLoadedDataVersion(kNewestDataVersion);
}

}  // namespace
