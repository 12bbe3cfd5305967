// The battle map in a saved game: the battlefield in its current state (heights
// and decals, tiles, edge classes, cells and their links, obstacle pieces, crater
// marks, zones, square clutter, water and bridge tiles), so that a battle resumes
// with its craters, repainted tiles and edited route graph as they were. Loading
// reads every tile, cell and object back as saved and rebuilds only what is
// derived from them (indexes, ground levels).
//
// Saved games come from the other player. The reader decodes the whole section
// into local storage first, checking every count against the bytes left and every
// index and value against the map's own sizes; only a section that passes is
// taken over, so a refused map never registers itself with the battle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/io/byte_order.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/terrain/map_water.h"
#include "map/terrain/terrain_types.h"

namespace {

// Data versions at which the section's layout changed.
constexpr uint32_t kProximitySourceVersion = 70;
constexpr uint32_t kWaterVersion = 85;
constexpr uint32_t kSquareClutterVersion = 119;
constexpr uint32_t kBridgeTilesVersion = 140;
// Two tree kinds were inserted before kind 6 at this version.
constexpr uint32_t kTreeKindsVersion = 129;

// Files older than kProximitySourceVersion do not say which obstacle set a
// tile's proximity; this type stands for it.
constexpr uint8_t kOldProximitySource = 17;
constexpr uint8_t kNoProximitySource = 20;

// The smallest stored form of each record, to bound counts by the bytes left.
constexpr uint32_t kMinCellBytes = 8;       // bits, number, terrain, reference
constexpr uint32_t kMinObstacleBytes = 50;  // object, bits, column, row, damage
constexpr uint32_t kPairBytes = 8;
constexpr uint32_t kMarkBytes = 12;
constexpr uint32_t kTreeBytes = 15;         // kind, x, y, rank, fall
// Cell numbers are stored in at most 24 bits.
constexpr uint32_t kMaxCells = 1u << 24;
// Water surfaces lie within the heights a map can have.
constexpr float kMaxWaterLevel = 100000.0f;

using PairSet = std::set<std::pair<int32_t, int32_t>>;

// Tile byte 1 as stored: bit 7 the alternate-cell flag, bits 6-4 the obstacle
// proximity, bits 3-1 the obstacle class, bit 0 clear.
uint8_t packTileFlags(const MapTile& t) {
    return static_cast<uint8_t>((t.alternateCell() ? 0x80u : 0u) | (t.proximity() << 4) | (t.obstacleClass() << 1));
}

void unpackTileFlags(uint8_t b, MapTile& t) {
    t.flags = 0;
    t.setAlternateCell((b & 0x80u) != 0);
    t.setObstacleClass((b >> 1) & 7u);
    t.flags = static_cast<uint8_t>(t.flags | (((b >> 4) & 7u) << 4));
}

void writePairs(Stream& s, const PairSet& pairs) {
    writeU32(s, static_cast<uint32_t>(pairs.size()));
    for (const auto& p : pairs) {
        writeI32(s, p.first);
        writeI32(s, p.second);
    }
}

// Reads a u32 count and that many pairs, each inside [0, firstLimit) x [0, secondLimit).
MapSectionError readPairs(Stream& s, int32_t firstLimit, int32_t secondLimit, PairSet& out) {
    uint32_t count = 0;
    if (!readU32(s, count)) return MapSectionError::Truncated;
    if (count > s.remaining() / kPairBytes) return MapSectionError::BadCount;
    out.clear();
    for (uint32_t k = 0; k < count; ++k) {
        int32_t a = 0, b = 0;
        if (!readI32(s, a) || !readI32(s, b)) return MapSectionError::Truncated;
        if (a < 0 || b < 0 || a >= firstLimit || b >= secondLimit) return MapSectionError::BadCoordinate;
        out.insert({a, b});
    }
    return MapSectionError::None;
}

// The largest value a square's clutter byte can hold: a clutter profile of some terrain type.
uint32_t largestClutterProfile() {
    static const uint32_t largest = [] {
        uint32_t m = 0;
        for (const TerrainType& t : terrainTypeTable) m = std::max(m, t.clutterProfile);
        return m;
    }();
    return largest;
}

// Everything of the section after the height field, decoded and checked.
struct DecodedMap {
    std::vector<MapTile> tiles;
    std::vector<uint32_t> edgeClasses;
    std::vector<MapCell> cells;
    std::vector<std::unique_ptr<LinearObstacle>> obstacles;
    std::vector<std::unique_ptr<MapTree>> trees;
    MapLabelList labels;
    std::map<std::pair<int32_t, int32_t>, float> sampleMarks;
    std::map<int32_t, CellSet> zones;
    std::vector<uint8_t> squareClutter;
    std::unique_ptr<SquareCoordSet> waterSquares;
    float waterLevel = 0.0f;
    CellSet bridgeTiles;
};

MapSectionError readTiles(Stream& s, uint32_t version, std::size_t n, DecodedMap& d) {
    if (s.remaining() < n) return MapSectionError::Truncated;
    std::vector<uint8_t> bytes(n);
    if (n) s.read(bytes.data(), static_cast<uint32_t>(n));
    d.tiles.assign(n, MapTile{});
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] >= kTerrainTypeCount) return MapSectionError::BadTerrainType;
        d.tiles[i].terrain = bytes[i];
    }

    // The packed flags, each followed by its proximity source when the proximity is
    // set: at most 2n bytes, read at once and the unused rest given back.
    const bool withSources = version >= kProximitySourceVersion;
    const uint32_t start = s.tell();
    const std::size_t most = withSources ? 2 * n : n;
    bytes.resize(std::min<std::size_t>(most, s.remaining()));
    if (!bytes.empty()) s.read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (at >= bytes.size()) return MapSectionError::Truncated;
        MapTile& t = d.tiles[i];
        unpackTileFlags(bytes[at++], t);
        t.proximitySource = withSources ? kNoProximitySource : kOldProximitySource;
        if (withSources && t.proximity() > 0) {
            if (at >= bytes.size()) return MapSectionError::Truncated;
            const uint8_t source = bytes[at++];
            if (source >= kTerrainTypeCount) return MapSectionError::BadTerrainType;
            t.proximitySource = source;
        }
    }
    s.seek(static_cast<int32_t>(start + at), kSeekStart);

    if (s.remaining() / 4 < n) return MapSectionError::Truncated;
    bytes.resize(4 * n);
    if (n) s.read(bytes.data(), static_cast<uint32_t>(4 * n));
    d.edgeClasses.resize(n);
    for (std::size_t i = 0; i < n; ++i) d.edgeClasses[i] = getU32(&bytes[4 * i]);
    return MapSectionError::None;
}

MapSectionError readCells(Stream& s, uint32_t version, int32_t cellsPerRow, int32_t cellRows, int32_t tileRowLength,
                          int32_t tileRows, DecodedMap& d) {
    uint32_t count = 0;
    if (!readU32(s, count)) return MapSectionError::Truncated;
    const uint32_t squares = static_cast<uint32_t>(cellsPerRow) * static_cast<uint32_t>(cellRows);
    if (count < squares || count > kMaxCells || count > s.remaining() / kMinCellBytes)
        return MapSectionError::BadCellCount;
    d.cells.clear();
    d.cells.reserve(std::min<uint32_t>(count, squares + 4096));
    for (uint32_t i = 0; i < count; ++i) {
        MapCell c;
        if (c.read(s, version, count) != CellReadResult::Ok) return MapSectionError::BadCell;
        // A cell is found by its number, a square cell by its square.
        if (c.number != i || c.cellX >= cellsPerRow || c.cellY >= cellRows) return MapSectionError::BadCell;
        if (i < squares && (c.cellX != i % uint32_t(cellsPerRow) || c.cellY != i / uint32_t(cellsPerRow)))
            return MapSectionError::BadCell;
        if (c.refX < 0 || c.refY < 0 || c.refX >= tileRowLength || c.refY >= tileRows) return MapSectionError::BadCell;
        if (c.alternate == static_cast<int32_t>(i)) return MapSectionError::BadCell;
        d.cells.push_back(c);
    }
    return MapSectionError::None;
}

MapSectionError readObstacles(Stream& s, const GroundHeightField& ground, DecodedMap& d) {
    uint32_t count = 0;
    if (!readU32(s, count)) return MapSectionError::Truncated;
    if (count > s.remaining() / kMinObstacleBytes) return MapSectionError::BadCount;
    // The variant of a straight piece is drawn again; the same file gives the same pieces.
    MapRandom random(count);
    d.obstacles.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        std::unique_ptr<LinearObstacle> p = LinearObstacle::read(s, random, &ground);
        if (!p || p->cellId >= d.cells.size()) return MapSectionError::BadObstacle;
        d.obstacles.push_back(std::move(p));
    }
    return MapSectionError::None;
}

bool insideMap(const BattleMap& m, float x, float y) {
    return x >= 0.0f && y >= 0.0f && x <= m.mapWidth && y <= m.mapHeight;  // false for NaN
}

MapSectionError readTrees(Stream& s, uint32_t version, BattleMap& map, DecodedMap& d) {
    uint32_t count = 0;
    if (!readU32(s, count)) return MapSectionError::Truncated;
    if (count > s.remaining() / kTreeBytes) return MapSectionError::BadCount;
    d.trees.reserve(count);
    MapHost* host = mapHost();
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t kind = 0;
        float x = 0.0f, y = 0.0f, fall = 0.0f;
        uint8_t rank = 0;
        if (!readTreeKind(s, version, kind) || !readF32(s, x) || !readF32(s, y) || !readU8(s, rank) ||
            !readF32(s, fall))
            return MapSectionError::Truncated;
        if (!insideMap(map, x, y)) return MapSectionError::BadCoordinate;
        if (rank >= kTreeRankCount || !std::isfinite(fall)) return MapSectionError::BadValue;
        const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
        std::unique_ptr<MapTree> tree = host ? host->createTree(rank, map, kind, tx, ty) : nullptr;
        if (!tree) tree = std::make_unique<MapTree>(rank, map, kind, tx, ty);
        tree->moveTo(map, x, y);
        tree->rank = rank;
        tree->setFallFraction(fall);
        d.trees.push_back(std::move(tree));
    }
    return MapSectionError::None;
}

MapSectionError readLabels(Stream& s, const BattleMap& map, DecodedMap& d) {
    if (s.remaining() < 2) return MapSectionError::Truncated;
    int32_t count = 0;
    if (!readMapLabelCount(s, count)) return MapSectionError::BadCount;
    d.labels.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        auto label = std::make_unique<MapLabel>();
        if (!label->load(s)) return MapSectionError::Truncated;
        const Vec3& p = label->position;
        if (!insideMap(map, p.x, p.y)) return MapSectionError::BadCoordinate;
        if (!std::isfinite(p.z) || std::fabs(p.z) > kMaxWaterLevel) return MapSectionError::BadValue;
        d.labels.push_back(std::move(label));
    }
    return MapSectionError::None;
}

MapSectionError readMarksAndZones(Stream& s, int32_t samplesX, int32_t samplesY, int32_t cellsPerRow,
                                  int32_t cellRows, DecodedMap& d) {
    uint32_t marks = 0;
    if (!readU32(s, marks)) return MapSectionError::Truncated;
    if (marks > s.remaining() / kMarkBytes) return MapSectionError::BadCount;
    for (uint32_t k = 0; k < marks; ++k) {
        int32_t x = 0, y = 0;
        float v = 0.0f;
        if (!readI32(s, x) || !readI32(s, y) || !readF32(s, v)) return MapSectionError::Truncated;
        if (x < 0 || y < 0 || x >= samplesX || y >= samplesY) return MapSectionError::BadCoordinate;
        // A mark is kept only while its crater is deeper than nothing.
        if (!(v > 0.0f) || !std::isfinite(v)) return MapSectionError::BadValue;
        d.sampleMarks.emplace(std::make_pair(x, y), v);
    }

    uint16_t zoneWord = 0;
    if (!readU16(s, zoneWord)) return MapSectionError::Truncated;
    const int32_t zoneCount = static_cast<int16_t>(zoneWord);
    for (int32_t k = 0; k < zoneCount; ++k) {
        uint8_t keyByte = 0;
        CellSet set;
        uint32_t id = 0;
        if (!readU8(s, keyByte) || !readU32(s, id)) return MapSectionError::Truncated;
        set.id = static_cast<int32_t>(id);
        const MapSectionError e = readPairs(s, cellsPerRow, cellRows, set.cells);
        if (e != MapSectionError::None) return e;
        // A key met again keeps the set read first.
        d.zones.emplace(static_cast<int8_t>(keyByte), std::move(set));
    }

    return MapSectionError::None;
}

MapSectionError readClutterWaterBridges(Stream& s, uint32_t version, int32_t cellsPerRow, int32_t cellRows,
                                        int32_t samplesX, int32_t samplesY, DecodedMap& d) {
    if (version >= kSquareClutterVersion) {
        uint8_t present = 0;
        if (!readU8(s, present)) return MapSectionError::Truncated;
        if (present) {
            const std::size_t n = static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(cellRows);
            if (s.remaining() < n) return MapSectionError::Truncated;
            d.squareClutter.resize(n);
            s.read(d.squareClutter.data(), static_cast<uint32_t>(n));
            for (uint8_t v : d.squareClutter)
                if (v > largestClutterProfile()) return MapSectionError::BadValue;
        }
    }
    if (version >= kWaterVersion) {
        auto water = std::make_unique<SquareCoordSet>();
        // Water squares are stored as (square y, square x).
        const MapSectionError e = readPairs(s, cellRows, cellsPerRow, *water);
        if (e != MapSectionError::None) return e;
        if (!water->empty()) {
            float level = 0.0f;
            if (!readF32(s, level)) return MapSectionError::Truncated;
            if (!std::isfinite(level) || std::fabs(level) > kMaxWaterLevel) return MapSectionError::BadValue;
            d.waterSquares = std::move(water);
            d.waterLevel = level;
        }
    }
    if (version >= kBridgeTilesVersion) {
        uint32_t id = 0;
        if (!readU32(s, id)) return MapSectionError::Truncated;
        d.bridgeTiles.id = static_cast<int32_t>(id);
        const MapSectionError e = readPairs(s, samplesX, samplesY, d.bridgeTiles.cells);
        if (e != MapSectionError::None) return e;
    }
    return MapSectionError::None;
}

}  // namespace

bool readTreeKind(Stream& s, uint32_t dataVersion, uint32_t& kind) {
    uint16_t stored = 0;
    if (!readU16(s, stored)) return false;
    kind = stored;
    if (dataVersion < kTreeKindsVersion && kind >= 6) kind += 2;
    kind = resolveTreeKind(kind);
    return true;
}

const char* mapSectionErrorText(MapSectionError e) {
    switch (e) {
        case MapSectionError::None: return "no error";
        case MapSectionError::Terrain: return "the height field cannot be read";
        case MapSectionError::Truncated: return "the map section ends early";
        case MapSectionError::BadTerrainType: return "a tile names an unknown terrain type";
        case MapSectionError::BadCellGrid: return "the cell grid does not match the terrain";
        case MapSectionError::BadCellCount: return "the cell count is out of range";
        case MapSectionError::BadCell: return "a map cell is out of range";
        case MapSectionError::BadObstacle: return "an obstacle piece is out of range";
        case MapSectionError::BadCount: return "a list is longer than the section";
        case MapSectionError::BadCoordinate: return "a position lies outside the map";
        case MapSectionError::BadValue: return "a value is out of range";
    }
    return "unknown error";
}

void BattleMap::save(Stream& s) const {
    Terrain::save(s);
    const std::size_t n = tiles.size();
    std::vector<uint8_t> bytes;
    bytes.reserve(4 * n);
    for (const MapTile& t : tiles) bytes.push_back(t.terrain);
    if (n) s.write(bytes.data(), static_cast<uint32_t>(n));

    bytes.clear();
    for (const MapTile& t : tiles) {
        bytes.push_back(packTileFlags(t));
        if (t.proximity() > 0) bytes.push_back(t.proximitySource);
    }
    if (!bytes.empty()) s.write(bytes.data(), static_cast<uint32_t>(bytes.size()));

    bytes.assign(4 * n, 0);
    for (std::size_t i = 0; i < n; ++i) putU32(&bytes[4 * i], i < edgeClasses.size() ? edgeClasses[i] : 0u);
    if (n) s.write(bytes.data(), static_cast<uint32_t>(4 * n));

    writeI32(s, cellsPerRow);
    writeI32(s, cellRows);
    const uint32_t cellCount = cellGrid.size();
    writeU32(s, cellCount);
    for (const MapCell& c : cellGrid.cells) c.write(s, cellCount);

    writeU32(s, static_cast<uint32_t>(obstacles.size()));
    for (const auto& p : obstacles) p->save(s);

    writeU32(s, static_cast<uint32_t>(trees.size()));
    for (const auto& t : trees) t->save(s);

    writeU32(s, static_cast<uint32_t>(sampleMarks.size()));
    for (const auto& [at, value] : sampleMarks) {
        writeI32(s, at.first);
        writeI32(s, at.second);
        writeF32(s, value);
    }

    writeU16(s, static_cast<uint16_t>(std::min<std::size_t>(zones.size(), 32767)));
    std::size_t written = 0;
    for (const auto& [key, set] : zones) {
        if (written++ == 32767) break;
        writeU8(s, static_cast<uint8_t>(key));
        writeI32(s, set.id);
        writePairs(s, set.cells);
    }

    saveMapLabels(s, labels);

    writeU8(s, squareClutter.empty() ? 0 : 1);
    if (!squareClutter.empty()) {
        std::vector<uint8_t> clutter(squareClutter);
        clutter.resize(static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(cellRows), 0);
        s.write(clutter.data(), static_cast<uint32_t>(clutter.size()));
    }

    if (waterSquares && !waterSquares->empty()) {
        writePairs(s, *waterSquares);
        writeF32(s, currentWaterLevel);
    } else {
        writeU32(s, 0);
    }

    writeI32(s, bridgeTilesId);
    writePairs(s, bridgeTiles);
}

BattleMap::BattleMap(Stream& s, uint32_t dataVersion) { loadError = readSection(s, dataVersion); }

std::unique_ptr<BattleMap> BattleMap::readSaved(Stream& s, uint32_t dataVersion, MapSectionError* why) {
    auto map = std::make_unique<BattleMap>(s, dataVersion);
    if (why) *why = map->loadError;
    if (map->loadError != MapSectionError::None) return nullptr;
    return map;
}

MapSectionError BattleMap::readSection(Stream& s, uint32_t version) {
    ensureDerivedCosts();
    if (Terrain::readSection(s, version < static_cast<uint32_t>(kNoObsoleteBytesVersion),
                             static_cast<int32_t>(version)) != TerrainReadError::None)
        return MapSectionError::Terrain;
    const std::size_t n = static_cast<std::size_t>(samplesX) * static_cast<std::size_t>(samplesY);
    DecodedMap d;
    MapSectionError e = readTiles(s, version, n, d);
    if (e != MapSectionError::None) return e;

    int32_t perRow = 0, rows = 0;
    if (!readI32(s, perRow) || !readI32(s, rows)) return MapSectionError::Truncated;
    if (perRow != 2 * blocksX || rows != 2 * blocksY) return MapSectionError::BadCellGrid;
    if ((e = readCells(s, version, perRow, rows, samplesX, samplesY, d)) != MapSectionError::None) return e;
    if ((e = readObstacles(s, ground(), d)) != MapSectionError::None) return e;

    if ((e = readTrees(s, version, *this, d)) != MapSectionError::None) return e;
    if ((e = readMarksAndZones(s, samplesX, samplesY, perRow, rows, d)) != MapSectionError::None) return e;
    if ((e = readLabels(s, *this, d)) != MapSectionError::None) return e;
    if ((e = readClutterWaterBridges(s, version, perRow, rows, samplesX, samplesY, d)) != MapSectionError::None)
        return e;

    // Everything checked: the map takes the decoded contents over (rather than
    // making its grids blank first) and registers itself.
    tiles = std::move(d.tiles);
    edgeClasses = std::move(d.edgeClasses);
    cellGrid.cells.clear();
    cellGrid.cells.reserve(d.cells.size() + 200);
    for (const MapCell& c : d.cells) cellGrid.cells.push_back(c);
    initServices(GridContents::Adopted);
    computeCellGroundLevels();
    obstacles = std::move(d.obstacles);
    finishObstacles();
    trees = std::move(d.trees);
    labels = std::move(d.labels);
    sampleMarks = std::move(d.sampleMarks);
    zones = std::move(d.zones);
    squareClutter = std::move(d.squareClutter);
    currentWaterLevel = d.waterSquares ? d.waterLevel : 0.0f;
    adoptWaterSquares(std::move(d.waterSquares));
    sharpenWaterPatches();
    bridgeTiles = std::move(d.bridgeTiles.cells);
    bridgeTilesId = d.bridgeTiles.id;
    if (MapHost* host = mapHost()) host->loadProgressStep();
    assignTreesToCells();
    buildMinimap();
    // Reference tiles are chosen again, except for storeys (their building places
    // them) and bridge decks (saved with their own).
    for (MapCell& c : cellGrid.cells)
        if (!(c.terrain == 17 && c.buildingRef != 0) && !c.isBridgeCell()) chooseReferenceTile(c);
    createMapWaterEffect(*this);
    return MapSectionError::None;
}

void BattleMap::resolveCellBuildings() {
    for (MapCell& c : cellGrid.cells) c.resolveBuilding();
}
