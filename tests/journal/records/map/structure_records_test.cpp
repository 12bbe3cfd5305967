// The building and bridge records: their bodies through the journal's queue
// form, the wall damage held to its 9-bit steps, the bridge's two postings,
// and records whose building or bridge the battle does not have.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/map/structure_records.h"
#include "journal/save/soldier_formats.h"
#include "map/build/map_records.h"
#include "structures/bridge.h"

namespace {

// One bridge at position 0 and no buildings.
struct OneBridgeLinks : SaveLinks {
    // Borrowed from the fixture, which owns the bridge and sets this before the links are
    // installed.
    Bridge* bridge = nullptr;
    Building* buildingAt(uint32_t) const override { return nullptr; }
    // Any index but 0 yields null, which is how the tests get a record whose bridge is missing.
    Bridge* bridgeAt(uint32_t index) const override { return index == 0 ? bridge : nullptr; }
    int32_t buildingIndex(const Building*) const override { return -1; }
    int32_t bridgeIndex(const Bridge* b) const override { return b == bridge ? 0 : -1; }
};

class StructureRecords : public journaltest::EnvironmentFixture {
protected:
    OneBridgeLinks links;
    std::unique_ptr<Bridge> bridge;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        // A new bridge for each test, so one test's fall cannot carry over into the next.
        bridge = std::make_unique<Bridge>(BridgeRecord{}, 0);
        links.bridge = bridge.get();
        saveLinks = &links;
    }
    void TearDown() override {
        // Cleared while the links and the bridge still exist; both are fixture members and are
        // destroyed only after TearDown.
        saveLinks = nullptr;
        EnvironmentFixture::TearDown();
    }
};

TEST_F(StructureRecords, BodiesRoundTripInTheirSizes) {
    struct Case {
        EventRecord* record;
        // Size of the body alone. The check adds 4 for the header, so the wall damage record takes
        // 9 bytes in all.
        uint32_t fieldBytes;
    };
    auto* state = new BuildingStateJournalRecord;
    state->body = {3, 1, 4, 2};
    auto* wall = new WallBlownJournalRecord;
    wall->body = {3, 1, 2};
    auto* damage = new WallDamageJournalRecord;
    damage->body = {3, 5, 3, 1.2f, 0.25f};
    auto* fallen = new BridgeStateJournalRecord;
    fallen->index = 0;
    fallen->destroyed = true;
    const Case cases[] = {{state, 4}, {wall, 4}, {damage, 5}, {fallen, 2}};
    for (const Case& c : cases) {
        MemoryStream one(32);
        // Writes each record on its own first, because the round trip below takes the records
        // over.
        c.record->write(one);
        EXPECT_EQ(one.size(), 4u + c.fieldBytes) << int(c.record->type());
    }
    uint32_t bytes = 0;
    RecordQueue back = journaltest::roundTripQueue({state, wall, damage, fallen}, &bytes);
    ASSERT_EQ(back.size(), 4u);
    const auto& s = static_cast<BuildingStateJournalRecord&>(*back[0]).body;
    EXPECT_EQ(s.oldState, 1);
    EXPECT_EQ(s.newState, 4);
    EXPECT_EQ(s.topStorey, 2);
    const auto& d = static_cast<WallDamageJournalRecord&>(*back[2]).body;
    EXPECT_EQ(d.storey, 5);
    EXPECT_EQ(d.wall, 3);
    EXPECT_FLOAT_EQ(d.wallFraction, 1.0f) << "a fraction of 1.2 is written as code 511";
    // A 9-bit fraction has 511 steps, so rounding is off by at most half a step: 0.25 x 511 =
    // 127.75 becomes code 128, which reads as about 0.2505.
    EXPECT_NEAR(d.totalFraction, 0.25f, 0.5f / 511.0f);
    EXPECT_TRUE(static_cast<BridgeStateJournalRecord&>(*back[3]).destroyed);
}

TEST_F(StructureRecords, ABridgeFallsAndAReplayFromTheTurnStartSeesItStandingFirst) {
    // With the last argument true two records are posted: the bridge standing at the turn's start,
    // 60000, and fallen at 75000. Without the first, a replay started over would show the bridge
    // already down.
    ASSERT_TRUE(postBridgeStateRecords(0, 75000, 60000, true));
    // 32768 is refused, as is -1 below. A refused call posts nothing, which the queue size of 2
    // confirms.
    EXPECT_FALSE(postBridgeStateRecords(1 << 15, 75000, 60000, true)) << "an index the record cannot hold";
    EXPECT_FALSE(postBridgeStateRecords(-1, 75000, 60000, true));
    ASSERT_EQ(currentEventQueue.size(), 2u);
    EventJournal::carryOverAfter(120000);  // sorts: the turn-start record first
    EXPECT_EQ(currentEventQueue[0]->time, 60000u);
    currentEventQueue[0]->apply(60000, 60000);
    EXPECT_EQ(bridge->destroyed, 0);
    currentEventQueue[1]->apply(75000, 75000);
    EXPECT_EQ(bridge->destroyed, 1);
    // Applying the fall a second time must leave the bridge fallen.
    currentEventQueue[1]->apply(75000, 75000);
    EXPECT_EQ(bridge->destroyed, 1);

    // Empties the queue so that the count below covers the last posting alone.
    EventJournal::clearCurrent();
    ASSERT_TRUE(postBridgeStateRecords(0, 75000, 60000, false));
    EXPECT_EQ(currentEventQueue.size(), 1u) << "continuous play posts only the fall";
}

TEST_F(StructureRecords, RecordsOfMissingBuildingsAndBridgesDoNothing) {
    auto* state = new BuildingStateJournalRecord;
    // No building exists under these links, so the building and wall records meet a null building
    // whatever their index.
    state->body = {7, 0, 4, 1};
    auto* damage = new WallDamageJournalRecord;
    damage->body = {9, 0, 0, 0.5f, 0.5f};
    auto* far = new BridgeStateJournalRecord;
    far->index = 900;
    far->destroyed = true;
    RecordQueue back = journaltest::roundTripQueue({state, damage, far});
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(bridge->destroyed, 0);
    // The second round removes the lookups altogether: applying must cope with absent links as
    // well as with a lookup that finds nothing.
    saveLinks = nullptr;
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(bridge->destroyed, 0);
}

TEST_F(StructureRecords, ABuildingStateOutsideItsRangeDoesNotRead) {
    MemoryStream s(32);
    // After the count come a four-byte header and four bytes of body, the size a building state
    // has in the test of sizes. The stream is therefore not short, and the read fails on the
    // values.
    writeValues(s, uint32_t(1), uint8_t(69), uint8_t(0), uint16_t(100), uint16_t(0), uint8_t(0x15), uint8_t(0));
    s.rewind();
    RecordQueue back;
    EXPECT_FALSE(EventJournal::readQueue(s, back));
}

}  // namespace
