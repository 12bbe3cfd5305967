// Tanks on the village map, headless: one ordered some 600 m along the road
// through the village arrives without ever standing on ground its class cannot
// cross or inside a house; two ordered through one another's path never
// overlap; and the speeds a tank holds on road, field and mud follow the
// ground's costs for its class.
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
#include "structures/building.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

constexpr uint32_t kDriveStepMs = 50;
constexpr uint32_t kDriveTankRow = 1;  // a medium tank

// The vehicles act in the execution phase; nothing is journalled.
struct DrivingVehicleWorld : VehicleWorld {
    bool executionPhase() const override { return true; }
};

class VehicleVillageDrive : public battletest::BattleWithDataFixture {
protected:
    void SetUp() override {
        BattleWithDataFixture::SetUp();
        if (IsSkipped()) return;
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}};
        installSoldierFigureTables(&tables);
        installTeamTypeTable(battletest::riflemanTeamTypes());
        installVehicleWorld(&vehicles);
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
    }
    void TearDown() override {
        links.reset();
        BattleWithDataFixture::TearDown();
        installVehicleWorld(nullptr);
        installTeamTypeTable({});
        installSoldierFigureTables(nullptr);
    }

    bool startVillage(Battle& b) {
        if (!BattleWithDataFixture::startVillage(b)) return false;
        links = std::make_unique<VehicleDriveLinks>(b);
        return true;
    }

    // A tank with a crew team in its stations, standing at the point.
    Vehicle* crewedTank(Battle& b, const Vec3& at, float facing) {
        Vehicle* v = b.forceMaker->makeVehicle(kDriveTankRow, 0, 3, 3, false, spec, 3);
        if (!v) return nullptr;
        Team* crew = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 9, spec);
        if (!crew || !takeVehicleWithCrew(*v, *crew)) return nullptr;
        v->placeAt(at, false, facing);
        return v;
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

    SoldierFigureTables tables;
    UnitSpec spec;
    DrivingVehicleWorld vehicles;
    std::unique_ptr<VehicleDriveLinks> links;
    enginetest::TestClock clock;
};

bool driveRoadTile(const BattleMap& map, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    const TerrainType& t = terrainTypeTable[map.terrainAt(x, y)];
    return t.roadLike && !t.wet && t.baseCost[2] <= 10;
}

Vec3 villageMiddle(const Battle& b) {
    Vec3 m;
    for (const Building* building : b.buildings) m = m + building->WorldObject::position / float(b.buildings.size());
    return m;
}

// Two road tiles on either side of the village, about 300 m from its middle.
bool roadThroughVillage(const Battle& b, Vec3& from, Vec3& to) {
    const BattleMap& map = *b.map;
    const Vec3 middle = villageMiddle(b);
    std::vector<Vec3> ring;
    for (int32_t y = 0; y < map.tileRows; y += 2)
        for (int32_t x = 0; x < map.tileRowLength; x += 2) {
            if (!driveRoadTile(map, x, y)) continue;
            const float d = std::hypot(float(x) - middle.x, float(y) - middle.y);
            if (d > 260.0f && d < 320.0f) ring.push_back(Vec3(float(x), float(y), 0.0f));
        }
    float best = 0.0f;
    for (size_t i = 0; i < ring.size(); ++i)
        for (size_t j = i + 1; j < ring.size(); ++j) {
            const float d = std::hypot(ring[i].x - ring[j].x, ring[i].y - ring[j].y);
            if (d > best) {
                best = d;
                from = ring[i];
                to = ring[j];
            }
        }
    return best > 450.0f;
}

// Where the hull may not stand: ground its class cannot cross, or a house.
std::string hullFault(const Battle& b, const Vehicle& v) {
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

// A picture from above of the ground round the tank, half a metre a pixel:
// roads grey, fields green, houses red, walls brown, trees dark, water blue,
// the hull black with its front white and its drive path yellow.
void writeDrivePicture(const Battle& b, const Vehicle& v, const Vec3& goal, const std::string& name) {
    constexpr int32_t kSide = 240;
    constexpr float kMetresPerPixel = 0.5f;
    const BattleMap& map = *b.map;
    const Vec3 c = v.WorldObject::position;
    std::vector<uint32_t> px(size_t(kSide * kSide));
    const auto at = [&](float x, float y) -> uint32_t* {
        const int32_t i = int32_t((x - c.x) / kMetresPerPixel) + kSide / 2;
        const int32_t j = kSide / 2 - int32_t((y - c.y) / kMetresPerPixel);
        return i >= 0 && j >= 0 && i < kSide && j < kSide ? &px[size_t(j * kSide + i)] : nullptr;
    };
    for (int32_t j = 0; j < kSide; ++j)
        for (int32_t i = 0; i < kSide; ++i) {
            const float x = c.x + float(i - kSide / 2) * kMetresPerPixel, y = c.y - float(j - kSide / 2) * kMetresPerPixel;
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
            px[size_t(j * kSide + i)] = colour;
        }
    for (const Vec3& p : v.route)
        for (float dy = -0.5f; dy <= 0.5f; dy += 0.5f)
            for (float dx = -0.5f; dx <= 0.5f; dx += 0.5f)
                if (uint32_t* q = at(p.x + dx, p.y + dy)) *q = 0xF0E020u;
    for (float dy = -1.5f; dy <= 1.5f; dy += 0.5f)
        for (float dx = -1.5f; dx <= 1.5f; dx += 0.5f)
            if (uint32_t* q = at(goal.x + dx, goal.y + dy)) *q = 0x20E0F0u;
    const float h = v.heading();
    const Vec3 ax(std::cos(h), std::sin(h), 0.0f), ay(-std::sin(h), std::cos(h), 0.0f);
    const float hl = 0.5f * v.type->hullLength, hw = 0.5f * v.type->width;
    for (float a = -hl; a <= hl; a += 0.25f)
        for (float w = -hw; w <= hw; w += 0.25f) {
            const Vec3 p = c + ax * a + ay * w;
            if (uint32_t* q = at(p.x, p.y)) *q = a > hl - 1.0f ? 0xFFFFFFu : 0x101010u;
        }
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / name).string(), kSide, kSide, px.data(), false));
}

// A tank made with its crew team as the roster makes it: the crew sits in its
// stations, owns the tank and rides it where it is placed; the team's vehicle
// questions are answered from the tank.
TEST_F(VehicleVillageDrive, ATankMadeWithItsCrewTeamCarriesAndObeysThatCrew) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to));
    Vehicle* tank = b.forceMaker->makeVehicle(kDriveTankRow, battletest::kRiflemanTeamRow, 4, 3, false, spec, 3);
    ASSERT_NE(tank, nullptr);
    Team* crew = b.forceMaker->vehicleCrew(*tank);
    ASSERT_NE(crew, nullptr);
    ASSERT_EQ(crew->soldiers.size(), size_t(battletest::kRiflemanTeamSize));
    EXPECT_EQ(tank->ownerUnit, crew);
    EXPECT_NE(tank->driverSoldier(), nullptr) << "someone sits in the driver's seat";
    b.forceMaker->placeVehicle(*tank, from, 0.0f);
    for (Soldier* s : crew->soldiers) {
        EXPECT_TRUE(tank->isSeated(s));
        EXPECT_EQ(s->vehicle(), tank) << "a crewman rides his tank";
        EXPECT_LT((s->WorldObject::position - tank->WorldObject::position).length(), 0.01f) << "he sits in it";
    }
    EXPECT_EQ(crew->ridingVehicle(nullptr), tank);

    TeamWorld& world = teamWorld();
    Team* other = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 5, spec);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(world.vehicleOwnedBy(tank, crew));
    EXPECT_FALSE(world.vehicleOwnedBy(tank, other));
    EXPECT_TRUE(world.vehicleIsStopped(tank));
    EXPECT_TRUE(world.vehicleCanStandInCell(tank, b.map->cellAt(from).number));
    EXPECT_FALSE(world.vehicleCanStandInCell(tank, uint32_t(b.map->cellGrid.size())));

    orderTo(*tank, *b.map, to);
    bool moving = false;
    for (uint32_t frame = 0; frame < 20 * 20 && !moving; ++frame) {
        step(b);
        moving = !world.vehicleIsStopped(tank) && !tank->route.empty();
    }
    ASSERT_TRUE(moving) << "the tank set off";
    world.clearVehicleRoute(tank);
    EXPECT_TRUE(tank->route.empty());
    EXPECT_TRUE(tank->routeCells.empty());
    EXPECT_FALSE(tank->GameTimer::isQueued());
}

TEST_F(VehicleVillageDrive, ATankDrivesAlongTheRoadThroughTheVillageToItsWaypoint) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to)) << "the village has a road through it";
    const float facing = std::atan2(to.y - from.y, to.x - from.x);
    Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(tank->driverSoldier(), nullptr) << "someone sits in the driver's seat";
    orderTo(*tank, *b.map, to);

    std::string fault;
    float driven = 0.0f;
    Vec3 last = tank->WorldObject::position;
    bool arrived = false;
    uint32_t frames = 0;
    for (; frames < 6 * 60 * 20 && !arrived; ++frames) {
        step(b);
        const Vec3 p = tank->WorldObject::position;
        driven += std::hypot(p.x - last.x, p.y - last.y);
        last = p;
        if (fault.empty()) {
            fault = hullFault(b, *tank);
            if (!fault.empty()) fault += " after " + std::to_string(frames * kDriveStepMs) + " ms";
        }
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty() && !tank->planningQueued();
        if (frames % (2000 / kDriveStepMs) == 0) {
            char name[48];
            std::snprintf(name, sizeof name, "vehicle_drive_road_%02u.bmp", frames / (2000 / kDriveStepMs));
            writeDrivePicture(b, *tank, to, name);
        }
    }
    const Vec3 end = tank->WorldObject::position;
    std::printf("tank drove %.0f m in %.0f s, ending %.1f m from its goal (straight line %.0f m)\n", driven,
                float(frames * kDriveStepMs) / 1000.0f, std::hypot(end.x - to.x, end.y - to.y),
                std::hypot(to.x - from.x, to.y - from.y));
    EXPECT_TRUE(arrived) << "the tank finished its order";
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f) << "it ended at its goal";
    EXPECT_GT(driven, 450.0f);
    EXPECT_EQ(fault, "") << "it never stood on ground it cannot cross or in a house";
}

// Open ground the tank can stand on all round the point.
bool tankGroundAround(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    for (int32_t dy = -6; dy <= 6; ++dy)
        for (int32_t dx = -6; dx <= 6; ++dx) {
            const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
            if (!map.tileInside(x, y)) return false;
            const MapTile& t = map.tile(x, y);
            if (tileMovementCost(t, 2) >= 30 || terrainTypeTable[t.terrain].water) return false;
            const uint32_t k = tileCrossingKind(t, 2);
            if (k == 1 || k == 2) return false;
            for (const Building* building : b.buildings)
                if (building->containsPoint(float(x), float(y))) return false;
        }
    return true;
}

// Two open points 300 m apart whose straight line runs through a house.
bool housesBetween(const Battle& b, Vec3& from, Vec3& to) {
    const Vec3 middle = villageMiddle(b);
    for (const Building* house : b.buildings) {
        const Vec3 c = house->WorldObject::position;
        if (std::hypot(c.x - middle.x, c.y - middle.y) > 120.0f) continue;
        for (int32_t degrees = 0; degrees < 360; degrees += 20) {
            const float a = float(degrees) * 3.14159265f / 180.0f;
            const Vec3 along(std::cos(a), std::sin(a), 0.0f);
            from = c - along * 150.0f;
            to = c + along * 150.0f;
            if (tankGroundAround(b, from) && tankGroundAround(b, to)) return true;
        }
    }
    return false;
}

TEST_F(VehicleVillageDrive, ATankPlansItsWayRoundTheHousesInItsPath) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(housesBetween(b, from, to));
    Vehicle* tank = crewedTank(b, from, std::atan2(to.y - from.y, to.x - from.x) + 3.14159265f);
    ASSERT_NE(tank, nullptr);
    orderTo(*tank, *b.map, to);

    std::string fault;
    bool arrived = false, planned = false;
    uint32_t frames = 0;
    for (; frames < 6 * 60 * 20 && !arrived; ++frames) {
        step(b);
        planned = planned || !tank->routeCells.empty() || tank->route.size() > 1;
        if (fault.empty()) {
            fault = hullFault(b, *tank);
            if (!fault.empty()) fault += " after " + std::to_string(frames * kDriveStepMs) + " ms";
        }
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty() && !tank->planningQueued();
        if (frames % (4000 / kDriveStepMs) == 0) {
            char name[48];
            std::snprintf(name, sizeof name, "vehicle_drive_houses_%02u.bmp", frames / (4000 / kDriveStepMs));
            writeDrivePicture(b, *tank, to, name);
        }
    }
    const Vec3 end = tank->WorldObject::position;
    EXPECT_TRUE(planned) << "a house in the way needs a planned route, not the straight line";
    EXPECT_TRUE(arrived);
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f);
    EXPECT_EQ(fault, "");
}

// Oriented hull outlines overlap (separating axes of both boxes).
bool hullsOverlap(const Vehicle& a, const Vehicle& b) {
    const Vehicle* v[2] = {&a, &b};
    Vec3 axes[4];
    for (int i = 0; i < 2; ++i) {
        const float h = v[i]->heading();
        axes[2 * i] = Vec3(std::cos(h), std::sin(h), 0.0f);
        axes[2 * i + 1] = Vec3(-std::sin(h), std::cos(h), 0.0f);
    }
    const Vec3 d = b.WorldObject::position - a.WorldObject::position;
    for (const Vec3& axis : axes) {
        float reach = 0.0f;
        for (int i = 0; i < 2; ++i) {
            const float hl = 0.5f * v[i]->type->hullLength, hw = 0.5f * v[i]->type->width;
            reach += hl * std::fabs(axes[2 * i].dot(axis)) + hw * std::fabs(axes[2 * i + 1].dot(axis));
        }
        if (std::fabs(Vec3(d.x, d.y, 0.0f).dot(axis)) > reach) return false;
    }
    return true;
}

TEST_F(VehicleVillageDrive, TwoTanksOrderedThroughEachOtherNeverOverlap) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to));
    // Head to head on the road, 80 m apart, each ordered to where the other stands.
    const Vec3 dir = (to - from) / std::hypot(to.x - from.x, to.y - from.y);
    const Vec3 a0 = from + dir * 40.0f, b0 = from + dir * 120.0f;
    const float h = std::atan2(dir.y, dir.x);
    Vehicle* first = crewedTank(b, a0, h < 0.0f ? h + 6.2831853f : h);
    Vehicle* second = crewedTank(b, b0, h + 3.14159265f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    orderTo(*first, *b.map, b0);
    orderTo(*second, *b.map, a0);

    bool overlapped = false, anyWait = false;
    float closest = 1e9f;
    for (uint32_t frame = 0; frame < 3 * 60 * 20; ++frame) {
        step(b);
        overlapped = overlapped || hullsOverlap(*first, *second);
        closest = std::min(closest, std::hypot(first->WorldObject::position.x - second->WorldObject::position.x,
                                               first->WorldObject::position.y - second->WorldObject::position.y));
        anyWait = anyWait || first->motion.blockedSince != 0 || second->motion.blockedSince != 0 ||
                  first->motion.giveWayUntil != 0 || second->motion.giveWayUntil != 0;
    }
    std::printf("closest approach %.1f m; first %s, second %s\n", closest,
                first->ownerUnit->waypoints.empty() ? "done" : "still ordered",
                second->ownerUnit->waypoints.empty() ? "done" : "still ordered");
    EXPECT_FALSE(overlapped) << "the tanks drove through each other";
    EXPECT_TRUE(anyWait) << "one gave way or gave up";
}

// A straight stretch of open ground 260 m long and 17 m wide, clear of
// houses and water.
bool openStretch(const Battle& b, Vec3& start, Vec3& dir) {
    const BattleMap& map = *b.map;
    for (int32_t y = 40; y < map.tileRows - 40; y += 37)
        for (int32_t x = 40; x < map.tileRowLength - 40; x += 37)
            for (int32_t degrees = 0; degrees < 360; degrees += 45) {
                const float a = float(degrees) * 3.14159265f / 180.0f;
                dir = Vec3(std::cos(a), std::sin(a), 0.0f);
                start = Vec3(float(x), float(y), 0.0f);
                const Vec3 side(-dir.y, dir.x, 0.0f);
                bool clear = true;
                for (int32_t along = -20; along <= 240 && clear; along += 2)
                    for (int32_t across = -8; across <= 8 && clear; across += 2) {
                        const Vec3 p = start + dir * float(along) + side * float(across);
                        const int32_t tx = BattleMap::roundToTile(p.x), ty = BattleMap::roundToTile(p.y);
                        if (!map.tileInside(tx, ty) || tileMovementCost(map.tile(tx, ty), 2) >= 30 ||
                            terrainTypeTable[map.terrainAt(tx, ty)].water || tileCrossingKind(map.tile(tx, ty), 2) == 1 ||
                            tileCrossingKind(map.tile(tx, ty), 2) == 2)
                            clear = false;
                        for (const Building* building : b.buildings)
                            if (clear && building->containsPoint(p.x, p.y)) clear = false;
                    }
                if (clear) return true;
            }
    return false;
}

TEST_F(VehicleVillageDrive, SpeedsOnRoadFieldAndMudFollowTheGroundCosts) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 start, dir;
    ASSERT_TRUE(openStretch(b, start, dir));
    Vehicle* tank = crewedTank(b, start, 0.0f);
    ASSERT_NE(tank, nullptr);
    struct Ground {
        const char* name;
        uint32_t terrain;
        float held = 0.0f;
    };
    Ground grounds[] = {{"road", 4}, {"grass field", 26}, {"crop field", 1}, {"mud", kTerrainMud}};
    const uint32_t mapClass = tank->mapMobilityClass();
    for (Ground& g : grounds) {
        g.held = heldSpeedOn(b, g.terrain, start, dir, *tank);
        const int32_t cost = terrainTypeTable[g.terrain].baseCost[mapClass];
        const float limit = std::min(1.0f, 10.0f / float(cost)) * tank->type->maxSpeed;
        std::printf("%-12s cost %3d  ground limit %5.2f m/s  held %5.2f m/s\n", g.name, cost, limit, g.held);
        EXPECT_LE(g.held, limit * 1.03f) << g.name << " never faster than its ground allows";
        EXPECT_GT(g.held, 0.0f) << g.name;
    }
    // The soft grounds hold the speed their cost gives; the road is open.
    EXPECT_NEAR(grounds[3].held, 10.0f / 50.0f * tank->type->maxSpeed, 0.15f * 10.0f / 50.0f * tank->type->maxSpeed);
    EXPECT_NEAR(grounds[2].held, 10.0f / 18.0f * tank->type->maxSpeed, 0.15f * 10.0f / 18.0f * tank->type->maxSpeed);
    EXPECT_GT(grounds[0].held, grounds[1].held);
    EXPECT_GT(grounds[1].held, grounds[2].held);
}

}  // namespace

namespace {

// The crewed tank of the roster on the road, ordered to its far end, stepped
// through the battle's frames until it is under way with a route.
Vehicle* tankUnderWay(Battle& b, const UnitSpec& spec, const Vec3& from, const Vec3& to,
                      const std::function<void()>& frame) {
    Vehicle* tank = b.forceMaker->makeVehicle(kDriveTankRow, battletest::kRiflemanTeamRow, 4, 3, false, spec, 3);
    if (!tank) return nullptr;
    const float facing = std::atan2(to.y - from.y, to.x - from.x);
    b.forceMaker->placeVehicle(*tank, from, facing < 0.0f ? facing + 6.2831853f : facing);
    Waypoint w = Waypoint::toCell(3, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x),
                                                               BattleMap::roundToTile(to.y)).number);
    w.hasPoint = 1;
    w.pointX = to.x;
    w.pointY = to.y;
    tank->ownerUnit->waypoints.push_back(w);
    for (uint32_t k = 0; k < 20 * 20; ++k) {
        frame();
        if (tank->WorldObject::velocity.length() > 1.0f && !tank->route.empty()) return tank;
    }
    return nullptr;
}

}  // namespace

// A crew's stop order stops the tank it drives: its waypoints and the route
// that would carry it on go, and it comes to a halt within its braking.
TEST_F(VehicleVillageDrive, ACrewThatStopsStopsItsTank) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to));
    Vehicle* tank = tankUnderWay(b, spec, from, to, [&] { step(b); });
    ASSERT_NE(tank, nullptr) << "the tank set off";
    Team* crew = b.forceMaker->vehicleCrew(*tank);
    ASSERT_NE(crew, nullptr);

    crew->setStartDelay(0);
    EXPECT_TRUE(crew->waypoints.empty());
    EXPECT_TRUE(tank->route.empty()) << "the route that would carry it on is gone";
    const Vec3 stoppedAt = tank->WorldObject::position;
    for (uint32_t k = 0; k < 10 * 20; ++k) step(b);
    EXPECT_EQ(tank->WorldObject::velocity.length(), 0.0f) << "it stands";
    EXPECT_LT((tank->WorldObject::position - stoppedAt).length(), 25.0f) << "within its braking";
    EXPECT_GT((tank->WorldObject::position - to).length(), 100.0f) << "far from where it was going";
}

// The riders sit in their tank right after it moves: after each of the
// battle's computed frames, and after a replay placed it, drawn or not.
TEST_F(VehicleVillageDrive, RidersSitInTheirTankRightAfterItMovesComputedOrReplayed) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to));
    b.phase = kContinuousRow;
    const auto frame = [&] {
        clock.advance(kDriveStepMs);
        env.setGameTime(env.gameTime() + kDriveStepMs);
        b.update(kDriveStepMs);
        if (timerQueue) timerQueue->runFor(0);
    };
    Vehicle* tank = tankUnderWay(b, spec, from, to, frame);
    ASSERT_NE(tank, nullptr) << "the tank set off";
    const std::vector<Soldier*> crew = b.forceMaker->vehicleCrew(*tank)->soldiers;
    ASSERT_FALSE(crew.empty());
    const auto ridersAboard = [&] {
        for (const Soldier* s : crew)
            if ((s->WorldObject::position - tank->WorldObject::position).length() > 0.001f) return false;
        return true;
    };
    for (int k = 0; k < 20; ++k) {
        frame();
        ASSERT_GT(tank->WorldObject::velocity.length(), 1.0f);
        EXPECT_TRUE(ridersAboard()) << "frame " << k << ": where the tank stands after its step";
    }

    // A replay moves the tank from its records; the playback seats its riders.
    b.phase = 12;
    b.turnStart = b.replayedUpTo = env.gameTime();
    b.turnEnd = b.turnStart + 60000;
    tank->placeAt(tank->WorldObject::position + (to - from) * 0.1f, false, 0.0f);
    ASSERT_FALSE(ridersAboard());
    b.replayTo(b.turnStart + 1000);
    EXPECT_TRUE(ridersAboard()) << "after the replay placed it";
}
