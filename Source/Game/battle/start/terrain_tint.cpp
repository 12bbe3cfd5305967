// The ground's tint, rebuilt when something asked for it and no more often than
// every 125 ms of wall-clock time: the objectives the local player is shown,
// his side's set-up zones and the highlighted cells, each multiplied into the
// terrain's colours over the tiles of its 8 m squares. Every 16 m terrain
// patch a tinted square touches keeps enough detail for the tint's edges.
#include <map>
#include <utility>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battle/start/terrain_tint.h"
#include "journal/battle_environment.h"

namespace {

constexpr int32_t kTilesPerSquare = 8;
constexpr int32_t kTilesPerPatch = 16;
constexpr int32_t kHighlightDetail = 4;

class TintPainter {
public:
    explicit TintPainter(BattleMap& m) : map(m) {}

    // Multiplies the square's tiles (trim 1 leaves its last row and column out);
    // with `only` just the tiles whose cell it is.
    void tintSquare(int32_t sx, int32_t sy, const MapCell* only, int32_t trim, const TintColour& c) {
        if (sx < 0 || sy < 0 || sx >= map.cellsPerRow || sy >= map.cellRows) return;
        for (int32_t ty = sy * kTilesPerSquare + kTilesPerSquare - 1 - trim; ty >= sy * kTilesPerSquare; --ty)
            for (int32_t tx = sx * kTilesPerSquare; tx <= sx * kTilesPerSquare + kTilesPerSquare - 1 - trim; ++tx) {
                if (!map.tileInside(tx, ty)) continue;
                if (only && &map.cellGrid.cellAtTile(tx, ty) != only) continue;
                map.multiplyDraftShade(tx, ty, c.r, c.g, c.b);
            }
        ++touched[{sx / 2, sy / 2}];
    }

    // Raises the least detail of every touched patch and forgets them: a patch
    // with few tinted squares shows their edges in full detail.
    void markTouched(bool alwaysFull) {
        for (const auto& [patch, count] : touched)
            map.raiseMinLodAtSample(kTilesPerPatch * patch.first, kTilesPerPatch * patch.second,
                                    alwaysFull || count < 4 ? kHighlightDetail : 1);
        touched.clear();
    }

private:
    BattleMap& map;
    std::map<std::pair<int32_t, int32_t>, int32_t> touched;
};

}  // namespace

TerrainTintRefresh Battle::refreshTerrainTint() {
    if (!redrawRequested) return TerrainTintRefresh::Clean;
    const uint32_t now = battleEnv().wallClock();
    if (lastTintRefreshMs && now < *lastTintRefreshMs + kTintRefreshIntervalMs) return TerrainTintRefresh::TooSoon;
    lastTintRefreshMs = now;
    redrawRequested = 0;
    if (!map) return TerrainTintRefresh::Rebuilt;
    BattleMap& m = *map;
    // Built aside and written where it changed: most rebuilds end with the
    // tint they began with, and the patches it did not change keep their meshes.
    m.beginShadeDraft();
    TintPainter painter(m);
    const uint32_t localSide = battleEnv().localSide();

    // The scenario editor's preview always shows the objectives.
    if (objectiveTint && (objectiveOverlay || phaseRow().kind == 0)) {
        for (uint32_t side = 0; side < 2; ++side) {
            for (uint32_t index = 15; index-- > 0;) {
                const auto* squares = objectiveTint->tintedSquares(side, index);
                if (!squares) continue;
                const TintColour& c = side == localSide ? kOwnObjectiveTint : kOtherObjectiveTint;
                for (const auto& [x, y] : *squares) painter.tintSquare(int32_t(x), int32_t(y), nullptr, 0, c);
            }
            painter.markTouched(false);
        }
    }

    // Only the local side's set-up zones: keys 3s + 1 .. 3s + 3.
    const int32_t firstKey = 3 * int32_t(localSide) + 1;
    for (auto it = m.zones.lower_bound(firstKey); it != m.zones.end() && it->first < firstKey + 3; ++it)
        if (it->first >= 1 && it->first <= 6)
            for (const auto& [x, y] : it->second.cells)
                painter.tintSquare(x, y, nullptr, 0, kZoneTints[size_t(it->first - 1)]);
    painter.markTouched(false);

    for (size_t i = 0; i < 3; ++i) {
        const MapCell* cell = highlightedCells[i];
        if (!cell) continue;
        // A square split between a building and the ground around it shows only
        // the highlighted part.
        painter.tintSquare(cell->cellX, cell->cellY, cell->isSplit() ? cell : nullptr, 1, kHighlightTints[i]);
    }
    painter.markTouched(true);
    m.commitShadeDraft();
    return TerrainTintRefresh::Rebuilt;
}
