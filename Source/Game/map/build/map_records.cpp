/*
 * Holds the records of a map block: squares, buildings, bridges and flavor objects, with the
 * tables and geometry they rely on. Each write produces a single layout, while the reads of
 * squares, buildings and flavor objects take a data version and translate older numbering and
 * missing fields into present values. Buildings draw on two tables, one for footprints and one for
 * catalogue rows, and keep a box derived from position and footprint. Footprints are also broken
 * up into pieces per 8 m square, which is how two buildings are tested for a shared wall.
 */
#include "map/build/map_records.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "core/io/stream.h"
#include "map/build/flavor_types.h"
#include "map/record_io.h"
#include "map/terrain/terrain_types.h"

namespace {

using namespace recordio;

// Ground codes of files before version 53, codes 0..23.
constexpr uint8_t kLegacyGroundCodeRemap[24] = {0,  1,  2,  3,  7,  8,  11, 12, 4,  5,  6,  18,
                                                19, 20, 21, 15, 16, 17, 22, 23, 24, 27, 28, 0};
// Overlay pieces 61..95 of files up to version 67.
constexpr uint8_t kLegacyOverlayRemap[35] = {94,  95,  96,  97,  98,  105, 106, 107, 108, 109, 116, 117,
                                             118, 119, 120, 127, 128, 129, 130, 131, 215, 216, 217, 218,
                                             219, 138, 139, 140, 141, 142, 149, 150, 151, 152, 153};

// Indexed by piece kind. footprintEdgesTouch calls two pieces in one square touching when their
// masks share a bit, so the zero entries (0, 18 and 19) touch nothing.
constexpr uint32_t kEdgeKindMask[20] = {0,     65535, 4080, 65280, 61455, 255,   53184, 62982, 12351, 2553,
                                        2496,  50688, 12294, 57,   3840,  61440, 15,    240,   0,     0};

// Diagonal footprint layouts 1..4: for even and odd x, four rows of four kinds.
constexpr uint8_t kDiagonalLayout[5][2][4][4] = {
    {},
    {{{9, 8, 0, 0}, {6, 7, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 13, 0, 0}, {10, 1, 12, 0}, {0, 11, 0, 0}, {0, 0, 0, 0}}},
    {{{0, 13, 0, 0}, {9, 1, 12, 0}, {6, 7, 0, 0}, {0, 0, 0, 0}},
     {{0, 9, 8, 0}, {10, 1, 7, 0}, {0, 11, 0, 0}, {0, 0, 0, 0}}},
    {{{9, 8, 0, 0}, {6, 1, 12, 0}, {0, 11, 0, 0}, {0, 0, 0, 0}},
     {{0, 13, 0, 0}, {10, 1, 8, 0}, {0, 6, 7, 0}, {0, 0, 0, 0}}},
    {{{0, 13, 0, 0}, {9, 1, 8, 0}, {6, 1, 7, 0}, {0, 11, 0, 0}},
     {{0, 9, 8, 0}, {10, 1, 1, 12}, {0, 6, 7, 0}, {0, 0, 0, 0}}},
};

// The catalogue: rows 1..36 of generic town and farm buildings. A row's walls are
// front, side, back, side; a level whose front facade is 0 ends the list.
BuildingCatalogueRow catalogueRow(int32_t index, int32_t footprint, int32_t construction, int32_t roof,
                                  uint32_t levels, int32_t front, int32_t side, int32_t back) {
    BuildingCatalogueRow r{};
    r.index = index;
    r.footprintType = footprint;
    r.constructionType = construction;
    r.roofStyle = roof;
    r.levelCount = levels;
    for (uint32_t l = 0; l < levels && l < 3; ++l) {
        // Front and back take the given facades on the ground level alone; the levels above use 27
        // there. The sides are the same on each level.
        const int32_t f[4] = {l == 0 ? front : 27, side, l == 0 ? back : 27, side};
        for (int k = 0; k < 4; ++k) r.walls[l][k] = WallSection{f[k], int32_t(l), false, f[k]};
    }
    return r;
}

// Built on the first call and shared from then on. Row 0 stays blank and serves as the answer for
// an unknown building.
const std::array<BuildingCatalogueRow, 37>& catalogueTable() {
    static const std::array<BuildingCatalogueRow, 37> table = [] {
        std::array<BuildingCatalogueRow, 37> t{};
        for (int32_t row = 1; row < 37; ++row) {
            // Footprints cycle through 1..9, so no row is diagonal. Row 10, for example, gets
            // footprint 1, construction 2, roof 1, two levels, front 23 and back 23.
            const int32_t footprint = 1 + (row - 1) % 9;
            const uint32_t levels = 1 + uint32_t(row % 3);
            t[size_t(row)] = catalogueRow(row, footprint, row % 4, 1 + row % 5, levels, 22 + row % 3, 16, 21 + row % 4);
        }
        return t;
    }();
    return table;
}

bool diagonalFootprint(int32_t type) { return footprintOf(type).diagonal != 0; }

}  // namespace

// ---- Ground types ----

uint32_t groundTypeAvailability(uint32_t row) {
    // The result 0 marks a kind that may not be used; MapSquare::read replaces such a kind with 0.
    // The listed rows are decided before the table size is looked at.
    switch (row) {
        case 10: case 11: case 16: case 21: case 23: case 36: case 37: return 0;
        case 31: case 32: case 33: case 34: case 35: return 1;
        default: return row < squareKindTable.size() ? 2 : 0;
    }
}

uint32_t groundTypeOfFileCode(uint32_t code) {
    // The first row with the code wins, and an unknown code gives 1. MapSquare::write uses the
    // kind as an index into this table, so a row's number must equal its position for a square to
    // survive a round trip.
    for (const SquareKind& k : squareKindTable)
        if (k.fileCode == code) return k.number;
    return 1;
}

// ---- Squares ----

void MapSquare::write(Stream& s) const {
    // A kind past the table is written as code 0 instead of reading outside the table.
    const uint32_t code = kind < squareKindTable.size() ? squareKindTable[kind].fileCode : 0;
    s.writeBits(label.empty() ? 0 : 1, 1);
    s.writeBits(mirrored ? 1 : 0, 1);
    s.writeBits(code, 6);
    s.writeBits(overlayPiece, 8);
    s.writeBits(variant, 3);
    s.writeBits(treeDensity, 7);
    s.writeBits(craterDensity, 4);
    s.writeBits(rotation, 2);
    s.writeBits(uint32_t(zoneKey), 3);
    // The fields above come to 1 + 1 + 6 + 8 + 3 + 7 + 4 + 2 + 3 = 35 bits, which fit in the 5
    // bytes flushed here. MapSquare::read takes them in the same order with the same widths.
    s.flushBits(5);
    if (!label.empty()) s.writeString(label);
}

bool MapSquare::read(Stream& s, int32_t v) {
    // Piece, foliage and crater codes go into locals first because they are renumbered or
    // range-checked before they are stored.
    if (!s.loadBits(5)) return false;
    const bool hasLabel = s.readBits(1) != 0;
    mirrored = uint8_t(s.readBits(1));
    uint32_t code = s.readBits(6);
    uint32_t piece = s.readBits(8);
    variant = s.readBits(3);
    uint32_t foliage = s.readBits(7);
    uint32_t crater = s.readBits(4);
    rotation = uint8_t(s.readBits(2));
    zoneKey = int32_t(s.readBits(3));

    // Ground: old files numbered the ground types differently. A code past the
    // old table has no row.
    bool known = true;
    if (v < 53) {
        if (code < 24) code = kLegacyGroundCodeRemap[code];
        else known = false;
    }
    kind = known ? groundTypeOfFileCode(code) : 1;
    // Runs after the translation, so it also catches old codes that map to an unusable kind. The
    // fallback kind 1 passes it unchanged.
    if (groundTypeAvailability(kind) == 0) kind = 0;

    // Overlay pieces were renumbered several times.
    if (v <= 47 && piece >= 37) piece += 9;
    // A piece that goes through the table skips the shifts in the other branch. The shift for
    // versions up to 47 comes first, so piece 52 of such a file becomes 61 and then 94.
    if (v <= 67 && piece >= 61 && piece <= 95) {
        piece = kLegacyOverlayRemap[piece - 61];
    } else {
        // Each threshold is compared with the number left by the step before, so the order
        // matters. Piece 50 of a version 60 file becomes 59, then 68, and at the last step 77.
        if (v <= 70) {
            if (piece >= 133) piece += 20;
            else if (piece >= 46) piece += 9;
        }
        if (v < 123 && piece >= 37) piece += 9;
        if (v < 130 && piece >= 184) piece += 22;
        if (v <= 141 && piece >= 64) piece += 9;
    }
    // Codes past the present tables fall back to 0 rather than making the read fail; foliage and
    // craters below are treated alike.
    overlayPiece = piece < kOverlayPieceCount ? piece : 0;

    if (v <= 128 && foliage >= 25) foliage += 8;
    treeDensity = foliage < kFoliageCodeCount ? foliage : 0;
    craterDensity = crater < kCraterCodeCount ? crater : 0;

    if (hasLabel) return s.readString(label);
    // Without this, a square that is read into twice would keep its earlier label.
    label.clear();
    return true;
}

uint32_t MapSquare::terrainType() const {
    const uint32_t t = terrainOfSquareKind(kind, variant);
    return t >= 107 ? 0 : t;
}

// Maps a tile of an n x n overlay, with tx and ty in 0..n-1, by mirroring first and then turning
// in quarter steps. With n = 8 and rotation 1, tile (1, 2) goes to (5, 1); mirrored, tx first
// becomes 6 and the result is (5, 6). In the alternate form the mirror flips ty before the turn
// and outX after it, so at rotation 0 a mirrored (1, 2) goes to (6, 5).
void MapSquare::transformOverlayTile(int32_t n, int32_t tx, int32_t ty, bool alternate, int32_t& outX,
                                     int32_t& outY) const {
    const int32_t m = n - 1;
    if (mirrored) {
        if (alternate) ty = m - ty;
        else tx = m - tx;
    }
    switch (rotation & 3) {
        case 0: outX = tx; outY = ty; break;
        case 1: outX = m - ty; outY = tx; break;
        case 2: outX = m - tx; outY = m - ty; break;
        default: outX = ty; outY = m - tx; break;
    }
    if (alternate && mirrored) outX = m - outX;
}

// Both directions use the same turn. ToPiece flips b before it and mirrors a after it; the other
// direction mirrors a first and leaves b alone. It therefore undoes ToPiece only when b is handed
// over flipped: with m = 8 and rotation 1, (1, 2) goes to (2, 1), and (2, 7 - 1) = (2, 6) comes
// back as (1, 2).
void transformSquareCoords(const MapSquare& square, int32_t m, int32_t a, int32_t b, SquareTransform direction,
                           int32_t& outA, int32_t& outB) {
    const int32_t n = m - 1;
    const bool toPiece = direction == SquareTransform::ToPiece;
    const int32_t a1 = (!toPiece && square.mirrored) ? n - a : a;
    const int32_t b1 = toPiece ? n - b : b;
    switch (square.rotation & 3) {
        case 1: outA = n - b1; outB = a1; break;
        case 2: outA = n - a1; outB = n - b1; break;
        case 3: outA = b1; outB = n - a1; break;
        default: outA = a1; outB = b1; break;
    }
    if (toPiece && square.mirrored) outA = n - outA;
}

// ---- Footprints ----

const std::array<BuildingFootprint, 16> buildingFootprintTable = {{
    {0, 0, 0, 0, 0, 0, 0, 2.5f, 2},   {1, 0, 0, 0, 1, 2, 2, 2.5f, 2},   {2, 0, 0, 0, 3, 3, 2, 2.5f, 2},
    {3, 0, 0, 0, 2, 2, 3, 2.5f, 2},   {4, 0, 0, 0, 5, 4, 2, 2.5f, 2},   {5, 0, 0, 0, 4, 2, 4, 2.5f, 2},
    {6, 0, 0, 0, 6, 3, 3, 2.5f, 2},   {7, 0, 0, 0, 8, 4, 3, 2.5f, 2},   {8, 0, 0, 0, 7, 3, 4, 2.5f, 2},
    {9, 0, 0, 0, 9, 4, 4, 2.5f, 2},   {10, 1, 0, 1, 10, 2, 2, 2.5f, 2}, {11, 2, 1, 1, 12, 3, 2, 2.5f, 2},
    {12, 3, 0, 1, 11, 2, 3, 2.5f, 2}, {13, 4, 1, 1, 13, 3, 3, 2.5f, 2}, {14, 0, 0, 0, 15, 2, 1, 2.5f, 2},
    {15, 0, 0, 0, 14, 1, 2, 2.5f, 2},
}};

const BuildingFootprint& footprintOf(int32_t type) {
    // Any type outside 0..15 gets row 0, whose width and depth are zero, so callers need no check
    // of their own.
    return buildingFootprintTable[type >= 0 && type < 16 ? size_t(type) : 0];
}

// Appends one piece for each 8 m square that a footprint at (x2, y2) covers, fully or in part. The
// position counts 4 m units, so halving it gives the square and the remainder tells whether the
// building starts halfway into it. The output is added to, not cleared.
void listFootprintEdges(int32_t type, int32_t x2, int32_t y2, std::vector<FootprintEdge>& out) {
    const BuildingFootprint& f = footprintOf(type);
    const int32_t px = x2 / 2, ox = x2 % 2, py = y2 / 2, oy = y2 % 2;
    if (f.diagonal != 0) {
        // Diagonal shapes have two layouts, picked by whether x is even or odd. Layout rows run
        // downwards in y, so row r lies at py + offset - r, and kind 0 marks a square the shape
        // leaves free.
        const int parity = (x2 & 1) ? 1 : 0;
        const int32_t offset = int32_t(parity ? f.rowOffsetOdd : f.rowOffsetEven);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t kind = kDiagonalLayout[f.diagonal][parity][r][c];
                if (kind != 0) out.push_back({kind, px + c, py + offset - r});
            }
        return;
    }
    const int32_t W = int32_t(f.width), D = int32_t(f.depth);
    // One row of squares: a part-covered first square, whole squares, a part-covered last.
    auto row = [&](int32_t sy, int32_t first, int32_t middle, int32_t last) {
        // The counter i runs over 4 m units and advances by two for a whole square. For W = 3 an
        // odd start gives a first piece at px and a middle one at px + 1; an even start gives a
        // middle piece at px and a last one at px + 1.
        int32_t i = 0;
        if (ox == 1) {
            out.push_back({first, px, sy});
            i = 1;
        }
        for (; i < W - 1; i += 2) out.push_back({middle, px + (i + 1) / 2, sy});
        if (i < W) out.push_back({last, px + (i + 1) / 2, sy});
    };
    int32_t j = 0;
    if (oy == 1) {
        // An odd y starts in the northern half of its square, so this row uses the pieces that
        // cover just that half.
        row(py, 14, 3, 15);
        j = 1;
    }
    for (; j < D - 1; j += 2) row(py + (j + 1) / 2, 2, 1, 4);
    // One unit of depth is left over, which fills the southern half of one more row of squares.
    if (j < D) row(py + (j + 1) / 2, 17, 5, 16);
}

// Tells whether a piece covers tile (a, b) of its square, where a counts from the west and b from
// the south, both 0..7.
bool footprintPieceCovers(int32_t kind, int32_t a, int32_t b) {
    // One row of eight tiles per byte, the northern row first; the highest bit is
    // the western tile.
    static constexpr uint8_t kPieceMasks[18][8] = {
        {0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00000000},  // 0
        {0b11111111, 0b11111111, 0b11111111, 0b11111111, 0b11111111, 0b11111111, 0b11111111, 0b11111111},  // 1
        {0b00001111, 0b00001111, 0b00001111, 0b00001111, 0b00001111, 0b00001111, 0b00001111, 0b00001111},  // 2
        {0b11111111, 0b11111111, 0b11111111, 0b11111111, 0b00000000, 0b00000000, 0b00000000, 0b00000000},  // 3
        {0b11110000, 0b11110000, 0b11110000, 0b11110000, 0b11110000, 0b11110000, 0b11110000, 0b11110000},  // 4
        {0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b11111111, 0b11111111, 0b11111111, 0b11111111},  // 5
        {0b11111111, 0b01111111, 0b00111111, 0b00011111, 0b00001111, 0b00000111, 0b00000011, 0b00000001},  // 6
        {0b11111111, 0b11111110, 0b11111100, 0b11111000, 0b11110000, 0b11100000, 0b11000000, 0b10000000},  // 7
        {0b10000000, 0b11000000, 0b11100000, 0b11110000, 0b11111000, 0b11111100, 0b11111110, 0b11111111},  // 8
        {0b00000001, 0b00000011, 0b00000111, 0b00001111, 0b00011111, 0b00111111, 0b01111111, 0b11111111},  // 9
        {0b00000001, 0b00000011, 0b00000111, 0b00001111, 0b00001111, 0b00000111, 0b00000011, 0b00000001},  // 10
        {0b11111111, 0b01111110, 0b00111100, 0b00011000, 0b00000000, 0b00000000, 0b00000000, 0b00000000},  // 11
        {0b10000000, 0b11000000, 0b11100000, 0b11110000, 0b11110000, 0b11100000, 0b11000000, 0b10000000},  // 12
        {0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00011000, 0b00111100, 0b01111110, 0b11111111},  // 13
        {0b00001111, 0b00001111, 0b00001111, 0b00001111, 0b00000000, 0b00000000, 0b00000000, 0b00000000},  // 14
        {0b11110000, 0b11110000, 0b11110000, 0b11110000, 0b00000000, 0b00000000, 0b00000000, 0b00000000},  // 15
        {0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b11110000, 0b11110000, 0b11110000, 0b11110000},  // 16
        {0b00000000, 0b00000000, 0b00000000, 0b00000000, 0b00001111, 0b00001111, 0b00001111, 0b00001111},  // 17
    };
    if (kind < 0 || kind >= 18 || a < 0 || a > 7 || b < 0 || b > 7) return false;
    // Rows are stored north first and the western tile is the highest bit, so both indexes are
    // reversed. For kind 2, a = 5 shifts 00001111 right by 2 and finds a 1, while a = 3 shifts it
    // by 4 and finds a 0.
    return ((kPieceMasks[kind][7 - b] >> (7 - a)) & 1) != 0;
}

// Compares each piece of one list with each of the other. Pieces in different squares do not
// touch, even side by side; the kind range is tested first because it indexes the mask table.
bool footprintEdgesTouch(const std::vector<FootprintEdge>& a, const std::vector<FootprintEdge>& b) {
    for (const FootprintEdge& ea : a)
        for (const FootprintEdge& eb : b)
            if (ea.x == eb.x && ea.y == eb.y && ea.kind >= 0 && ea.kind < 20 && eb.kind >= 0 && eb.kind < 20 &&
                (kEdgeKindMask[ea.kind] & kEdgeKindMask[eb.kind]) != 0)
                return true;
    return false;
}

// ---- Catalogue ----

uint32_t buildingCatalogueRowOf(int32_t id) {
    if (id < 0 || id >= kCatalogueIdCount) return 0;
    // The hundreds of an id name a page and the rest a column within it. Id 205 is page 2, column
    // 5, giving row 27 + 5 = 32; id 206 lies past that page's six columns and gives 0. The four
    // pages together cover rows 1..36 without gaps.
    const int32_t page = id / 100, col = id % 100;
    const int32_t firstRow[4] = {1, 17, 27, 33};
    const int32_t count[4] = {16, 10, 6, 4};
    if (page >= 4 || col >= count[page]) return 0;
    return uint32_t(firstRow[page] + col);
}

const BuildingCatalogueRow& buildingCatalogueRow(uint32_t row) { return catalogueTable()[row < 37 ? row : 0]; }

// ---- Buildings ----

PlacedBuilding::PlacedBuilding(int32_t x_, int32_t y_, int32_t rotation_, bool ruined, int32_t footprint,
                               uint32_t storeys, MapRandom& rng)
    : x(x_), y(y_), rotation(rotation_) {
    const BuildingFootprint& f = footprintOf(footprint);
    // A quarter turn swaps width and depth, so odd rotations store the twin type. The facade
    // choice below still uses the unturned footprint in f.
    footprintType = (rotation & 1) ? int32_t(f.twin) : footprint;
    damageState = ruined ? 4 : 0;
    roofStyle = 0;
    constructionType = 2;
    if (storeys > kMaxBuildingLevels) storeys = kMaxBuildingLevels;
    if (storeys > 0) {
        const bool diagonal = f.diagonal != 0;
        const bool wide = f.width >= 4 || (f.width == 3 && diagonal);
        const bool deep = f.depth >= 4 || (f.depth == 3 && diagonal);
        auto draw = [&rng]() { return rng.next() >= (1u << 30) ? 1 : 0; };
        // The number of draws depends on the building: none without storeys, one for a narrow
        // front, three for a wide one. Changing that shifts every later result taken from the same
        // generator.
        const int r1 = draw();
        int r2 = 0, r3 = 0;
        if (wide) {
            r2 = draw();
            r3 = draw();
        }
        const int32_t side = deep ? 16 : 1;
        levels.resize(storeys);
        for (uint32_t l = 0; l < storeys; ++l) {
            int32_t front, back;
            if (l == 0) {
                front = wide ? 22 + r1 : 5;
                // A wide back takes 24 when both draws are 1, 21 for r2 alone, 23 for r3 alone and
                // 22 for neither. A narrow back depends on r1 instead.
                back = wide ? (r2 && r3 ? 24 : r2 ? 21 : r3 ? 23 : 22) : (r1 ? 7 : 12);
            } else {
                front = back = wide ? 27 : 16;
            }
            const int32_t facades[4] = {front, side, back, side};
            for (int32_t k = 0; k < 4; ++k) {
                // Facades are chosen relative to the front and stored by wall slot, so the
                // rotation is added here: with rotation 1 the front lands in slot 1 and the back
                // in slot 3.
                WallSection& w = levels[l].walls[(rotation + k) & 3];
                w = WallSection{facades[k], 0, false, facades[k]};
            }
        }
    }
    updateBox();
}

PlacedBuilding::PlacedBuilding(int32_t x_, int32_t y_, int32_t rotation_, int32_t id)
    : x(x_), y(y_), rotation(rotation_) {
    // An id that names no row leads to the blank row 0, which gives a building without levels on
    // footprint 0; the id itself is still kept.
    const BuildingCatalogueRow& row = buildingCatalogueRow(buildingCatalogueRowOf(id));
    const BuildingFootprint& f = footprintOf(row.footprintType);
    footprintType = (rotation & 1) ? int32_t(f.twin) : row.footprintType;
    roofStyle = row.roofStyle;
    constructionType = row.constructionType;
    materialSet = -1;
    damageState = 0;
    variant = -1;
    catalogueId = id;
    for (uint32_t l = 0; l < row.levelCount && l < 3 && l < 8; ++l) {
        if (row.walls[l][0].facade == 0) break;
        BuildingLevel level;
        for (int32_t k = 0; k < 4; ++k) {
            WallSection w = row.walls[l][k];
            w.upperFacade = w.facade;
            level.walls[(rotation + k) & 3] = w;
        }
        levels.push_back(level);
    }
    updateBox();
}

// The box follows from x, y and footprintType, so it has to be worked out again whenever one of
// them changes.
void PlacedBuilding::updateBox() {
    const BuildingFootprint& f = footprintOf(footprintType);
    const float W = 4.0f * float(f.width), D = 4.0f * float(f.depth);
    const float X = 4.0f * float(x), Y = 4.0f * float(y);
    if (f.diagonal == 0) {
        box.centre = Vec3(X + W / 2, Y + D / 2, 0);
        box.axes[0] = Vec3(1, 0, 0);
        box.axes[1] = Vec3(0, 1, 0);
        box.lengths = Vec3(W, D, 1);
    } else {
        // The slanted box has its western corner at (X, Y) and sides longer by the square root of
        // 2. For a footprint of 3 x 2 units, W = 12 and D = 8, so the centre lies at (X + 10, Y +
        // 2).
        box.centre = Vec3(X + (D + W) / 2, Y + (W - D) / 2, 0);
        box.axes[0] = Vec3(0.70710677f, 0.70710677f, 0);
        box.axes[1] = Vec3(-0.70710677f, 0.70710677f, 0);
        box.lengths = Vec3(W * 1.4142135f, D * 1.4142135f, 1);
    }
    box.axes[2] = Vec3(0, 0, 1);
}

// Looks for a side on which the two buildings stand wall to wall and gives both facing walls
// facade 1 on all their levels. It does so by shifting this footprint one step in each of four
// directions and testing it for overlap with the other. The first direction that hits wins, so at
// most one pair of walls is joined per call.
void PlacedBuilding::joinPartyWalls(PlacedBuilding& other) {
    // Just buildings outside the catalogue (id -1) are joined; catalogue buildings keep the
    // facades of their row.
    if (catalogueId != -1 || other.catalogueId != -1) return;
    const uint32_t diagonal = footprintOf(footprintType).diagonal;
    // The layouts must be equal, not merely both slanted: types 10 and 11 are never joined, while
    // any two straight footprints may be.
    if (diagonal != footprintOf(other.footprintType).diagonal) return;
    std::vector<FootprintEdge> theirs, mine;
    listFootprintEdges(other.footprintType, other.x, other.y, theirs);
    const uint32_t straight[4] = {6, 0, 2, 4}, slanted[4] = {7, 1, 3, 5};
    for (int32_t k = 0; k < 4; ++k) {
        const Direction& d = directionTable[diagonal ? slanted[k] : straight[k]];
        mine.clear();
        listFootprintEdges(footprintType, x + d.dx, y + d.dy, mine);
        if (!footprintEdgesTouch(mine, theirs)) continue;
        for (BuildingLevel& l : levels) l.walls[k].facade = 1;
        // Slot k + 2 is the opposite wall, the one the other building turns towards this one.
        for (BuildingLevel& l : other.levels) l.walls[(k + 2) & 3].facade = 1;
        return;
    }
}

void PlacedBuilding::toMapRecord(BuildingMapRecord& r, int32_t dx, int32_t dy, int32_t index) const {
    const int32_t d = diagonalFootprint(footprintType) ? 1 : 0;
    r.index = index;
    r.footprintType = footprintType;
    // The offsets dx and dy count 4 m units, as x and y do, not squares.
    r.x = x - dx;
    r.y = y - dy;
    r.damageState = damageState;
    r.levelCount = int32_t(levels.size());
    r.roofStyle = roofStyle;
    r.materialSet = materialSet;
    r.variant = variant;
    // Facing counts eighths of a turn, so each rotation step adds 2. A straight building outside
    // the catalogue gives 2, 4, 6, 0 for rotations 0..3 and a diagonal one 1, 3, 5, 7; catalogue
    // buildings are turned by a further half circle. Adding 8 before the last remainder keeps the
    // result in 0..7 for negative sums too.
    r.facing = (((catalogueId < 0 ? 2 - d : 6 + d) + 2 * rotation) % 8 + 8) % 8;
    r.flag = 1;
    r.constructionType = constructionType;
    r.catalogueId = catalogueId;
    r.levels = levels;
}

// The box is not stored; PlacedBuilding::read works it out again.
void PlacedBuilding::write(Stream& s) const {
    put8(s, constructionType);
    put16(s, x);
    put16(s, y);
    put8(s, rotation);
    put8(s, footprintType);
    put8(s, damageState);
    put8(s, roofStyle);
    put8(s, materialSet);
    put8(s, variant);
    put16(s, catalogueId);
    put32(s, uint32_t(levels.size()));
    for (const BuildingLevel& l : levels)
        for (const WallSection& w : l.walls) {
            put8(s, w.facade);
            put8(s, w.facadeValue);
            put8(s, w.damaged ? 1 : 0);
            put8(s, w.upperFacade);
        }
}

bool PlacedBuilding::read(Stream& s, int32_t v) {
    if (!getS8(s, constructionType) || !getS16(s, x) || !getS16(s, y) || !getS8(s, rotation) ||
        !getS8(s, footprintType) || !getS8(s, damageState) || !getS8(s, roofStyle) || !getS8(s, materialSet) ||
        !getS8(s, variant))
        return false;
    // Before version 77, roof styles 0..6 all become 0 and the later ones move up by 6, so 7
    // becomes 13.
    if (v < 77) roofStyle = roofStyle < 7 ? 0 : roofStyle + 6;
    // The catalogue id takes two bytes from version 59 and one byte in versions 53 to 58. Earlier
    // files have none, and -1 marks a building outside the catalogue.
    if (v >= 59) {
        if (!getS16(s, catalogueId)) return false;
    } else if (v >= 53) {
        if (!getS8(s, catalogueId)) return false;
    } else {
        catalogueId = -1;
    }
    uint32_t count = 0;
    if (!getU32(s, count)) return false;
    // Positions lie inside the grid of 4 m units; the tables bound the rest.
    const int32_t units = 2 * kMapGridSquares;
    // The level count is tested before the list is sized, so a damaged count cannot cause a huge
    // allocation.
    if (x < 0 || y < 0 || x >= units || y >= units || rotation < 0 || rotation > 3 || footprintType < 0 ||
        footprintType > 15 || catalogueId < -1 || catalogueId >= kCatalogueIdCount || count > kMaxBuildingLevels)
        return false;
    levels.assign(count, BuildingLevel{});
    for (BuildingLevel& l : levels)
        for (WallSection& w : l.walls) {
            int32_t damaged = 0;
            if (!getS8(s, w.facade) || !getS8(s, w.facadeValue)) return false;
            // Fields that an older version lacks take no bytes and keep a set value: undamaged
            // before version 59, upper facade 1 before version 62.
            if (v >= 59 && !getS8(s, damaged)) return false;
            w.damaged = damaged != 0;
            w.upperFacade = 1;
            if (v >= 62 && !getS8(s, w.upperFacade)) return false;
        }
    updateBox();
    return true;
}

// ---- Bridges ----

void BridgeRecord::write(Stream& s) const {
    put8(s, type);
    put16(s, x);
    put16(s, y);
    put8(s, direction);
    put8(s, flag ? 1 : 0);
}

bool BridgeRecord::read(Stream& s) {
    int32_t f = 0;
    if (!getS8(s, type) || !getS16(s, x) || !getS16(s, y) || !getS8(s, direction) || !getS8(s, f)) return false;
    flag = f != 0;
    // The range test comes after all fields are taken, so a refused record has still been read in
    // full.
    return type >= 0 && x >= 0 && y >= 0 && x < kMapGridSquares && y < kMapGridSquares && direction >= 0 &&
           direction <= 7;
}

// Gives the shift in metres from the centre of the anchor square to the centre of the bridge. Each
// direction has its own row; the odd directions run diagonally and use segments of 8 times the
// square root of 2.
std::pair<float, float> bridgeAnchorOffset(const BridgeRecord& r, float length, float width) {
    struct Row {
        float ox, oy, wideX, wideY, segment, fineX, fineY;
    };
    static constexpr float kDiag = 5.656854f, kSeg = 11.313708f;
    static constexpr Row rows[8] = {
        {0, -4, -4, 0, 8, -0.07f, 0},          {-4, 4, -kDiag, -kDiag, kSeg, 0, 0.365f},
        {-4, 0, 0, -4, 8, 0, -0.065f},         {-4, -4, kDiag, -kDiag, kSeg, 0, 0.49f},
        {0, -4, -4, 0, 8, -0.058f, 0},         {-4, 4, -kDiag, -kDiag, kSeg, 0, 0.38f},
        {-4, 0, 0, -4, 8, 0, -0.055f},         {-4, -4, kDiag, -kDiag, kSeg, 0, 0.51f},
    };
    const Row& row = rows[r.direction & 7];
    float ox = row.ox, oy = row.oy;
    // An even number of segments needs no shift along the bridge. In direction 0 a length of 16
    // has two segments and gives 0, while 24 has three and keeps -4.
    if (std::lround(length / row.segment) % 2 == 0) ox = oy = 0;
    // Widths in this range add a shift across the bridge. Direction 0 with length 24 and width 12
    // gives (-4, -4), and the fine part of -0.07 squares makes it (-4.56, -4).
    if (width > 9.95f && width <= 18.0f) {
        ox += row.wideX;
        oy += row.wideY;
    }
    return {ox + row.fineX * 8.0f, oy + row.fineY * 8.0f};
}

// Adds the squares under the centre line of the bridge to out, which is not cleared. The width
// matters just through the anchor offset; squares beside the line are not collected.
void coveredSquares(const BridgeRecord& r, float length, float width, std::set<std::pair<int32_t, int32_t>>& out) {
    const auto [ox, oy] = bridgeAnchorOffset(r, length, width);
    const float cx = (float(r.x) + 0.5f) * 8.0f + ox, cy = (float(r.y) + 0.5f) * 8.0f + oy;
    // Direction 0 stands for 90 degrees, along y. A bridge at square (5, 5) with length 24 and
    // width 8 has its centre at about (43.44, 40), so the line runs from y = 28 to 52 and covers
    // squares (5, 3) to (5, 6).
    const float angle = float((r.direction & 7) + 2) * 45.0f * 0.017453292f;
    const float hx = std::cos(angle) * length * 0.5f, hy = std::sin(angle) * length * 0.5f;
    std::vector<int32_t> points;
    bresenhamLine(int32_t(std::lround(cx - hx)), int32_t(std::lround(cy - hy)), int32_t(std::lround(cx + hx)),
                  int32_t(std::lround(cy + hy)), points);
    // The points are a flat list of x, y pairs in metres; the set drops the many points that fall
    // in one square.
    for (size_t i = 0; i + 1 < points.size(); i += 2) out.insert({points[i] / 8, points[i + 1] / 8});
}

// ---- Flavor objects ----

uint32_t flavorMapCode(uint32_t type) { return type < kFlavorTypeCount ? uint32_t(flavorObjectTable[type].mapCode) : 0; }

uint32_t flavorTypeOfMapCode(uint32_t code) {
    // The first type with the code wins, and an unknown code becomes type 1 instead of an error.
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t)
        if (uint32_t(flavorObjectTable[t].mapCode) == code) return t;
    return 1;
}

void FlavorObjectRecord::write(Stream& s) const {
    put8(s, flag ? 1 : 0);
    put8(s, rotation);
    // The file holds the map code, not the type number, so types can be renumbered as long as
    // their codes stay.
    put8(s, int32_t(flavorMapCode(uint32_t(type))));
    put8(s, modelVariant);
    put16(s, x);
    put16(s, y);
}

bool FlavorObjectRecord::read(Stream& s, int32_t v) {
    int32_t f = 0, code = 0;
    if (!getS8(s, f) || !getS8(s, rotation) || !getS8(s, code) || !getS8(s, modelVariant) || !getS16(s, x) ||
        !getS16(s, y))
        return false;
    flag = f != 0;
    // The shift has to come before the test below: code 36 of a version 54 file becomes 37 and
    // then 3.
    if (v < 55) code += 1;
    if (v < 94 && code == 37) code = 3;
    type = int32_t(flavorTypeOfMapCode(uint32_t(code)));
    const int32_t metres = 8 * kMapGridSquares;
    // Positions are in metres of the world grid, 8 to a square. An unknown code has already become
    // type 1 and does not fail the record.
    return x >= 0 && y >= 0 && x < metres && y < metres && modelVariant >= 0;
}
