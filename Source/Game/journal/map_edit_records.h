// The journal records of the battle map's edits: a tile's new terrain type (95),
// a tile's state before its first edit of a phase (92), a crater (91) and a
// tree felled by a blast (94). Applied
// in order they replay the ground's changes onto the current map; a record read
// from another machine is checked before it touches the map.
#pragma once

#include "core/vec3.h"
#include "journal/event_journal.h"
#include "map/map_edits.h"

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

// The map's edit journal as the battle installs it: posts the records through the
// event journal while the battle records.
class JournalMapEdits : public MapEditJournal {
public:
    bool recordsEdits() const override;
    bool writesRestores() const override;
    void postTileTerrain(int32_t x, int32_t y, uint32_t type) override;
    void postTileRestore(const TileRestore& restore) override;
    void postCrater(const Vec3& position, float diameter) override;
};
