// A field work the network host reveals to the other side is revealed on the
// client too, through the record that finds it by its place; where two stand
// at one point, the computing copy's replay of its turn keeps each one's time.
//
// A house damaged on the network host is damaged alike on the client: the
// host's blasts post the building's records, which the client plays from
// their stream form. The walls blown out and the damage state are the same
// on both, and so are the damage values themselves (the totals, the top
// storey's and the roof's, every wall's): the network client and the reader
// of a turn file take them exactly as the computing copy left them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/services/battle_structure_events.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "journal/records/map/structure_records.h"
#include "structures/building.h"
#include "structures/flavor_object.h"

namespace {

constexpr uint32_t kDamagedVillageSeed = 23;
constexpr uint32_t kDamagingHostRow = 49;

// The state, then each storey's blown-wall flag and its walls' openings.
std::vector<int> houseDamageStateOf(const Building& house) {
    std::vector<int> out{int(house.state)};
    for (const Building::Storey& storey : house.storeys) {
        out.push_back(storey.hasBlownWall);
        for (const Building::Wall& wall : storey.walls) out.push_back(wall.opened);
    }
    return out;
}

// The damage values: the totals, then every wall's, storey by storey.
std::vector<float> houseDamageValuesOf(const Building& house) {
    std::vector<float> out{house.damageTotal, house.upperDamage, house.roofDamage};
    for (const Building::Storey& storey : house.storeys)
        for (const Building::Wall& wall : storey.walls) out.push_back(wall.damage);
    return out;
}

class BuildingSyncTest : public battletest::RiflemanBattleFixture {
protected:
    struct Twins {
        bool village = false;
        FlavorObject* first = nullptr;
        FlavorObject* second = nullptr;
    };
    // Two hidden field works at one point of the host's village, by default
    // the later in the list revealed first (at 2000 ms), the other at 3000 ms,
    // their records in the journal's queue; none when the village holds too few.
    Twins revealTwinsOnHost(uint32_t secondAt = 2000, uint32_t firstAt = 3000, bool firstOfTheListFirst = false) {
        Battle* b = startSeededVillage(kDamagedVillageSeed);
        if (!b) return {};
        if (b->ownedFlavorObjects.size() < 2) return {true};
        FlavorObject& first = *b->ownedFlavorObjects[0];
        FlavorObject& second = *b->ownedFlavorObjects[1];
        second.position = first.position;
        first.revealedAt = -1;
        second.revealedAt = -1;
        b->phase = kDamagingHostRow;
        env.host = true;
        env.mode = 4;
        EventJournal::clearCurrent();
        const FlavorObject::Clock clockBefore = FlavorObject::clock;
        std::pair<FlavorObject*, uint32_t> order[] = {{&second, secondAt}, {&first, firstAt}};
        if (firstOfTheListFirst) std::swap(order[0], order[1]);
        for (auto [object, at] : order) {
            env.setGameTime(at);
            FlavorObject::clock.gameTime = at;
            object->reveal();
        }
        FlavorObject::clock = clockBefore;
        return {true, &first, &second};
    }
};

TEST_F(BuildingSyncTest, TheHostsBlastsOpenTheSameWallsOnTheClient) {
    Battle* host = startSeededVillage(kDamagedVillageSeed);
    if (!host || !battletest::firstTwoStoreyHouse(*host)) GTEST_SKIP() << "no village with a two-storey house";
    host->phase = kDamagingHostRow;
    env.host = true;
    env.mode = 4;
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    Building& house = *battletest::firstTwoStoreyHouse(*host);
    const uint32_t index = house.index;
    const std::vector<int> before = houseDamageStateOf(house);
    BuildingBlast hit;
    hit.point = house.position + Vec3(0, 0, house.baseHeight() - house.position.z + 1.2f);
    hit.chargeKg = 2.2f;
    for (int n = 0; n < 4 && !house.isRubble(); ++n)
        house.applyBlastDamage(hit, 1.0f, 0.15f * house.strength, *host->structureEvents);
    ASSERT_FALSE(house.isRubble());
    const std::vector<int> damaged = houseDamageStateOf(house);
    ASSERT_NE(damaged, before) << "the blasts opened a wall";
    MemoryStream sent(1024);
    journalFixedTime = 1000;
    ASSERT_TRUE(EventJournal::writeCurrent(sent));
    journalFixedTime = kNoFixedTime;

    env.host = false;
    env.client = true;
    Battle* client = startSeededVillage(kDamagedVillageSeed);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(houseDamageStateOf(*client->buildings[index]), before);
    sent.seek(0, kSeekStart);
    journalFixedTime = 1000;
    ASSERT_TRUE(EventJournal::readCurrent(sent, true));
    journalFixedTime = kNoFixedTime;
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    EXPECT_EQ(houseDamageStateOf(*client->buildings[index]), damaged);
}

// The copy that computes the hits and the copy that only plays its records:
// a network host and its client, and the two players of an e-mail game (the
// turn file carries the journal of the computed turn).
struct DamageCopies {
    const char* name;
    uint32_t playMode;
    bool network;
};

class BuildingDamageSyncTest : public BuildingSyncTest, public ::testing::WithParamInterface<DamageCopies> {};

TEST_P(BuildingDamageSyncTest, EveryDamageValueOfTheComputingCopyReachesThePlayingCopy) {
    const DamageCopies copies = GetParam();
    Battle* host = startSeededVillage(kDamagedVillageSeed);
    if (!host || !battletest::firstTwoStoreyHouse(*host)) GTEST_SKIP() << "no village with a two-storey house";
    host->phase = kDamagingHostRow;
    env.host = copies.network;
    env.mode = copies.playMode;
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    Building& house = *battletest::firstTwoStoreyHouse(*host);
    const uint32_t index = house.index;
    const std::vector<float> before = houseDamageValuesOf(house);
    const float ground = house.baseHeight() - house.position.z;
    const float top = float(house.storeyCountValue) * house.storeyHeight + house.baseHeight() - house.position.z;
    const float share = house.strength;
    // Small hits that leave the walls standing and the house up: a ground
    // storey wall twice in one step (one record for both), the top storey's
    // wall, the roof, then the ground storey again in a later step.
    struct Hit {
        uint32_t time;
        Vec3 offset;
        float distance;
        float damage;
    };
    const Hit hits[] = {
        {1000, Vec3(0, 0, ground + 1.2f), 1.0f, 0.02f * share},
        {1000, Vec3(0, 0, ground + 1.3f), 1.0f, 0.03f * share},
        {1100, Vec3(0, 0, top - 0.5f), 1.0f, 0.04f * share},
        {1200, Vec3(0, 0, top + 0.2f), 0.0f, 0.05f * share},
        {1300, Vec3(0, 0, ground + 1.2f), 1.0f, 0.01f * share},
    };
    for (const Hit& h : hits) {
        env.setGameTime(h.time);
        BuildingBlast blast;
        blast.point = house.position + h.offset;
        blast.chargeKg = 0.5f;
        house.applyBlastDamage(blast, h.distance, h.damage, *host->structureEvents);
    }
    ASSERT_FALSE(house.isRubble());
    const std::vector<float> damaged = houseDamageValuesOf(house);
    const std::vector<int> damagedState = houseDamageStateOf(house);
    ASSERT_NE(damaged, before);
    EXPECT_GT(house.upperDamage, 0.0f) << "a hit reached the top storey";
    EXPECT_GT(house.roofDamage, 0.0f) << "a hit reached the roof";
    size_t damageRecords = 0;
    for (const auto& r : currentEventQueue) damageRecords += r->type() == BuildingDamageJournalRecord::kType;
    EXPECT_EQ(damageRecords, 4u) << "one record a building and step";
    MemoryStream sent(1024);
    ASSERT_TRUE(EventJournal::writeCurrent(sent));

    env.host = false;
    env.client = copies.network;
    Battle* client = startSeededVillage(kDamagedVillageSeed);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(houseDamageValuesOf(*client->buildings[index]), before);
    sent.seek(0, kSeekStart);
    ASSERT_TRUE(EventJournal::readCurrent(sent, true));
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    EXPECT_EQ(houseDamageValuesOf(*client->buildings[index]), damaged);
    EXPECT_EQ(houseDamageStateOf(*client->buildings[index]), damagedState);
}

INSTANTIATE_TEST_SUITE_P(Copies, BuildingDamageSyncTest,
                         ::testing::Values(DamageCopies{"NetworkClient", 4, true},
                                           DamageCopies{"TurnFileReader", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The record's values come from the other computer or a file: a value that is
// not a damage, a storey count beyond any building, or bytes that end early
// refuse it; a building of other storeys refuses it whole.
TEST(BuildingDamageRecordTest, ReadsBackWhatItWroteAndRefusesWhatNoBuildingHolds) {
    BuildingDamageRecord r;
    r.building = 7;
    r.damageTotal = 12.5f;
    r.upperDamage = 3.25f;
    r.roofDamage = 1.0f;
    r.wallDamage = {0.5f, 0, 0, 2.0f, 0, 1.5f, 0, 0};
    MemoryStream s(64);
    writeBuildingDamageRecord(s, r);
    s.seek(0, kSeekStart);
    BuildingDamageRecord back;
    ASSERT_TRUE(readBuildingDamageRecord(s, back));
    EXPECT_EQ(back.building, 7);
    EXPECT_EQ(back.wallDamage, r.wallDamage);
    EXPECT_EQ(back.roofDamage, 1.0f);

    struct Bad {
        const char* what;
        float total;
        uint8_t storeys;
        size_t cut;
    };
    const Bad cases[] = {
        {"negative total", -1.0f, 1, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1, 0},
        {"infinite", std::numeric_limits<float>::infinity(), 1, 0},
        {"more storeys than a building holds", 1.0f, 64, 0},
        {"cut in the walls", 1.0f, 2, 5},
    };
    for (const Bad& c : cases) {
        MemoryStream bad(128);
        writeU16(bad, 7);
        for (float v : {c.total, 0.0f, 0.0f}) writeF32(bad, v);
        writeU8(bad, c.storeys);
        for (size_t i = 0; i < 4u * c.storeys - c.cut; ++i) writeF32(bad, 0.0f);
        bad.seek(0, kSeekStart);
        BuildingDamageRecord out;
        EXPECT_FALSE(readBuildingDamageRecord(bad, out)) << c.what;
    }
}

TEST_F(BuildingSyncTest, ADamageRecordOfOtherStoreysLeavesTheHouseAsItWas) {
    Battle* b = startSeededVillage(kDamagedVillageSeed);
    if (!b || !battletest::firstTwoStoreyHouse(*b)) GTEST_SKIP() << "no village with a two-storey house";
    Building& house = *battletest::firstTwoStoreyHouse(*b);
    const std::vector<float> before = houseDamageValuesOf(house);
    BuildingDamageRecord r = house.damageRecord();
    r.damageTotal += 100.0f;
    r.wallDamage.resize(r.wallDamage.size() + 4, 1.0f);
    EXPECT_FALSE(house.applyDamageRecord(r));
    EXPECT_EQ(houseDamageValuesOf(house), before);
}

TEST_F(BuildingSyncTest, AFieldWorkTheHostRevealsIsRevealedOnTheClient) {
    Battle* host = startSeededVillage(kDamagedVillageSeed);
    ASSERT_NE(host, nullptr);
    if (host->ownedFlavorObjects.empty()) GTEST_SKIP() << "no flavor object in the village";
    // One of them stands for a field work hidden from the other side.
    const size_t hidden = host->ownedFlavorObjects.size() / 2;
    host->ownedFlavorObjects[hidden]->revealedAt = -1;
    host->phase = kDamagingHostRow;
    env.host = true;
    env.mode = 4;
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    env.setGameTime(4321);
    host->ownedFlavorObjects[hidden]->reveal();
    const int32_t revealedAt = host->ownedFlavorObjects[hidden]->revealedAt;
    ASSERT_GE(revealedAt, 0);
    MemoryStream sent(256);
    ASSERT_TRUE(EventJournal::writeCurrent(sent));

    env.host = false;
    env.client = true;
    Battle* client = startSeededVillage(kDamagedVillageSeed);
    ASSERT_NE(client, nullptr);
    client->ownedFlavorObjects[hidden]->revealedAt = -1;
    sent.seek(0, kSeekStart);
    ASSERT_TRUE(EventJournal::readCurrent(sent, true));
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    EXPECT_EQ(client->ownedFlavorObjects[hidden]->revealedAt, revealedAt);
}

// Two hidden field works at one point, the later in the list revealed first:
// the replay of the turn on the copy that computed it leaves both times as
// they were (the first one of the point would otherwise take both records).
TEST_F(BuildingSyncTest, TheReplayOfTwoFieldWorksAtOnePointKeepsEachOnesTime) {
    const Twins twins = revealTwinsOnHost();
    ASSERT_TRUE(twins.village);
    if (!twins.first) GTEST_SKIP() << "too few flavor objects in the village";
    FlavorObject& first = *twins.first;
    FlavorObject& second = *twins.second;
    ASSERT_TRUE(EventJournal::mayPost());
    ASSERT_EQ(second.revealedAt, 2000);
    ASSERT_EQ(first.revealedAt, 3000);
    ASSERT_EQ(currentEventQueue.size(), 2u);
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    EXPECT_EQ(second.revealedAt, 2000);
    EXPECT_EQ(first.revealedAt, 3000);

    // A copy that had both hidden reveals one, then the other.
    first.revealedAt = -1;
    second.revealedAt = -1;
    currentEventQueue.front()->apply(2000, 2000);
    EXPECT_EQ(int(first.revealedAt >= 0) + int(second.revealedAt >= 0), 1);
    currentEventQueue.back()->apply(3000, 3000);
    EXPECT_GE(first.revealedAt, 0);
    EXPECT_GE(second.revealedAt, 0);
}

// The same two, learnt of by a copy that had both hidden (the network client,
// or a turn's replay from its start): each takes its own time in whichever
// order the records come, the later in the list first or not.
TEST_F(BuildingSyncTest, ACopyLearningOfTwoFieldWorksAtOnePointGivesEachItsOwnTime) {
    const Twins twins = revealTwinsOnHost();
    ASSERT_TRUE(twins.village);
    if (!twins.first) GTEST_SKIP() << "too few flavor objects in the village";
    FlavorObject& first = *twins.first;
    FlavorObject& second = *twins.second;
    ASSERT_EQ(currentEventQueue.size(), 2u);
    // As the other copy reads them from the batch.
    RecordQueue sent = journaltest::roundTripQueue(currentEventQueue);
    for (bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "in the order posted" : "the later record first");
        first.revealedAt = -1;
        second.revealedAt = -1;
        if (inOrder) {
            for (const RecordPtr& r : sent) r->apply(r->time, r->time);
        } else {
            for (auto r = sent.rbegin(); r != sent.rend(); ++r) (*r)->apply((*r)->time, (*r)->time);
        }
        EXPECT_EQ(second.revealedAt, 2000);
        EXPECT_EQ(first.revealedAt, 3000);
    }
}

// Two revealed in one millisecond: each record names its own object's place
// among those at the point, so a copy that had both hidden shows both (by the
// time alone, the first of the point took both records and the other stayed
// hidden).
TEST_F(BuildingSyncTest, TwoFieldWorksAtOnePointRevealedInOneMillisecondAreBothShownOnACopy) {
    // The one first in the list revealed first: by the time alone, the
    // other's record named the first one's place.
    const Twins twins = revealTwinsOnHost(2000, 2000, true);
    ASSERT_TRUE(twins.village);
    if (!twins.first) GTEST_SKIP() << "too few flavor objects in the village";
    FlavorObject& first = *twins.first;
    FlavorObject& second = *twins.second;
    ASSERT_EQ(currentEventQueue.size(), 2u);
    RecordQueue sent = journaltest::roundTripQueue(currentEventQueue);
    first.revealedAt = -1;
    second.revealedAt = -1;
    for (const RecordPtr& r : sent) r->apply(r->time, r->time);
    EXPECT_EQ(first.revealedAt, 2000);
    EXPECT_EQ(second.revealedAt, 2000);
}

}  // namespace
