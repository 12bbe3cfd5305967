// The journal records of the battle map's edits: a tile's new terrain type (95),
// a tile's state before its first edit of a phase (92), a crater (91) and a
// tree felled by a blast (94). Applied
// in order they replay the ground's changes onto the current map; a record read
// from another machine is checked before it touches the map.
#pragma once

#include <optional>

#include "core/math/vec3.h"
#include "journal/event_journal.h"
#include "map/tiles/map_edits.h"

class TileTerrainRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 95;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t x = 0, y = 0, terrain = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class TileRestoreRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 92;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    TileRestore tile;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class CraterRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 91;
    // Larger craters are cut to this diameter (metres).
    static constexpr float kLargestDiameter = 40.0f;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position;
    float diameter = 0.0f;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class TreeFallRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 94;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    float x = 0.0f, y = 0.0f, fall = 0.0f;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A wall, hedge or fence piece knocked down (or, stamped with the turn start,
// still standing): the piece's index in the map's obstacle list and the flag.
class LinearObstacleStateRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 87;
    // The index has 15 bits: a map holds fewer pieces than this.
    static constexpr uint32_t kIndexLimit = 1u << 15;
    uint8_t type() const override { return kType; }
    // Sets the piece's destroyed flag; nothing when the map has no such piece.
    void apply(uint32_t time, uint32_t until) override;
    uint16_t index = 0;
    uint8_t removed = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The position of the piece in the current map's obstacle list, -1 when it is
// not there.
int32_t linearObstacleIndex(const class LinearObstacle& piece);
// Posts the records of a felled piece: flag 1 now and, in play modes where a
// turn is replayed from its start (all but 0 and 4), flag 0 at the turn start.
// False, posting nothing, for an index that does not fit the record.
bool postLinearObstacleState(int32_t index, uint32_t now, uint32_t turnStart, uint32_t playMode);

// The map's edit journal as the battle installs it: posts the records through the
// event journal while the battle records.
class JournalMapEdits : public MapEditJournal {
public:
    bool recordsEdits() const override;
    bool writesRestores() const override;
    void postTileTerrain(int32_t x, int32_t y, uint32_t type) override;
    void postTileRestore(const TileRestore& restore) override;
    void postCrater(const Vec3& position, float diameter) override;

    // The start of the computed phase whose edits are posted: a tile's restore
    // record carries it, so a replay rewound to the phase's start puts every
    // tile the phase changed back before it replays the phase's edits. Until a
    // phase is begun, or for a phase begun without a start (a minute whose
    // records a peer plays as they come, in the order they come), the record
    // carries the moment of the tile's first edit.
    void beginPhase(std::optional<uint32_t> start) { phaseStart = start; }

private:
    std::optional<uint32_t> phaseStart;
};
