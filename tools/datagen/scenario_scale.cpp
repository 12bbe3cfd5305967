#include "scenario_scale.h"

#include <cmath>
#include <map>

#include "map/map_random.h"
#include "scenario_forces.h"
#include "scenario_maps.h"

namespace datagen {
namespace {

// Squares on either side of a seam over which the two tiles' heights are eased
// toward their common edge: the edges of a map seldom agree, and a step of a few
// metres from one square to the next would be a cliff no one can climb.
constexpr int32_t kSeamBandSquares = 12;

struct Tile {
    int32_t index = 0;           // its AI group too
    int32_t squaresX = 0, squaresY = 0;  // offset in squares
};

// Heights of the tiled window in metres, tile by tile from the one map's grid.
std::vector<float> tiledHeights(const ScenarioMap& one, int32_t tiles) {
    const int32_t w = one.block.width, h = one.block.height, W = w * tiles;
    std::vector<float> metres(size_t(W) * size_t(h * tiles));
    for (int32_t J = 0; J < h * tiles; ++J)
        for (int32_t I = 0; I < W; ++I)
            metres[size_t(J) * size_t(W) + size_t(I)] =
                float(one.grid->heightAt(one.block.x + I % w, one.block.y + J % h)) / 10.0f;
    return metres;
}

// Eases the heights on both sides of every seam to the mean of the two edge
// squares, the pull fading over the band: the two squares at a seam end level
// and no slope grows steeper than half the edges' difference over the band.
// Columns first, then rows on the result, so that the corners where four tiles
// meet agree as well.
void easeSeams(std::vector<float>& metres, int32_t W, int32_t H, int32_t tileW, int32_t tileH) {
    auto at = [&](int32_t i, int32_t j) -> float& { return metres[size_t(j) * size_t(W) + size_t(i)]; };
    auto pull = [](int32_t d) { return 0.5f * (1.0f + std::cos(3.14159265f * float(d) / float(kSeamBandSquares))); };
    const int32_t band = std::min(kSeamBandSquares, std::min(tileW, tileH) / 2);
    for (int32_t seam = tileW; seam < W; seam += tileW)
        for (int32_t j = 0; j < H; ++j) {
            const float west = at(seam - 1, j), east = at(seam, j), mean = 0.5f * (west + east);
            for (int32_t d = 0; d < band; ++d) {
                at(seam - 1 - d, j) += (mean - west) * pull(d);
                at(seam + d, j) += (mean - east) * pull(d);
            }
        }
    for (int32_t seam = tileH; seam < H; seam += tileH)
        for (int32_t i = 0; i < W; ++i) {
            const float south = at(i, seam - 1), north = at(i, seam), mean = 0.5f * (south + north);
            for (int32_t d = 0; d < band; ++d) {
                at(i, seam - 1 - d) += (mean - south) * pull(d);
                at(i, seam + d) += (mean - north) * pull(d);
            }
        }
}

// The one map's squares, buildings, bridges and flavor objects laid on every
// tile; the heights eased at the seams and pinned; the camera views over the
// whole window.
std::unique_ptr<ScenarioMap> tileMap(const ScenarioMap& one, int32_t tiles, const std::vector<Tile>& layout) {
    const int32_t w = one.block.width, h = one.block.height, W = w * tiles, H = h * tiles;
    auto map = std::make_unique<ScenarioMap>();
    map->name = one.name;
    map->title = one.title + " (" + std::to_string(tiles) + " x " + std::to_string(tiles) + ")";
    map->grid = std::make_unique<ElevationGrid>();
    MapBlock& block = map->block;
    block.x = one.block.x, block.y = one.block.y, block.width = W, block.height = H;
    block.squares.resize(size_t(W) * size_t(H));
    for (int32_t J = 0; J < H; ++J)
        for (int32_t I = 0; I < W; ++I)
            block.squares[size_t(J) * size_t(W) + size_t(I)] = one.block.squares[size_t(J % h) * size_t(w) + size_t(I % w)];
    for (const Tile& t : layout) {
        for (PlacedBuilding b : one.block.buildings) {
            b.x += 2 * t.squaresX;  // buildings stand in 4 m units
            b.y += 2 * t.squaresY;
            b.updateBox();
            block.buildings.push_back(std::move(b));
        }
        for (BridgeRecord b : one.block.bridges) {
            b.x += t.squaresX, b.y += t.squaresY;
            block.bridges.push_back(b);
        }
        for (FlavorObjectRecord f : one.block.flavorObjects) {
            f.x += 8 * t.squaresX, f.y += 8 * t.squaresY;
            block.flavorObjects.push_back(f);
        }
    }
    std::vector<float> metres = tiledHeights(one, tiles);
    easeSeams(metres, W, H, w, h);
    for (int32_t J = 0; J < H; ++J)
        for (int32_t I = 0; I < W; ++I) {
            const float m = std::fmax(5.0f, std::fmin(999.0f, metres[size_t(J) * size_t(W) + size_t(I)]));
            map->grid->setHeight(block.x + I, block.y + J, uint16_t(std::lround(m * 10.0f)));
            map->grid->setPin(block.x + I, block.y + J, true, false);
        }
    map->grid->start(ElevationRegion{block.x, block.y, W, H});
    map->grid->run(false);
    // As the one map's views: from high over the south and north edges at the middle.
    auto metresAt = [&](int32_t I, int32_t J) { return metres[size_t(J) * size_t(W) + size_t(I)]; };
    float southTop = 0.0f, northTop = 0.0f;
    for (int32_t I = 0; I < W; ++I) {
        southTop = std::fmax(southTop, metresAt(I, 0));
        northTop = std::fmax(northTop, metresAt(I, H - 1));
    }
    const float middle = metresAt(W / 2, H / 2), Wm = float(W) * 8.0f, Hm = float(H) * 8.0f;
    constexpr float kViewRise = 90.0f;
    const float views[12] = {Wm / 2, -40, southTop + kViewRise, Wm / 2, Hm / 2, middle,
                             Wm / 2, Hm + 40, northTop + kViewRise, Wm / 2, Hm / 2, middle};
    for (int k = 0; k < 12; ++k) block.cameraViews[k] = views[k];
    return map;
}

// ---- Forces ----

// A copy of a roster tree for another tile: registered under fresh ids, fresh
// seeds, placed as far over as the tile lies, in the tile's AI group. Mounted
// placements name their vehicle by record id, so the old ids are mapped to the
// new ones for a second pass.
void retagCopy(RosterRecord& r, const Tile& t, MapRandom& rng, std::map<uint64_t, uint64_t>& newIds,
               const RosterRecord& source) {
    RosterRecordRegistry& registry = RosterRecordRegistry::instance();
    const uint64_t id = registry.nextId();
    if (registry.enter(id, r)) r.id = id;
    newIds[source.id] = r.id;
    r.seed = rng.next();
    r.setupSeed = rng.next();
    r.placement.x += 8.0f * float(t.squaresX);
    r.placement.y += 8.0f * float(t.squaresY);
    for (SetupOrder& order : r.setupOrders) {
        order.placement.x += 8.0f * float(t.squaresX);
        order.placement.y += 8.0f * float(t.squaresY);
    }
    r.groupBytes[2] = uint8_t(t.index);
    for (size_t k = 0; k < r.children.size() && k < source.children.size(); ++k)
        retagCopy(*r.children[k], t, rng, newIds, *source.children[k]);
}

void remapMounts(RosterRecord& r, const std::map<uint64_t, uint64_t>& newIds) {
    if (r.placement.mode == 2) {
        const auto found = newIds.find(r.placement.auxB);
        if (found != newIds.end()) r.placement.auxB = uint32_t(found->second);
    }
    for (auto& c : r.children) remapMounts(*c, newIds);
}

void copyForces(ForcesBlock& forces, const std::vector<Tile>& layout, MapRandom& rng) {
    for (auto& roster : forces.rosters) {
        const size_t originals = roster.size();
        for (const Tile& t : layout) {
            if (t.index == 0) continue;  // the first tile keeps the records as they are
            for (size_t k = 0; k < originals; ++k) {
                const RosterRecord& source = *roster[k];
                auto copy = std::make_unique<RosterRecord>(source, nullptr);
                std::map<uint64_t, uint64_t> newIds;
                retagCopy(*copy, t, rng, newIds, source);
                remapMounts(*copy, newIds);
                roster.push_back(std::move(copy));
            }
        }
    }
}

// ---- Objectives and plans ----

using SquareCell = std::pair<uint32_t, uint32_t>;

// Where each tile's copy of an objective lies: per side and tile, the slot of
// every objective of the one map.
using ObjectiveSlots = std::vector<std::map<int32_t, int32_t>>;

// Every objective of a side again for each further tile, in the free slots;
// false when the slots run out.
bool copyObjectives(MissionData& mission, const std::vector<Tile>& layout, ObjectiveSlots (&slots)[2]) {
    for (int side = 0; side < 2; ++side) {
        auto& objectives = mission.objectives[side];
        std::vector<int32_t> used;
        for (int32_t k = 0; k < int32_t(std::size(objectives)); ++k)
            if (!objectives[k].area.empty()) used.push_back(k);
        int32_t next = used.empty() ? 0 : used.back() + 1;
        slots[side].assign(layout.size(), {});
        for (const Tile& t : layout)
            for (int32_t k : used) {
                if (t.index == 0) {
                    slots[side][0][k] = k;
                    continue;
                }
                if (next >= int32_t(std::size(objectives))) return false;
                slots[side][size_t(t.index)][k] = next;
                MissionObjective& o = objectives[next++];
                o.kind = objectives[k].kind, o.knowledge = objectives[k].knowledge, o.points = objectives[k].points;
                o.name = objectives[k].name;
                o.area.clear();
                for (const SquareCell& c : objectives[k].area)
                    o.area.insert({c.first + uint32_t(t.squaresX), c.second + uint32_t(t.squaresY)});
            }
    }
    return true;
}

CellSet shifted(const CellSet& s, const Tile& t) {
    CellSet out;
    out.id = s.id;
    for (const auto& [x, y] : s.cells) out.cells.insert({x + t.squaresX, y + t.squaresY});
    return out;
}

// Each plan set's group 0 becomes the plan of every tile's group, moved onto its
// tile (the default scenarios give every unit to group 0); a step that waits
// for a group or an objective waits for the same tile's.
void copyPlans(AiPlanData& plans, const std::vector<Tile>& layout, const ObjectiveSlots (&slots)[2]) {
    for (int side = 0; side < 2; ++side)
        for (AiPlanSet& set : plans.sets[side]) {
            if (set.groups.empty()) continue;
            const std::vector<AiPlan> steps = set.groups[0];
            set.groups.assign(layout.size(), {});
            for (const Tile& t : layout)
                for (AiPlan step : steps) {
                    step.destination = shifted(step.destination, t);
                    step.targetArea = shifted(step.targetArea, t);
                    step.facingX += t.squaresX;
                    step.facingY += t.squaresY;
                    if (step.waitsForTrigger && !step.trigger.isObjective) step.trigger.index += t.index;
                    if (step.waitsForTrigger && step.trigger.isObjective) {
                        const auto& tileSlots = slots[side][size_t(t.index)];
                        const auto found = tileSlots.find(step.trigger.index);
                        if (found != tileSlots.end()) step.trigger.index = found->second;
                    }
                    set.groups[size_t(t.index)].push_back(std::move(step));
                }
        }
}

}  // namespace

int32_t scenarioTilesPerSide(int32_t scale) {
    for (int32_t k = 1; k <= kMaxScenarioTilesPerSide; ++k)
        if (k * k == scale) return k;
    return 0;
}

ScaledScenario writeScaledScenario(const std::string& name, int32_t scale, uint32_t seed,
                                   const std::filesystem::path& path) {
    ScaledScenario out;
    const int32_t tiles = scenarioTilesPerSide(scale);
    if (tiles == 0) {
        out.error = "the scale must be a square number of tiles up to " +
                    std::to_string(kMaxScenarioTilesPerSide * kMaxScenarioTilesPerSide);
        return out;
    }
    installGeneratedForceTables();
    auto one = buildScenarioMap(name);
    if (!one) {
        out.error = "no default scenario \"" + name + "\"";
        return out;
    }
    MissionData mission;
    ScenarioSetup setup;
    if (!describeScenarioSetup(name, *one, mission, setup)) {
        out.error = "no set-up for \"" + name + "\"";
        return out;
    }
    const int64_t squares = int64_t(one->block.width) * tiles * int64_t(one->block.height) * tiles;
    if (squares > kMaxBattlefieldSquares ||
        one->block.x + one->block.width * tiles > ElevationGrid::kSize ||
        one->block.y + one->block.height * tiles > ElevationGrid::kSize) {
        out.error = "the tiled map is larger than the largest battlefield";
        return out;
    }
    std::vector<Tile> layout;
    for (int32_t ty = 0; ty < tiles; ++ty)
        for (int32_t tx = 0; tx < tiles; ++tx)
            layout.push_back(Tile{int32_t(layout.size()), tx * one->block.width, ty * one->block.height});
    ObjectiveSlots objectiveSlots[2];
    if (!copyObjectives(mission, layout, objectiveSlots)) {
        out.error = "more objectives than a side can hold";
        return out;
    }
    // The first tile's records stay in AI group 0; each further tile's copies
    // take its index as their group.
    MapRandom rng(seed * 0x2C1B3C6Du + 0x51u);
    copyForces(setup.forces, layout, rng);
    copyPlans(setup.plans, layout, objectiveSlots);
    auto map = tileMap(*one, tiles, layout);
    if (!writeScenarioFile(path, *map, mission, setup)) {
        out.error = "could not write " + path.string();
        return out;
    }
    out.ok = true;
    out.tilesPerSide = tiles;
    out.widthMetres = map->block.width * 8;
    out.heightMetres = map->block.height * 8;
    return out;
}

}  // namespace datagen
