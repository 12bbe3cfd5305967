/*
 * Places a bridge on the map and makes its deck passable for route finding. The constructor takes
 * position, heading and damage from the map record; settle then fixes the deck height from the
 * ground at both ends and trims the terrain beneath. After that, initDeckCell fills the deck's map
 * cells one by one and joins them along each lane and to the banks, and linkDeckCells joins
 * neighbouring lanes. The order matters, because the bank links compare the ground with the
 * deckLevel that settle sets, and linkDeckCells needs the firstCell that initDeckCell records.
 */
#include "structures/bridge.h"

#include <algorithm>
#include <cmath>

#include "map/battle_map.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_types.h"

// clang-format off
const std::array<BridgeKind, kBridgeKindCount> bridgeTable = {{
    {0, 16.0f, 2.05f, 1, 0, 7.0f, 86, "bridge-wood-foot-16m", 1, 0},
    {1, 16.0f, 3.6f, 1, 2, 38.0f, 90, "bridge-steel-rail-16m", 1, 0},
    {2, 32.0f, 3.6f, 1, 2, 53.58f, 90, "bridge-steel-rail-32m", 1, 0},
    {3, 48.0f, 3.6f, 1, 2, 65.74f, 90, "bridge-steel-rail-48m", 1, 0},
    {4, 64.0f, 3.6f, 1, 2, 76.0f, 90, "bridge-steel-rail-64m", 1, 0},
    {5, 16.0f, 2.05f, 0, 0, 26.6f, 84, "bridge-stone-foot-16m", 1, 0},
    {6, 24.0f, 2.05f, 0, 0, 32.452f, 84, "bridge-stone-foot-24m", 1, 0},
    {7, 16.0f, 3.6f, 1, 2, 38.0f, 84, "bridge-stone-1l-16m", 1, 0},
    {8, 24.0f, 3.6f, 1, 2, 46.36f, 84, "bridge-stone-1l-24m", 1, 0},
    {9, 40.0f, 3.6f, 1, 2, 60.04f, 84, "bridge-stone-1l-40m", 1, 0},
    {10, 16.0f, 3.6f, 1, 2, 38.0f, 84, "bridge-stone-rail-16m", 1, 0},
    {11, 24.0f, 3.6f, 1, 2, 46.36f, 84, "bridge-stone-rail-24m", 1, 0},
    {12, 40.0f, 3.6f, 1, 2, 60.04f, 84, "bridge-stone-rail-40m", 1, 0},
    {13, 56.0f, 3.6f, 1, 2, 71.06f, 84, "bridge-stone-rail-56m", 1, 0},
    {14, 16.0f, 7.0f, 1, 3, 57.0f, 84, "bridge-stone-2l-16m", 1, 0},
    {15, 24.0f, 7.0f, 1, 3, 69.54f, 84, "bridge-stone-2l-24m", 1, 0},
    {16, 40.0f, 7.0f, 1, 3, 90.06f, 84, "bridge-stone-2l-40m", 1, 0},
    {17, 56.0f, 7.0f, 1, 3, 106.59f, 84, "bridge-stone-2l-56m", 1, 0},
    {18, 16.0f, 7.0f, 1, 3, 63.0f, 84, "bridge-urban-2l-16m", 1, 0},
    {19, 24.0f, 7.0f, 1, 3, 76.86f, 84, "bridge-urban-2l-24m", 1, 0},
    {20, 40.0f, 7.0f, 1, 3, 99.54f, 84, "bridge-urban-2l-40m", 1, 0},
    {21, 56.0f, 7.0f, 1, 3, 117.81f, 84, "bridge-urban-2l-56m", 1, 0},
    {22, 600.0f, 13.0f, 0, 3, 999999.0f, 84, "arnhembridge", 0, 0},
    {23, 886.0f, 13.0f, 1, 3, 999999.0f, 90, "arnhemrailbridge", 0, 0},
    {24, 543.0f, 12.0f, 1, 3, 999999.0f, 84, "eindhovenbridge", 0, 0},
    {25, 716.0f, 14.0f, 1, 3, 999999.0f, 84, "nijmegenbridge", 0, 0},
    {26, 932.0f, 12.0f, 1, 3, 999999.0f, 90, "nijmegenrailbridge", 0, 0},
    {27, 120.0f, 3.6f, 1, 2, 104.12f, 90, "primosole-bridge", 1, 1},
    {28, 45.0f, 7.2f, 1, 1, 98.61f, 90, "canal-bridge", 0, 0},
    {29, 580.0f, 15.0f, 1, 3, 999999.0f, 90, "angular-single", 0, 0},
    {30, 595.0f, 15.0f, 1, 3, 999999.0f, 90, "angular-multiple", 0, 0},
    {31, 542.0f, 12.0f, 1, 3, 999999.0f, 90, "rounded-multiple", 0, 0},
    {32, 230.0f, 13.0f, 0, 3, 999999.0f, 84, "arnhembridge-partial", 0, 0},
    {33, 448.0f, 13.0f, 1, 3, 999999.0f, 90, "arnhemrailbridge-partial", 0, 0},
    {34, 302.0f, 15.0f, 1, 3, 999999.0f, 90, "angular-single-partial", 0, 0},
    {35, 272.0f, 12.0f, 1, 3, 999999.0f, 84, "eindhovenbridge-partial", 0, 0},
    {36, 360.0f, 14.0f, 1, 3, 999999.0f, 84, "nijmegenbridge-partial", 0, 0},
    {37, 468.0f, 12.0f, 1, 3, 999999.0f, 90, "nijmegenrailbridge-partial", 0, 0},
    {38, 240.0f, 13.0f, 0, 3, 999999.0f, 84, "arnhembridge-partialb", 0, 0},
    {39, 443.0f, 13.0f, 1, 3, 999999.0f, 90, "arnhemrailbridge-partialb", 0, 0},
    {40, 468.0f, 12.0f, 1, 3, 999999.0f, 90, "nijmegenrailbridge-partialb", 0, 0},
    {41, 16.0f, 3.6f, 1, 2, 10.0f, 86, "bridge-wood-road-16m", 0, 0},
    {42, 32.0f, 3.6f, 1, 2, 14.1f, 86, "bridge-wood-road-32m", 0, 0},
    {43, 48.0f, 3.6f, 1, 2, 17.3f, 86, "bridge-wood-road-48m", 0, 0},
    {44, 300.0f, 12.0f, 1, 3, 999999.0f, 90, "bridge-steel-rail-600m-partial", 0, 0},
    {45, 600.0f, 12.0f, 1, 3, 999999.0f, 90, "bridge-steel-rail-600m", 0, 0},
    {46, 24.0f, 9.95f, 1, 3, 76.86f, 84, "bridge-concrete-24m", 0, 0},
    {47, 40.0f, 9.95f, 1, 3, 99.54f, 84, "bridge-concrete-40m", 0, 0},
    {48, 56.0f, 9.95f, 1, 3, 117.81f, 84, "bridge-concrete-56m", 0, 0},
    {49, 300.0f, 12.0f, 1, 3, 999999.0f, 84, "bridge-concrete-600m-partial", 0, 0},
    {50, 600.0f, 12.0f, 1, 3, 999999.0f, 84, "bridge-concrete-600m", 0, 0},
    {51, 16.0f, 5.0f, 0, 3, 38.0f, 90, "bridge-girder-16m", 0, 0},
    {52, 407.0f, 15.0f, 1, 3, 999999.0f, 84, "kessanfeldbridge", 0, 0},
}};
// clang-format on

namespace {
// The load class each mobility class needs to cross a deck.
constexpr uint32_t kLoadNeeded[10] = {0, 1, 1, 1, 1, 1, 2, 2, 3, 0};
// Radians in one degree, pi / 180.
constexpr float kDegree = 0.017453292f;
}  // namespace

// A record type that is negative or beyond the table becomes kind 0, so a bad record still yields
// a usable bridge.
Bridge::Bridge(const BridgeRecord& record, uint32_t listIndex)
    : index(listIndex), kind(record.type >= 0 && uint32_t(record.type) < kBridgeKindCount ? uint32_t(record.type) : 0u) {
    const auto [dx, dy] = bridgeAnchorOffset(record, row().length, row().width);
    // Record coordinates count cells of 8 units and the half moves to the cell's centre: x = 10
    // gives 84 before the anchor offset. The height 9999 is only a placeholder until settle runs.
    position = Vec3((float(record.x) + 0.5f) * 8.0f + dx, (float(record.y) + 0.5f) * 8.0f + dy, 9999.0f);
    // Only the low three bits of the direction count, in steps of 45 degrees: 2 gives yaw 0, 0
    // gives -90 and 7 gives 225.
    yaw = float((record.direction & 7) - 2) * 45.0f * kDegree;
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, yaw);
    destroyed = record.flag ? 1 : 0;
    // A bridge that starts destroyed gets damage 10% above its strength, so 38 becomes 41.8 and
    // the two fields agree.
    damage = destroyed ? row().strength * 1.1f : 0.0f;
    cellCount = int32_t(std::max(laneCount() * segmentsPerLane(), 1u));
    // Half the diagonal reaches the deck's corners from its centre whatever the yaw; a deck of 16
    // by 3.6 gets a radius of about 8.2.
    const float halfDiagonal = 0.5f * std::sqrt(row().length * row().length + row().width * row().width);
    bounds = Sphere(position, halfDiagonal);
}

// The width is cut to a whole number first. Widths below 11 give one lane and 11 gives the second:
// 7 gives 12 / 8 = 1, 12 gives 17 / 8 = 2. The minimum of 1 catches narrow decks such as 2.05,
// where 7 / 8 is 0.
uint32_t Bridge::laneCount() const { return std::max((uint32_t(row().width) + 5u) / 8u, 1u); }

// Rounds the length to the nearest number of 8-unit cells: 16 gives 2, 45 gives 6.
uint32_t Bridge::segmentsPerLane() const {
    // A deck shorter than half a cell still has one segment.
    return std::max(uint32_t(row().length / 8.0f + 0.5f), 1u);
}

// Cells are numbered lane by lane, and segment 0 lies at the high-x end of the deck. With length
// 16 and two segments the centres are at x = 12 and x = 4. Lanes divide the width evenly, so two
// lanes on a width of 12 run at y = 4 and y = 8.
void Bridge::cellCentre(uint32_t i, float& x, float& y) const {
    const uint32_t segments = segmentsPerLane(), lanes = laneCount();
    const uint32_t lane = i / segments, segment = i % segments;
    const float length = row().length;
    x = std::max(length - (float(segment) + 0.5f) * length / float(segments), 0.0f);
    y = float(lane + 1) * row().width / float(lanes + 1);
}

// Deck coordinates start at a corner, so half the length and width are taken off before turning
// about the centre. The height returned is deckLevel, which means nothing before settle has run.
Vec3 Bridge::localToWorld(float x, float y) const {
    const float cx = x - row().length * 0.5f, cy = y - row().width * 0.5f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    return Vec3(position.x + c * cx - s * cy, position.y + s * cx + c * cy, deckLevel);
}

void Bridge::worldToLocal(const Vec3& p, float& x, float& y) const {
    const float dx = p.x - position.x, dy = p.y - position.y;
    // The inverse of the turn in localToWorld: same angle, with the signs of the sine terms
    // swapped. The height of p plays no part.
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Into the deck: positions off its ends or sides are its nearest edge.
    x = std::clamp(c * dx + s * dy + row().length * 0.5f, 0.0f, row().length);
    y = std::clamp(-s * dx + c * dy + row().width * 0.5f, 0.0f, row().width);
}

void Bridge::settle(Terrain& terrain) {
    // Only x and y of these two end points are used, as their z still carries the old deckLevel.
    const Vec3 a = localToWorld(0.0f, row().width * 0.5f), b = localToWorld(row().length, row().width * 0.5f);
    // The lower end decides: with ground at 12 and 10 the deck lies at 10, and higher ground under
    // it is cut down below.
    deckLevel = std::min(terrain.heightAt(a.x, a.y), terrain.heightAt(b.x, b.y));
    position.z = deckLevel;
    bounds.centre = position;
    coveredTiles.clear();
    lowTiles.clear();
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    // The four corners give an upright box around the turned deck, which limits the samples to be
    // tested.
    for (float u : {0.0f, row().length})
        for (float v : {0.0f, row().width}) {
            const Vec3 c = localToWorld(u, v);
            x0 = std::min(x0, c.x);
            x1 = std::max(x1, c.x);
            y0 = std::min(y0, c.y);
            y1 = std::max(y1, c.y);
        }
    const float c = std::cos(yaw), s = std::sin(yaw);
    for (int32_t y = int32_t(std::floor(y0)); y <= int32_t(std::ceil(y1)); ++y)
        for (int32_t x = int32_t(std::floor(x0)); x <= int32_t(std::ceil(x1)); ++x) {
            if (x < 0 || y < 0 || x >= terrain.samplesX || y >= terrain.samplesY) continue;
            const float dx = float(x) - position.x, dy = float(y) - position.y;
            const float u = c * dx + s * dy, v = -s * dx + c * dy;
            // Here u and v are measured from the deck's centre, so half the length and width are
            // the limits. This drops the parts of the box outside a turned deck.
            if (std::fabs(u) > row().length * 0.5f || std::fabs(v) > row().width * 0.5f) continue;
            coveredTiles.insert({x, y});
            const float ground = terrain.sampleHeight(x, y);
            // Low tiles have less than 4 units of room under the deck. With the deck at 10, ground
            // at 7 counts and ground at 6 does not.
            if (ground + 4.0f > deckLevel) lowTiles.insert({x, y});
            // Nothing of the ground pokes through the deck.
            if (ground > deckLevel) terrain.setSampleHeight(x, y, deckLevel);
        }
}

void Bridge::collectCoveredTiles(std::set<std::pair<int32_t, int32_t>>& out, bool lowOnly) const {
    const auto& from = lowOnly ? lowTiles : coveredTiles;
    // Adds to the set without clearing it, so one set can gather the tiles of several bridges.
    out.insert(from.begin(), from.end());
}

void Bridge::cellPosition(const MapCell& cell, Vec3& out) const {
    // Deck cells keep deck coordinates in refX and refY, rounded to whole units by initDeckCell,
    // so the result can be half a unit off the exact centre.
    out = localToWorld(float(cell.refX), float(cell.refY));
}

std::array<int32_t, 10> Bridge::deckCosts(int32_t base) const {
    std::array<int32_t, 10> costs{};
    // A deck of load class 2 gives the base cost to each mobility class except 8, which needs 3. A
    // deck of class 0 carries only classes 0 and 9.
    for (uint32_t c = 0; c < 10; ++c) costs[c] = row().loadClass >= kLoadNeeded[c] ? base : kBlocking;
    return costs;
}

MapCell* Bridge::bankCellAt(float localX, float localY) const {
    BattleMap* map = currentMap;
    if (!map) return nullptr;
    const Vec3 end = localToWorld(localX, localY);
    // No link where the deck end stands 2 units or more above the ground: a deck at 10 joins
    // ground at 8.5 but not at 8.
    if (!(deckLevel - map->heightAt(end.x, end.y) < 2.0f)) return nullptr;
    return &map->cellGrid.cellAtTile(int32_t(end.x + 0.5f), int32_t(end.y + 0.5f));
}

// Call this in ascending order over consecutive numbers. The first call fixes firstCell, from
// which lane and segment are worked out, and later calls read the cell before.
void Bridge::initDeckCell(MapCell& cell, uint32_t number) {
    if (firstCell < 0) firstCell = int32_t(number);
    const uint32_t i = number - uint32_t(firstCell);
    float x = 0.0f, y = 0.0f;
    cellCentre(i, x, y);
    const Vec3 w = localToWorld(x, y);
    cell = MapCell{};
    cell.number = number;
    cell.cellX = static_cast<uint16_t>(std::clamp(int32_t(w.x / 8.0f), 0, 65535));
    cell.cellY = static_cast<uint16_t>(std::clamp(int32_t(w.y / 8.0f), 0, 65535));
    cell.refX = int32_t(x + 0.5f);
    cell.refY = int32_t(y + 0.5f);
    cell.terrain = 30;
    cell.alternate = -1;
    // Stored as the list index plus one, so readers must subtract one. The field has 8 bits, which
    // makes 254 the highest index that fits.
    cell.bridgeIndex = static_cast<uint8_t>(index + 1);
    BattleMap* map = currentMap;
    // A destroyed bridge still gets its cells filled in, but they receive no links here.
    if (destroyed || !map) return;
    const std::array<int32_t, 10> costs = deckCosts(10);
    const uint32_t segments = segmentsPerLane(), segment = i % segments;
    MapCell* before = nullptr;
    // Segment 0 sits at the high-x end, so its neighbour is the bank there. Segment 1 joins
    // segment 0 only if that cell has a link already, so a first cell that found no bank is not
    // joined along the lane. Later segments join the one before without this test.
    if (segment == 0) before = bankCellAt(row().length, y);
    else if (segment > 1 || map->cellGrid[number - 1].linkCount() > 0) before = &map->cellGrid[number - 1];
    if (before && before != &cell) map->cellGrid.setLinkCosts(cell, *before, costs);
    // The last segment meets the bank at x = 0. On a deck with one segment the same cell is also
    // the first, so it can link to both banks.
    if (segment + 1 == segments)
        if (MapCell* bank = bankCellAt(0.0f, y); bank && bank != &cell) map->cellGrid.setLinkCosts(cell, *bank, costs);
}

// Run this after initDeckCell has filled all the deck's cells, since that call resets a cell.
// Steps between lanes have a base cost of 15, against 10 along a lane.
void Bridge::linkDeckCells() {
    BattleMap* map = currentMap;
    if (destroyed || !map || firstCell < 0) return;
    const std::array<int32_t, 10> costs = deckCosts(15);
    const uint32_t segments = segmentsPerLane(), lanes = laneCount();
    MapCellGrid& g = map->cellGrid;
    auto cellOf = [&](uint32_t lane, uint32_t segment) -> MapCell* {
        const uint32_t n = uint32_t(firstCell) + lane * segments + segment;
        // The second test keeps the number within this bridge's own cells, as the grid may go on
        // beyond them.
        return n < g.size() && n < uint32_t(firstCell + cellCount) ? &g[n] : nullptr;
    };
    // Each lane looks only to the next one, so no pair is handled twice, and a deck with one lane
    // skips the loop. With three segments, cell 1 links to cells 4, 3 and 5.
    for (uint32_t lane = 0; lane + 1 < lanes; ++lane)
        for (uint32_t segment = 0; segment < segments; ++segment) {
            MapCell* c = cellOf(lane, segment);
            if (!c) continue;
            if (MapCell* n = cellOf(lane + 1, segment)) g.setLinkCosts(*c, *n, costs);
            // Without this test, segment - 1 would wrap round, as the type is unsigned.
            if (segment > 0)
                if (MapCell* n = cellOf(lane + 1, segment - 1)) g.setLinkCosts(*c, *n, costs);
            // One segment past the end would be numbered as the first cell of the lane after next,
            // hence the limit.
            if (segment + 1 < segments)
                if (MapCell* n = cellOf(lane + 1, segment + 1)) g.setLinkCosts(*c, *n, costs);
        }
}

bool Bridge::pickQuery(PickKey key, uint32_t& out) {
    // For other keys out is left untouched, so callers must check the result before reading it.
    if (key != PickKey::CanPick && key != PickKey::IsBridge) return false;
    out = 1;
    return true;
}
