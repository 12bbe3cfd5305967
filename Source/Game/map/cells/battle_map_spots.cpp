// Where a soldier stands in a cell and where a vehicle withdraws to: each tile of
// a ground cell is rated for the cover it gives toward the threat, screened by
// walls, hedges and buildings in front; the cover search walks the cell graph
// ring by ring for cells the threat cannot see.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/math/small_math.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/terrain_types.h"

namespace {

// Rates standing places and picks cells to withdraw to. listCellSpots hands storey cells to their
// building and bridge cells to their bridge, and rates ground cells itself through tileSpotScore,
// which combines the tile's own cover with the best result of screenFraction; the list ends up
// sorted best first. Spots already in use are recognised by the key from takenKey, whose top bits
// separate interiors, bridges and open tiles. findCoverCell works on whole cells instead,
// spreading over links and testing sight to the threat.
constexpr uint32_t kInteriorKey = 0x80000000u;
constexpr uint32_t kBridgeKey = 0xC0000000u;

bool isBuildingGround(uint32_t terrain) {
    return terrain == kTerrainBuildingFootprint || terrain == kTerrainBuildingGround;
}

// The modulo in these three helpers keeps a bad index inside the table by wrapping it to some
// other row, so the tables must not be empty.
const TerrainType& terrainRow(uint32_t t) { return terrainTypeTable[t % kTerrainTypeCount]; }
const TerrainClass& coverRow(uint32_t c) { return terrainClassTable[c % terrainClassTable.size()]; }
const ObstacleClass& obstacleRow(uint32_t c) { return obstacleClassTable[c % obstacleClassTable.size()]; }

// A taken spot is unusable when the caller holds spots exclusively, else a third
// as good.
void rateTaken(CellSpot& spot, const std::set<uint32_t>* taken, bool exclusive) {
    if (!taken || !taken->count(spot.takenKey())) return;
    spot.score = exclusive ? CellSpot::kUnusable : spot.score / 3;
}

}  // namespace

// The storey byte is written only for a spot in a building, so a record takes 13 bytes there and
// 12 elsewhere. read must follow the same order and the same condition.
void CellSpot::write(Stream& s) const {
    writeU16(s, uint16_t(int16_t(x)));
    writeU16(s, uint16_t(int16_t(y)));
    writeU32(s, uint32_t(score));
    writeU16(s, uint16_t(int16_t(building)));
    if (building >= 0) writeU8(s, uint8_t(int8_t(storey)));
    writeU16(s, uint16_t(int16_t(bridge)));
}

// Values go into locals first, so a stream that ends early leaves the spot unchanged. Outside a
// building the storey keeps its former value.
bool CellSpot::read(Stream& s) {
    uint16_t vx = 0, vy = 0, vb = 0, vr = 0;
    uint32_t vs = 0;
    if (!readU16(s, vx) || !readU16(s, vy) || !readU32(s, vs) || !readU16(s, vb)) return false;
    // The cast through int16_t brings back the sign: 0xFFFF becomes -1, which means no building.
    const int32_t b = int16_t(vb);
    uint8_t st = 0;
    if (b >= 0 && !readU8(s, st)) return false;
    if (!readU16(s, vr)) return false;
    x = int16_t(vx);
    y = int16_t(vy);
    score = int32_t(vs);
    building = b;
    if (b >= 0) storey = int8_t(st);
    bridge = int16_t(vr);
    return true;
}

// The fields are packed without masking, so they must fit: 6 bits each for x, y and storey
// indoors, 10 bits each for x and y on a bridge. Building 2, x 3, y 4, storey 1 gives 0x80083101.
// A building number of 4096 or more would reach the bit that marks bridges.
uint32_t CellSpot::takenKey() const {
    if (building >= 0)
        return kInteriorKey | uint32_t(building) << 18 | uint32_t(x) << 12 | uint32_t(y) << 6 | uint32_t(storey);
    if (bridge >= 0) return kBridgeKey | uint32_t(bridge) << 20 | uint32_t(x) << 10 | uint32_t(y);
    return tileKey(x, y);
}

// Walks the line joining the points d steps out along the two directions beside the facing, and
// returns the share of its tiles that screen. With 2 open tiles out of 5 the result is 0.6.
float BattleMap::screenFraction(int32_t x, int32_t y, int32_t d, uint32_t facing) const {
    const Direction& f = directionTable[facing & 7u];
    const Direction& n = directionTable[f.next];
    const Direction& p = directionTable[f.previous];
    GridLineWalker walk;
    walk.start(x + n.dx * d, y + n.dy * d, x + p.dx * d, y + p.dy * d, false, false);
    int32_t total = 0, open = 0;
    for (int32_t i = 0; i <= walk.major; ++i) {
        if (i > 0) walk.step();
        // Tiles off the map count neither way; if the whole line lies outside, the result is 1,
        // fully screened.
        if (!tileInside(walk.x, walk.y)) continue;
        ++total;
        const uint32_t t = terrainAt(walk.x, walk.y);
        // Building ground screens at every distance, obstacle ground only up to 3 tiles away.
        if (!isBuildingGround(t) && (!terrainRow(t).obstacleGround || d > 3)) ++open;
    }
    return 1.0f - float(open) / float(std::max(total, 1));
}

int32_t BattleMap::tileSpotScore(const uint32_t* currentKey, int32_t x, int32_t y, const MapCell& cell,
                                 uint32_t facing, uint32_t mobilityClass) const {
    if (!tileInside(x, y) || cellGrid.cellAtTile(x, y).number != cell.number) return CellSpot::kUnusable;
    FortificationSlot slot;
    const MapHost* host = mapHost();
    const bool hasSlot = host && host->fortificationSlotAt(cell, x, y, slot);
    const uint32_t terrain = hasSlot ? slot.terrain : terrainAt(x, y);
    const uint32_t obstacle = hasSlot ? slot.obstacleClass : tile(x, y).obstacleClass();
    const TerrainType& row = terrainRow(terrain);
    if (isBuildingGround(terrain) || !row.openGround || row.baseCost[mobilityClass % kMobilityClassCount] > 9998 ||
        obstacleRow(obstacle).flags[1])
        return CellSpot::kUnusable;
    // The edge is looked up on the side opposite the facing, while screenFraction looks along the
    // facing itself.
    const uint32_t o = directionTable[facing & 7u].opposite;
    uint32_t ground, edge;
    if (hasSlot) {
        if (!slot.usable[o]) return CellSpot::kUnusable;
        ground = slot.groundClass;
        edge = slot.edgeClass[o];
    } else {
        ground = uint32_t(row.coverClass);
        edge = edgeClass(x, y, o);
    }
    // Only the better of edge and ground cover counts, they do not add up. The extra 0.001 helps
    // keep rounding error from dropping a whole result by one when it is cut to an integer.
    int32_t c = int32_t(std::max(coverRow(edge).groundCover, coverRow(ground).groundCover) * 85.001f);
    if (obstacleRow(obstacle).flags[0]) c /= 2;
    // Keys from kInteriorKey up hold no tile coordinates, so distance counts only from an open
    // tile. Cover loses 3 percent per tile, at most 24 percent from 8 tiles on.
    if (currentKey && *currentKey < kInteriorKey) {
        const float dx = float(x - tileKeyX(*currentKey)), dy = float(y - tileKeyY(*currentKey));
        const float dist = std::min(8.0f, std::sqrt(dx * dx + dy * dy));
        c = int32_t(float(c) * (1.0f - 0.03f * dist));
    }
    float s = std::max(0.0f, screenFraction(x, y, 1, facing));
    for (int32_t d = 2; d <= 6; ++d) s = std::max(s, screenFraction(x, y, d, facing));
    // Partial screening is halved, so a line with no gap stands out: a fraction of 0.6 adds 60
    // points, a full 1 adds 200.
    if (s < 0.99f) s *= 0.5f;
    return mapRandomBelow(5) + int32_t(float(c) + 200.0f * s);
}

// The ground branch replaces the contents of out, while the bridge branch appends to them. The
// final sort covers the whole vector, so entries present before a bridge call are mixed in with
// the new ones.
void BattleMap::listCellSpots(const uint32_t* currentKey, const MapCell& cell, const std::set<uint32_t>* taken,
                              uint32_t facing, bool exclusive, uint32_t mobilityClass, const Vec3* preferred,
                              std::vector<CellSpot>& out) const {
    if (cell.isStoreyCell()) {
        cell.building->listCellSpots(currentKey, cell.buildingStorey(), facing, out);
        for (CellSpot& s : out) rateTaken(s, taken, exclusive);
    } else if (const CellBridge* bridge = cell.bridge()) {
        // Marks where the new spots begin, so that earlier entries are not marked down again.
        const size_t first = out.size();
        bridge->appendCellSpots(cell, out);
        for (size_t i = first; i < out.size(); ++i) rateTaken(out[i], taken, exclusive);
    } else {
        out.assign(64, CellSpot{});
        const int32_t x0 = int32_t(cell.cellX) * 8, y0 = int32_t(cell.cellY) * 8;
        // Scoring draws random numbers, so the order of these loops decides which tile gets which
        // draw; the slot in out depends only on i and j.
        for (int32_t j = 7; j >= 0; --j)
            for (int32_t i = 7; i >= 0; --i) {
                CellSpot& s = out[size_t(j * 8 + i)];
                s.x = x0 + i;
                s.y = y0 + j;
                s.score = tileSpotScore(currentKey, s.x, s.y, cell, facing, mobilityClass);
                // Leaves before the adjustments below, which would turn the unusable mark into an
                // ordinary score.
                if (s.score == CellSpot::kUnusable) continue;
                if (taken && taken->count(s.takenKey())) {
                    rateTaken(s, taken, exclusive);
                } else if (preferred) {
                    const float dx = float(s.x) - preferred->x, dy = float(s.y) - preferred->y;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    // Each tile of distance costs 3 points, softened by a small random bonus: a
                    // score of 100 at distance 10 becomes 70 plus the draw. The preferred tile
                    // itself gains a flat 22.
                    s.score = d != 0.0f ? int32_t(float(s.score) - 3.0f * d) + mapRandomBelow(10) : s.score + 22;
                }
            }
    }
    std::stable_sort(out.begin(), out.end(), [](const CellSpot& a, const CellSpot& b) { return a.score > b.score; });
}

// Spreads breadth first for the given number of rings and gathers cells from all of them. Returns
// the start cell when nothing qualifies; hidden becomes true only if some cell passed the first,
// stricter sight test.
uint32_t BattleMap::findCoverCell(LineOfSight& sight, const CoverSearch& ask, bool* hidden) {
    if (hidden) *hidden = false;
    if (ask.start >= cellGrid.size()) return ask.start;
    const MapCell* threatCell = nullptr;
    if (ask.threat) threatCell = &cellAt(*ask.threat);
    constexpr float kTwoPi = 6.28318530718f;
    constexpr float kPi = 3.14159265359f;
    // Maps each reached cell to its angle off the heading. The start is entered at once, so no
    // link leads back to it.
    std::map<uint32_t, float> visited{{ask.start, 0.0f}};
    std::vector<uint32_t> frontier{ask.start}, next, hiddenCells, screened;
    Vec3 p0;
    cellGrid[ask.start].position(*this, p0);
    for (int32_t ring = 0; ring < ask.rings; ++ring) {
        next.clear();
        for (const uint32_t n : frontier) {
            const MapCell& c = cellGrid[n];
            for (uint32_t l = 0; l < c.linkCount(); ++l) {
                const MapCellLink& link = c.links[l];
                if (link.cost[ask.mobilityClass % 10] == kLinkImpassable || link.neighbour >= cellGrid.size())
                    continue;
                const MapCell& neighbour = cellGrid[link.neighbour];
                Vec3 q;
                neighbour.position(*this, q);
                float b = 0.0f;
                if (q.x != p0.x || q.y != p0.y) {
                    b = std::atan2(q.y - p0.y, q.x - p0.x);
                    if (b < 0.0f) b += kTwoPi;
                }
                // The bearing runs from the start cell, not from the cell being expanded. One turn
                // is added or taken away, enough for a heading between 0 and two pi: bearing 6.2
                // and heading 0.1 differ by 6.1, which wraps to about 0.18.
                float e = b - ask.heading;
                if (e > kPi)
                    e -= kTwoPi;
                else if (e < -kPi)
                    e += kTwoPi;
                e = std::fabs(e);
                // Keeps cells ahead within the front cone or behind beyond the rear cone, and
                // drops those to the sides.
                if (!(e <= ask.frontCone || e >= ask.rearCone)) continue;
                if (!visited.emplace(link.neighbour, e).second) continue;
                next.push_back(link.neighbour);
                if (ask.threat) {
                    if (!sight.check(*ask.threat, 3, threatCell, q, ask.sightClass, &neighbour, 0, 0))
                        hiddenCells.push_back(link.neighbour);
                    else if (!sight.check(*ask.threat, 3, threatCell, q, ask.sightClass, &neighbour, 0, 2))
                        screened.push_back(link.neighbour);
                }
            }
        }
        frontier.swap(next);
    }
    // Fully hidden cells win over screened ones; failing both, the last ring reached is used,
    // whatever the threat sees there. With zero rings that is the start cell alone.
    const std::vector<uint32_t>* candidates = &frontier;
    if (!hiddenCells.empty()) {
        candidates = &hiddenCells;
        if (hidden) *hidden = true;
    } else if (!screened.empty()) {
        candidates = &screened;
    }
    if (candidates->empty()) return ask.start;
    std::vector<uint32_t> preferred;
    uint32_t closest = ask.start;
    float closestError = 1e24f;
    for (const uint32_t n : *candidates) {
        const float e = visited[n];
        if (e <= ask.preferredAngle)
            preferred.push_back(n);
        else if (e < closestError) {
            closestError = e;
            closest = n;
        }
    }
    // With no cell inside the preferred angle, the one nearest to it is taken without a random
    // draw.
    if (preferred.empty()) return closest;
    const float u = mapRandom01();
    // The cap keeps the index valid if the product reaches the size; 0.7 of 5 cells gives index 3.
    const size_t k = std::min(preferred.size() - 1, size_t(u * float(preferred.size())));
    return preferred[k];
}
