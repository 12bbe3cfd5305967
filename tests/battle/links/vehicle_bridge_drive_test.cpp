// Vehicles at the village's bridge, headless: a tank ordered from the road on
// one bank to the road on the other plans its route over the deck, drives over
// it level and dry and arrives without leaving ground its class can cross, and
// so does one ordered from a field beside the bridge straight to a field across
// the stream; a truck ordered to the valley's far bank where no deck or ford
// carries it is refused; tanks and infantry cross both of the river
// crossing's bridges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// What a drive toward the far bank showed: whether the planned path ran over
// the deck at its level, whether the hull drove on the deck (how far from its
// level, how tilted), whether it ever stood in the stream off the deck, where
// it first stood on ground it may not, and whether it arrived.
struct DeckDrive {
    bool plannedOverDeck = false, crossed = false, wet = false, arrived = false;
    float offDeckLevel = 0.0f, deckTilt = 0.0f;
    std::string fault;
    uint32_t frames = 0;
};

// The stream's water, or the overlay's stream bed that once lay across it.
bool inStream(const BattleMap& map, const Vec3& p) {
    constexpr uint32_t kStreamBedTerrain = 105;
    const uint32_t t = map.terrainAt(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y));
    return terrainTypeTable[t].water || t == kStreamBedTerrain;
}

// Steps the battle until the tank has done with its orders (at most four
// minutes), a picture every 2 s.
DeckDrive driveWatchingTheDeck(const std::function<void()>& step, Battle& b, Vehicle& tank, const Bridge& bridge,
                               const Vec3& to, const std::string& pictureStem) {
    DeckDrive d;
    for (; d.frames < 4 * 60 * 20 && !d.arrived; ++d.frames) {
        step();
        for (const Vec3& p : tank.route)
            d.plannedOverDeck = d.plannedOverDeck || (onDeck(bridge, p) && std::fabs(p.z - bridge.deckLevel) < 0.05f);
        const Vec3 at = tank.WorldObject::position;
        if (onDeck(bridge, at)) {
            d.crossed = true;
            d.deckTilt = std::max({d.deckTilt, std::fabs(tank.tilt.pitch), std::fabs(tank.tilt.roll)});
            d.offDeckLevel = std::max(d.offDeckLevel, std::fabs(at.z - bridge.deckLevel));
        } else {
            d.wet = d.wet || inStream(*b.map, at);
        }
        if (d.fault.empty() && !onDeck(bridge, tank.WorldObject::position)) {
            d.fault = hullFault(b, tank);
            if (!d.fault.empty()) d.fault += " after " + std::to_string(d.frames * kDriveStepMs) + " ms";
        }
        d.arrived = tank.ownerUnit->waypoints.empty() && tank.route.empty() && !tank.planningQueued();
        if (d.frames % (2000 / kDriveStepMs) == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%02u.bmp", pictureStem.c_str(), d.frames / (2000 / kDriveStepMs));
            writeDrivePicture(b, tank, to, name);
        }
    }
    const Vec3 end = tank.WorldObject::position;
    std::printf("tank crossed: %s; %.0f s; ending %.1f m from its goal\n", d.crossed ? "yes" : "no",
                float(d.frames * kDriveStepMs) / 1000.0f, std::hypot(end.x - to.x, end.y - to.y));
    return d;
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
    // Ordered over the bridge: a waypoint on the deck cell at the near end,
    // then the far bank.
    float along = 0.0f, across = 0.0f;
    bridge->worldToLocal(from, along, across);
    const uint32_t nearDeckCell = uint32_t(bridge->firstCell + bridge->cellAtLocal(along, across));
    ASSERT_TRUE(b.map->cellGrid[nearDeckCell].isBridgeCell());
    tank->ownerUnit->waypoints.push_back(Waypoint::toCell(3, nearDeckCell));
    orderTo(*tank, *b.map, to);

    const DeckDrive d = driveWatchingTheDeck([&] { step(b); }, b, *tank, *bridge, to, "vehicle_drive_bridge");
    const Vec3 end = tank->WorldObject::position;
    EXPECT_TRUE(d.plannedOverDeck) << "its route was planned over the deck";
    EXPECT_TRUE(d.crossed) << "it drove over the deck";
    EXPECT_LT(d.offDeckLevel, 0.1f) << "on the deck, not under it";
    EXPECT_FALSE(d.wet) << "the deck carried it over the stream";
    EXPECT_EQ(d.deckTilt, 0.0f) << "on the deck it stands level";
    EXPECT_TRUE(d.arrived);
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f);
    EXPECT_EQ(d.fault, "");
}

// Open ground a tank can stand on round the point, none of it in the stream.
bool tankGroundAround(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const Vec3 q = p + Vec3(float(dx), float(dy), 0.0f);
            const int32_t x = BattleMap::roundToTile(q.x), y = BattleMap::roundToTile(q.y);
            if (!map.tileInside(x, y) || tileMovementCost(map.tile(x, y), 2) >= kImpassable || inStream(map, q))
                return false;
        }
    return !onAnyDeck(b, p);
}

TEST_F(VehicleVillageDrive, ATankOrderedToTheFarBankBesideTheBridgeDrivesOverTheDeckNotThroughTheStream) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b.bridges.empty()) << "the village has a bridge";
    const Bridge& bridge = *b.bridges.front();
    ASSERT_GE(bridge.loadClass(), 2u) << "the deck carries a medium tank";
    // One order from a field beside the road on one bank to a field beside it
    // on the other, both well off the deck's line: straight across is through
    // the stream, the deck is a short way round, the ford 250 m away.
    Vec3 from, to;
    bool found = false;
    for (float side : {30.0f, -30.0f, 40.0f, -40.0f})
        for (float off = 20.0f; off <= 50.0f && !found; off += 10.0f) {
            from = bridge.localToWorld(-off, 0.5f * bridge.width() + side);
            to = bridge.localToWorld(bridge.row().length + off, 0.5f * bridge.width() + side);
            found = tankGroundAround(b, from) && tankGroundAround(b, to);
        }
    ASSERT_TRUE(found) << "fields a tank may stand in beside both ends of the deck";
    const float facing = std::atan2(to.y - from.y, to.x - from.x);
    Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
    ASSERT_NE(tank, nullptr);
    orderTo(*tank, *b.map, to);

    const DeckDrive d = driveWatchingTheDeck([&] { step(b); }, b, *tank, bridge, to, "vehicle_drive_beside_bridge");
    const Vec3 end = tank->WorldObject::position;
    EXPECT_TRUE(d.plannedOverDeck) << "its route was planned over the deck";
    EXPECT_TRUE(d.crossed) << "it drove over the deck";
    EXPECT_FALSE(d.wet) << "it never drove into the stream";
    EXPECT_LT(d.offDeckLevel, 0.1f) << "on the deck, not under it";
    EXPECT_TRUE(d.arrived);
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f);
    EXPECT_EQ(d.fault, "");
}

// The river crossing's river has no ford: its two bridges carry the battle
// over it. Infantry reach the northern bank from the southern one by the
// links of the decks' cells, and a Sherman ordered from the road before each
// bridge to the road beyond it drives over the deck, dry, and arrives.
TEST_F(VehicleVillageDrive, TheRiverCrossingsTanksAndInfantryCrossBothBridgesToTheNorthernBank) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startMap(b, "river crossing")) GTEST_SKIP() << "no river crossing map in the data";
    ASSERT_EQ(b.bridges.size(), 2u);
    const BattleMap& map = *b.map;
    // On foot: every link open to infantry, from the southern lane.
    std::vector<bool> seen(map.cellGrid.size(), false);
    const uint32_t south = map.cellGrid.cellAtTile(500, 300).number;
    std::vector<uint32_t> open{south};
    seen[south] = true;
    while (!open.empty()) {
        const MapCell& c = map.cellGrid[open.back()];
        open.pop_back();
        for (uint32_t k = 0; k < c.linkCount(); ++k) {
            const MapCellLink& l = c.links[k];
            if (l.cost[0] == 255 || l.neighbour >= seen.size() || seen[l.neighbour]) continue;
            seen[l.neighbour] = true;
            open.push_back(l.neighbour);
        }
    }
    for (const auto& [x, y] : {std::pair{700, 700}, std::pair{300, 700}, std::pair{900, 900}})
        EXPECT_TRUE(seen[map.cellGrid.cellAtTile(x, y).number]) << "the northern bank at " << x << ", " << y;
    // By tank, over each deck in turn.
    for (const Bridge* bridge : b.bridges) {
        SCOPED_TRACE(bridge->kind);
        ASSERT_GE(bridge->loadClass(), 2u) << "the deck carries a medium tank";
        Vec3 from, to;
        bool found = false;
        for (float off = 30.0f; off <= 90.0f && !found; off += 10.0f)
            found = besideDeck(b, *bridge, -off, from) && besideDeck(b, *bridge, bridge->row().length + off, to);
        ASSERT_TRUE(found) << "ground a tank may stand on beyond both ends of the deck";
        const float facing = std::atan2(to.y - from.y, to.x - from.x);
        Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
        ASSERT_NE(tank, nullptr);
        orderTo(*tank, map, to);
        const DeckDrive d = driveWatchingTheDeck([&] { step(b); }, b, *tank, *bridge, to,
                                                 "river_crossing_bridge_" + std::to_string(bridge->index));
        const Vec3 end = tank->WorldObject::position;
        EXPECT_TRUE(d.plannedOverDeck) << "its route was planned over the deck";
        EXPECT_TRUE(d.crossed) << "it drove over the deck";
        EXPECT_FALSE(d.wet) << "the deck carried it over the river";
        EXPECT_LT(d.offDeckLevel, 0.1f) << "on the deck, not under it";
        EXPECT_TRUE(d.arrived);
        EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f);
        EXPECT_EQ(d.fault, "");
        // Out of the way of the next one.
        b.forceMaker->removeFromBattle(*tank);
    }
}

// Open ground round the point that the class can drive on: no water, nothing
// its class cannot cross.
bool driveableAround(const BattleMap& map, const Vec3& p, uint32_t mapClass) {
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
            if (!map.tileInside(x, y)) return false;
            const MapTile& t = map.tile(x, y);
            const uint32_t k = tileCrossingKind(t, mapClass);
            if (tileMovementCost(t, mapClass) >= kImpassable || k == 1 || k == 2 || terrainTypeTable[t.terrain].water)
                return false;
        }
    return true;
}

// The wooded valley's river, as the map has it: across a row of tiles, the
// first and last water tile of the widest run of water.
bool riverAcross(const BattleMap& map, int32_t y, int32_t& west, int32_t& east) {
    int32_t bestLength = 0;
    for (int32_t x = 0; x < map.tileRowLength;) {
        if (!terrainTypeTable[map.terrainAt(x, y)].water) {
            ++x;
            continue;
        }
        const int32_t start = x;
        while (x < map.tileRowLength && terrainTypeTable[map.terrainAt(x, y)].water) ++x;
        if (x - start > bestLength) {
            bestLength = x - start;
            west = start;
            east = x - 1;
        }
    }
    return bestLength >= 8;
}

TEST_F(VehicleVillageDrive, ATruckOrderedOverTheValleysRiverWithNoFordOrBridgeIsRefused) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startMap(b, "wooded valley")) GTEST_SKIP() << "no wooded valley map in the data";
    EXPECT_TRUE(b.bridges.empty()) << "the valley's map has no bridge";
    const BattleMap& map = *b.map;
    constexpr uint32_t kTruckRow = 85;
    const uint32_t truckClass = vehicleMobilityRow(vehicleTypeRow(kTruckRow).mobilityClass).mapClass;
    // A row across the valley's floor with open ground on both banks.
    Vec3 from, to;
    bool found = false;
    for (int32_t y = map.tileRows / 4; y < 3 * map.tileRows / 4 && !found; y += 16) {
        int32_t west = 0, east = 0;
        if (!riverAcross(map, y, west, east)) continue;
        for (float off = 20.0f; off <= 60.0f && !found; off += 10.0f) {
            from = Vec3(float(west) - off, float(y), 0.0f);
            to = Vec3(float(east) + off, float(y), 0.0f);
            found = driveableAround(map, from, truckClass) && driveableAround(map, to, truckClass);
        }
    }
    ASSERT_TRUE(found) << "open ground for a truck on both banks of the river";
    // The truck comes with its own crew team, which owns it.
    Vehicle* truck = b.forceMaker->makeVehicle(kTruckRow, battletest::kRiflemanTeamRow, 4, 3, false, spec, 3);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->ownerUnit, nullptr);
    b.forceMaker->placeVehicle(*truck, from, 0.0f);
    // The test's crew team has no driver by role: its men took the passenger
    // seats, so one of them moves over to the wheel.
    constexpr uint32_t kDriverRole = 23;
    CrewStation* wheel = nullptr;
    CrewStation* rider = nullptr;
    for (CrewStation& st : truck->stations) {
        if (st.position < truck->type->crew.size() && truck->type->crew[st.position].role == kDriverRole) wheel = &st;
        else if (st.occupant && !rider) rider = &st;
    }
    ASSERT_TRUE(wheel && rider);
    if (!wheel->occupant) {
        Soldier* man = rider->occupant;
        rider->empty();
        wheel->seat(man, *truck, 0);
    }
    ASSERT_EQ(truck->mapMobilityClass(), truckClass);
    ASSERT_NE(truck->driverSoldier(), nullptr) << "someone sits in the driver's seat";
    orderTo(*truck, map, to);

    bool wet = false;
    uint32_t frames = 0;
    for (; frames < 60 * 20 && !truck->ownerUnit->waypoints.empty(); ++frames) {
        step(b);
        const Vec3 p = truck->WorldObject::position;
        wet = wet || terrainTypeTable[map.terrainAt(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y))].water;
    }
    for (uint32_t k = 0; k < 5 * 20; ++k) step(b);
    const Vec3 end = truck->WorldObject::position;
    std::printf("truck refused after %u ms; it stands %.1f m from where it was ordered off\n",
                frames * kDriveStepMs, std::hypot(end.x - from.x, end.y - from.y));
    EXPECT_TRUE(truck->ownerUnit->waypoints.empty()) << "the order was dropped";
    EXPECT_LT(frames * kDriveStepMs, 10000u) << "planning gave up at once, not after a drive";
    EXPECT_EQ(truck->GameTimer::state, 0u) << "planning failed";
    EXPECT_TRUE(truck->route.empty());
    EXPECT_FALSE(truck->planningQueued());
    EXPECT_FALSE(wet) << "it never drove into the river";
    EXPECT_LT(std::hypot(end.x - from.x, end.y - from.y), 2.0f) << "it stayed on its own bank";

    // The same truck ordered along its own bank sets off: the river, not the
    // truck or its crew, is what refused the first order.
    Vec3 along = from;
    for (float dy = 40.0f; dy <= 120.0f; dy += 20.0f) {
        along = from + Vec3(0.0f, dy, 0.0f);
        if (driveableAround(map, along, truckClass)) break;
    }
    ASSERT_TRUE(driveableAround(map, along, truckClass)) << "open ground along the west bank";
    orderTo(*truck, map, along);
    bool setOff = false;
    for (uint32_t k = 0; k < 20 * 20 && !setOff; ++k) {
        step(b);
        setOff = std::hypot(truck->WorldObject::position.x - from.x, truck->WorldObject::position.y - from.y) > 5.0f;
    }
    EXPECT_TRUE(setOff) << "a truck ordered along its own bank drives";
}

}  // namespace
