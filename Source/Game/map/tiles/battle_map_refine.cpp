// Tile refinement: after every tile of a square got the square's terrain, borders
// between blending kinds are dithered, steep ground becomes cliff, diagonal runs
// of linear features are closed at square corners and the extra last row and
// column copy their neighbours.
#include <algorithm>
#include <cmath>

#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"

void BattleMap::ditherTerrainBorders(uint32_t mapSeed) {
    MapRandom rng(MapRandom::stageSeed(mapSeed, static_cast<uint32_t>(MapStage::Dither)));
    // Blend level by terrain byte; bytes beyond the table never blend.
    uint8_t blend[256] = {};
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) blend[k] = static_cast<uint8_t>(derivedCostTable[k].blendLevel);
    int32_t offset[8];
    for (uint32_t d = 0; d < 8; ++d) offset[d] = directionTable[d].dx + directionTable[d].dy * tileRowLength;
    // open[k]: tile k may still take part in this pass (not visited, blend level
    // above the pass). A swap only changes tiles that leave the pass, so the marks
    // can be made once at the start of each pass.
    std::vector<uint8_t> openMarks(tiles.size());
    MapTile* t = tiles.data();
    uint8_t* open = openMarks.data();
    const int32_t row = tileRowLength;
    const int32_t lastX = row - 2, lastY = tileRows - 2;  // 16W - 1, 16H - 1
    const std::size_t count = tiles.size();
    // The direction of the next draw is worked out one draw ahead, off the path
    // that decides each swap; the draws and their order stay those of one draw
    // per open tile (the one extra at the end is never used).
    const auto directionOf = [](float f) { return std::min(static_cast<uint32_t>(f * 8.0f), 7u); };
    uint32_t nextDirection = directionOf(rng.fraction());
    for (int32_t pass = 0; pass < 4; ++pass) {
        for (std::size_t k = 0; k < count; ++k) open[k] = blend[t[k].terrain] > pass ? 1 : 0;
        for (int32_t y = lastY; y >= 1; --y)
            for (int32_t x = lastX; x >= 1; --x) {
                const int32_t here = y * row + x;
                if (!open[here]) continue;
                const uint32_t d = nextDirection;
                nextDirection = directionOf(rng.fraction());
                const int32_t there = here + offset[d];
                // The direction is random, so whether its tile is open is too: the
                // swap is made without a branch (a closed neighbour keeps both
                // terrains, and it stays closed).
                const uint8_t swap = open[there];
                const uint8_t mask = static_cast<uint8_t>(0u - swap);
                const uint8_t a = t[here].terrain, b = t[there].terrain;
                t[here].terrain = static_cast<uint8_t>((b & mask) | (a & ~mask));
                t[there].terrain = static_cast<uint8_t>((a & mask) | (b & ~mask));
                open[here] = static_cast<uint8_t>(1u - swap);
                open[there] = 0;
            }
    }
}

void BattleMap::markSteepSquares(const std::vector<MapSquare>& squares) {
    if (squares.size() < static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(cellRows)) return;
    for (int32_t sy = 0; sy < cellRows; ++sy)
        for (int32_t sx = 0; sx < cellsPerRow; ++sx) {
            if (squares[static_cast<std::size_t>(sy * cellsPerRow + sx)].overlayPiece != 0) continue;
            const float h = clampedHeight(8 * sx + 4, 8 * sy + 4);
            bool steep = false;
            for (uint32_t pass = 0; pass < 2 && !steep; ++pass) {
                const float threshold = pass == 0 ? 3.728f : 5.272188f;
                for (uint32_t d = pass; d < 8 && !steep; d += 2) {
                    const int32_t nx = sx + directionTable[d].dx, ny = sy + directionTable[d].dy;
                    if (nx < 0 || ny < 0 || nx >= cellsPerRow || ny >= cellRows) continue;
                    if (std::fabs(h - clampedHeight(8 * nx + 4, 8 * ny + 4)) >= threshold) steep = true;
                }
            }
            if (steep) markCliffs(8 * sx, 8 * sy, 8, 8, true);
        }
}

void BattleMap::markCliffs(int32_t x0, int32_t y0, int32_t width, int32_t height, bool gentle) {
    const float t = gentle ? 0.577f : 0.839f;
    const float td = 1.4142135f * t;
    const int32_t xa = std::max(x0, 0), ya = std::max(y0, 0);
    const int32_t xb = std::min(x0 + width, tileRowLength), yb = std::min(y0 + height, tileRows);
    for (int32_t y = ya; y < yb; ++y)
        for (int32_t x = xa; x < xb; ++x) {
            const float h = clampedHeight(x, y);
            bool cliff = false, candidate = false;
            for (uint32_t d = 0; d < 4; ++d) {
                const bool diagonal = (d & 1u) != 0;
                const float threshold = diagonal ? td : t;
                const float hard = diagonal ? 1.1865251f : 0.839f;
                const Direction& dir = directionTable[d];
                if (std::fabs(h - clampedHeight(x + dir.dx, y + dir.dy)) < threshold) continue;
                const float back = std::fabs(h - clampedHeight(x - dir.dx, y - dir.dy));
                if (back >= hard)
                    cliff = true;
                else if (back >= threshold)
                    candidate = true;
            }
            if (candidate && !cliff) {
                // A candidate next to water stays: river banks keep their slope.
                bool nearWater = false;
                for (int32_t j = std::max(0, y - 5); j <= std::min(tileRows - 1, y + 5) && !nearWater; ++j)
                    for (int32_t i = std::max(0, x - 5); i <= std::min(tileRowLength - 1, x + 5); ++i)
                        if (terrainTypeTable[terrainAt(i, j)].water) {
                            nearWater = true;
                            break;
                        }
                cliff = !nearWater;
            }
            if (cliff) {
                const uint32_t previous = terrainAt(x, y);
                setTerrain(x, y,
                           clutterProfileHasCliffFlag(terrainTypeTable[previous].clutterProfile) ? kTerrainCliffAlt
                                                                                                   : kTerrainCliff);
            }
        }
}

void BattleMap::copyEdgeTiles() {
    const int32_t lastX = tileRowLength - 1, lastY = tileRows - 1;
    for (int32_t x = 0; x < lastX; ++x) tile(x, lastY).terrain = tile(x, lastY - 1).terrain;
    for (int32_t y = 0; y < lastY; ++y) tile(lastX, y).terrain = tile(lastX - 1, y).terrain;
    tile(lastX, lastY).terrain = tile(lastX - 1, lastY - 1).terrain;
}

void BattleMap::fillDiagonalCorners() {
    auto connects = [](uint32_t t) { return terrainTypeTable[t].cornerConnects != 0; };
    auto keeps = [](uint32_t t) { return terrainTypeTable[t].cornerKeeps != 0; };
    for (int32_t j = 1; j < cellRows; ++j)
        for (int32_t i = 1; i < cellsPerRow; ++i) {
            const int32_t x = 8 * i, y = 8 * j;
            MapTile& tl = tile(x - 1, y);
            MapTile& tr = tile(x, y);
            MapTile& bl = tile(x - 1, y - 1);
            MapTile& br = tile(x, y - 1);
            const uint32_t oTL = tl.terrain, oTR = tr.terrain, oBL = bl.terrain, oBR = br.terrain;
            const bool d1 = oTR == oBL && connects(oTR);
            const bool d2 = oTL == oBR && connects(oTL);
            if (d1) {
                if (!keeps(oTL)) tl.terrain = static_cast<uint8_t>(oTR);
                if (!keeps(oBR)) br.terrain = static_cast<uint8_t>(oTR);
            }
            if (d2) {
                if (!keeps(oTR)) tr.terrain = tl.terrain;
                if (!keeps(oBL)) bl.terrain = tl.terrain;
            }
        }
}
