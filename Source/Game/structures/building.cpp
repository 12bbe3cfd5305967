/*
 * Turns a map record into a standing or damaged building and answers questions about where it
 * lies. The record is first brought into range as a placement; the constructor then settles roof,
 * looks and size, lays out the grid and corners, and derives strength, wall planes, boxes and
 * storeys before the start state is applied. The world-to-grid shift, the axes and the corners are
 * shared by the geometry queries, so they have to change together, as they do when the base height
 * is set. Top height follows from the state, and boxes and bounds follow from top, which is why a
 * state change ends in updateTopAndBounds. Snapshots carry just the state and the walls.
 */
#include "structures/building.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/map_random.h"

namespace {

// A diagonal footprint counts its units along the tile diagonal, so its sides are longer by the
// square root of 2.
constexpr float kDiagonalScale = 1.4142135f;
constexpr float kHalfRoot2 = 0.70710677f;

}  // namespace

// Adding 1 lets building 0 alter the stage seed as well. The multiplier is odd, so different list
// indexes on one map give different seeds.
uint32_t buildingDrawSeed(uint32_t mapSeed, uint32_t listIndex) {
    return MapRandom::stageSeed(mapSeed, uint32_t(MapStage::Buildings)) ^ ((listIndex + 1u) * 0x9E3779B9u);
}

// Out-of-range values fall back to a default instead of failing: footprint 1, the others mostly 0,
// while the level count is clamped. A negative variant becomes 0, which the constructor takes as
// leave to draw one.
BuildingPlacement placementFromMapRecord(const BuildingMapRecord& r) {
    BuildingPlacement p;
    p.footprintType = r.footprintType >= 1 && r.footprintType <= 15 ? uint32_t(r.footprintType) : 1u;
    p.x = r.x;
    p.y = r.y;
    p.state = r.damageState >= 0 && r.damageState <= 4 ? uint32_t(r.damageState) : 0u;
    p.storeyCount = uint32_t(std::clamp(r.levelCount, 1, int32_t(kMaxBuildingLevels)));
    p.roofStyle = r.roofStyle >= 0 && uint32_t(r.roofStyle) < kRoofStyleCount ? uint32_t(r.roofStyle) : 0u;
    p.facade = r.materialSet;
    p.variant = r.variant >= 0 ? uint32_t(r.variant) : 0u;
    // The mask wraps negative facings as well: -1 becomes 7.
    p.orientation = uint32_t(r.facing) & 7u;
    p.doorMode = 1;
    p.constructionType = r.constructionType >= 0 && r.constructionType < 4 ? uint32_t(r.constructionType) : 0u;
    p.modelId = r.catalogueId;
    // Sized by the levels in the record, which need not match storeyCount.
    p.walls.resize(r.levels.size());
    for (size_t s = 0; s < r.levels.size(); ++s)
        for (size_t k = 0; k < 4; ++k) {
            const WallSection& w = r.levels[s].walls[k];
            WallSpec& spec = p.walls[s][k];
            spec.kind = w.facade >= 0 && uint32_t(w.facade) < kWallStyleCount ? uint32_t(w.facade) : 0u;
            spec.balcony = w.facadeValue >= 0 && w.facadeValue <= 10 ? uint32_t(w.facadeValue) : 0u;
            spec.cracked = w.damaged;
            // Falls back to the kind set just above, so that assignment has to come first.
            spec.firstKind =
                w.upperFacade >= 0 && uint32_t(w.upperFacade) < kWallStyleCount ? uint32_t(w.upperFacade) : spec.kind;
        }
    return p;
}

Building::Building(const BuildingMapRecord& record, uint32_t listIndex, const BuildingSetting& setting)
    : Building(listIndex, placementFromMapRecord(record), setting) {}

// Repeats the range checks of placementFromMapRecord, so a placement filled in another way is held
// to the same limits. Many steps read fields set by earlier ones, so their order matters.
Building::Building(uint32_t listIndex, const BuildingPlacement& placement, const BuildingSetting& setting)
    : index(listIndex) {
    // While forces are set up every building stands complete.
    const uint32_t startState = setting.setUpPhase ? 0u : std::min(placement.state, 4u);
    // The looks the placement leaves open come from the building's own seed,
    // never from a generator something else draws from.
    MapRandom looks(buildingDrawSeed(setting.drawSeed, listIndex));
    modelId = placement.modelId;
    storeyCountValue = int32_t(std::clamp(placement.storeyCount, 1u, kMaxBuildingLevels));
    roofStyle = placement.roofStyle < kRoofStyleCount ? placement.roofStyle : 0u;
    footprintType = placement.footprintType >= 1 && placement.footprintType <= 15 ? placement.footprintType : 1u;
    constructionType = placement.constructionType < 4 ? placement.constructionType : 0u;
    orientation = placement.orientation & 7u;
    const BuildingFootprint& f = footprintOf(int32_t(footprintType));
    storeyHeight = f.storeyHeight;
    // Has to run before levelCount is worked out, because a changed style may add or lose the
    // extra roof level.
    fitRoofStyle(setting.missionRegion);
    levelCount = startState == 4 ? 1 : storeyCountValue + (roofStyleOf(roofStyle).extraLevel ? 1 : 0);
    // Draws are made only for what the placement leaves open, and this one comes before the
    // facade's. Swapping them would change the looks of buildings that need both.
    variant = placement.variant >= 1 && placement.variant <= 10 ? placement.variant
                                                                 : 1u + uint32_t(looks.fraction() * 10.0f);
    const int32_t facades = std::max(setting.facadeCount, 1);
    facade = placement.facade;
    // Ordinary buildings number their facades from 1 to the setting's count; model buildings
    // accept 0 and upwards and draw from a range of 128.
    if (!isModelBuilding() && (facade < 1 || facade > facades))
        facade = 1 + int32_t(looks.fraction() * float(facades));
    else if (isModelBuilding() && facade < 0)
        facade = int32_t(looks.fraction() * 128.0f);

    // dropLevel later lowers levelCount without shrinking this list, so the two can differ.
    storeys.resize(size_t(levelCount));
    for (Storey& st : storeys)
        for (uint8_t k = 0; k < 4; ++k) {
            st.walls[k].side = k;
            st.walls[k].partsBorrowed = isModelBuilding() ? 1 : 0;
        }

    // Footprint units are 4 m: three units make a 12 m side, or about 16.97 m on the diagonal.
    const float k = isDiagonal() ? kDiagonalScale : 1.0f;
    widthM = 4.0f * float(f.width) * k;
    depthM = 4.0f * float(f.depth) * k;
    margin = isModelBuilding() ? 0 : int32_t(f.margin);
    // The extra 0.3 comes before the cut to a whole number, so a 16.97 m side without margin gets
    // 17 cells, not 16.
    gridSizeX = int32_t(widthM + 0.3f + 2.0f * float(margin));
    gridSizeY = int32_t(depthM + 0.3f + 2.0f * float(margin));

    // The grid is placed so that floor cell (margin, margin) lies on the centre of
    // the footprint's first tile.
    constexpr float t = 1.0f;  // tile size
    // Half a tile back from the tile's centre, at its outer corner: placement x 10 gives 39.5.
    Vec3 origin(float(placement.x) * 4.0f * t - t / 2, float(placement.y) * 4.0f * t - t / 2, 0.0f);
    if (isDiagonal()) {
        // Moves the origin back by the full depth along the turned depth axis, so corner 3 rather
        // than corner 0 falls on the placement point.
        origin.x += kHalfRoot2 * depthM;
        origin.y -= kHalfRoot2 * depthM;
        axisCos = kHalfRoot2;
        axisSin = kHalfRoot2;
    }
    // The world-to-grid transform is the one kept: saved games carry it as it is.
    const float shift = float(margin) - t / 2;
    // Chosen so that grid point (margin - 0.5, margin - 0.5) maps to origin, which makes corner 0
    // the origin itself. With margin 1, no turn and origin x 39.5 the shift is -39, and grid cell
    // 1 lies at world x 40.
    inverseShift = Vec3(shift - (origin.x * axisCos + origin.y * axisSin),
                        shift - (-origin.x * axisSin + origin.y * axisCos), 0.0f);
    const float m = float(margin);
    corners[0] = gridTransform(m - 0.5f, m - 0.5f, 0.0f);
    corners[1] = gridTransform(m - 0.5f + widthM, m - 0.5f, 0.0f);
    corners[2] = gridTransform(m - 0.5f + widthM, m - 0.5f + depthM, 0.0f);
    corners[3] = gridTransform(m - 0.5f, m - 0.5f + depthM, 0.0f);
    for (Vec3& c : corners) c.z = 0.0f;

    computeStrength();
    computeWallPlanes();
    if (startState == 4) {
        // Just past the full strength, to agree with state 4.
        damageTotal = strength + 1.0f;
        state = 4;
        top = storeyHeight;
    } else {
        state = 0;
        // Must be known before setStairAnchors, which picks the long side by it.
        deeperThanWide = depthM > widthM ? 1 : 0;
        setStairAnchors();
        top = float(storeyCountValue) * storeyHeight + roofStyleOf(roofStyle).height;
    }
    position = (corners[0] + corners[2]) * 0.5f;
    position.z = top / 2;
    const float hx = widthM / 2 + m, hy = depthM / 2 + m;
    bounds = Sphere(position, 1.01f * std::sqrt(hx * hx + hy * hy + top * top));
    computeBoxes(position);

    BuildingPlacement effective = placement;
    effective.state = startState;
    buildStoreys(effective);

    resetFrameFlags();
    // In the set-up phase the placed state number stays, though the storeys were laid out for
    // state 0. Otherwise the state starts again from 0 and applyStartState brings in the damage
    // and the lost levels.
    state = std::min(placement.state, 4u);
    if (!setting.setUpPhase) {
        state = 0;
        applyStartState(startState);
    }
    // Repeats the boxes after the storeys are built, since the balcony box depends on their walls.
    updateTopAndBounds();
}

bool Building::isDiagonal() const { return footprintOf(int32_t(footprintType)).diagonal != 0; }

// A style that fits in any region is kept even if it is foreign to the mission's. Otherwise the
// search starts at the next style and wraps round, so from style 2 it tries 3 first and 1 last.
void Building::fitRoofStyle(uint32_t missionRegion) {
    if (isModelBuilding()) return;
    const RoofRegion own{missionRegion, false}, any{missionRegion, true};
    if (roofStyleFits(roofStyle, orientation, any)) return;
    // The mission's region first, then any region; no fitting style keeps it.
    for (const RoofRegion& region : {own, any})
        for (uint32_t i = 1; i < kRoofStyleCount; ++i) {
            const uint32_t s = (roofStyle + i) % kRoofStyleCount;
            if (roofStyleFits(s, orientation, region)) {
                roofStyle = s;
                return;
            }
        }
}

// The power below 1 makes strength grow more slowly than volume: 2 by 2 units with 2 storeys is 8
// units and gives about 761 before the construction factor, and doubling the units adds about 80
// percent.
void Building::computeStrength() {
    const BuildingFootprint& f = footprintOf(int32_t(footprintType));
    const double units = double(f.width) * double(f.depth) * double(storeyCountValue);
    strength = float(std::pow(units, 0.85) * 130.0 * double(constructionTypeTable[constructionType].strengthFactor));
}

// Plane k belongs to the side from corner k to the next one. Its offset makes points on the side
// come out as 0 and points outside as positive; z plays no part because the normals are level.
void Building::computeWallPlanes() {
    for (size_t k = 0; k < 4; ++k) {
        const Vec3 a = corners[k], b = corners[(k + 1) % 4];
        // The side runs counter-clockwise around the footprint: its outward
        // normal is the side's direction turned a quarter clockwise.
        Vec3 n(b.y - a.y, -(b.x - a.x), 0.0f);
        const float len = std::sqrt(n.x * n.x + n.y * n.y);
        if (len > 0.0f) n = n * (1.0f / len);
        wallPlanes[k] = Plane(n, -(n.x * a.x + n.y * a.y));
    }
}

// Puts the two anchors a third and two thirds along the longer side, midway across the other. A 12
// by 8 m building with margin 1 gets cells (5, 5) and (9, 5). Equal sides count as wide.
void Building::setStairAnchors() {
    const float c = float(margin) + 0.5f;
    if (deeperThanWide) {
        stairsLow = {uint8_t(int32_t(widthM / 2 + c)), uint8_t(int32_t(depthM / 3 + c))};
        stairsHigh = {uint8_t(int32_t(widthM / 2 + c)), uint8_t(int32_t(depthM / 1.5f + c))};
    } else {
        stairsLow = {uint8_t(int32_t(widthM / 3 + c)), uint8_t(int32_t(depthM / 2 + c))};
        stairsHigh = {uint8_t(int32_t(widthM / 1.5f + c)), uint8_t(int32_t(depthM / 2 + c))};
    }
}

// Reads corners and top, so both must be current. The box axes are side 0's direction, up, and the
// way out of side 0; fixed axes stand in where a side has no length.
void Building::computeBoxes(const Vec3& centre) {
    const Vec3 d01 = corners[1] - corners[0], d30 = corners[0] - corners[3];
    const float a = std::sqrt(d01.x * d01.x + d01.y * d01.y), c = std::sqrt(d30.x * d30.x + d30.y * d30.y);
    const Vec3 ax = a > 0.0f ? Vec3(d01.x / a, d01.y / a, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 az = c > 0.0f ? Vec3(d30.x / c, d30.y / c, 0.0f) : Vec3(0.0f, -1.0f, 0.0f);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    footprintBox.set(centre, ax, up, az, a * 1.001f, top * 1.001f, c * 1.001f);
    hitBox.set(centre, ax, up, az, a * 1.001f * 1.01f, top * 1.001f * 1.01f, c * 1.001f * 1.01f);
    // Balconies stand out of their sides by the margin.
    std::array<bool, 4> withBalcony{};
    for (const Storey& st : storeys)
        for (const Wall& w : st.walls)
            if (w.balcony != 0) withBalcony[w.side] = true;
    float la = a, lc = c;
    Vec3 bc = centre;
    const float m = float(margin);
    // The third axis points out of side 0 (from corner 3 to corner 0).
    const Vec3 outward[4] = {az, ax, az * -1.0f, ax * -1.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        if (!withBalcony[k]) continue;
        if (k % 2 == 0) lc += m;
        else la += m;
        // Moving the centre by half the added length leaves the opposite face where it was: with
        // margin 1 and a balcony on side 1 alone, that face moves out 1 m and the other stays.
        bc = bc + outward[k] * (m / 2);
    }
    balconyBox.set(bc, ax, up, az, la * 1.001f, top * 1.001f, lc * 1.001f);
}

// Uses the storey count as built, not levelCount. Three storeys of 3 m stand 9 m plus the roof in
// states 0 and 1, then 7.5, 4.5 and 3 m in states 2, 3 and 4.
void Building::updateTopAndBounds() {
    const float storeysHigh = float(storeyCountValue) * storeyHeight;
    switch (state) {
        case 0:
        case 1: top = storeysHigh + roofStyleOf(roofStyle).height; break;
        case 2: top = storeysHigh - 0.5f * storeyHeight; break;
        case 3: top = storeysHigh - 1.5f * storeyHeight; break;
        default: top = storeyHeight; break;
    }
    position.z = baseHeight() + top / 2;
    computeBoxes(position);
    const float a = footprintBox.lengthX, b = footprintBox.lengthY, c = footprintBox.lengthZ;
    bounds = Sphere(position, 1.01f * std::sqrt((a / 2) * (a / 2) + b * b + (c / 2) * (c / 2)));
}

// Half the strength split evenly over the list, in which an extra roof level counts as a storey:
// strength 900 over 3 entries gives 150.
float Building::storeyShare() const {
    return storeys.empty() ? 0.0f : 0.5f * strength / float(storeys.size());
}

// Rebuilds hasBlownWall from the wall kinds, so it has to be called after they change.
void Building::resetFrameFlags() {
    cutAway = 0;
    occupied = 0;
    for (Storey& st : storeys) {
        st.occupied = 0;
        st.hasBlownWall = 0;
        for (const Wall& w : st.walls)
            if (w.kind == kWallKindBlownOut) st.hasBlownWall = 1;
    }
}

// Takes off one storey together with any extra roof level above it, and leaves at least one level.
// Three storeys go from 3 levels to 2; with a roof level they go from 4 to 2.
void Building::dropLevel() {
    if (levelCount < 2) return;
    if (levelCount == 2 || levelCount <= storeyCountValue) {
        --levelCount;
        return;
    }
    // The extra roof level goes first.
    --levelCount;
    storeys[size_t(levelCount)].debrisIds.clear();
    if (levelCount >= 2) --levelCount;
}

void Building::applyStartState(uint32_t startState) {
    // The damage shares below are taken from slightly more than the strength: at strength 1000,
    // state 1 starts with 404 roof damage, states 2 and 3 with 454.5 and 606 upper damage.
    const float s = 1.01f * strength;
    switch (startState) {
        case 1:
            roofDamage = 0.4f * s;
            dropLevel();
            break;
        case 2:
            upperDamage = 0.45f * s;
            if (levelCount > storeyCountValue) {
                --levelCount;
                if (levelCount >= 2) storeys[size_t(levelCount)].debrisIds.clear();
            }
            if (levelCount >= 2) --levelCount;
            break;
        case 3:
            upperDamage = 0.6f * s;
            dropLevel();
            // Clears the level just lost and the one the next dropLevel takes. The size check
            // matters for a one-level building, where levelCount is already past the end of the
            // list.
            for (int32_t l : {levelCount, levelCount - 1})
                if (l >= 0 && size_t(l) < storeys.size()) storeys[size_t(l)].debrisIds.clear();
            dropLevel();
            break;
        case 4:
            cutAway = 0;
            damageTotal = std::max(damageTotal, strength + 1.0f);
            break;
        default: return;
    }
    state = startState;
}

// The shift holds the negated height because gridTransform subtracts it, so grid height 0 comes
// out at h. Corners and boxes must follow, or the queries would disagree about the ground level.
void Building::setBaseHeight(float h) {
    inverseShift.z = -h;
    for (Vec3& c : corners) c.z = h;
    position.z = h + top / 2;
    for (size_t k = 0; k < 4; ++k) {
        const Vec3 n = wallPlanes[k].normal;
        wallPlanes[k].d = -(n.x * corners[k].x + n.y * corners[k].y);
    }
    updateTopAndBounds();
}

Vec3 Building::gridTransform(float gx, float gy, float z) const {
    const float lx = gx - inverseShift.x, ly = gy - inverseShift.y;
    return Vec3(lx * axisCos - ly * axisSin, lx * axisSin + ly * axisCos, z - inverseShift.z);
}

// Exact reverse of gridTransform: turns the point back first, then adds the shift.
Vec3 Building::inverseGridTransform(const Vec3& p) const {
    return Vec3(p.x * axisCos + p.y * axisSin + inverseShift.x, -p.x * axisSin + p.y * axisCos + inverseShift.y,
                p.z + inverseShift.z);
}

std::pair<int32_t, int32_t> Building::tileUnderCell(int32_t gx, int32_t gy) const {
    const Vec3 p = gridTransform(float(gx), float(gy), 0.0f);
    // Rounds to the tile whose centre is nearest. Floor is needed for negative values, where a
    // plain cast would turn -0.2 into tile 0 instead of -1.
    return {int32_t(std::floor(p.x + 0.5f)), int32_t(std::floor(p.y + 0.5f))};
}

// Tests in grid space, where the footprint is upright even for a diagonal building. The margin is
// left out, points on the edge count as inside, and height is ignored.
bool Building::containsPoint(float x, float y) const {
    const Vec3 g = inverseGridTransform(Vec3(x, y, 0.0f));
    const float m = float(margin);
    return g.x >= m - 0.5f && g.y >= m - 0.5f && g.x <= m - 0.5f + widthM && g.y <= m - 0.5f + depthM;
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
    // The world-aligned bounds of a diagonal footprint also take in tiles outside it, hence the
    // test of each tile. Bounds from 39.5 to 47.5 give tiles 40 to 47.
    out.clear();
    float x0, y0, x1, y1;
    footprintBounds(x0, y0, x1, y1);
    // A tile is named by the point at its centre.
    for (int32_t y = int32_t(std::ceil(y0)); y <= int32_t(std::floor(y1)); ++y)
        for (int32_t x = int32_t(std::ceil(x0)); x <= int32_t(std::floor(x1)); ++x)
            if (containsPoint(float(x), float(y))) out.push_back({x, y});
}

void Building::storeyCellPosition(uint32_t storey, const Vec3* toward, Vec3& out) const {
    const float z = baseHeight() + float(storey) * storeyHeight;
    const Vec3 centre = (corners[0] + corners[2]) * 0.5f;
    if (!toward) {
        out = Vec3(centre.x, centre.y, z);
        return;
    }
    // The wall that faces the point: its middle, 1.5 m inside.
    const Vec3 d = *toward - centre;
    // The offset in the building's own axes, u along the width and v along the depth.
    const float u = d.x * axisCos + d.y * axisSin, v = -d.x * axisSin + d.y * axisCos;
    Vec3 inward;
    float half;
    // Dividing by the side lengths finds the wall the line to the point passes through. In a 16 by
    // 8 m building, u 8 and v 6 give 0.5 against 0.75, so a wall across the depth is chosen.
    if (std::fabs(u) / widthM >= std::fabs(v) / depthM) {
        // Despite its name this runs from the centre towards the chosen wall.
        inward = Vec3(axisCos, axisSin, 0.0f) * (u >= 0.0f ? 1.0f : -1.0f);
        half = widthM * 0.5f;
    } else {
        inward = Vec3(-axisSin, axisCos, 0.0f) * (v >= 0.0f ? 1.0f : -1.0f);
        half = depthM * 0.5f;
    }
    // A building less than 3 m across in this direction keeps the spot at its centre.
    out = centre + inward * std::max(half - 1.5f, 0.0f);
    out.z = z;
}

// Each wall takes one byte, the top bit for opened and the rest for its kind: kind 5 opened is
// 0x85. No storey count is written, so the reading building must have as many storeys.
void Building::writeSnapshot(Stream& s) const {
    writeU16(s, uint16_t(index));
    writeU8(s, uint8_t(state));
    for (const Storey& st : storeys)
        for (const Wall& w : st.walls) writeU8(s, uint8_t((w.opened ? 0x80 : 0) | (w.kind & 0x7F)));
}

// Expects the index to have been read already, as readBuildingSnapshot does. Level count and
// damage totals are not in the record and stay as they are.
bool Building::readSnapshot(Stream& s) {
    uint8_t newState = 0;
    if (!readU8(s, newState)) return false;
    // The whole record is read before anything changes: a short or broken record
    // leaves the building as it was.
    std::vector<uint8_t> walls(storeys.size() * 4);
    for (uint8_t& b : walls)
        if (!readU8(s, b)) return false;
    if (newState > 4) return false;
    for (uint8_t b : walls)
        if ((b & 0x7F) >= kWallStyleCount) return false;
    state = newState;
    size_t i = 0;
    for (Storey& st : storeys)
        for (Wall& w : st.walls) {
            const uint8_t b = walls[i++];
            w.opened = (b & 0x80) ? 1 : 0;
            w.kind = b & 0x7F;
        }
    // The flags and the height follow from the kinds and state just set, so both are worked out
    // again.
    resetFrameFlags();
    updateTopAndBounds();
    return true;
}

bool readBuildingSnapshot(Stream& s, const std::vector<Building*>& buildings) {
    uint16_t index = 0;
    if (!readU16(s, index)) return false;
    // A refusal here leaves the rest of the record unread in the stream.
    if (index >= buildings.size() || buildings[index] == nullptr) return false;
    return buildings[index]->readSnapshot(s);
}

// For other keys out is left untouched.
bool Building::pickQuery(PickKey key, uint32_t& out) {
    if (key != PickKey::CanPick && key != PickKey::IsBuilding) return false;
    out = 1;
    return true;
}
