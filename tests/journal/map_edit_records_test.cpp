/*
 * Plays craters, terrain repaints, tree falls and felled obstacle pieces through the event journal
 * and checks that the map comes out as expected. Edits on one map post records, the queue goes
 * through a stream, and the records are applied to a second map built the same way or to the
 * edited map itself. Hand-built byte strings check what the readers accept, cut down or refuse.
 * The tests work on global state, namely the queues, journalBattle, currentMap and the map edit
 * journal, so the edit journal must be attached before the edits and detached before a replay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"

namespace {

// Lets posting through unconditionally, so the queue's contents depend only on the edits a test
// makes.
struct PostingBattle : JournalBattle {
    bool mayPost() const override { return true; }
    void retireIed(Ied*) override {}
};

// Must build the same map on each call: the tests take a second call as the state before the
// edits. The cells are created last, after the tiles have their terrain.
std::unique_ptr<BattleMap> villageGround() {
    auto m = std::make_unique<BattleMap>(4, 4, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    // Eleven wall tiles, y 30 to 40 inclusive, which give the first test something to repaint as
    // dirt.
    for (int32_t y = 30; y <= 40; ++y) m->setTerrain(30, y, kTerrainLowWall);
    m->cellGrid.createSquareCells();
    return m;
}

// Heights are compared exactly, since a replay must repeat the same arithmetic and not just come
// close. ASSERT stops at the first differing tile but leaves only this helper; the calling test
// goes on. The loops use a's size, so b must be at least as large.
void expectSameTiles(const BattleMap& a, const BattleMap& b) {
    EXPECT_EQ(a.sampleMarks, b.sampleMarks);
    for (int32_t y = 0; y < a.tileRows; ++y)
        for (int32_t x = 0; x < a.tileRowLength; ++x) {
            ASSERT_EQ(a.terrainAt(x, y), b.terrainAt(x, y)) << x << "," << y;
            ASSERT_EQ(a.sampleHeight(x, y), b.sampleHeight(x, y)) << x << "," << y;
        }
}

// Returns a copy, so the terrain noted before a replay stays comparable after the map has changed.
std::vector<uint32_t> cellTerrain(const BattleMap& m) {
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n < m.cellGrid.size(); ++n) out.push_back(m.cellGrid[n].terrain);
    return out;
}

void expectSameGround(const BattleMap& a, const BattleMap& b) {
    expectSameTiles(a, b);
    // The sizes must agree before b is indexed with a's count.
    ASSERT_EQ(a.cellGrid.size(), b.cellGrid.size());
    for (uint32_t n = 0; n < a.cellGrid.size(); ++n) EXPECT_EQ(a.cellGrid[n].terrain, b.cellGrid[n].terrain);
}

}  // namespace

TEST(MapEditRecords, EditsPostedWrittenReadBackAndReplayedGiveTheSameMap) {
    PostingBattle battle;
    journalBattle = &battle;
    JournalMapEdits edits;
    // From here until it is detached, edits to a map post records through this object.
    setMapEditJournal(&edits);
    EventJournal::reset();

    auto played = villageGround();
    played->makeCrater({12, 12, 0}, 5.0f);
    // This crater overlaps the first, their centres being about 2.2 apart, so the result depends
    // on both edits.
    played->makeCrater({14, 13, 0}, 3.0f);
    OrientedBox box;
    box.set(Vec3(30.15f, 34.5f, 0.5f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 0.3f, 7.0f, 1.0f);
    played->repaintObstacleTiles(kTerrainDirt, box);
    // Lies on the wall that was just repainted, so the repaint and the crater must be replayed in
    // the order they were made.
    played->makeCrater({30, 35, 0}, 2.5f);
    setMapEditJournal(nullptr);  // replaying journals nothing again

    size_t kinds[3] = {0, 0, 0};
    for (const RecordPtr& r : currentEventQueue) {
        // Each comparison adds 0 or 1 to its counter.
        kinds[0] += r->type() == CraterRecord::kType;
        kinds[1] += r->type() == TileRestoreRecord::kType;
        kinds[2] += r->type() == TileTerrainRecord::kType;
    }
    // One crater record for each makeCrater call. The other two kinds depend on how many tiles the
    // edits touch, so they have only lower bounds.
    EXPECT_EQ(kinds[0], 3u);
    EXPECT_GT(kinds[1], 10u);
    EXPECT_GT(kinds[2], 3u);

    MemoryStream s(4096);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    s.rewind();
    // Reads into the carried queue and leaves the current one alone, so the two can be compared.
    ASSERT_TRUE(EventJournal::readCarried(s, true));
    ASSERT_EQ(carriedEventQueue.size(), currentEventQueue.size());

    // The edits (not the restores) replayed in order onto a fresh map.
    auto copy = villageGround();
    for (const RecordPtr& r : carriedEventQueue)
        if (r->type() != TileRestoreRecord::kType) r->apply(r->time, 0xFFFFFF);
    expectSameGround(*played, *copy);

    // The restores, newest first, put the played map's ground back to the turn's
    // start; the cells keep the terrain the turn gave them, as a replay to the
    // turn's end (which does not re-evaluate cells) will find them.
    const std::vector<uint32_t> cellsAtTheEnd = cellTerrain(*played);
    currentMap = played.get();
    // Newest first matters for a tile saved more than once. With state A saved before one edit and
    // B before a later one, going backwards writes B and then A, the start state; going forwards
    // would end on B.
    for (auto it = carriedEventQueue.rbegin(); it != carriedEventQueue.rend(); ++it)
        if ((*it)->type() == TileRestoreRecord::kType) (*it)->apply((*it)->time, 0xFFFFFF);
    auto start = villageGround();
    expectSameTiles(*played, *start);
    EXPECT_EQ(cellTerrain(*played), cellsAtTheEnd);
    EXPECT_NE(cellsAtTheEnd, cellTerrain(*start)) << "the craters made some cell crater ground";

    EventJournal::reset();
    journalBattle = nullptr;
}

// The turn's playback applies every record in order, restores too: a tile's
// saved state must play before the crater that changes it, or the replay
// would end without the crater.
TEST(MapEditRecords, EverythingPlayedInOrderEndsWithTheEdits) {
    PostingBattle battle;
    journalBattle = &battle;
    JournalMapEdits edits;
    setMapEditJournal(&edits);
    EventJournal::reset();
    auto played = villageGround();
    played->makeCrater({12, 12, 0}, 5.0f);
    played->makeCrater({13, 12, 0}, 4.0f);  // deepens tiles the first saved
    setMapEditJournal(nullptr);

    auto copy = villageGround();
    currentMap = copy.get();
    for (const RecordPtr& r : currentEventQueue) r->apply(r->time, 0xFFFFFF);
    expectSameTiles(*played, *copy);
    // Played again from the start (a rewind), the map ends the same.
    for (const RecordPtr& r : currentEventQueue) r->apply(r->time, 0xFFFFFF);
    // The second pass began on a map that already had the craters. It matches only because the
    // saved tile states in the queue undo them before the craters are dug again.
    expectSameTiles(*played, *copy);
    currentMap = nullptr;
    EventJournal::reset();
    journalBattle = nullptr;
}

TEST(MapEditRecords, RecordsFromOutsideAreChecked) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // Appends the float's bytes as they lie in memory, the form the record readers take.
    auto f32 = [](float v, std::vector<uint8_t>& out) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    };
    // A record count of 1 in four bytes, type 91, three bytes of time, then the diameter (1e9) and
    // the point (10, 10, 0).
    std::vector<uint8_t> crater = {1, 0, 0, 0, 91, 0, 0, 10};
    f32(1e9f, crater), f32(10, crater), f32(10, crater), f32(0, crater);
    std::vector<uint8_t> nanCrater = {1, 0, 0, 0, 91, 0, 0, 10};
    f32(3, nanCrater), f32(std::nanf(""), nanCrater), f32(10, nanCrater), f32(0, nanCrater);
    std::vector<uint8_t> treeFall = {1, 0, 0, 0, 94, 0, 0, 10};
    f32(20.1f, treeFall), f32(20, treeFall), f32(0.5f, treeFall);
    std::vector<uint8_t> nanTree = {1, 0, 0, 0, 94, 0, 0, 10};
    f32(20.1f, nanTree), f32(20, nanTree), f32(std::nanf(""), nanTree);
    // Terrain 106 is accepted and 107 is not, which puts the limit between them. The crater with
    // diameter 1e9 is expected to read, because a finite but huge diameter is cut down and only
    // the NaN is refused.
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
        // The record names the point (20.1, 20), so a tree 0.1 away must still be found.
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
        // Cleared before the map goes out of scope at the end of this block.
        currentMap = nullptr;
        EventJournal::reset();
    }
    // The huge crater was cut to the largest diameter; far tiles are ignored.
    MemoryStream s(64);
    s.write(crater.data(), uint32_t(crater.size()));
    s.rewind();
    ASSERT_TRUE(EventJournal::readCurrent(s, true));
    ASSERT_EQ(currentEventQueue.size(), 1u);
    // The limit is applied while reading, so the diameter is already cut before apply is called.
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

TEST(MapEditRecords, AFelledPieceIsPostedOnceOrTwiceAndPlaysBackOntoTheMapsList) {
    PostingBattle battle;
    journalBattle = &battle;
    auto m = villageGround();
    MapRandom random(3);
    for (int i = 0; i < 3; ++i)
        m->obstacles.push_back(std::make_unique<LinearObstacle>(0, 0, 6, 1, false, 0,
                                                                Vec3(10.0f + float(i) * LinearObstacle::kSubSquare, 10, 0),
                                                                1, random));
    currentMap = m.get();
    // Records name a piece by its place in the map's obstacle list, so the third piece is 2.
    EXPECT_EQ(linearObstacleIndex(*m->obstacles[2]), 2);
    struct Case {
        uint32_t playMode;
        size_t records;
    };
    // Play modes 0 and 4 post one record, the removal at 5000. Modes 2 and 3 post a second one at
    // 1200 that has the piece still standing.
    for (const Case& c : {Case{0, 1}, Case{4, 1}, Case{2, 2}, Case{3, 2}}) {
        SCOPED_TRACE(c.playMode);
        EventJournal::reset();
        ASSERT_TRUE(postLinearObstacleState(2, 5000, 1200, c.playMode));
        ASSERT_EQ(currentEventQueue.size(), c.records);
        // Through the journal's stream form; replayed in time order.
        MemoryStream s(256);
        ASSERT_TRUE(EventJournal::writeCurrent(s));
        s.rewind();
        ASSERT_TRUE(EventJournal::readCurrent(s, true));
        // The posted records were still queued when the stream was read, so an unchanged count
        // shows that readCurrent replaces the queue instead of adding to it.
        ASSERT_EQ(currentEventQueue.size(), c.records);
        std::vector<EventRecord*> byTime;
        for (const RecordPtr& r : currentEventQueue) byTime.push_back(r.get());
        // The queue need not be in time order when two records are posted. The sorted pointers are
        // borrowed; the queue still owns the records.
        std::stable_sort(byTime.begin(), byTime.end(), [](auto* a, auto* b) { return a->time < b->time; });
        for (EventRecord* r : byTime) {
            auto* state = dynamic_cast<LinearObstacleStateRecord*>(r);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->index, 2u);
            EXPECT_EQ(state->removed, state->time == 5000 ? 1u : 0u);
            EXPECT_TRUE(state->time == 5000 || state->time == 1200);
            r->apply(r->time, 0xFFFFFF);
            // With two records the piece is first set standing at 1200 and then felled at 5000.
            EXPECT_EQ(m->obstacles[2]->destroyed, state->removed);
        }
        EXPECT_EQ(m->obstacles[2]->destroyed, 1) << "the later record wins";
        // Stood up again so that the next case has to fell it by its own records.
        m->obstacles[2]->destroyed = 0;
    }
    // The largest index the record holds, and one past it.
    EXPECT_TRUE(postLinearObstacleState(32767, 1, 0, 0));
    // The index shares 16 bits with the removed flag, which leaves 15 bits, 0 to 32767. 32768
    // would need the flag's bit.
    EXPECT_FALSE(postLinearObstacleState(32768, 1, 0, 0));
    EXPECT_FALSE(postLinearObstacleState(-1, 1, 0, 0));
    // A record naming no piece of the map changes nothing.
    EventJournal::reset();
    const std::vector<uint8_t> beyond = {1, 0, 0, 0, 87, 0, 0, 10, 0x80 | 0x7F, 0xFF};  // flag 1, index 32767
    MemoryStream b(16);
    b.write(beyond.data(), uint32_t(beyond.size()));
    b.rewind();
    // Index 32767 fits the format, so the record reads. Only apply can tell that the map has just
    // three pieces.
    ASSERT_TRUE(EventJournal::readCurrent(b, true));
    ASSERT_EQ(currentEventQueue.size(), 1u);
    currentEventQueue.front()->apply(0, 0);
    for (const auto& p : m->obstacles) EXPECT_EQ(p->destroyed, 0);
    // Cut short: no record.
    MemoryStream cut(16);
    cut.write(beyond.data(), uint32_t(beyond.size() - 1));
    cut.rewind();
    EXPECT_FALSE(EventJournal::readCurrent(cut, true));
    // The map and the battle are locals, so the globals pointing at them are cleared before they
    // go.
    currentMap = nullptr;
    EventJournal::reset();
    journalBattle = nullptr;
}
