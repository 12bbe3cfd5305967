// A tank on the deck of the village's bridge, headless: placed on the deck it
// stands on it, level, near the deck cell's centre; its first waypoint is at
// its level on a deck cell of that bridge and not on the ground cell under
// the deck; driven off the deck's side toward the stream it is put back on the
// deck, stopped, and never stands in the water.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"

using namespace villagedrive;

namespace {

const Bridge* tankBridge(const Battle& b) {
    for (const Bridge* bridge : b.bridges)
        if (bridge && bridge->loadClass() >= 2 && !bridge->destroyed) return bridge;
    return nullptr;
}

uint32_t deckCellAt(const Bridge& bridge, const Vec3& p) {
    float along = 0.0f, across = 0.0f;
    bridge.worldToLocal(p, along, across);
    return uint32_t(bridge.firstCell + bridge.cellAtLocal(along, across));
}

TEST_F(VehicleVillageDrive, ATankPlacedOnTheBridgeStandsOnItsDeckAtItsLevel) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    const Bridge* bridge = tankBridge(b);
    ASSERT_NE(bridge, nullptr) << "the village's bridge carries a tank";
    // The middle of the deck, a metre off its centre line.
    const Vec3 middle = bridge->localToWorld(0.5f * bridge->row().length + 1.5f, 0.5f * bridge->width() + 1.0f);
    Vehicle* tank = crewedTank(b, middle, bridge->yaw < 0.0f ? bridge->yaw + 6.2831853f : bridge->yaw);
    ASSERT_NE(tank, nullptr);
    const Vec3 p = tank->WorldObject::position;
    const MapCell& cell = b.map->cellGrid[deckCellAt(*bridge, p)];
    ASSERT_TRUE(cell.isBridgeCell());
    Vec3 centre;
    cell.position(*b.map, centre);
    std::printf("deck %.1f m by %.1f m at level %.2f; tank at %.2f,%.2f,%.2f, %.2f m from its cell's centre\n",
                bridge->row().length, bridge->width(), bridge->deckLevel, p.x, p.y, p.z,
                std::hypot(p.x - centre.x, p.y - centre.y));
    EXPECT_TRUE(onDeck(*bridge, p));
    EXPECT_FLOAT_EQ(p.z, bridge->deckLevel) << "on the deck, not in the stream under it";
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), 0.25f * bridge->width(), 1e-3f);
    EXPECT_EQ(tank->tilt.pitch, 0.0f);
    EXPECT_EQ(tank->tilt.roll, 0.0f);

    // Its level: the deck's cell, not the ground cell under the deck.
    tank->ownerUnit->waypoints.assign(1, Waypoint::toCell(3, cell.number));
    EXPECT_TRUE(tank->isOnWaypointLevel());
    const uint32_t below = b.map->cellGrid.cellAtTile(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)).number;
    ASSERT_FALSE(b.map->cellGrid[below].isBridgeCell());
    tank->ownerUnit->waypoints.assign(1, Waypoint::toCell(3, below));
    EXPECT_FALSE(tank->isOnWaypointLevel());
    tank->ownerUnit->waypoints.clear();
}

TEST_F(VehicleVillageDrive, ATankDrivenOffTheBridgesSideIsPutBackOnTheDeckStopped) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    const Bridge* bridge = tankBridge(b);
    ASSERT_NE(bridge, nullptr) << "the village's bridge carries a tank";
    // Facing across the deck from its middle, with a point 8 m beyond its side
    // over the stream to drive to.
    const Vec3 middle = bridge->localToWorld(0.5f * bridge->row().length, 0.5f * bridge->width());
    float across = bridge->yaw + 1.5707964f;
    if (across >= 6.2831853f) across -= 6.2831853f;
    Vehicle* tank = crewedTank(b, middle, across);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(tank->driverSoldier(), nullptr);
    ASSERT_TRUE(onDeck(*bridge, tank->WorldObject::position));
    const Vec3 beyond = tank->WorldObject::position + Vec3(std::cos(across), std::sin(across), 0.0f) * 8.0f;
    ASSERT_TRUE(terrainTypeTable[b.map->terrainAt(BattleMap::roundToTile(beyond.x), BattleMap::roundToTile(beyond.y))]
                    .water)
        << "the stream runs beside the deck";
    tank->ownerUnit->waypoints.clear();
    tank->route = {beyond};

    bool putBack = false;
    uint32_t frame = 0;
    for (; frame < 30 * 20 && !putBack; ++frame) {
        const Vec3 before = tank->WorldObject::position;
        step(b);
        const Vec3 p = tank->WorldObject::position;
        ASSERT_TRUE(onDeck(*bridge, p)) << "after " << frame * kDriveStepMs << " ms at " << p.x << "," << p.y;
        ASSERT_NEAR(p.z, bridge->deckLevel, 1e-3f) << "after " << frame * kDriveStepMs << " ms";
        if (tank->route.empty()) {
            putBack = true;
            Vec3 expected = before;
            ASSERT_TRUE(projectOntoBridgeDeck(expected, 0.2f));
            EXPECT_NEAR(p.x, expected.x, 1e-3f);
            EXPECT_NEAR(p.y, expected.y, 1e-3f);
            EXPECT_EQ(tank->WorldObject::velocity.length(), 0.0f);
        }
    }
    std::printf("put back on the deck after %u ms\n", frame * kDriveStepMs);
    EXPECT_TRUE(putBack) << "it reached the deck's side";
    writeDrivePicture(b, *tank, beyond, "vehicle_deck_side.bmp");
}

}  // namespace
