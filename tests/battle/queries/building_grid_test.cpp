// The battle's lookups of a building by position read the standing houses
// through a ground index; on the village they answer what a walk of every
// standing house answers: across each house and its balconies in half-metre
// steps (which cross the index's cell boundaries), at the map's edges and
// beyond, within a distance, and once a house has left the standing list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/queries/building_grid.h"
#include "map/battle_map.h"
#include "structures/building.h"

namespace {

// The walks the lookups made before the index.
Building* walkedGroundPoint(const Battle& b, float x, float y) {
    for (Building* h : b.standingBuildings) {
        const Sphere s = h->boundingSphere();
        const Vec3 d = Vec3(x, y, h->position.z) - s.centre;
        if (d.dot(d) > s.radius * s.radius) continue;
        if (h->containsPoint(false, x, y)) return h;
    }
    return nullptr;
}

Building* walkedStoreyPoint(const Battle& b, const Vec3& point, bool preferContaining) {
    Building* candidate = nullptr;
    for (Building* h : b.standingBuildings) {
        Vec3 exact = point;
        if (!preferContaining) {
            if (h->containsPointAtStorey(exact, false)) return h;
            continue;
        }
        Vec3 clamped = point;
        if (!h->containsPointAtStorey(clamped, true)) continue;
        candidate = h;
        if (h->containsPointAtStorey(exact, false)) return h;
    }
    return candidate;
}

bool walkedWithin(const Battle& b, const Vec3& point, float distance) {
    for (const Building* h : b.standingBuildings)
        if (h && h->footprintBox.distanceTo(point) <= distance) return true;
    return false;
}

class BuildingGridVillage : public battletest::BattleWithDataFixture {
protected:
    // Every lookup at the point answers as the walk does, and the index
    // offers every house whose footprint or balconies hold it.
    void expectSameAt(const Battle& b, float x, float y, const std::string& what) {
        const float ground = b.map->heightAt(x, y);
        EXPECT_EQ(b.buildingAtGroundPoint(false, x, y), walkedGroundPoint(b, x, y)) << what;
        for (const float above : {1.0f, 4.0f, 7.5f}) {
            const Vec3 p(x, y, ground + above);
            for (const bool prefer : {false, true})
                EXPECT_EQ(b.buildingAtPoint(p, prefer), walkedStoreyPoint(b, p, prefer)) << what << " at " << above;
        }
        for (const float d : {0.0f, 0.5f, 3.0f, 12.0f}) {
            const Vec3 p(x, y, ground);
            EXPECT_EQ(b.isBuildingWithin(p, d), walkedWithin(b, p, d)) << what << " within " << d;
        }
        std::vector<uint32_t> near;
        standingBuildingsNear(b, AreaRect::around(x, y, 0.0f), near);
        EXPECT_TRUE(std::is_sorted(near.begin(), near.end())) << what;
        for (uint32_t i = 0; i < b.standingBuildings.size(); ++i) {
            const Building* h = b.standingBuildings[i];
            if (!h->containsPoint(x, y) && !h->containsPoint(true, x, y)) continue;
            EXPECT_TRUE(std::binary_search(near.begin(), near.end(), i)) << what << ": house " << i;
        }
    }
    // Across the house and a little beyond, in half metres.
    void sweepHouse(const Battle& b, const Building& h) {
        const AreaRect r = buildingArea(h);
        for (float y = std::floor(r.minY) - 1.0f; y <= r.maxY + 1.0f; y += 0.5f)
            for (float x = std::floor(r.minX) - 1.0f; x <= r.maxX + 1.0f; x += 0.5f)
                expectSameAt(b, x, y, "house " + std::to_string(h.index) + " at " + std::to_string(x) + ", " +
                                          std::to_string(y));
    }
};

TEST_F(BuildingGridVillage, LookupsAnswerAsTheWalkOfEveryStandingHouse) {
    Battle& b = make(kStartPlaceholderRow);
    if (!setUpVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b.standingBuildings.empty());
    for (const Building* h : b.standingBuildings) sweepHouse(b, *h);

    // The map's corners and edges, and well beyond them.
    const float w = float(b.map->tileRowLength), hgt = float(b.map->tileRows);
    const struct {
        const char* what;
        float x, y;
    } edges[] = {
        {"the low corner", 0.0f, 0.0f},        {"the far corner", w, hgt},
        {"the low edge", w / 2, 0.0f},         {"the far edge", w, hgt / 2},
        {"beyond the low corner", -30.0f, -30.0f}, {"beyond the far corner", w + 30.0f, hgt + 30.0f},
        {"far beyond", 1e6f, -1e6f},
    };
    for (const auto& e : edges) expectSameAt(b, e.x, e.y, e.what);
}

TEST_F(BuildingGridVillage, AHouseLeavingTheStandingListIsNoLongerAnswered) {
    Battle& b = make(kStartPlaceholderRow);
    if (!setUpVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_GE(b.standingBuildings.size(), 2u);
    Building* gone = b.standingBuildings[b.standingBuildings.size() / 2];
    const Vec3 inside = (gone->corners[0] + gone->corners[2]) * 0.5f;
    ASSERT_EQ(b.buildingAtGroundPoint(false, inside.x, inside.y), gone);
    b.standingBuildings.erase(std::find(b.standingBuildings.begin(), b.standingBuildings.end(), gone));
    EXPECT_EQ(b.buildingAtGroundPoint(false, inside.x, inside.y), walkedGroundPoint(b, inside.x, inside.y));
    EXPECT_NE(b.buildingAtGroundPoint(false, inside.x, inside.y), gone);
    // The houses after it moved up the list: each is still found at its place.
    for (const Building* h : b.standingBuildings) sweepHouse(b, *h);
    b.standingBuildings.push_back(gone);
    EXPECT_EQ(b.buildingAtGroundPoint(false, inside.x, inside.y), walkedGroundPoint(b, inside.x, inside.y));
}

}  // namespace
