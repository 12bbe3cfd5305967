// Buildings in saved games: every field that damage and the map's cells change,
// with the storeys' floor grids, walls, openings and spots. The reader checks
// every count against its bound and the bytes left, and every index against its
// table or the building's grid: a record that fails is refused whole.
#include <algorithm>
#include <cmath>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/math/matrix.h"
#include "structures/building.h"

namespace {

// Storey numbers up to 62 fit the 6 storey bits of an interior node.
constexpr uint32_t kSavedStoreysMax = 63;
constexpr uint32_t kSavedOpeningsMax = 64;
constexpr uint32_t kSavedRubbleMax = 4096;
// Kind, x and y take 3 bytes, the link 4 and the zero filler 12. The reader uses this to check the
// bytes left, so it must change together with the opening's layout.
constexpr uint32_t kSavedOpeningBytes = 19;
constexpr int32_t kSavedGridMax = 63;  // the interior node's 6-bit fields

// The bits are read unsigned and reinterpreted, so 0xFFFF comes back as -1. On a failed read v
// keeps its old value.
bool savedReadI16(Stream& s, int16_t& v) {
    uint16_t u = 0;
    if (!readU16(s, u)) return false;
    v = int16_t(u);
    return true;
}

bool savedFinite(float v) { return std::isfinite(v); }
// Every footprint's storeys are 2.5 m high; a saved height far from that is damage.
constexpr float kMinSavedStoreyHeight = 1.0f, kMaxSavedStoreyHeight = 10.0f;

}  // namespace

// The four bytes and their order must match readWallSpec.
void writeWallSpec(Stream& s, const WallSpec& w) {
    writeU8(s, uint8_t(w.kind));
    writeU8(s, uint8_t(w.balcony));
    writeU8(s, w.cracked ? 1 : 0);
    writeU8(s, uint8_t(w.firstKind));
}

// Versions below 59 have no cracked byte and those below 62 no first kind, so the defaults 0 and 1
// stand in. w is written only after all checks, so a failure leaves it as it was.
bool readWallSpec(Stream& s, int32_t dataVersion, WallSpec& w) {
    uint8_t kind = 0, balcony = 0, cracked = 0, first = 1;
    if (!readU8(s, kind) || !readU8(s, balcony)) return false;
    if (dataVersion >= 59 && !readU8(s, cracked)) return false;
    if (dataVersion >= 62 && !readU8(s, first)) return false;
    // The bound of 10 is the last index of the balcony trace table; kinds must lie within the wall
    // style table.
    if (kind >= kWallStyleCount || balcony > 10 || first >= kWallStyleCount) return false;
    w = WallSpec{kind, balcony, cracked != 0, first};
    return true;
}

// The order of the writes is the format: nothing names the fields, so each change here needs the
// same change in readRecord, with a version test there for older saves.
void Building::save(Stream& s) const {
    WorldObject::save(s);
    writeU16(s, uint16_t(index));
    // Going through int16_t keeps -1, no model, intact in the unsigned field.
    writeU16(s, uint16_t(int16_t(modelId)));
    // Thirteen fields of one byte each. readRecord picks them by position, f[0] to f[12], so the
    // order cannot change on one side alone.
    for (uint32_t v : {footprintType, variant, uint32_t(facade), orientation, state, roofStyle,
                       uint32_t(storeyCountValue), uint32_t(levelCount), uint32_t(gridSizeX), uint32_t(gridSizeY),
                       uint32_t(margin), uint32_t(deeperThanWide), constructionType})
        writeU8(s, uint8_t(v));
    writeU32(s, firstCell);
    for (float v : {strength, damageTotal, upperDamage, roofDamage, storeyHeight}) writeF32(s, v);
    for (uint8_t v : {stairsLow.x, stairsLow.y, stairsHigh.x, stairsHigh.y}) writeU8(s, v);
    for (const Vec3& c : corners)
        for (float v : {c.x, c.y, c.z}) writeF32(s, v);
    // World to floor grid as a matrix (rows: the images of the world axes).
    Matrix4x3 inverse;
    // Only the cosine, sine and shift are kept in the building; the rest of the matrix follows
    // from them. The reader takes the cosine from m[0] and the sine from m[3] and checks m[1] and
    // m[4] against them.
    inverse.m[0] = axisCos;
    inverse.m[1] = -axisSin;
    inverse.m[2] = 0.0f;
    inverse.m[3] = axisSin;
    inverse.m[4] = axisCos;
    inverse.m[5] = 0.0f;
    inverse.m[6] = 0.0f;
    inverse.m[7] = 0.0f;
    inverse.m[8] = 1.0f;
    inverse.m[9] = inverseShift.x;
    inverse.m[10] = inverseShift.y;
    inverse.m[11] = inverseShift.z;
    inverse.write(s);
    writeU32(s, uint32_t(storeys.size()));
    for (const Storey& st : storeys) {
        // The cells go out raw and without a count: the reader derives the number from the grid
        // size written earlier.
        s.write(st.floorGrid.cells.data(), uint32_t(st.floorGrid.cells.size()));
        for (const Wall& w : st.walls) {
            // The damage value is stored only when above zero, with a flag bit to tell the reader
            // whether four more bytes follow.
            const bool damaged = w.damage > 0.0f;
            // Seven bits are used, 1 + 1 + 4 + 1, and flushBits ends the group before the next
            // whole byte. The reader takes the bits in the same order.
            s.writeBits(w.opened ? 1u : 0u, 1);
            s.writeBits(damaged ? 1u : 0u, 1);
            s.writeBits(w.balcony & 0xF, 4);
            s.writeBits(w.sharedWall ? 1u : 0u, 1);
            s.flushBits(1);
            writeU8(s, uint8_t(w.kind));
            if (damaged) writeF32(s, w.damage);
            writeU32(s, uint32_t(w.openings.size()));
            for (const WallOpening& o : w.openings) {
                writeU8(s, uint8_t(o.kind));
                writeU8(s, o.x);
                writeU8(s, o.y);
                writeI32(s, int32_t(o.link));
                s.writeZeros(12);
            }
            // The count has to fit one byte, so the list is cut at 255. The loop has the same
            // limit; otherwise the pairs written would not match the count and everything after
            // would be read from the wrong place.
            writeU8(s, uint8_t(std::min<size_t>(w.nearWindowSpots.size(), 255)));
            for (size_t i = 0; i < w.nearWindowSpots.size() && i < 255; ++i) {
                writeU8(s, w.nearWindowSpots[i].x);
                writeU8(s, w.nearWindowSpots[i].y);
            }
            writeU8(s, uint8_t(std::min<size_t>(w.firingSpots.size(), 255)));
            for (size_t i = 0; i < w.firingSpots.size() && i < 255; ++i) {
                writeU8(s, w.firingSpots[i].x);
                writeU8(s, w.firingSpots[i].y);
            }
        }
        writeU32(s, uint32_t(st.debrisIds.size()));
        for (uint16_t id : st.debrisIds) writeU16(s, id);
    }
}

// The record is read into a new building that is dropped if any check fails, so callers get either
// a complete building or null, never a half-filled one.
std::unique_ptr<Building> Building::load(Stream& s, int32_t dataVersion, int32_t facadeCount) {
    std::unique_ptr<Building> b(new Building());
    if (!b->readRecord(s, dataVersion, facadeCount)) return nullptr;
    return b;
}

// Fields are filled in as they are read, so after false the object holds a mixture and must not be
// used. Each count is checked before memory is sized by it, and the derived data is rebuilt at the
// end.
bool Building::readRecord(Stream& s, int32_t dataVersion, int32_t facadeCount) {
    if (!WorldObject::load(s)) return false;
    uint16_t idx = 0;
    if (!readU16(s, idx)) return false;
    index = idx;
    // The model id has three forms: 16 bits from version 59, one signed byte in 53 to 58, and none
    // before that, which means -1.
    if (dataVersion >= 59) {
        int16_t id = 0;
        if (!savedReadI16(s, id)) return false;
        modelId = id;
    } else if (dataVersion >= 53) {
        uint8_t id = 0;
        if (!readU8(s, id)) return false;
        modelId = int8_t(id);
        // Ids from 25 up in that older form are moved by two, so a stored 25 becomes 27.
        if (modelId >= 25) modelId += 2;
    } else {
        modelId = -1;
    }
    uint8_t f[13] = {};
    for (uint8_t& v : f)
        if (!readU8(s, v)) return false;
    footprintType = f[0];
    variant = f[1];
    facade = f[2];
    orientation = f[3];
    state = f[4];
    roofStyle = f[5];
    storeyCountValue = f[6];
    levelCount = f[7];
    gridSizeX = f[8];
    gridSizeY = f[9];
    margin = f[10];
    deeperThanWide = f[11] != 0 ? 1 : 0;
    constructionType = f[12];
    // footprintType selects a row of the footprint table below, and constructionType must fit the
    // four rows of its table.
    if (footprintType < 1 || footprintType > 15 || orientation > 7 || state > 4 || constructionType > 3) return false;
    // The old numbers are remapped before the bound check, because the remapping raises them: 7
    // becomes 13.
    if (dataVersion < 77) roofStyle = remapLegacyRoofStyle(roofStyle);
    if (roofStyle >= kRoofStyleCount) return false;
    // The margin lies on both sides, so twice its width must leave at least one cell of the
    // shorter side. With 8 cells a margin of 3 leaves 2, and a margin of 4 is refused.
    if (gridSizeX < 1 || gridSizeY < 1 || gridSizeX > kSavedGridMax || gridSizeY > kSavedGridMax ||
        2 * margin >= std::min(gridSizeX, gridSizeY))
        return false;
    // A building without a model and with a facade beyond the available ones is folded into
    // 1..facadeCount: 12 with 10 facades becomes 12 % 10 + 1 = 3. Facades already in range stay as
    // they are.
    if (modelId < 0 && facadeCount >= 1 && facade > facadeCount) facade = facade % facadeCount + 1;
    float values[5] = {};
    if (!readU32(s, firstCell)) return false;
    for (float& v : values) {
        if (!readF32(s, v)) return false;
        if (!savedFinite(v)) return refuseRecord("a building's strength, damage or storey height is no number");
    }
    strength = values[0];
    damageTotal = values[1];
    upperDamage = values[2];
    roofDamage = values[3];
    storeyHeight = values[4];
    // A height divides every question of which storey a point is on: a tiny one
    // gives no number of storeys at all.
    if (!finiteIn(storeyHeight, kMinSavedStoreyHeight, kMaxSavedStoreyHeight))
        return refuseRecord("a building's storey height is out of range");
    uint8_t stairs[4] = {};
    for (uint8_t& v : stairs)
        if (!readU8(s, v)) return false;
    stairsLow = {stairs[0], stairs[1]};
    stairsHigh = {stairs[2], stairs[3]};
    // The stairs are floor cells, so they must lie in the grid read above.
    if (stairsLow.x >= gridSizeX || stairsLow.y >= gridSizeY || stairsHigh.x >= gridSizeX || stairsHigh.y >= gridSizeY)
        return false;
    for (Vec3& c : corners) {
        if (!readF32(s, c.x) || !readF32(s, c.y) || !readF32(s, c.z)) return false;
        if (!isWorldPosition(c)) return refuseRecord("a building's corner lies outside the world");
    }
    Matrix4x3 inverse;
    if (!inverse.read(s)) return false;
    for (float v : inverse.m)
        if (!savedFinite(v)) return false;
    // A turn about the vertical: the rows of the x and y axes are (c, -s) and (s, c).
    const float c = inverse.m[0], sn = inverse.m[3];
    // The cosine and sine must form a unit vector to within 0.001 and the other two entries must
    // mirror them. A scaled or skewed matrix is refused, since only the angle's two values are
    // kept.
    if (std::fabs(c * c + sn * sn - 1.0f) > 1e-3f || std::fabs(inverse.m[4] - c) > 1e-3f ||
        std::fabs(inverse.m[1] + sn) > 1e-3f)
        return false;
    axisCos = c;
    axisSin = sn;
    inverseShift = Vec3(inverse.m[9], inverse.m[10], inverse.m[11]);
    // The size is not saved but taken from the footprint table: a width of 3 gives 12, or about
    // 16.97 for a diagonal footprint.
    const BuildingFootprint& fp = footprintOf(int32_t(footprintType));
    const float k = fp.diagonal ? 1.4142135f : 1.0f;
    widthM = 4.0f * float(fp.width) * k;
    depthM = 4.0f * float(fp.depth) * k;

    uint32_t count = 0;
    if (!readU32(s, count) || count < 1 || count > kSavedStoreysMax) return false;
    // A grid of 12 by 12 needs at least 144 + 32 + 4 = 180 bytes a storey, the last 4 being the
    // rubble count. Checking this before the storeys are assigned keeps a false count from
    // claiming memory.
    const uint32_t cellsPerGrid = uint32_t(gridSizeX * gridSizeY);
    // Each storey holds at least its grid and four walls of 1 + 1 + 4 + 1 + 1 bytes.
    if (uint64_t(count) * (cellsPerGrid + 4u * 8u + 4u) > s.remaining()) return false;
    storeys.assign(count, Storey{});
    for (Storey& st : storeys) {
        // The grid is sized first because the raw read below writes straight into its cells.
        st.floorGrid.reset(uint32_t(gridSizeX), uint32_t(gridSizeY), kFloorCellOutside);
        if (s.read(st.floorGrid.cells.data(), cellsPerGrid) != cellsPerGrid) return false;
        for (uint32_t side = 0; side < 4; ++side) {
            Wall& w = st.walls[side];
            w.side = uint8_t(side);
            // Neither this nor the first kind is in the wall's record: one is derived from the
            // model id, the other starts at 1.
            w.partsBorrowed = modelId >= 0 ? 1 : 0;
            w.firstKind = 1;
            if (!s.loadBits(1)) return false;
            w.opened = uint8_t(s.readBits(1));
            const bool damaged = s.readBits(1) != 0;
            w.balcony = s.readBits(4);
            w.sharedWall = uint8_t(s.readBits(1));
            uint8_t kind = 0;
            if (!readU8(s, kind) || kind >= kWallStyleCount || w.balcony > 10) return false;
            w.kind = kind;
            w.damage = 0.0f;
            // Without the flag no bytes are there to read, and the damage stays 0.
            if (damaged && (!readF32(s, w.damage) || !savedFinite(w.damage))) return false;
            uint32_t openings = 0;
            if (!readU32(s, openings) || openings > kSavedOpeningsMax ||
                uint64_t(openings) * kSavedOpeningBytes > s.remaining())
                return false;
            w.openings.resize(openings);
            for (WallOpening& o : w.openings) {
                uint8_t ok = 0;
                int32_t link = -1;
                if (!readU8(s, ok) || !readU8(s, o.x) || !readU8(s, o.y) || !readI32(s, link)) return false;
                // The filler is read only to move past it; its content is not looked at.
                uint8_t zeros[12];
                if (s.read(zeros, 12) != 12) return false;
                if (ok > uint8_t(OpeningKind::Blocked) || o.x >= gridSizeX || o.y >= gridSizeY || link < -1)
                    return false;
                o.kind = OpeningKind(ok);
                o.link = link;
            }
            // Window spots come before firing spots, as written. The one-byte count limits each
            // list to 255, so only the bytes left need checking.
            for (std::vector<GridSpot>* spots : {&w.nearWindowSpots, &w.firingSpots}) {
                uint8_t n = 0;
                if (!readU8(s, n) || uint32_t(n) * 2u > s.remaining()) return false;
                spots->resize(n);
                for (GridSpot& g : *spots)
                    if (!readU8(s, g.x) || !readU8(s, g.y) || g.x >= gridSizeX || g.y >= gridSizeY) return false;
            }
        }
        uint32_t rubble = 0;
        if (!readU32(s, rubble) || rubble > kSavedRubbleMax || uint64_t(rubble) * 2u > s.remaining()) return false;
        st.debrisIds.resize(rubble);
        for (uint16_t& id : st.debrisIds)
            if (!readU16(s, id)) return false;
    }
    // A short record yields a lower building rather than missing storeys.
    storeyCountValue = std::clamp(storeyCountValue, 1, int32_t(storeys.size()));
    // The queries index storeys by any level below levelCount, so it may not exceed the storeys
    // actually read.
    levelCount = std::clamp(levelCount, 1, int32_t(storeys.size()));
    // The wall planes that traceWalls compares hits with are not among the fields read above. The
    // derived data is worked out last, when corners, height and the clamped counts are final.
    fitRoofStyle(0);
    computeWallPlanes();
    resetFrameFlags();
    updateTopAndBounds();
    return true;
}
