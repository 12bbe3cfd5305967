#include "structures/building.h"

#include <algorithm>
#include <cmath>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

const std::array<ConstructionType, 4> constructionTypeTable = {{
    {0, 0.6f, 42.0f, 0.80f},
    {1, 1.0f, 94.0f, 0.85f},
    {2, 1.65f, 210.0f, 0.90f},
    {3, 10.0f, 1000.0f, 0.93f},
}};

namespace {

constexpr int32_t kStairsCost = 1400;
constexpr int32_t kGroundDoorCost = 5000;
constexpr int32_t kNeighbourDoorCost = 1100;

// Steps of the eight directions, 0 = +x, counter-clockwise.
constexpr int32_t kStep[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

float pointSegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = dx * dx + dy * dy;
    float t = len > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The least distance (squared) between two segments that do not cross.
float segmentDistanceSq(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1) {
    return std::min({pointSegmentDistanceSq(a0, b0, b1), pointSegmentDistanceSq(a1, b0, b1),
                     pointSegmentDistanceSq(b0, a0, a1), pointSegmentDistanceSq(b1, a0, a1)});
}

}  // namespace

Building::Building(const BuildingMapRecord& record, uint32_t listIndex)
    : index(listIndex),
      footprintType(record.footprintType > 0 && record.footprintType < 16 ? uint32_t(record.footprintType) : 1u) {
    const BuildingFootprint& f = footprintOf(int32_t(footprintType));
    const bool diagonal = f.diagonal != 0;
    // Footprints without a size of their own stand on one 4 m unit.
    widthMetres = float(std::max(f.width, 1u)) * 4.0f * (diagonal ? 1.4142135f : 1.0f);
    depthMetres = float(std::max(f.depth, 1u)) * 4.0f * (diagonal ? 1.4142135f : 1.0f);
    storeyHeight = f.storeyHeight;
    margin = int32_t(f.margin);
    constructionType = record.constructionType >= 0 && record.constructionType < 4 ? uint32_t(record.constructionType) : 0u;
    roofStyle = record.roofStyle >= 0 ? uint32_t(record.roofStyle) : 0u;
    state = record.damageState >= 0 && record.damageState <= 4 ? uint32_t(record.damageState) : 0u;
    builtStoreys = std::clamp(record.levelCount, 1, int32_t(kMaxBuildingLevels));
    levelCount = isRubble() ? 1 : builtStoreys + ((roofStyle >= 26 && roofStyle <= 28) ? 1 : 0);
    if (diagonal) {
        axisX = Vec3(0.70710677f, 0.70710677f, 0.0f);
        axisY = Vec3(-0.70710677f, 0.70710677f, 0.0f);
    }
    const float boxW = float(std::max(f.width, 1u)) * 4.0f, boxD = float(std::max(f.depth, 1u)) * 4.0f;
    position = Vec3(float(record.x) * 4.0f + boxW * 0.5f, float(record.y) * 4.0f + boxD * 0.5f, 0.0f);
    corners[0] = position - axisX * (widthMetres * 0.5f) - axisY * (depthMetres * 0.5f);
    corners[1] = corners[0] + axisX * widthMetres;
    corners[2] = corners[1] + axisY * depthMetres;
    corners[3] = corners[0] + axisY * depthMetres;
    gridSizeX = int32_t(widthMetres) + 2 * margin;
    gridSizeY = int32_t(depthMetres) + 2 * margin;
    bounds = Sphere(position, 0.5f * std::sqrt(widthMetres * widthMetres + depthMetres * depthMetres +
                                               std::pow(float(levelCount) * storeyHeight, 2.0f)));
    storeys.resize(size_t(levelCount));
    for (int32_t k = 0; k < levelCount; ++k)
        for (uint32_t side = 0; side < 4; ++side) {
            Wall& w = storeys[size_t(k)].walls[side];
            w.side = uint8_t(side);
            // Facade 1 is the plain wall between touching buildings.
            w.plain = (size_t(k) < record.levels.size() && record.levels[size_t(k)].walls[side].facade == 1) ? 1 : 0;
            if (k == 0 && !isRubble() && !w.plain) {
                WallOpening door;
                door.kind = 1;
                wallMiddleCell(side, door.x, door.y);
                w.openings.push_back(door);
            }
        }
}

void Building::wallMiddleCell(uint32_t side, uint8_t& x, uint8_t& y) const {
    const int32_t midX = gridSizeX / 2, midY = gridSizeY / 2;
    switch (side) {
        case 0: x = uint8_t(midX); y = uint8_t(margin); break;
        case 1: x = uint8_t(gridSizeX - 1 - margin); y = uint8_t(midY); break;
        case 2: x = uint8_t(midX); y = uint8_t(gridSizeY - 1 - margin); break;
        default: x = uint8_t(margin); y = uint8_t(midY); break;
    }
}

void Building::setBaseHeight(float h) {
    baseHeight = h;
    position.z = h;
    for (Vec3& c : corners) c.z = h;
    bounds.centre = position + Vec3(0.0f, 0.0f, float(levelCount) * storeyHeight * 0.5f);
}

Vec3 Building::gridToWorld(float gx, float gy, float z) const {
    Vec3 p = corners[0] + axisX * (gx + 0.5f - float(margin)) + axisY * (gy + 0.5f - float(margin));
    p.z = baseHeight + z;
    return p;
}

bool Building::containsPoint(float x, float y) const {
    const float dx = x - corners[0].x, dy = y - corners[0].y;
    const float u = dx * axisX.x + dy * axisX.y, v = dx * axisY.x + dy * axisY.y;
    return u >= 0.0f && v >= 0.0f && u <= widthMetres && v <= depthMetres;
}

void Building::footprintBounds(float& minX, float& minY, float& maxX, float& maxY) const {
    minX = maxX = corners[0].x;
    minY = maxY = corners[0].y;
    for (const Vec3& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
}

void Building::groundTiles(std::vector<std::pair<int32_t, int32_t>>& out) const {
    out.clear();
    float x0, y0, x1, y1;
    footprintBounds(x0, y0, x1, y1);
    for (int32_t y = int32_t(std::floor(y0)); y < int32_t(std::ceil(y1)); ++y)
        for (int32_t x = int32_t(std::floor(x0)); x < int32_t(std::ceil(x1)); ++x)
            if (containsPoint(float(x) + 0.5f, float(y) + 0.5f)) out.push_back({x, y});
}

void Building::storeyCellPosition(uint32_t storey, const Vec3* toward, Vec3& out) const {
    const float z = baseHeight + float(storey) * storeyHeight;
    if (!toward) {
        out = Vec3(position.x, position.y, z);
        return;
    }
    // The wall that faces the point: its middle, 1.5 m inside.
    const Vec3 d = *toward - position;
    const float u = d.x * axisX.x + d.y * axisX.y, v = d.x * axisY.x + d.y * axisY.y;
    Vec3 inward;
    float half;
    if (std::fabs(u) / widthMetres >= std::fabs(v) / depthMetres) {
        inward = axisX * (u >= 0.0f ? 1.0f : -1.0f);
        half = widthMetres * 0.5f;
    } else {
        inward = axisY * (v >= 0.0f ? 1.0f : -1.0f);
        half = depthMetres * 0.5f;
    }
    out = position + inward * std::max(half - 1.5f, 0.0f);
    out.z = z;
}

void Building::linkStoreyCells() {
    BattleMap* map = currentMap;
    if (!map) return;
    for (int32_t k = 1; k < levelCount; ++k)
        map->linkCellsOnFoot(firstCell + uint32_t(k), firstCell + uint32_t(k) - 1, kStairsCost);
}

void Building::linkWallOpenings(Wall& wall, int32_t level) {
    BattleMap* map = currentMap;
    if (!map) return;
    for (WallOpening& o : wall.openings) {
        if (o.kind == 4) continue;
        o.link = -1;
        const int32_t x = o.x, y = o.y, W = gridSizeX, D = gridSizeY;
        const int32_t a = W - x, b = D - y;
        uint32_t dir;
        if (a - 1 <= x) dir = (b - 1 <= y) ? (a < b ? 0u : 2u) : (a > y ? 6u : 0u);
        else dir = (b - 1 <= y) ? (b - 1 > x ? 4u : 2u) : (x < y ? 4u : 6u);
        if (footprintOf(int32_t(footprintType)).diagonal != 0) dir = (dir + 1) % 8;
        for (float t : {0.0f, 1.0f, 1.5f, 2.0f, 2.5f}) {
            const Vec3 p = gridToWorld(float(x) + float(kStep[dir][0]) * t, float(y) + float(kStep[dir][1]) * t, 0.0f);
            const int32_t tx = int32_t(std::floor(p.x + 0.5f)), ty = int32_t(std::floor(p.y + 0.5f));
            if (!map->tileInside(tx, ty)) continue;
            const uint32_t terrain = map->terrainAt(tx, ty);
            // Tiles of this or another building: the probe goes on outward; the
            // doors between touching buildings are made by their shared wall.
            if (terrainTypeTable[terrain].buildingFloor) continue;
            if (level != 0) continue;
            if (terrainTypeTable[terrain].baseCost[0] < kImpassable) {
                o.link = map->cellGrid.cellAtTile(tx, ty).number;
                map->linkCellsOnFoot(firstCell, uint32_t(o.link), kGroundDoorCost);
            }
            break;
        }
    }
    wall.openings.erase(std::remove_if(wall.openings.begin(), wall.openings.end(),
                                       [](const WallOpening& o) { return o.link < 0; }),
                        wall.openings.end());
}

void Building::linkAllWallOpenings() {
    for (int32_t k = 0; k < levelCount; ++k)
        for (Wall& w : storeys[size_t(k)].walls) linkWallOpenings(w, k);
}

void Building::linkAdjacentBuilding(MapBuilding& otherBuilding) {
    Building* other = dynamic_cast<Building*>(&otherBuilding);
    BattleMap* map = currentMap;
    if (!other || other == this || !map) return;
    // The shared wall: the first pair of sides whose middle 80 % lie within 0.1 m
    // of each other and run within 5 degrees of parallel.
    int32_t si = -1, sj = -1;
    for (int32_t i = 0; i < 4 && si < 0; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const Vec3 a0 = corners[size_t(i)], a1 = corners[size_t((i + 1) % 4)];
            const Vec3 b0 = other->corners[size_t(j)], b1 = other->corners[size_t((j + 1) % 4)];
            const Vec3 da = a1 - a0, db = b1 - b0;
            const Vec3 ra0 = a0 + da * 0.1f, ra1 = a1 - da * 0.1f, rb0 = b0 + db * 0.1f, rb1 = b1 - db * 0.1f;
            if (segmentDistanceSq(ra0, ra1, rb0, rb1) >= 0.01f) continue;
            const float la = std::sqrt(da.x * da.x + da.y * da.y), lb = std::sqrt(db.x * db.x + db.y * db.y);
            if (!(la > 0.0f && lb > 0.0f)) continue;
            const float cosine = std::fabs((da.x * db.x + da.y * db.y) / (la * lb));
            if (cosine < 0.9961947f) continue;  // cos 5 degrees
            si = i;
            sj = j;
            break;
        }
    if (si < 0) return;
    for (int32_t s = 0; s < levelCount; ++s) {
        const int32_t k = int32_t(std::trunc((float(s) * storeyHeight + baseHeight - other->baseHeight) /
                                                 other->storeyHeight +
                                             0.3f));
        if (k < 0 || k >= other->levelCount) continue;
        const uint32_t mine = firstCell + uint32_t(s), theirs = other->firstCell + uint32_t(k);
        if (map->cellGrid[mine].findLink(theirs) >= 0) continue;
        Wall& wa = storeys[size_t(s)].walls[size_t(si)];
        Wall& wb = other->storeys[size_t(k)].walls[size_t(sj)];
        // Two plain party walls have no door between them: the opening stays
        // blocked until a blast opens it.
        const bool door = !wa.plain || !wb.plain;
        WallOpening oa, ob;
        oa.kind = ob.kind = door ? 1u : 4u;
        oa.link = theirs;
        ob.link = mine;
        wallMiddleCell(uint32_t(si), oa.x, oa.y);
        other->wallMiddleCell(uint32_t(sj), ob.x, ob.y);
        wa.openings.push_back(oa);
        wb.openings.push_back(ob);
        if (door) map->linkCellsOnFoot(mine, theirs, kNeighbourDoorCost);
    }
}

void Building::markSharedWalls() {
    BattleMap* map = currentMap;
    if (!map) return;
    for (Storey& st : storeys)
        for (Wall& w : st.walls) {
            bool shared = !w.openings.empty();
            for (const WallOpening& o : w.openings)
                if (o.link < 0 || uint64_t(o.link) >= map->cellGrid.size() ||
                    !map->cellGrid[uint32_t(o.link)].isStoreyCell())
                    shared = false;
            w.sharedWall = shared ? 1 : 0;
        }
}

bool Building::pickQuery(PickKey key, uint32_t& out) {
    if (key != PickKey::CanPick && key != PickKey::IsBuilding) return false;
    out = 1;
    return true;
}
