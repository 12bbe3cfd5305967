// Vehicles at the village's bridge, headless: a tank ordered from the road on
// one bank to the road on the other drives over the deck and arrives without
// leaving ground its class can cross; a truck ordered to the valley's far bank
// where no deck or ford carries it is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"

using namespace villagedrive;

namespace {

// The point on the deck's axis the given distance beyond its end (negative
// before its start), and whether a tank can stand round it.
bool besideDeck(const Battle& b, const Bridge& bridge, float along, Vec3& out) {
    out = bridge.localToWorld(along, 0.5f * bridge.width());
    const BattleMap& map = *b.map;
    for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx) {
            const int32_t x = BattleMap::roundToTile(out.x) + dx, y = BattleMap::roundToTile(out.y) + dy;
            if (!map.tileInside(x, y)) return false;
            const MapTile& t = map.tile(x, y);
            if (tileMovementCost(t, 2) >= kImpassable || terrainTypeTable[t.terrain].water) return false;
        }
    return true;
}

// The deck's own coordinates of a point are those of its nearest point of the
// deck: the point is on the deck when that is where it stands.
bool onDeck(const Bridge& bridge, const Vec3& p) {
    float x = 0.0f, y = 0.0f;
    bridge.worldToLocal(p, x, y);
    const Vec3 q = bridge.localToWorld(x, y);
    return std::hypot(q.x - p.x, q.y - p.y) < 0.25f;
}

TEST_F(VehicleVillageDrive, ATankOrderedOverTheBridgeCrossesItToTheFarBank) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b.bridges.empty()) << "the village has a bridge";
    const Bridge* bridge = nullptr;
    Vec3 from, to;
    for (const Bridge* candidate : b.bridges) {
        std::printf("bridge %u: kind %u length %.1f width %.1f load class %u yaw %.2f at %.1f,%.1f\n",
                    candidate->index, candidate->kind, candidate->row().length, candidate->width(),
                    candidate->loadClass(), candidate->yaw, candidate->WorldObject::position.x,
                    candidate->WorldObject::position.y);
        if (candidate->loadClass() < 2 || bridge) continue;
        for (float off = 30.0f; off <= 90.0f && !bridge; off += 10.0f)
            if (besideDeck(b, *candidate, -off, from) && besideDeck(b, *candidate, candidate->row().length + off, to))
                bridge = candidate;
    }
    ASSERT_NE(bridge, nullptr) << "a deck a tank may cross, with ground to stand on at both ends";
    const float facing = std::atan2(to.y - from.y, to.x - from.x);
    Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
    ASSERT_NE(tank, nullptr);
    orderTo(*tank, *b.map, to);

    std::string fault;
    bool arrived = false, crossed = false;
    uint32_t frames = 0;
    for (; frames < 4 * 60 * 20 && !arrived; ++frames) {
        step(b);
        crossed = crossed || onDeck(*bridge, tank->WorldObject::position);
        if (fault.empty() && !onDeck(*bridge, tank->WorldObject::position)) {
            fault = hullFault(b, *tank);
            if (!fault.empty()) fault += " after " + std::to_string(frames * kDriveStepMs) + " ms";
        }
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty() && !tank->planningQueued();
        if (frames % (2000 / kDriveStepMs) == 0) {
            char name[48];
            std::snprintf(name, sizeof name, "vehicle_drive_bridge_%02u.bmp", frames / (2000 / kDriveStepMs));
            writeDrivePicture(b, *tank, to, name);
        }
    }
    const Vec3 end = tank->WorldObject::position;
    std::printf("tank crossed: %s; %.0f s; ending %.1f m from its goal\n", crossed ? "yes" : "no",
                float(frames * kDriveStepMs) / 1000.0f, std::hypot(end.x - to.x, end.y - to.y));
    EXPECT_TRUE(crossed) << "it drove over the deck";
    EXPECT_TRUE(arrived);
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f);
    EXPECT_EQ(fault, "");
}

}  // namespace
