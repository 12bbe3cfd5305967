#include "battle/queries/building_grid.h"

#include <algorithm>

#include "battle/battle.h"
#include "core/math/shape.h"
#include "structures/building.h"

namespace {

// A house is filed under a few cells; a point lookup reads one.
constexpr float kBuildingGridCell = 16.0f;
constexpr float kBuildingAreaMargin = 1.0f;

// One index, for the battle last asked about (the battle runs on one
// thread). The standing list it was made from is kept to check it against.
struct KeptBuildingGrid {
    const Battle* battle = nullptr;
    std::vector<Building*> standing;
    AreaGrid grid;
};

KeptBuildingGrid& kept() {
    static KeptBuildingGrid k;
    return k;
}

void widen(AreaRect& r, const Vec3& p) {
    r.minX = std::min(r.minX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxX = std::max(r.maxX, p.x);
    r.maxY = std::max(r.maxY, p.y);
}

}  // namespace

AreaRect buildingArea(const Building& b) {
    AreaRect r{b.corners[0].x, b.corners[0].y, b.corners[0].x, b.corners[0].y};
    for (const Vec3& c : b.corners) widen(r, c);
    for (const OrientedBox* box : {&b.footprintBox, &b.balconyBox, &b.hitBox}) {
        Vec3 c[8];
        box->corners(c);
        for (const Vec3& p : c) widen(r, p);
    }
    // Balconies stand out of the sides by the margin, whether or not the
    // house has any yet.
    const float m = kBuildingAreaMargin + std::max(float(b.margin), 0.0f);
    return {r.minX - m, r.minY - m, r.maxX + m, r.maxY + m};
}

void standingBuildingsNear(const Battle& battle, const AreaRect& area, std::vector<uint32_t>& out) {
    KeptBuildingGrid& k = kept();
    const std::vector<Building*>& standing = battle.standingBuildings;
    if (k.battle != &battle || k.standing != standing) {
        k.battle = &battle;
        k.standing = standing;
        std::vector<AreaRect> rects;
        rects.reserve(standing.size());
        for (const Building* b : standing) rects.push_back(b ? buildingArea(*b) : AreaRect{});
        k.grid.build(rects, kBuildingGridCell);
    }
    k.grid.collect(area, out);
}

void forgetBuildingGrid(const Battle& battle) {
    KeptBuildingGrid& k = kept();
    if (k.battle != &battle) return;
    k.battle = nullptr;
    k.standing.clear();
    k.grid.clear();
}
