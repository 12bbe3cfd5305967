// Changes to the ground during a battle: tile terrain, craters and the restores
// that put a tile back to its state at the turn's start. Every edit keeps the
// tiles, the heights, the crater depths and the coarse clutter cache in step, and
// goes into the journal so that a recorded turn replays the same changes.
#include <algorithm>
#include <cmath>

#include "core/math/shape.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

namespace {
MapEditJournal* installedJournal = nullptr;

constexpr uint32_t kCraterGround = 8;
}  // namespace

void setMapEditJournal(MapEditJournal* journal) { installedJournal = journal; }
MapEditJournal* mapEditJournal() { return installedJournal; }

void BattleMap::setTileTerrain(int32_t x, int32_t y, uint32_t type) {
    if (!tileInside(x, y)) return;
    tile(x, y).terrain = static_cast<uint8_t>(type);
    viewDirty = 1;  // the patches under the tile rebuild their drawing data
    if (coarseSampleCache && coarseSampleCache->width && coarseSampleCache->height) {
        const uint32_t cx = std::min<uint32_t>(uint32_t(x) >> 2, coarseSampleCache->width - 1);
        const uint32_t cy = std::min<uint32_t>(uint32_t(y) >> 2, coarseSampleCache->height - 1);
        const size_t i = coarseSampleCache->index(cx, cy);
        if (i < coarseSampleCache->values.size()) coarseSampleCache->values[i] = -1.0f;
    }
}

namespace {

// The tile as it is now, for its restore record.
TileRestore restoreOf(const BattleMap& m, int32_t x, int32_t y) {
    TileRestore r;
    r.x = x;
    r.y = y;
    r.terrain = uint16_t(m.terrainAt(x, y));
    r.height = m.sampleHeight(std::clamp(x, 0, m.samplesX - 1), std::clamp(y, 0, m.samplesY - 1));
    const auto it = m.sampleMarks.find({x, y});
    r.craterDepth = it == m.sampleMarks.end() ? 0.0f : it->second;
    return r;
}

// One restore record per tile and phase.
void saveTileOnce(BattleMap& m, MapEditJournal* journal, bool restores, int32_t x, int32_t y) {
    if (!restores || !journal) return;
    if (!m.changedTiles.insert({x, y}).second) return;
    journal->postTileRestore(restoreOf(m, x, y));
}

}  // namespace

void BattleMap::repaintObstacleTiles(uint32_t type, const OrientedBox& box) {
    AlignedBox b;
    b.encloseOrientedBox(box, nullptr);
    auto range = [](float lo, float hi, int32_t& first, int32_t& last) {
        const int32_t top = int32_t(hi);
        const int32_t bottom = std::min(int32_t(lo + 0.5f), top);
        const int32_t span = top - bottom;
        last = span < 2 ? top + 1 : top;
        first = span < 3 ? bottom - 1 : bottom;
    };
    int32_t x0, x1, y0, y1;
    range(b.minX, b.maxX, x0, x1);
    range(b.minY, b.maxY, y0, y1);
    MapEditJournal* journal = installedJournal;
    const bool records = journal && journal->recordsEdits();
    const bool restores = journal && journal->writesRestores();
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            if (!tileInside(x, y) || !terrainTypeTable[terrainAt(x, y) % kTerrainTypeCount].obstacleGround) continue;
            saveTileOnce(*this, journal, restores, x, y);
            setTileTerrain(x, y, type);
            if (records) journal->postTileTerrain(x, y, type);
        }
    recomputeProximity(std::max(x0, 0), std::min(x1, tileRowLength - 1), std::max(y0, 0),
                       std::min(y1, tileRows - 1));
    // The cell at the box's centre (the square cell of a split square) links
    // again with its eight neighbours and its alternate cell.
    MapCell* c = &cellGrid.cellAtTile(int32_t((b.minX + b.maxX) * 0.5f + 0.5f), int32_t((b.minY + b.maxY) * 0.5f + 0.5f));
    if (!c->isStoreyCell() && c->alternate >= 0 && uint32_t(c->alternate) < c->number &&
        uint32_t(c->alternate) < cellGrid.size())
        c = &cellGrid[uint32_t(c->alternate)];
    const std::set<uint32_t> none;
    relinkCell(*c, &none, false, true);
}

CraterResult BattleMap::makeCrater(const Vec3& p, float diameter) {
    CraterResult result;
    if (!(diameter > 0.0f) || !std::isfinite(diameter) || !std::isfinite(p.x) || !std::isfinite(p.y)) return result;
    const float r = diameter * 0.5f;
    const float s = inverseSpacing;
    // Clamped before truncating: a far point must not overflow the conversion.
    auto clampSample = [](float v, int32_t n) { return std::max(1, int32_t(std::clamp(v, 1.0f, float(n - 2)))); };
    const int32_t x0 = clampSample((p.x - r) * s + 0.99f, samplesX);
    const int32_t x1 = clampSample((p.x + r) * s, samplesX);
    const int32_t y0 = clampSample((p.y - r) * s + 0.99f, samplesY);
    const int32_t y1 = clampSample((p.y + r) * s, samplesY);
    MapEditJournal* journal = installedJournal;
    const bool replay = journal && journal->replayingToTurnEnd();
    auto distance = [&](int32_t i, int32_t j) {
        const float dx = float(i) * spacing - p.x, dy = float(j) * spacing - p.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    auto craterable = [&](int32_t i, int32_t j) {
        return tileInside(i, j) && terrainTypeTable[terrainAt(i, j) % kTerrainTypeCount].craterable != 0;
    };
    if (!replay) {
        int32_t n = 0, k = 0;
        for (int32_t i = x0; i <= x1; ++i)
            for (int32_t j = y0; j <= y1; ++j) {
                if (!(distance(i, j) < r)) continue;
                ++n;
                if (craterable(i, j) && terrainAt(i, j) != kCraterGround) ++k;
            }
        if (n == 0) return result;
        if (journal && journal->recordsEdits()) journal->postCrater(p, diameter);
        result.decal = n > 2 ? k >= (n + 1) / 2 : k == n;
    }
    result.dug = true;
    const bool restores = journal && journal->writesRestores();
    const double g = placingCraters ? groundFactor : (journal ? journal->groundFactor() : 0.0f);
    const float f = static_cast<float>(0.4 - 0.25 * g);
    std::set<uint32_t> cratered;  // cells with newly cratered tiles
    for (int32_t i = x0; i <= x1; ++i)
        for (int32_t j = y0; j <= y1; ++j) {
            const float d = distance(i, j);
            if (!(d < r) || !craterable(i, j)) continue;
            const float depth = std::sqrt(r * r - d * d) * f;
            saveTileOnce(*this, journal, restores, i, j);
            auto mark = sampleMarks.find({i, j});
            if (mark == sampleMarks.end()) {
                setTileTerrain(i, j, kCraterGround);
                setSampleHeight(i, j, sampleHeight(i, j) - depth);
                sampleMarks[{i, j}] = depth;
                if (!replay) cratered.insert(cellGrid.cellAtTile(i, j).number);
            } else if (terrainAt(i, j) == kCraterGround && depth > mark->second) {
                setSampleHeight(i, j, sampleHeight(i, j) - (depth - mark->second));
                mark->second = depth;
            }
        }
    regionChanged(x0, y0, x1, y1, false, result.decal, !replay);
    if (result.decal) addDecal(p, 1, nullptr, "crater", 1, 0.0f, 0.0f, 1.0f, 1.0f, diameter, diameter);
    for (uint32_t n : cratered) reevaluateCellTerrain(cellGrid[n], kCraterGround, 0.1f);
    return result;
}

void BattleMap::applyTileRestore(const TileRestore& r) {
    // The record comes from another machine's journal: only samples on the grid.
    if (r.x < 0 || r.y < 0 || r.x >= samplesX || r.y >= samplesY) return;
    if (!std::isfinite(r.height)) return;
    setSampleHeight(r.x, r.y, r.height);
    if (r.terrain < kTerrainTypeCount) setTileTerrain(r.x, r.y, r.terrain);
    regionChanged(r.x, r.y, r.x, r.y, false, false, false);
    // The cell's terrain is left as the turn's computation left it: a replay to
    // the turn's end restores the tiles, digs the same craters again without
    // re-evaluating cells, and so ends with the cells the live run ended with.
    if (r.craterDepth > 0.0f)
        sampleMarks[{r.x, r.y}] = r.craterDepth;
    else
        sampleMarks.erase({r.x, r.y});
}

void BattleMap::setTreeFallAt(float x, float y, float fraction) {
    MapTree* chosen = nullptr;
    float best = 0.0f;
    for (const auto& t : trees) {
        const float dx = t->position.x - x, dy = t->position.y - y;
        const float d = dx * dx + dy * dy;
        if (d < 0.1f) {
            chosen = t.get();
            break;
        }
        if (!chosen || d < best) {
            chosen = t.get();
            best = d;
        }
    }
    // The fraction comes from a journal record: a value that is not a number
    // leaves the tree standing.
    if (chosen) chosen->setFallFraction(std::isnan(fraction) ? 0.0f : fraction);
}

void BattleMap::lowerHeightsTo(const std::set<std::pair<int32_t, int32_t>>& samples, float z) {
    for (const auto& [x, y] : samples)
        if (x >= 0 && y >= 0 && x < samplesX && y < samplesY) setSampleHeight(x, y, std::min(sampleHeight(x, y), z));
}
