// Buildings as the battle map needs them: a box of storeys on one of the
// footprints, standing at its base height, with one map cell per level linked to
// the level below by stairs, to the ground outside through the doors of its
// ground walls, and to a touching building through their shared wall.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/world/world_object.h"
#include "map/cells/map_cell.h"
#include "map/build/map_records.h"

struct ConstructionType {
    uint32_t type;
    float strengthFactor;
    float wallArmour;
    float cover;
};
extern const std::array<ConstructionType, 4> constructionTypeTable;

class Building : public WorldObject, public MapBuilding {
public:
    // Opening kinds: 0 open doorway, 1 door, 2 door of door mode 2, 3 hole, 4 blocked.
    struct WallOpening {
        uint32_t kind = 1;
        uint8_t x = 0;  // floor-grid cell
        uint8_t y = 0;
        int64_t link = -1;  // map cell it leads to; -1 while unlinked
    };
    struct Wall {
        uint8_t side = 0;
        uint8_t sharedWall = 0;  // every opening leads into a neighbouring building
        uint8_t plain = 0;       // a plain party wall: no door of its own
        std::vector<WallOpening> openings;
    };
    struct Storey {
        std::array<Wall, 4> walls;
    };

    // Placed from the map's record at its index in the battle's building list.
    Building(const BuildingMapRecord& record, uint32_t index);

    bool isRubble() const override { return state >= 4; }
    void setBaseHeight(float h) override;
    // Whether the point lies inside the ground footprint.
    bool containsPoint(float x, float y) const override;
    void footprintBounds(float& minX, float& minY, float& maxX, float& maxY) const override;
    // The tiles the footprint covers.
    void groundTiles(std::vector<std::pair<int32_t, int32_t>>& out) const override;
    // Floor-grid cell (x, y) to a world point at the height above the base.
    Vec3 gridToWorld(float gx, float gy, float z) const;
    // The door cells' outward probing: links the wall's openings, dropping those
    // that lead nowhere.
    void linkWallOpenings(Wall& wall, int32_t level);

    // ---- The cell graph ----
    uint32_t firstCellNumber() const override { return firstCell; }
    uint32_t storeyCount() const override { return uint32_t(std::min(builtStoreys, levelCount)); }
    void storeyCellPosition(uint32_t storey, const Vec3* toward, Vec3& out) const override;
    float coverValue() const override { return constructionTypeTable[constructionType].cover; }
    uint32_t listIndex() const override { return index; }
    uint32_t storeyCellCount() const override { return uint32_t(levelCount); }
    void setFirstCellNumber(uint32_t n) override { firstCell = n; }
    Vec3 mapPosition() const override { return position; }
    Sphere boundingSphere() const override { return bounds; }
    void linkStoreyCells() override;
    void linkAllWallOpenings() override;
    void linkAdjacentBuilding(MapBuilding& other) override;
    void markSharedWalls() override;

    bool pickQuery(PickKey key, uint32_t& out) override;

    uint32_t index;
    uint32_t footprintType;
    uint32_t constructionType = 0;
    uint32_t roofStyle = 0;
    uint32_t state = 0;
    int32_t builtStoreys = 1;
    int32_t levelCount = 1;
    float storeyHeight = 2.5f;
    float baseHeight = 0.0f;
    uint32_t firstCell = 0;
    float widthMetres = 0.0f;
    float depthMetres = 0.0f;
    int32_t gridSizeX = 0;
    int32_t gridSizeY = 0;
    int32_t margin = 2;
    Vec3 axisX{1.0f, 0.0f, 0.0f};  // along side 0
    Vec3 axisY{0.0f, 1.0f, 0.0f};  // along side 1
    std::array<Vec3, 4> corners;
    std::vector<Storey> storeys;

private:
    // The middle cell of a side's wall line on the floor grid.
    void wallMiddleCell(uint32_t side, uint8_t& x, uint8_t& y) const;
};
