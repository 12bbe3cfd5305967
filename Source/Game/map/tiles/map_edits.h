// What the battle map's edits (tile terrain, craters, restores) ask of the battle:
// whether and how they are journaled, and the facts of the current phase. The
// battle installs one; without it edits are applied and nothing is recorded.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

// A tile as it was before the first edit of a phase.
struct TileRestore {
    int32_t x = 0;
    int32_t y = 0;
    float height = 0.0f;
    float craterDepth = 0.0f;
    uint16_t terrain = 0;
};

class MapEditJournal {
public:
    virtual ~MapEditJournal() = default;
    // Tile and crater edits go into the journal.
    virtual bool recordsEdits() const = 0;
    // Each tile's state before its first edit of the phase is recorded.
    virtual bool writesRestores() const = 0;
    // The phase replays a recorded turn to its end.
    virtual bool replayingToTurnEnd() const { return false; }
    // The mission's ground factor (0 hard .. 1 soft).
    virtual float groundFactor() const { return 0.0f; }
    virtual void postTileTerrain(int32_t x, int32_t y, uint32_t type) = 0;
    virtual void postTileRestore(const TileRestore& restore) = 0;
    virtual void postCrater(const Vec3& position, float diameter) = 0;
};
void setMapEditJournal(MapEditJournal* journal);
MapEditJournal* mapEditJournal();

// What a crater did: whether any sample lay within its radius, and whether it
// leaves a decal.
struct CraterResult {
    bool dug = false;
    bool decal = false;
};
