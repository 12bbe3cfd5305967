// A trench: a dug-in model over one 8 m map square and a one-tile margin, in one
// of ten shapes turned by quarter turns so that its openings meet the trenches
// beside it. It keeps a 10 x 10 grid of its surface heights, which the map's
// ground height uses inside it; it is carved into the tiles once its
// fortification is stamped, hidden from the other side until spotted, and saved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/world/world_object.h"
#include "map/battle_map.h"

class MeshInstance;
class Stream;

// Tile codes of a trench shape.
enum TrenchCode : uint8_t { kTrenchNone = 0, kTrenchRim = 1, kTrenchSlope = 2, kTrenchFloor = 3 };

struct TrenchShape {
    uint32_t index;
    uint32_t ends[4];    // directions of the openings; 8 ends the list
    uint8_t grid[10][10];  // [row from the north edge][column from the west edge]
};
inline constexpr uint32_t kTrenchShapeCount = 10;
extern const std::array<TrenchShape, kTrenchShapeCount> trenchShapeTable;

// Terrain written for each code: 108 leaves the tile, 20 the rim, and the
// slope (10) and floor (9) markers the ground replaces.
inline constexpr uint32_t kTrenchKeepsTerrain = 108;
inline constexpr uint32_t trenchCodeTerrain[4] = {108, 20, 10, 9};
// The slope and floor terrain a trench digs into a tile of the given terrain.
uint32_t trenchGroundTerrain(uint32_t marker, uint32_t tileTerrain);

// The code of the tile at column c, row r (from the south-west) of the 10 x 10
// area of a shape turned by the quarter turns.
uint8_t trenchGridCode(uint32_t variant, uint32_t quarterTurns, int32_t c, int32_t r);

class Trench : public WorldObject, public MapTrench {
public:
    static constexpr float kNoSurface = -9999.0f;
    static constexpr uint32_t kTurnsUnset = 4;

    explicit Trench(uint32_t side);
    ~Trench() override;

    // Reads a saved trench (world-object part, u8 variant, u8 turns (kTurnsUnset
    // while unshaped), i32 spotted time, u8 side); null when the record is cut
    // short or out of range.
    static std::unique_ptr<Trench> read(Stream& s);
    void save(Stream& s) const;

    // Chooses the shape and turns; false when nothing changed.
    bool setShape(uint32_t variant, uint32_t turns, bool force);
    // Samples the model's surface on the 10 x 10 grid around the position.
    void rebuildSurface();
    void setHeight(float z);
    // The surface height at an offset from the position, blended from the grid
    // samples around it; false where there is no surface.
    bool surfaceHeightAt(Vec3& out, float dx, float dy) const;
    bool surfaceHeightAt(float dx, float dy, float& height) const override;
    Vec3 worldPosition() const override { return position; }
    // The terrain marker of tile (x, y) of the trench's own square (0..7); 108 none.
    uint32_t tileTerrain(int32_t x, int32_t y) const;
    // Digs the trench into the map's tiles and heights, flattening what stands
    // there (flavor objects through the map's host; trees fall).
    void carve(BattleMap& map);
    // The other side found the trench now; a second call changes nothing.
    void markSpotted();
    void applySpotted(int32_t time) { spottedTime = time; }

    bool segmentHitsModel(const Line& segment) const;
    bool projectileHit(const Line& segment, Vec3& point) const;
    // Shown to the local player: everybody sees it in the set-up phase, the own
    // side always, the other side once it was spotted.
    bool isShown() const;
    void draw(float alpha) override;

    std::unique_ptr<MeshInstance> model;
    uint32_t variant = 0;
    uint32_t quarterTurns = kTurnsUnset;
    uint32_t side = 0;
    int32_t spottedTime = -1;
    float surface[10][10];  // [along x][along y]

private:
    void placeModel() const;
};
