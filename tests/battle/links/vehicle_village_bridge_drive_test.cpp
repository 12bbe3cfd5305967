// One long drive of a tank, headless: from the road on the far side of the
// village, along it through the village, over the bridge and on to the far
// bank, 600 m and more; the hull never stands on ground its class cannot
// cross nor in a house, and it arrives. A picture every 2 s of game time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"

using namespace villagedrive;

namespace {

// Ground a tank can stand on all round the point, off the stream and the deck.
bool standingRoom(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx) {
            const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
            if (!map.tileInside(x, y)) return false;
            const MapTile& t = map.tile(x, y);
            if (tileMovementCost(t, 2) >= kImpassable || terrainTypeTable[t.terrain].water) return false;
        }
    return !onAnyDeck(b, p);
}

TEST_F(VehicleVillageDrive, ATankDrivesThroughTheVillageAndOverTheBridgeSixHundredMetres) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    // The bridge a tank may cross, the bank beyond it, and the road tile on
    // the village side farthest from that bank (within the map's road ring).
    const Bridge* bridge = nullptr;
    Vec3 nearEnd, farBank;
    for (const Bridge* candidate : b.bridges) {
        if (candidate->loadClass() < 2) continue;
        for (float off = 30.0f; off <= 90.0f && !bridge; off += 10.0f) {
            const Vec3 before = candidate->localToWorld(-off, 0.5f * candidate->width());
            const Vec3 after = candidate->localToWorld(candidate->row().length + off, 0.5f * candidate->width());
            if (!standingRoom(b, before) || !standingRoom(b, after)) continue;
            // The far bank is the end away from the village.
            const Vec3 middle = villageMiddle(b);
            const bool afterIsFar = std::hypot(after.x - middle.x, after.y - middle.y) >
                                    std::hypot(before.x - middle.x, before.y - middle.y);
            nearEnd = afterIsFar ? before : after;
            farBank = afterIsFar ? after : before;
            bridge = candidate;
        }
        if (bridge) break;
    }
    ASSERT_NE(bridge, nullptr) << "a deck a tank may cross, with ground at both ends";
    Vec3 from;
    float farthest = 0.0f;
    const BattleMap& map = *b.map;
    for (int32_t y = 0; y < map.tileRows; y += 2)
        for (int32_t x = 0; x < map.tileRowLength; x += 2) {
            const Vec3 p(float(x), float(y), 0.0f);
            if (!driveRoadTile(map, x, y) || !standingRoom(b, p)) continue;
            const float d = std::hypot(p.x - nearEnd.x, p.y - nearEnd.y);
            if (d > farthest && d < 700.0f) {
                farthest = d;
                from = p;
            }
        }
    ASSERT_GT(farthest, 450.0f) << "a road tile far enough from the bridge";
    const float facing = std::atan2(nearEnd.y - from.y, nearEnd.x - from.x);
    Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
    ASSERT_NE(tank, nullptr);
    // Ordered to the bridge's near end, over its deck, then to the far bank.
    float along = 0.0f, across = 0.0f;
    bridge->worldToLocal(nearEnd, along, across);
    const uint32_t nearDeckCell = uint32_t(bridge->firstCell + bridge->cellAtLocal(along, across));
    ASSERT_TRUE(b.map->cellGrid[nearDeckCell].isBridgeCell());
    tank->ownerUnit->waypoints.push_back(Waypoint::toCell(3, nearDeckCell));
    orderTo(*tank, *b.map, farBank);

    std::string fault;
    float driven = 0.0f;
    Vec3 last = tank->WorldObject::position;
    bool arrived = false, crossed = false;
    uint32_t frames = 0;
    for (; frames < 8 * 60 * 20 && !arrived; ++frames) {
        step(b);
        const Vec3 p = tank->WorldObject::position;
        crossed = crossed || onDeck(*bridge, p);
        driven += std::hypot(p.x - last.x, p.y - last.y);
        last = p;
        if (fault.empty() && !onDeck(*bridge, p)) {
            fault = hullFault(b, *tank);
            if (!fault.empty()) fault += " after " + std::to_string(frames * kDriveStepMs) + " ms";
        }
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty() && !tank->planningQueued();
        if (frames % (2000 / kDriveStepMs) == 0) {
            char name[48];
            std::snprintf(name, sizeof name, "vehicle_drive_village_bridge_%02u.bmp", frames / (2000 / kDriveStepMs));
            writeDrivePicture(b, *tank, farBank, name);
        }
    }
    const Vec3 end = tank->WorldObject::position;
    std::printf("tank drove %.0f m in %.0f s from %.0f,%.0f over the bridge to %.0f,%.0f, ending %.1f m from its goal\n",
                driven, float(frames * kDriveStepMs) / 1000.0f, from.x, from.y, farBank.x, farBank.y,
                std::hypot(end.x - farBank.x, end.y - farBank.y));
    EXPECT_TRUE(crossed) << "it drove over the deck";
    EXPECT_TRUE(arrived) << "it finished its orders";
    EXPECT_LT(std::hypot(end.x - farBank.x, end.y - farBank.y), 8.0f) << "on the far bank";
    EXPECT_GE(driven, 600.0f);
    EXPECT_EQ(fault, "") << "it never stood on ground it cannot cross or in a house";
}

}  // namespace
