// What a network client checks of the host's journal batch before it plays
// any of it: a soldier record names a soldier of this battle, his position
// lies on the map (not kilometres off it, not NaN) and an objective's index in
// its table. A batch with one record refused is dropped whole and counted:
// the records in front of the bad one do not stay either.
#include "../battle_test_support.h"

#include <cmath>
#include <limits>

#include "battle/net/journal_batch_checks.h"
#include "battle/net/host_batch.h"
#include "journal/event_journal.h"
#include "journal/records/soldier/soldier_records.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

class JournalBatchChecks : public WithRiflemanTables<BattleWithDataFixture> {
protected:
    // A soldier of a rifle team placed in the village, or null.
    Soldier* villageSoldier(Battle& b) {
        if (!startVillage(b)) return nullptr;
        Team* team = placeRifleTeam(b, rifleTeamSpec(0), 1, buildingsMiddle(b));
        return team && !team->soldiers.empty() ? team->soldiers[0] : nullptr;
    }
    static uint16_t wireOf(Soldier& s) { return idToWire(static_cast<SoldierIdHandle&>(s).id); }
    static RecordPtr positionRecord(uint16_t soldier, const Vec3& at) {
        auto* r = new SoldierPositionRecord;
        r->subjectId = soldier;
        r->position = at;
        return RecordPtr(r);
    }
};

TEST_F(JournalBatchChecks, EachSoldierRecordNamesASoldierOnTheMap) {
    Battle& b = make(kStartPlaceholderRow);
    Soldier* s = villageSoldier(b);
    if (!s) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(b.map, nullptr);
    const uint16_t wire = wireOf(*s);
    const Vec3 here = s->WorldObject::position;
    const float w = b.map->mapWidth, h = b.map->mapHeight;
    const float m = kBatchOffMapMarginMetres;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint16_t unknown = 0x7001;
    while (findByWireId(soldierRegistry, unknown)) ++unknown;
    struct Row {
        const char* what;
        uint16_t id;
        Vec3 at;
        BatchVerdict verdict;
    } rows[] = {
        {"where he stands", wire, here, BatchVerdict::kWhole},
        {"just past the corner, coming in", wire, Vec3(-m + 1, h + m - 1, here.z), BatchVerdict::kWhole},
        {"7 km off", wire, Vec3(here.x + 7069.0f, here.y, here.z), BatchVerdict::kOffMap},
        {"past the margin", wire, Vec3(w + m + 1, here.y, here.z), BatchVerdict::kOffMap},
        {"below the map", wire, Vec3(here.x, -m - 1, here.z), BatchVerdict::kOffMap},
        {"NaN", wire, Vec3(nan, here.y, here.z), BatchVerdict::kOffMap},
        {"infinite height", wire, Vec3(here.x, here.y, inf), BatchVerdict::kOffMap},
        {"identifier 0", 0, here, BatchVerdict::kUnknownSubject},
        {"nobody's identifier", unknown, here, BatchVerdict::kUnknownSubject},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RecordQueue batch;
        batch.push_back(positionRecord(wire, here));
        batch.push_back(positionRecord(r.id, r.at));
        const BatchCheck c = checkJournalBatch(batch, b.map);
        EXPECT_EQ(c.verdict, r.verdict);
        EXPECT_EQ(c.record, r.verdict == BatchVerdict::kWhole ? 0u : 1u);
    }
    RecordQueue objective;
    auto* o = new ObjectiveStateRecord;
    o->subjectId = wire;
    o->index = uint8_t(kObjectivesPerSide);
    objective.push_back(RecordPtr(o));
    EXPECT_EQ(checkJournalBatch(objective, b.map).verdict, BatchVerdict::kOutOfTable);
    o->index = uint8_t(kObjectivesPerSide - 1);
    EXPECT_EQ(checkJournalBatch(objective, b.map).verdict, BatchVerdict::kWhole);
}

// Before, the forged record moved the soldier 7 km off a 1 km map after the
// good records in front of it had been queued.
TEST_F(JournalBatchChecks, AClientDropsABatchWithOneForgedRecordWholeAndCountsIt) {
    Battle& b = make(kStartPlaceholderRow);
    Soldier* s = villageSoldier(b);
    if (!s) GTEST_SKIP() << "no village map in the data";
    const uint16_t wire = wireOf(*s);
    const Vec3 here = s->WorldObject::position;
    env.mode = 4;
    env.client = true;
    EventJournal::clearCurrent();
    b.lastBatchTime = 500;
    const uint32_t refusedBefore = refusedJournalBatchCount();
    for (const Vec3& at : {here, here + Vec3(1, 0, 0), Vec3(here.x + 7069.0f, here.y, here.z)}) {
        RecordPtr r = positionRecord(wire, at);
        r->time = 600;
        EventJournal::post(r.release());
    }
    MemoryStream forged = hostBatchAt(600);
    b.receiveJournalBatch(forged, false);
    EXPECT_TRUE(currentEventQueue.empty()) << "records in front of the forged one stayed";
    EXPECT_EQ(b.lastBatchTime, 500u);
    EXPECT_EQ(refusedJournalBatchCount(), refusedBefore + 1);

    // The same records without the forged one are played.
    for (const Vec3& at : {here, here + Vec3(1, 0, 0)}) {
        RecordPtr r = positionRecord(wire, at);
        r->time = 700;
        EventJournal::post(r.release());
    }
    MemoryStream honest = hostBatchAt(700);
    b.receiveJournalBatch(honest, false);
    EXPECT_EQ(currentEventQueue.size(), 2u);
    EXPECT_EQ(b.lastBatchTime, 700u);
    EXPECT_EQ(refusedJournalBatchCount(), refusedBefore + 1);
    EventJournal::clearCurrent();
}

}  // namespace
