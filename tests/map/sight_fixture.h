// Maps for the sight tests and benchmarks: rolling ground with woods of several
// kinds and trees standing in the wooded cells, all drawn from a seeded generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/terrain_types.h"

namespace sightfix {

// A tree as the sight test sees it: a trunk-and-crown capsule in a bounding sphere.
struct SightTree : CellCoverObject {
    Sphere bounds;
    Capsule body;
    float seeThrough = 0.3f;
    float fall = 0.0f;

    SightTree(const Vec3& foot, float height, float crownRadius, float a, float f) : seeThrough(a), fall(f) {
        body = Capsule(foot, Vec3(0.0f, 0.0f, height), crownRadius);
        bounds = Sphere(foot + Vec3(0.0f, 0.0f, 0.5f * height), 0.5f * height + crownRadius);
    }
    float protection() const override { return 0.2f; }
    bool sightShape(Sphere& s, Capsule& c, float& a, float& f) const override {
        s = bounds;
        c = body;
        a = seeThrough;
        f = fall;
        return true;
    }
};

// A question from a to b with nothing but the ends and the line.
inline SightQuery lineQuery(const Vec3& a, const Vec3& b) {
    SightQuery q;
    q.a.point = a;
    q.b.point = b;
    q.line = Line::fromPoints(a, b);
    return q;
}

struct SightMap {
    std::unique_ptr<BattleMap> map;
    std::vector<std::unique_ptr<SightTree>> trees;

    void addTree(MapCell& cell, const Vec3& foot, float height, float radius, float a, float f) {
        if (cell.coverObjectCount >= 3) return;
        trees.push_back(std::make_unique<SightTree>(foot, height, radius, a, f));
        cell.coverObjects[cell.coverObjectCount++] = trees.back().get();
    }
};

// Rolling ground (a few seeded waves, up to about 12 m of relief) with dirt and
// grass, a quarter of the squares wooded (crops, tall grass, brush, marsh, forest)
// and up to three trees in each wooded cell.
inline SightMap makeSightMap(int32_t blocks, uint32_t seed) {
    SightMap s;
    s.map = std::make_unique<BattleMap>(blocks, blocks, nullptr);
    BattleMap& m = *s.map;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float phase[4], freq[4];
    for (int i = 0; i < 4; ++i) {
        phase[i] = unit(rng) * 6.2832f;
        freq[i] = 0.01f + 0.03f * unit(rng);
    }
    for (int32_t j = 0; j < m.samplesY; ++j)
        for (int32_t i = 0; i < m.samplesX; ++i) {
            const float x = float(i), y = float(j);
            const float h = 4.0f * std::sin(freq[0] * x + phase[0]) + 3.0f * std::sin(freq[1] * y + phase[1]) +
                            2.0f * std::sin(freq[2] * (x + y) + phase[2]) + 1.0f * std::sin(freq[3] * (x - y) + phase[3]);
            m.setSampleHeight(i, j, 10.0f + h);
        }
    const uint32_t woods[] = {1, 14, 62, 76, 101, 104};
    for (int32_t cy = 0; cy < m.cellRows; ++cy)
        for (int32_t cx = 0; cx < m.cellsPerRow; ++cx) {
            const uint32_t r = rng() % 100;
            m.fillSquare(cx, cy, r < 75 ? ((r & 1) ? uint32_t(kTerrainDirt) : uint32_t(kTerrainGrass)) : woods[r % 6]);
        }
    m.cellGrid.createSquareCells();
    m.computeCellGroundLevels();
    for (int32_t cy = 0; cy < m.cellRows; ++cy)
        for (int32_t cx = 0; cx < m.cellsPerRow; ++cx) {
            MapCell& c = m.cellGrid[uint32_t(cy * m.cellsPerRow + cx)];
            if (terrainTypeTable[c.terrain].vegetationHeight == 0.0f) continue;
            const uint32_t n = rng() % 4;
            for (uint32_t k = 0; k < n; ++k) {
                const float x = 8.0f * cx + 1.0f + 6.0f * unit(rng), y = 8.0f * cy + 1.0f + 6.0f * unit(rng);
                const float fall = (rng() % 4 == 0) ? 0.5f : 0.0f;
                s.addTree(c, Vec3(x, y, m.heightAt(x, y)), 6.0f + 8.0f * unit(rng), 1.0f + 1.5f * unit(rng),
                          0.3f + 0.5f * unit(rng), fall);
            }
        }
    return s;
}

}  // namespace sightfix
