#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/stream.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "map/battle_map.h"
#include "map/terrain_types.h"

namespace {

struct PostingBattle : JournalBattle {
    bool mayPost() const override { return true; }
    void retireIed(Ied*) override {}
};

std::unique_ptr<BattleMap> villageGround() {
    auto m = std::make_unique<BattleMap>(4, 4, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    for (int32_t y = 30; y <= 40; ++y) m->setTerrain(30, y, kTerrainLowWall);
    m->cellGrid.createSquareCells();
    return m;
}

void expectSameGround(const BattleMap& a, const BattleMap& b) {
    EXPECT_EQ(a.sampleMarks, b.sampleMarks);
    for (int32_t y = 0; y < a.tileRows; ++y)
        for (int32_t x = 0; x < a.tileRowLength; ++x) {
            ASSERT_EQ(a.terrainAt(x, y), b.terrainAt(x, y)) << x << "," << y;
            ASSERT_EQ(a.sampleHeight(x, y), b.sampleHeight(x, y)) << x << "," << y;
        }
    ASSERT_EQ(a.cellGrid.size(), b.cellGrid.size());
    for (uint32_t n = 0; n < a.cellGrid.size(); ++n) EXPECT_EQ(a.cellGrid[n].terrain, b.cellGrid[n].terrain);
}

}  // namespace

TEST(MapEditRecords, EditsPostedWrittenReadBackAndReplayedGiveTheSameMap) {
    PostingBattle battle;
    journalBattle = &battle;
    JournalMapEdits edits;
    setMapEditJournal(&edits);
    EventJournal::reset();

    auto played = villageGround();
    played->makeCrater({12, 12, 0}, 5.0f);
    played->makeCrater({14, 13, 0}, 3.0f);
    OrientedBox box;
    box.set(Vec3(30.15f, 34.5f, 0.5f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 0.3f, 7.0f, 1.0f);
    played->repaintObstacleTiles(kTerrainDirt, box);
    played->makeCrater({30, 35, 0}, 2.5f);
    setMapEditJournal(nullptr);  // replaying journals nothing again

    size_t kinds[3] = {0, 0, 0};
    for (const RecordPtr& r : currentEventQueue) {
        kinds[0] += r->type() == CraterRecord::kType;
        kinds[1] += r->type() == TileRestoreRecord::kType;
        kinds[2] += r->type() == TileTerrainRecord::kType;
    }
    EXPECT_EQ(kinds[0], 3u);
    EXPECT_GT(kinds[1], 10u);
    EXPECT_GT(kinds[2], 3u);

    MemoryStream s(4096);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    s.rewind();
    ASSERT_TRUE(EventJournal::readCarried(s, true));
    ASSERT_EQ(carriedEventQueue.size(), currentEventQueue.size());

    // The edits (not the restores) replayed in order onto a fresh map.
    auto copy = villageGround();
    for (const RecordPtr& r : carriedEventQueue)
        if (r->type() != TileRestoreRecord::kType) r->apply(r->time, 0xFFFFFF);
    expectSameGround(*played, *copy);

    // The restores, newest first, put the played map back to the turn's start.
    currentMap = played.get();
    for (auto it = carriedEventQueue.rbegin(); it != carriedEventQueue.rend(); ++it)
        if ((*it)->type() == TileRestoreRecord::kType) (*it)->apply((*it)->time, 0xFFFFFF);
    auto start = villageGround();
    expectSameGround(*played, *start);

    EventJournal::reset();
    journalBattle = nullptr;
}

TEST(MapEditRecords, RecordsFromOutsideAreChecked) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
    };
    auto f32 = [](float v, std::vector<uint8_t>& out) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    };
    std::vector<uint8_t> crater = {1, 0, 0, 0, 91, 0, 0, 10};
    f32(10, crater), f32(10, crater), f32(0, crater), f32(1e9f, crater);
    std::vector<uint8_t> nanCrater = {1, 0, 0, 0, 91, 0, 0, 10};
    f32(std::nanf(""), nanCrater), f32(10, nanCrater), f32(0, nanCrater), f32(3, nanCrater);
    std::vector<uint8_t> treeFall = {1, 0, 0, 0, 94, 0, 0, 10};
    f32(20.1f, treeFall), f32(20, treeFall), f32(0.5f, treeFall);
    std::vector<uint8_t> nanTree = {1, 0, 0, 0, 94, 0, 0, 10};
    f32(20.1f, nanTree), f32(20, nanTree), f32(std::nanf(""), nanTree);
    const Case cases[] = {
        {treeFall, true},
        {nanTree, false},
        {{1, 0, 0, 0, 95, 0, 0, 10, 5, 0, 6, 0, 106, 0}, true},
        {{1, 0, 0, 0, 95, 0, 0, 10, 5, 0, 6, 0, 107, 0}, false},  // no such terrain type
        {{1, 0, 0, 0, 95, 0, 0, 10, 5, 0, 6, 0}, false},          // short
        {crater, true},
        {nanCrater, false},
    };
    for (const Case& c : cases) {
        MemoryStream s(64);
        s.write(c.bytes.data(), uint32_t(c.bytes.size()));
        s.rewind();
        EXPECT_EQ(EventJournal::readCurrent(s, true), c.ok);
    }
    // A tree-fall record fells the tree at its point.
    {
        auto m = villageGround();
        auto tree = std::make_unique<MapTree>();
        tree->position = Vec3(20, 20, 0);
        m->trees.push_back(std::move(tree));
        currentMap = m.get();
        MemoryStream t(64);
        t.write(treeFall.data(), uint32_t(treeFall.size()));
        t.rewind();
        EventJournal::reset();
        ASSERT_TRUE(EventJournal::readCurrent(t, true));
        ASSERT_EQ(currentEventQueue.size(), 1u);
        currentEventQueue.front()->apply(0, 0);
        EXPECT_EQ(m->trees[0]->fallFraction, 0.5f);
        currentMap = nullptr;
        EventJournal::reset();
    }
    // The huge crater was cut to the largest diameter; far tiles are ignored.
    MemoryStream s(64);
    s.write(crater.data(), uint32_t(crater.size()));
    s.rewind();
    ASSERT_TRUE(EventJournal::readCurrent(s, true));
    ASSERT_EQ(currentEventQueue.size(), 1u);
    EXPECT_EQ(static_cast<CraterRecord&>(*currentEventQueue.front()).diameter, CraterRecord::kLargestDiameter);
    auto m = villageGround();
    currentEventQueue.front()->apply(0, 0);
    TileTerrainRecord far;
    far.x = 60000;
    far.y = 3;
    far.terrain = 8;
    far.apply(0, 0);
    EventJournal::reset();
}
