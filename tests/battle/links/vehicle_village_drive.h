// What the village drive tests share: a battle on the village map whose
// vehicles step 50 ms at a time with the planning queue, a crewed tank, orders
// to a point, the road through the village, the test of where a hull may not
// stand and a picture from above of a drive.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/vehicle_drive_links.h"
#include "core/time/game_timer.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/movement/seat_pose.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "support/village_map.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace villagedrive {

inline constexpr uint32_t kDriveStepMs = 50;
inline constexpr uint32_t kDriveTankRow = 1;  // a medium tank

// The vehicles act in the execution phase; nothing is journalled.
struct DrivingVehicleWorld : VehicleWorld {
    bool executionPhase() const override { return true; }
};

class VehicleVillageDrive : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        if (IsSkipped()) return;
        installVehicleWorld(&vehicles);
    }
    void TearDown() override {
        links.reset();
        WithRiflemanTables::TearDown();
        installVehicleWorld(nullptr);
    }

    bool startVillage(Battle& b) { return startMap(b, "village farmland"); }
    // The data set's scenario of the named map started, its vehicles linked to the battle.
    bool startMap(Battle& b, const std::string& mapName) {
        if (!setUpScenario(b, mapName)) return false;
        b.startFromScenario(false);
        links = std::make_unique<VehicleDriveLinks>(b);
        return true;
    }

    // A tank with a crew team in its stations, standing at the point.
    Vehicle* crewedTank(Battle& b, const Vec3& at, float facing) { return crewedVehicle(b, kDriveTankRow, at, facing); }
    // A vehicle of the type row with a crew team in its stations, standing at the point.
    Vehicle* crewedVehicle(Battle& b, uint32_t typeRow, const Vec3& at, float facing) {
        Vehicle* v = b.forceMaker->makeVehicle(typeRow, 0, 3, 3, false, spec, 3);
        if (!v) return nullptr;
        Team* crew = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 9, spec);
        if (!crew || !takeVehicleWithCrew(*v, *crew)) return nullptr;
        v->placeAt(at, false, facing);
        return v;
    }

    // Where a rider of the vehicle sits: his station's seat (closed down)
    // turned and carried with the hull; the hull's centre without a station.
    static Vec3 seatOf(const Vehicle& v, const Soldier* s) {
        const CrewStation* st = v.stationOf(s);
        if (!st) return v.WorldObject::position;
        const SeatPoint& seat = st->modeSeat(0);
        return placeSeat(seat.position, seat.heading, v.WorldObject::position, v.WorldObject::orientation).position;
    }

    // The team's order: to the cell of the point, ending on the point.
    static void orderTo(Vehicle& v, const BattleMap& map, const Vec3& to) {
        Waypoint w = Waypoint::toCell(3, map.cellGrid.cellAtTile(BattleMap::roundToTile(to.x),
                                                                BattleMap::roundToTile(to.y)).number);
        w.hasPoint = 1;
        w.pointX = to.x;
        w.pointY = to.y;
        v.ownerUnit->waypoints.push_back(w);
    }

    // One step of the battle's vehicles and its planning queue.
    void step(Battle& b) {
        clock.advance(kDriveStepMs);
        env.setGameTime(env.gameTime() + kDriveStepMs);
        for (Vehicle* v : b.primaryVehicles) v->tick(kDriveStepMs);
        if (timerQueue) timerQueue->runFor(0);
    }

    // A strip of the terrain painted along the stretch; the mean speed the tank
    // holds over its far half when ordered to its end.
    float heldSpeedOn(Battle& b, uint32_t terrain, const Vec3& start, const Vec3& dir, Vehicle& tank) {
        BattleMap& map = *b.map;
        const Vec3 side(-dir.y, dir.x, 0.0f);
        for (int32_t along = -20; along <= 240; ++along)
            for (int32_t across = -8; across <= 8; ++across) {
                const Vec3 p = start + dir * float(along) + side * float(across);
                map.setTileTerrain(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y), terrain);
            }
        const float h = std::atan2(dir.y, dir.x);
        tank.WorldObject::velocity = Vec3();
        tank.route.clear();
        tank.setMobilityState(MobilityState::Mobile);
        // The same bog draws every run, whatever the tests before it drew: a
        // tank that bogs down on the strip measures no speed.
        tank.seed2 = 1;
        tank.placeAt(start, false, h < 0.0f ? h + 6.2831853f : h);
        orderTo(tank, map, start + dir * 230.0f);
        float sum = 0.0f;
        int32_t n = 0;
        for (uint32_t frame = 0; frame < 4 * 60 * 20 && !tank.ownerUnit->waypoints.empty(); ++frame) {
            step(b);
            const Vec3 rel = tank.WorldObject::position - start;
            const float done = rel.x * dir.x + rel.y * dir.y;
            if (done > 130.0f && done < 200.0f) {
                sum += tank.WorldObject::velocity.length();
                ++n;
            }
        }
        tank.ownerUnit->waypoints.clear();
        return n > 0 ? sum / float(n) : 0.0f;
    }

    UnitSpec spec = battletest::rifleTeamSpec(1);
    DrivingVehicleWorld vehicles;
    std::unique_ptr<VehicleDriveLinks> links;
    enginetest::TestClock clock;
};

inline bool driveRoadTile(const BattleMap& map, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    const TerrainType& t = terrainTypeTable[map.terrainAt(x, y)];
    return t.roadLike && !t.wet && t.baseCost[2] <= 10;
}

// The deck's own coordinates of a point are those of its nearest point of the
// deck: the point is on the deck when that is where it stands.
inline bool onDeck(const Bridge& bridge, const Vec3& p) {
    float x = 0.0f, y = 0.0f;
    bridge.worldToLocal(p, x, y);
    const Vec3 q = bridge.localToWorld(x, y);
    return std::hypot(q.x - p.x, q.y - p.y) < 0.25f;
}
inline bool onAnyDeck(const Battle& b, const Vec3& p) {
    for (const Bridge* bridge : b.bridges)
        if (bridge && onDeck(*bridge, p)) return true;
    return false;
}

inline Vec3 villageMiddle(const Battle& b) {
    Vec3 m;
    for (const Building* building : b.buildings) m = m + building->WorldObject::position / float(b.buildings.size());
    return m;
}

// Two road tiles on either side of the village, about 300 m from its middle.
inline bool roadThroughVillage(const Battle& b, Vec3& from, Vec3& to) {
    const BattleMap& map = *b.map;
    const Vec3 middle = villageMiddle(b);
    std::vector<Vec3> ring;
    for (int32_t y = 0; y < map.tileRows; y += 2)
        for (int32_t x = 0; x < map.tileRowLength; x += 2) {
            if (!driveRoadTile(map, x, y)) continue;
            const float d = std::hypot(float(x) - middle.x, float(y) - middle.y);
            if (d > 260.0f && d < 320.0f) ring.push_back(Vec3(float(x), float(y), 0.0f));
        }
    return villagemap::farthestApart(ring, from, to) > 450.0f;
}

// Where the hull may not stand: ground its class cannot cross, or a house.
inline std::string hullFault(const Battle& b, const Vehicle& v) {
    const BattleMap& map = *b.map;
    const Vec3 p = v.WorldObject::position;
    const float h = v.heading();
    const Vec3 ax(std::cos(h), std::sin(h), 0.0f), ay(-std::sin(h), std::cos(h), 0.0f);
    const float l = 0.4f * v.type->hullLength, w = 0.4f * v.type->width;
    const Vec3 probes[5] = {p, p + ax * l + ay * w, p + ax * l - ay * w, p - ax * l + ay * w, p - ax * l - ay * w};
    for (const Vec3& q : probes) {
        const int32_t x = BattleMap::roundToTile(q.x), y = BattleMap::roundToTile(q.y);
        if (!map.tileInside(x, y)) return "off the map";
        if (tileMovementCost(map.tile(x, y), v.mapMobilityClass()) >= kImpassable)
            return "on impassable ground at " + std::to_string(x) + "," + std::to_string(y);
        for (const Building* building : b.buildings)
            if (building->containsPoint(q.x, q.y)) return "inside a house at " + std::to_string(x) + "," + std::to_string(y);
    }
    return "";
}

// A picture from above: so many metres a pixel round a centre, the rows from
// the top (north) down, written to test-output/battle.
struct TopView {
    int32_t wide, high;
    float metresPerPixel;
    Vec3 centre;
    std::vector<uint32_t> px;

    TopView(int32_t w, int32_t h, float mpp, const Vec3& c)
        : wide(w), high(h), metresPerPixel(mpp), centre(c), px(size_t(w * h)) {}
    // The pixel showing the point; null outside the picture.
    uint32_t* at(float x, float y) {
        const int32_t i = int32_t((x - centre.x) / metresPerPixel) + wide / 2;
        const int32_t j = high / 2 - int32_t((y - centre.y) / metresPerPixel);
        return i >= 0 && j >= 0 && i < wide && j < high ? &px[size_t(j * wide + i)] : nullptr;
    }
    // Every pixel takes the colour of the ground point it shows.
    void paintGround(const std::function<uint32_t(float x, float y)>& colourAt) {
        for (int32_t j = 0; j < high; ++j)
            for (int32_t i = 0; i < wide; ++i)
                px[size_t(j * wide + i)] = colourAt(centre.x + float(i - wide / 2) * metresPerPixel,
                                                    centre.y - float(j - high / 2) * metresPerPixel);
    }
    // The hull as it stands, black with its front metre white.
    void drawHull(const Vehicle& v) {
        const float h = v.heading();
        const Vec3 ax(std::cos(h), std::sin(h), 0.0f), ay(-std::sin(h), std::cos(h), 0.0f);
        const float hl = 0.5f * v.type->hullLength, hw = 0.5f * v.type->width;
        for (float a = -hl; a <= hl; a += 0.25f)
            for (float w = -hw; w <= hw; w += 0.25f) {
                const Vec3 p = v.WorldObject::position + ax * a + ay * w;
                if (uint32_t* q = at(p.x, p.y)) *q = a > hl - 1.0f ? 0xFFFFFFu : 0x101010u;
            }
    }
    void write(const std::string& name) const {
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / name).string(), wide, high, px.data(), false));
    }
};

// A picture from above of the ground round the tank, half a metre a pixel:
// roads grey, fields green, houses red, walls brown, trees dark, water blue,
// the hulls black with their fronts white and the followed one's drive path yellow.
inline void writeDrivePicture(const Battle& b, const Vehicle& v, const Vec3& goal, const std::string& name) {
    const BattleMap& map = *b.map;
    TopView view(240, 240, 0.5f, v.WorldObject::position);
    view.paintGround([&](float x, float y) {
        const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
        uint32_t colour = 0x000000u;
        if (map.tileInside(tx, ty)) {
            const uint32_t t = map.terrainAt(tx, ty);
            const TerrainType& row = terrainTypeTable[t];
            const int32_t cost = tileMovementCost(map.tile(tx, ty), 2);
            bool house = false;
            for (const Building* building : b.buildings) house = house || building->containsPoint(x, y);
            if (house || t == kTerrainBuildingFootprint || t == kTerrainBuildingGround) colour = 0xB03020u;
            else if (t == kTerrainLowWall || t == kTerrainTallWall || t == kTerrainHedge) colour = 0x7A5030u;
            else if (row.water) colour = 0x3060C0u;
            else if (t == kTerrainTree || t == kTerrainBush) colour = 0x1E4A1Eu;
            else if (row.roadLike && cost <= 10) colour = 0x9A9A9Au;
            else if (cost >= kImpassable) colour = 0x402020u;
            else colour = 0x60A040u - uint32_t(std::min(cost, 60)) * 0x000100u;
        }
        // Bridge decks over whatever lies under them.
        for (const Bridge* bridge : b.bridges) {
            Vec3 q(x, y, 0.0f);
            if (bridge && bridge->deckHeightAt(q, true)) colour = 0xC08040u;
        }
        return colour;
    });
    for (const Vec3& p : v.route)
        for (float dy = -0.5f; dy <= 0.5f; dy += 0.5f)
            for (float dx = -0.5f; dx <= 0.5f; dx += 0.5f)
                if (uint32_t* q = view.at(p.x + dx, p.y + dy)) *q = 0xF0E020u;
    for (float dy = -1.5f; dy <= 1.5f; dy += 0.5f)
        for (float dx = -1.5f; dx <= 1.5f; dx += 0.5f)
            if (uint32_t* q = view.at(goal.x + dx, goal.y + dy)) *q = 0x20E0F0u;
    // Every vehicle of the battle, the followed one last (on top).
    for (const Vehicle* o : b.primaryVehicles)
        if (o && o->type) view.drawHull(*o);
    view.drawHull(v);
    view.write(name);
}

}  // namespace villagedrive
