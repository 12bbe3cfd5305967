#include "map/obstacles/obstacle_grid.h"

#include <algorithm>

#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"

namespace {

// Pieces are filed under about one map square each; a blast's reach spans a few.
constexpr float kObstacleGridCell = 8.0f;
constexpr float kObstacleAreaMargin = 1.0f;

// One index, for the map last asked about (the battle runs one map at a
// time, on one thread). It is checked against the map's list of pieces at
// each question, so a piece added, removed or replaced without a word is
// still found.
struct KeptObstacleGrid {
    const BattleMap* map = nullptr;
    std::vector<const LinearObstacle*> pieces;
    AreaGrid grid;
};

KeptObstacleGrid& kept() {
    static KeptObstacleGrid k;
    return k;
}

bool matches(const KeptObstacleGrid& k, const BattleMap& map) {
    if (k.map != &map || k.pieces.size() != map.obstacles.size()) return false;
    for (size_t i = 0; i < k.pieces.size(); ++i)
        if (k.pieces[i] != map.obstacles[i].get()) return false;
    return true;
}

const AreaGrid& gridFor(const BattleMap& map) {
    KeptObstacleGrid& k = kept();
    if (matches(k, map)) return k.grid;
    k.map = &map;
    k.pieces.clear();
    std::vector<AreaRect> rects;
    rects.reserve(map.obstacles.size());
    for (const auto& piece : map.obstacles) {
        k.pieces.push_back(piece.get());
        rects.push_back(piece ? obstacleArea(*piece) : AreaRect{});
    }
    k.grid.build(rects, kObstacleGridCell);
    return k.grid;
}

}  // namespace

AreaRect obstacleArea(const LinearObstacle& piece) {
    Vec3 c[8];
    piece.box.corners(c);
    AreaRect r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Vec3& p : c) {
        r.minX = std::min(r.minX, p.x);
        r.minY = std::min(r.minY, p.y);
        r.maxX = std::max(r.maxX, p.x);
        r.maxY = std::max(r.maxY, p.y);
    }
    return {r.minX - kObstacleAreaMargin, r.minY - kObstacleAreaMargin, r.maxX + kObstacleAreaMargin,
            r.maxY + kObstacleAreaMargin};
}

void obstaclesWithin(const BattleMap& map, const Vec3& point, float reach, std::vector<LinearObstacle*>& out) {
    out.clear();
    thread_local std::vector<uint32_t> near;
    gridFor(map).collect(AreaRect::around(point.x, point.y, reach), near);
    for (const uint32_t i : near) {
        LinearObstacle* piece = map.obstacles[i].get();
        if (piece && piece->box.distanceTo(point) <= reach) out.push_back(piece);
    }
}

void forgetObstacleGrid(const BattleMap& map) {
    KeptObstacleGrid& k = kept();
    if (k.map != &map) return;
    k.map = nullptr;
    k.pieces.clear();
    k.grid.clear();
}
