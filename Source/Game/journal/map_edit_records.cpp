/*
 * Records edits to the map and plays them back: tile terrain, saved tile states, craters, tree
 * falls and linear obstacles. The post functions stamp a record and queue it; apply() later passes
 * its values to currentMap and does nothing when there is no map. On reading, terrain types out of
 * range and numbers that are not finite are refused, which ends the reading of the queue. Queue
 * order matters, because saved tile states must be played before the crater that changed those
 * tiles.
 */
#include "journal/map_edit_records.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/obstacle_drawing.h"
#include "map/terrain/terrain_types.h"

void TileTerrainRecord::writeFields(Stream& s) const { writeValues(s, x, y, terrain); }

bool TileTerrainRecord::readFields(Stream& s) { return readValues(s, x, y, terrain) && terrain < kTerrainTypeCount; }

void TileTerrainRecord::apply(uint32_t, uint32_t) {
    if (currentMap && terrain < kTerrainTypeCount) currentMap->setTileTerrain(x, y, terrain);
}

void TileRestoreRecord::writeFields(Stream& s) const {
    writeValues(s, tile.terrain, tile.height, tile.craterDepth, tile.x, tile.y);
}

bool TileRestoreRecord::readFields(Stream& s) {
    return readValues(s, tile.terrain, tile.height, tile.craterDepth, tile.x, tile.y) &&
           tile.terrain < kTerrainTypeCount && std::isfinite(tile.height) && std::isfinite(tile.craterDepth);
}

void TileRestoreRecord::apply(uint32_t, uint32_t) {
    if (currentMap) currentMap->applyTileRestore(tile);
}

void CraterRecord::writeFields(Stream& s) const { writeValues(s, diameter, position); }

bool CraterRecord::readFields(Stream& s) {
    if (!readValues(s, diameter, position)) return false;
    // Checked before the clamp, because std::clamp would let a NaN diameter through.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(diameter)) return false;
    diameter = std::clamp(diameter, 0.0f, kLargestDiameter);
    return true;
}

void CraterRecord::apply(uint32_t, uint32_t) {
    // postCrater() stores the diameter as given, so a record that never went through a stream is
    // clamped here.
    if (currentMap) currentMap->makeCrater(position, std::clamp(diameter, 0.0f, kLargestDiameter));
}

void TreeFallRecord::writeFields(Stream& s) const { writeValues(s, x, y, fall); }

bool TreeFallRecord::readFields(Stream& s) {
    return readValues(s, x, y, fall) && std::isfinite(x) && std::isfinite(y) && std::isfinite(fall);
}

void TreeFallRecord::apply(uint32_t, uint32_t) {
    if (currentMap) currentMap->setTreeFallAt(x, y, fall);
}

void LinearObstacleStateRecord::writeFields(Stream& s) const {
    // One flag bit and 15 index bits fill the two bytes flushed below; readFields() must take them
    // in the same order.
    s.writeBits(removed ? 1u : 0u, 1);
    s.writeBits(index & (kIndexLimit - 1), 15);
    s.flushBits(2);
}

bool LinearObstacleStateRecord::readFields(Stream& s) {
    if (!s.loadBits(2)) return false;
    removed = uint8_t(s.readBits(1));
    index = uint16_t(s.readBits(15));
    return true;
}

void LinearObstacleStateRecord::apply(uint32_t, uint32_t) {
    // The index is a position in the map's obstacle list, so it names the right piece only while
    // that list keeps its order.
    if (!currentMap || index >= currentMap->obstacles.size()) return;
    LinearObstacle& piece = *currentMap->obstacles[index];
    piece.destroyed = removed;
    invalidateObstacleDrawCache();
}

// Compares addresses, so an equal copy is not found; postLinearObstacleState() refuses the -1.
int32_t linearObstacleIndex(const LinearObstacle& piece) {
    if (!currentMap) return -1;
    const auto& list = currentMap->obstacles;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &piece) return int32_t(i);
    return -1;
}

bool postLinearObstacleState(int32_t index, uint32_t now, uint32_t turnStart, uint32_t playMode) {
    if (index < 0 || uint32_t(index) >= LinearObstacleStateRecord::kIndexLimit) return false;
    auto* felled = new LinearObstacleStateRecord;
    felled->time = now;
    felled->index = uint16_t(index);
    felled->removed = 1;
    EventJournal::post(felled);
    if (playMode != 0 && playMode != 4) {
        // A replay from the turn's start shows the piece standing until it falls.
        auto* standing = new LinearObstacleStateRecord;
        // Queued after the felling but stamped with the turn's start; the sort in carryOverAfter()
        // puts it ahead.
        standing->time = turnStart;
        standing->index = uint16_t(index);
        standing->removed = 0;
        EventJournal::post(standing);
    }
    return true;
}

bool JournalMapEdits::recordsEdits() const { return EventJournal::mayPost(); }

bool JournalMapEdits::writesRestores() const { return EventJournal::mayPost() && battleEnv().playMode() != 4; }

void JournalMapEdits::postTileTerrain(int32_t x, int32_t y, uint32_t type) {
    auto* r = new TileTerrainRecord;
    r->time = battleEnv().gameTime();
    r->x = uint16_t(x);
    r->y = uint16_t(y);
    r->terrain = uint16_t(type);
    EventJournal::post(r);
}

void JournalMapEdits::postTileRestore(const TileRestore& restore) {
    auto* r = new TileRestoreRecord;
    const uint32_t now = battleEnv().gameTime();
    // A phase start later than now is not used, so the stamp never lies in the future.
    r->time = phaseStart ? std::min(*phaseStart, now) : now;
    r->tile = restore;
    // The map posts a crater before it saves the tiles the crater changes. A
    // replay that applied the crater first would put the saved tiles back
    // over it: the tile's state goes in front of the crater of its moment.
    auto at = currentEventQueue.end();
    // Walks back over the records of this moment, past craters and saved tiles, and leaves the
    // insert position on the earliest crater met. After one crater, the first tile gives tile,
    // crater and the second gives tile, tile, crater. Without a crater the record goes to the end.
    for (auto it = currentEventQueue.rbegin(); it != currentEventQueue.rend() && (*it)->time == r->time; ++it) {
        const uint8_t type = (*it)->type();
        // base() points one past the element, hence the step back.
        if (type == CraterRecord::kType) at = std::prev(it.base());
        else if (type != TileRestoreRecord::kType) break;
    }
    currentEventQueue.insert(at, RecordPtr(r));
}

void JournalMapEdits::postCrater(const Vec3& position, float diameter) {
    auto* r = new CraterRecord;
    r->time = battleEnv().gameTime();
    r->position = position;
    r->diameter = diameter;
    EventJournal::post(r);
}
