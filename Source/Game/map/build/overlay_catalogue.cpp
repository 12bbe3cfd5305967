#include "map/build/overlay_catalogue.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "map/terrain/terrain_types.h"

const std::array<OverlayKind, kOverlayKindCount> overlayKindTable = {{
    {"dirt road 1", 2, 0},       {"gravel road 1", 2, 0},    {"paved road 1", 2, 0},  {"paved road 2", 2, 0},
    {"highway 3", 3, 0},         {"stone wall ", 4, 0},      {"tall stone wall ", 4, 0}, {"brick wall ", 4, 0},
    {"tall brick wall ", 4, 0},  {"rural stone wall ", 4, 0}, {"snow path ", 4, 1},   {"hedge ", 4, 0},
    {"bocage ", 4, 0},           {"wood fence ", 4, 0},      {"railroad ", 2, 0},     {"low bocage ", 4, 0},
    {"wire fence ", 4, 0},       {"foot path ", 1, 0},       {"picket fence ", 4, 0}, {"stick fence ", 4, 0},
    {"stream ", 2, 0},           {"low rubble ", 4, 0},
}};

namespace {

// Ground texture rows the pieces paint.
constexpr uint32_t kTextureDirtRoad = 9;
constexpr uint32_t kTextureGravel = 27;
constexpr uint32_t kTextureSnowPath = 36;

// The pieces are drawn in the square's own frame: tile (a, y) has its centre at
// (a, y), y counted from the south edge, so the square's centre is (3.5, 3.5) and
// an arm toward octant d runs to the edge (or corner) the octant points at.
struct Segment {
    float ax, ay, bx, by;
    float halfWidth;  // of a barrier's footprint
};

Segment armSegment(uint32_t d) {
    const Direction& dir = directionTable[d & 7];
    return {3.5f, 3.5f, 3.5f + 4.0f * float(dir.dx), 3.5f + 4.0f * float(dir.dy), dir.diagonal ? 0.75f : 0.5f};
}

float distanceToSegment(float px, float py, const Segment& s) {
    const float vx = s.bx - s.ax, vy = s.by - s.ay, len2 = vx * vx + vy * vy;
    float t = len2 > 0.0f ? ((px - s.ax) * vx + (py - s.ay) * vy) / len2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    const float qx = s.ax + t * vx - px, qy = s.ay + t * vy - py;
    return std::sqrt(qx * qx + qy * qy);
}

float distanceToArms(float px, float py, std::initializer_list<uint32_t> arms) {
    float best = 1e9f;
    for (uint32_t d : arms) best = std::fmin(best, distanceToSegment(px, py, armSegment(d)));
    return best;
}

void setName(OverlayPiece& p, const char* name) { std::snprintf(p.name, sizeof p.name, "%s", name); }

// A band piece (road, path, railroad, stream, track): core terrain within
// coreHalf of its arms, edge terrain (when given) within edgeHalf.
struct BandStyle {
    uint32_t kind;
    uint8_t core;
    float coreHalf;
    int32_t edge;  // -1 none
    float edgeHalf;
    uint32_t texture;
};

void makeBand(OverlayPiece& p, const BandStyle& s, const char* name, std::initializer_list<uint32_t> arms) {
    p.kind = s.kind;
    setName(p, name);
    p.groundTexture = s.texture;
    p.cellTerrain = s.core;
    p.cellRefX = 3;
    p.cellRefY = 3;
    for (uint32_t d : arms) p.arms |= uint8_t(1u << d);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t a = 0; a < 8; ++a) {
            const int32_t b = 7 - y;
            const float d = distanceToArms(float(a), float(y), arms);
            if (d <= s.coreHalf) {
                p.tileTerrain[b][a] = s.core;
                p.blend[b][a] = 1.0f;
            } else if (s.edge >= 0 && d <= s.edgeHalf) {
                p.tileTerrain[b][a] = uint8_t(s.edge);
                p.blend[b][a] = 0.6f;
            } else {
                p.tileTerrain[b][a] = kOverlayKeepsTile;
                p.blend[b][a] = 0.0f;
            }
        }
}

// The eleven barrier shapes: the lines of the footprint (arms from the centre,
// or a half line for the gates), the obstacle in the centre sub-cell and the
// reference tiles of the two cells.
struct BarrierShape {
    const char* name;
    std::vector<uint32_t> arms;
    uint32_t centreShape;
    uint8_t centreRotation;
    bool gate;  // the line's east (or north-east) half is an opening
    bool altBlocked, mainBlocked;
    int8_t mainX, mainY, altX, altY;
};

const std::vector<BarrierShape>& barrierShapes() {
    static const std::vector<BarrierShape> shapes = {
        {"orthogonal", {0, 4}, 1, 0, false, false, false, 3, 6, 3, 1},
        {"diagonal", {1, 5}, 2, 0, false, false, false, 1, 6, 6, 1},
        {"orthogonal corner", {2, 4}, 3, 0, false, false, false, 6, 1, 1, 6},
        {"diagonal corner", {3, 5}, 4, 0, false, false, false, 6, 3, 0, 3},
        {"slight corner", {2, 5}, 5, 0, false, false, false, 6, 2, 1, 5},
        {"orthogonal t", {0, 4, 6}, 6, 0, false, true, false, 3, 6, 1, 1},
        {"diagonal t", {1, 5, 7}, 7, 0, false, true, false, 1, 6, 3, 0},
        {"orthogonal x", {0, 2, 4, 6}, 8, 0, false, true, true, 3, 6, 6, 1},
        {"diagonal x", {1, 3, 5, 7}, 9, 0, false, true, true, 1, 6, 6, 3},
        {"orthogonal gate", {0, 4}, 10, 2, true, false, false, 3, 6, 3, 1},
        {"diagonal gate", {1, 5}, 11, 2, true, false, false, 1, 6, 6, 1},
    };
    return shapes;
}

void setSubCell(OverlayPiece& p, int32_t sa, int32_t sy, uint32_t shape, uint8_t rotation) {
    p.subCells[2 - sy][sa] = OverlaySubCell{shape, rotation};
}

void makeBarrier(OverlayPiece& p, uint32_t kind, uint8_t terrain, uint32_t obstacleType, const BarrierShape& s) {
    p.kind = kind;
    setName(p, s.name);
    p.groundTexture = kOverlayNoTexture;
    p.isBarrier = 1;
    p.cellTerrain = terrain;
    p.splits = 1;
    p.cellRefX = int8_t(s.mainBlocked ? -s.mainX : s.mainX);
    p.cellRefY = uint8_t(s.mainY);
    p.altRefX = int8_t(s.altBlocked ? -s.altX : s.altX);
    p.altRefY = uint8_t(s.altY);
    p.obstacleType = obstacleType;
    p.gate = s.gate ? 1 : 0;
    for (uint32_t d : s.arms) p.arms |= uint8_t(1u << d);

    // Footprint: every tile near a line; a gate leaves the far half of its line
    // open, though the line still parts the two cells.
    bool line[8][8] = {}, built[8][8] = {};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t a = 0; a < 8; ++a)
            for (uint32_t d : s.arms) {
                const Segment seg = armSegment(d);
                if (distanceToSegment(float(a), float(y), seg) > seg.halfWidth) continue;
                line[y][a] = true;
                const bool opening = s.gate && directionTable[d].dx > 0;
                if (!opening) built[y][a] = true;
            }
    // The alternate cell: the tiles reached from its reference without crossing a line.
    bool mask[8][8] = {};
    std::vector<std::pair<int32_t, int32_t>> open{{s.altX, s.altY}};
    if (!line[s.altY][s.altX]) mask[s.altY][s.altX] = true;
    while (!open.empty()) {
        const auto [a, y] = open.back();
        open.pop_back();
        const int32_t step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& st : step) {
            const int32_t na = a + st[0], ny = y + st[1];
            if (na < 0 || ny < 0 || na > 7 || ny > 7 || mask[ny][na] || line[ny][na]) continue;
            mask[ny][na] = true;
            open.push_back({na, ny});
        }
    }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t a = 0; a < 8; ++a) {
            const int32_t b = 7 - y;
            p.tileTerrain[b][a] = built[y][a] ? terrain : kOverlayKeepsTile;
            p.altMask[b][a] = mask[y][a] ? 1 : 0;
        }

    // Obstacle sub-cells: the centre piece, and a straight piece toward each arm
    // (turned a quarter when it runs north-south or north-west to south-east).
    setSubCell(p, 1, 1, s.centreShape, s.centreRotation);
    for (uint32_t d : s.arms) {
        const Direction& dir = directionTable[d];
        if (s.gate && dir.dx > 0) continue;
        const uint32_t shape = dir.diagonal ? 2 : 1;
        const uint8_t rotation = (d == 0 || d == 4 || d == 1 || d == 5) ? 0 : 1;
        setSubCell(p, 1 + dir.dx, 1 + dir.dy, shape, rotation);
    }
}

// The ground a four-tile-wide track of the kind-5 rows follows: the barrier
// shapes' arms, without cells or obstacles.
void makeTrack(OverlayPiece& p, const char* name, const std::vector<uint32_t>& arms) {
    p.kind = 5;
    setName(p, name);
    p.groundTexture = kOverlayNoTexture;
    p.cellTerrain = 9;
    for (uint32_t d : arms) p.arms |= uint8_t(1u << d);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t a = 0; a < 8; ++a) {
            float d = 1e9f;
            for (uint32_t k : arms) d = std::fmin(d, distanceToSegment(float(a), float(y), armSegment(k)));
            const int32_t b = 7 - y;
            p.tileTerrain[b][a] = d <= 1.0f ? 9 : (d <= 2.0f ? 10 : kOverlayKeepsTile);
            p.blend[b][a] = 0.0f;
        }
}

std::array<OverlayPiece, kOverlayPieceRows> buildTable() {
    std::array<OverlayPiece, kOverlayPieceRows> t{};
    for (OverlayPiece& p : t)
        for (auto& row : p.tileTerrain)
            for (uint8_t& v : row) v = kOverlayKeepsTile;

    // Roads and paths: nine pieces "a".."i" (ten for the highway).
    struct Letter {
        const char* name;
        std::initializer_list<uint32_t> arms;
    };
    const Letter roadLetters[10] = {
        {"a", {2, 6}},    {"b", {1, 5}},       {"c", {2, 0}}, {"d", {0, 2, 6}}, {"e", {0, 2, 4, 6}},
        {"f", {6}},       {"g", {2, 5}},       {"h", {1, 7}}, {"i", {1, 3, 5, 7}}, {"j", {2, 6, 1}},
    };
    const BandStyle roads[6] = {
        {0, 5, 1.5f, 6, 2.5f, kTextureDirtRoad},   // dirt road 1
        {1, 4, 1.5f, 6, 2.5f, kTextureGravel},     // gravel road 1
        {2, 96, 2.5f, -1, 0.0f, kOverlayNoTexture},  // paved road 1
        {3, 46, 2.5f, -1, 0.0f, kOverlayNoTexture},  // paved road 2
        {17, 5, 0.8f, -1, 0.0f, kTextureDirtRoad},   // foot path
        {10, 55, 0.8f, -1, 0.0f, kTextureSnowPath},  // snow path
    };
    const uint32_t firstRow[6] = {1, 10, 19, 28, 37, 46};
    for (int k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < 9; ++i) makeBand(t[firstRow[k] + i], roads[k], roadLetters[i].name, roadLetters[i].arms);
    const BandStyle highway{4, 46, 3.5f, -1, 0.0f, kOverlayNoTexture};
    for (uint32_t i = 0; i < 10; ++i) makeBand(t[73 + i], highway, roadLetters[i].name, roadLetters[i].arms);

    // Railroad: rails on their bed, gravel beside; rows 58 and 61 stay empty.
    const BandStyle rail{14, 78, 1.0f, 4, 2.0f, kOverlayNoTexture};
    const Letter railLetters[7] = {{"a", {2, 6}}, {"b", {1, 5}}, {"c", {2, 0}}, {"e", {2, 5}},
                                   {"j", {2, 7}}, {"h", {1, 7}}, {"k", {6}}};
    const uint32_t railRows[7] = {55, 56, 57, 59, 60, 62, 63};
    for (int i = 0; i < 7; ++i) makeBand(t[railRows[i]], rail, railLetters[i].name, railLetters[i].arms);

    const BandStyle stream{20, 105, 1.5f, -1, 0.0f, kOverlayNoTexture};
    const Letter streamLetters[9] = {{"a", {2, 6}}, {"b", {1, 5}}, {"c", {2, 0}}, {"l", {2, 5}}, {"e", {6}},
                                     {"j", {2, 7}}, {"m", {1, 7}}, {"h", {0, 2, 6}}, {"k", {6, 1}}};
    for (uint32_t i = 0; i < 9; ++i) makeBand(t[64 + i], stream, streamLetters[i].name, streamLetters[i].arms);

    // Walls, hedges, bocage, fences and rubble: eleven shapes per kind.
    struct Barrier {
        uint32_t firstRow, kind;
        uint8_t terrain;
        uint32_t obstacleType;
    };
    const Barrier barriers[13] = {
        {83, 5, 11, 1},    {94, 6, 12, 2},    {105, 7, 11, 3},   {116, 8, 12, 4},  {127, 9, 11, 5},
        {138, 11, 67, 6},  {149, 12, 56, 7},  {160, 15, 79, 8},  {171, 13, 74, 9}, {182, 16, 74, 10},
        {193, 18, 102, 11}, {204, 19, 103, 12}, {224, 21, 11, 14},
    };
    const std::vector<BarrierShape>& shapes = barrierShapes();
    for (const Barrier& b : barriers)
        for (uint32_t i = 0; i < shapes.size(); ++i) makeBarrier(t[b.firstRow + i], b.kind, b.terrain, b.obstacleType, shapes[i]);

    // Rows 215..223: tracks along the first seven shapes and the two "t" shapes again.
    const uint32_t trackShapes[9] = {0, 1, 2, 3, 4, 5, 6, 5, 6};
    for (uint32_t i = 0; i < 9; ++i) makeTrack(t[215 + i], shapes[trackShapes[i]].name, shapes[trackShapes[i]].arms);
    return t;
}

}  // namespace

const std::array<OverlayPiece, kOverlayPieceRows>& overlayPieceTable() {
    static const std::array<OverlayPiece, kOverlayPieceRows> table = buildTable();
    return table;
}

const OverlayPiece* overlayPieceAt(uint32_t piece) {
    if (piece == 0 || piece >= kOverlayPieceRows) return nullptr;
    const OverlayPiece& p = overlayPieceTable()[piece];
    return p.name[0] == '\0' ? nullptr : &p;
}

bool overlayKindShown(uint32_t kind, int32_t c) {
    if (kind >= kOverlayKindCount) return false;
    return overlayKindTable[kind].minimumCover <= c && c < overlayKindTable[kind].coverLimit;
}

void overlayDecalName(const OverlayPiece& p, char (&out)[40]) {
    std::snprintf(out, sizeof out, "%s%s", overlayKindTable[p.kind % kOverlayKindCount].name, p.name);
}

uint8_t turnedOverlayArms(uint8_t arms, uint32_t rotation, bool mirrored) {
    uint8_t out = 0;
    for (uint32_t d = 0; d < 8; ++d) {
        if ((arms & (1u << d)) == 0) continue;
        const uint32_t m = mirrored ? (12u - d) % 8u : d;
        out |= uint8_t(1u << ((m + 2u * rotation) % 8u));
    }
    return out;
}

OverlayFit fitOverlayPiece(uint32_t kind, uint8_t arms, bool gate) {
    OverlayFit best;
    int32_t bestScore = -1000;
    for (uint32_t row = 1; row < kOverlayPieceRows; ++row) {
        const OverlayPiece* p = overlayPieceAt(row);
        if (p == nullptr || p->kind != kind || p->arms == 0 || (p->gate != 0) != gate) continue;
        // The kind-5 tracks share the stone walls' kind but not their purpose.
        if (kind == 5 && p->isBarrier == 0) continue;
        for (uint32_t m = 0; m < 2; ++m)
            for (uint32_t r = 0; r < 4; ++r) {
                const uint8_t t = turnedOverlayArms(p->arms, r, m != 0);
                const int32_t score = 2 * __builtin_popcount(t & arms) - 3 * __builtin_popcount(t ^ arms);
                if (score <= bestScore) continue;
                bestScore = score;
                best = OverlayFit{row, uint8_t(r), uint8_t(m), t == arms};
            }
    }
    return best;
}
