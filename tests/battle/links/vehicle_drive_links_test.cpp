// Tanks on the village map, headless: one ordered some 600 m along the road
// through the village arrives without ever standing on ground its class cannot
// cross or inside a house; two ordered through one another's path never
// overlap; and the speeds a tank holds on road, field and mud follow the
// ground's costs for its class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle/links/vehicle_village_drive.h"

using namespace villagedrive;

namespace {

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
        EXPECT_LT((s->WorldObject::position - seatOf(*tank, s)).length(), 0.01f) << "he sits in his seat";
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
    bool arrived = false, overBridge = false;
    uint32_t frames = 0;
    for (; frames < 6 * 60 * 20 && !arrived; ++frames) {
        step(b);
        const Vec3 p = tank->WorldObject::position;
        overBridge = overBridge || onAnyDeck(b, p);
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
    std::printf("tank drove %.0f m in %.0f s from %.0f,%.0f to %.0f,%.0f, ending %.1f m from its goal (straight line "
                "%.0f m)%s\n",
                driven, float(frames * kDriveStepMs) / 1000.0f, from.x, from.y, to.x, to.y,
                std::hypot(end.x - to.x, end.y - to.y), std::hypot(to.x - from.x, to.y - from.y),
                overBridge ? ", over the bridge" : "");
    EXPECT_TRUE(arrived) << "the tank finished its order";
    EXPECT_LT(std::hypot(end.x - to.x, end.y - to.y), 8.0f) << "it ended at its goal";
    EXPECT_GT(driven, 450.0f);
    EXPECT_EQ(fault, "") << "it never stood on ground it cannot cross or in a house";
}

// Open ground the tank can stand on all round the point.
bool openTankGroundAround(const Battle& b, const Vec3& p) {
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
            if (openTankGroundAround(b, from) && openTankGroundAround(b, to)) return true;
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

// A wall across the open stretch with one gap a single hull fits through; two
// tanks side by side before it, each ordered to the point beyond it straight
// ahead of it: both must go through the gap. They never overlap, and one of
// them waits for the other or gives up behind it.
TEST_F(VehicleVillageDrive, TwoTanksOrderedThroughOneGapTakeTurnsOrOneGivesUp) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 start, dir;
    ASSERT_TRUE(openStretch(b, start, dir));
    BattleMap& map = *b.map;
    constexpr uint32_t kWall = kTerrainBuildingFootprint;
    ASSERT_GE(terrainTypeTable[kWall].baseCost[2], kImpassable) << "no tank crosses the wall";
    ASSERT_FALSE(terrainTypeTable[kWall].water);
    ASSERT_TRUE(isProximityObstacle(kWall)) << "route searches keep hulls off it";
    const Vec3 side(-dir.y, dir.x, 0.0f);
    // The stretch is open ground; the wall runs 60 m across it, 2 m thick, with
    // a gap of 8 m in its middle. The tiles near it learn how near they lie,
    // as the map's build tells every tile near an obstacle.
    for (int32_t along = -20; along <= 240; ++along)
        for (int32_t across = -8; across <= 8; ++across) {
            const Vec3 p = start + dir * float(along) + side * float(across);
            map.setTileTerrain(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y), 26);
        }
    int32_t x0 = map.tileRowLength, x1 = 0, y0 = map.tileRows, y1 = 0;
    std::set<uint32_t> wallCells;
    for (float along = 99.0f; along <= 101.0f; along += 0.5f)
        for (float across = -30.0f; across <= 30.0f; across += 0.5f) {
            if (std::fabs(across) < 4.0f) continue;
            const Vec3 p = start + dir * along + side * across;
            const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
            map.setTileTerrain(x, y, kWall);
            wallCells.insert(map.cellGrid.cellAtTile(x, y).number);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    map.recomputeProximity(x0, x1, y0, y1);
    // The cells the wall crosses stand for a tile off it, as a map built with
    // the wall would have them; their links stay, so that the route graph
    // leads both tanks straight at the wall and the gap is found tile by tile.
    for (uint32_t n : wallCells) map.chooseReferenceTile(map.cellGrid[n]);
    const float h = std::atan2(dir.y, dir.x);
    const float facing = h < 0.0f ? h + 6.2831853f : h;
    Vehicle* left = crewedTank(b, start + dir * 60.0f + side * 5.0f, facing);
    Vehicle* right = crewedTank(b, start + dir * 60.0f - side * 5.0f, facing);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const Vec3 leftGoal = start + dir * 150.0f + side * 5.0f, rightGoal = start + dir * 150.0f - side * 5.0f;
    orderTo(*left, map, leftGoal);
    orderTo(*right, map, rightGoal);

    bool overlapped = false, anyWait = false;
    std::string fault;
    float closest = 1e9f;
    const auto done = [](const Vehicle& v) { return v.ownerUnit->waypoints.empty() && v.route.empty() && !v.planningQueued(); };
    uint32_t frame = 0;
    for (; frame < 4 * 60 * 20 && !(done(*left) && done(*right)); ++frame) {
        step(b);
        overlapped = overlapped || hullsOverlap(*left, *right);
        closest = std::min(closest, std::hypot(left->WorldObject::position.x - right->WorldObject::position.x,
                                               left->WorldObject::position.y - right->WorldObject::position.y));
        anyWait = anyWait || left->motion.blockedSince != 0 || right->motion.blockedSince != 0 ||
                  left->motion.giveWayUntil != 0 || right->motion.giveWayUntil != 0 ||
                  left->motion.waitingSince != 0 || right->motion.waitingSince != 0;
        for (const Vehicle* v : {left, right})
            if (fault.empty()) {
                fault = hullFault(b, *v);
                if (!fault.empty()) fault += " after " + std::to_string(frame * kDriveStepMs) + " ms";
            }
        if (frame % (2000 / kDriveStepMs) == 0) {
            char name[48];
            std::snprintf(name, sizeof name, "vehicle_drive_gap_%02u.bmp", frame / (2000 / kDriveStepMs));
            writeDrivePicture(b, *left, leftGoal, name);
        }
    }
    const auto beyond = [&](const Vehicle& v) { return (v.WorldObject::position - start).dot(dir) > 101.0f; };
    std::printf("after %.0f s: closest approach %.1f m; left %s (%s), right %s (%s)\n",
                float(frame * kDriveStepMs) / 1000.0f, closest, beyond(*left) ? "through" : "before the wall",
                done(*left) ? "done" : "still ordered", beyond(*right) ? "through" : "before the wall",
                done(*right) ? "done" : "still ordered");
    EXPECT_FALSE(overlapped) << "the tanks drove through each other";
    EXPECT_EQ(fault, "") << "neither went through the wall";
    EXPECT_TRUE(anyWait) << "one waited for the other or gave up";
    EXPECT_TRUE(beyond(*left) || beyond(*right)) << "one of them went through the gap";
    EXPECT_TRUE(done(*left) && done(*right)) << "each arrived or gave its order up";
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
            if ((s->WorldObject::position - seatOf(*tank, s)).length() > 0.001f) return false;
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
