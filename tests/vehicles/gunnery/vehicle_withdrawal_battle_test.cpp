// A medium tank on the village map, headless and seeded, is endangered by a
// heavy tank that it cannot answer: it rates the heavy tank dangerous at a few
// hundred metres, withdraws to a cell nearby that the point the threat fires
// from does not see, and drives there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_worlds.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/sight/line_of_sight.h"
#include "vehicle_crew_battle.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/gunnery/vehicle_withdrawal.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/vehicle.h"

namespace withdrawal_battle {

constexpr uint32_t kHeavyTankRow = 153;  // pz-vi-early
constexpr uint32_t kStepMs = 50;

// The battle's own answers, with the last search kept.
struct SearchKeepingWorld : BattleVehicleWorld {
    using BattleVehicleWorld::BattleVehicleWorld;
    bool findWithdrawalCell(const WithdrawalSearch& ask, WithdrawalCell& out) override {
        last = ask;
        return BattleVehicleWorld::findWithdrawalCell(ask, out);
    }
    WithdrawalSearch last;
};

// Whether the map's cover search from `from`, in the cones of a tank's
// withdrawal away from `to` over its fewest rings, finds a cell hidden from
// each of a few points along the bearing to `to` that see `from`.
bool coverBehind(Battle& b, LineOfSight& sight, const Vec3& from, const Vec3& to) {
    const float bearing = std::atan2(to.y - from.y, to.x - from.x);
    const WithdrawalCones cones = withdrawalCones(false, true);
    CoverSearch ask;
    ask.start = b.map->cellAt(from).number;
    ask.mobilityClass = vehicleMobilityRow(vehicleTypeRow(crewbattle::kMediumTankRow).mobilityClass).mapClass;
    ask.sightClass = kVehicleEyeClass;
    ask.rings = withdrawalTries(false, 0.0f);
    ask.heading = bearing + crewbattle::kCrewPi;
    ask.preferredAngle = cones.preferred;
    ask.frontCone = cones.front;
    ask.rearCone = cones.rear;
    for (float range : {200.0f, 500.0f, 800.0f, 1100.0f}) {
        Vec3 point = from + Vec3(std::cos(bearing), std::sin(bearing), 0.0f) * range;
        if (point.x < 0.0f || point.y < 0.0f || point.x >= b.map->mapWidth || point.y >= b.map->mapHeight) continue;
        point.z = b.map->groundHeightAt(point.x, point.y);
        ask.threat = &point;
        bool hidden = false;
        b.map->findCoverCell(sight, ask, &hidden);
        if (!hidden) return false;
    }
    return true;
}

class VehicleWithdrawalBattle : public crewbattle::VehicleCrewBattle {};

TEST_F(VehicleWithdrawalBattle, ATankUnderFireFromAHeavierGunWithdrawsToACoveredCell) {
    std::unique_ptr<LineOfSight> sightForScene;
    const auto withCover = [&sightForScene](Battle& b, const Vec3& from, const Vec3& to) {
        if (!sightForScene) sightForScene = std::make_unique<LineOfSight>(*b.map, nullptr, 4096);
        return coverBehind(b, *sightForScene, from, to);
    };
    crewbattle::CrewScene s = placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, kHeavyTankRow,
                                             450.0f, 0.0f, true, withCover);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Battle& b = *s.battle;
    const Vec3 start = s.tank->WorldObject::position;
    const Vec3 enemy = s.enemy->WorldObject::position;
    // The threat as the tank rates it from the shot it remembers.
    std::vector<VehicleThreat> threats;
    collectVehicleThreats(*s.tank, threats);
    ASSERT_EQ(threats.size(), 1u);
    const VehicleThreat threat = threats[0];
    ASSERT_EQ(classifyThreat(threat), ThreatClass::Dangerous);
    SearchKeepingWorld world(b);
    installVehicleWorld(&world);
    const bool withdrew = withdrawFromThreat(*s.tank, {&threat}, false);
    installVehicleWorld(&b.forceWorlds->vehicles);
    ASSERT_TRUE(withdrew) << "a cell to withdraw to";
    ASSERT_TRUE(world.last.hasThreatPoint) << "a point along the bearing sees the tank";
    Vec3 from = world.last.threatPoint;
    from.z = b.map->groundHeightAt(from.x, from.y);
    ASSERT_EQ(s.tank->ownerUnit->waypoints.size(), 1u);
    const uint32_t kind = s.tank->ownerUnit->waypoints[0].kind;
    const uint32_t cell = s.tank->ownerUnit->waypoints[0].cell;
    Vec3 goal;
    b.map->cellGrid[cell].position(*b.map, goal);
    for (uint32_t t = 0; t < 60000 && !s.tank->ownerUnit->waypoints.empty(); t += kStepMs) stepBattle(b, kStepMs);
    const Vec3 end = s.tank->WorldObject::position;
    const float moved = std::hypot(end.x - start.x, end.y - start.y);
    const float before = std::hypot(start.x - enemy.x, start.y - enemy.y);
    const float after = std::hypot(end.x - enemy.x, end.y - enemy.y);
    // Sight from the threat point to the tank as the search saw it: over the
    // ground, its vegetation and its trees, eyes at a turret roof's height.
    LineOfSight sight(*b.map, nullptr, 4096);
    const auto seen = [&](const Vec3& at) {
        return sight.check(from, kVehicleEyeClass, &b.map->cellAt(from), at, kVehicleEyeClass, &b.map->cellAt(at), 0, 0);
    };
    const bool seenBefore = seen(start), seenAfter = seen(end), goalSeen = seen(goal);
    const float fromThreat = std::hypot(from.x - start.x, from.y - start.y);
    std::printf("threat point %.0f m off; withdrawal (order kind %u) to a cell %.0f m off: %.1f m driven, %.1f m "
                "short of it; %.0f m from the heavy tank before and %.0f m after; seen from the threat point before "
                "%d, after %d (its cell %d)\n",
                fromThreat, kind, std::hypot(goal.x - start.x, goal.y - start.y), moved,
                std::hypot(goal.x - end.x, goal.y - end.y), before, after, int(seenBefore), int(seenAfter), int(goalSeen));
    EXPECT_TRUE(kind == 1u || kind == 11u);
    EXPECT_TRUE(s.tank->ownerUnit->waypoints.empty()) << "it arrived";
    EXPECT_GT(moved, 8.0f) << "it left its cell";
    EXPECT_TRUE(seenBefore);
    EXPECT_FALSE(goalSeen) << "the threat point does not see the cell";
    EXPECT_FALSE(seenAfter) << "the threat point no longer sees it";
}

// The enemy's gun pierces the medium tank at every range here; the tank's own
// 75 mm does not pierce the heavy tank at any: whether it saw the heavy tank
// fire or only knows it from its crew's contacts, the tank rates it dangerous.
TEST_F(VehicleWithdrawalBattle, AMediumTankRatesAnEnemyHeavyTankDangerous) {
    for (const float range : {250.0f, 450.0f, 700.0f}) {
        crewbattle::CrewScene s = placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow,
                                                 kHeavyTankRow, range, 0.0f, true);
        if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
        std::vector<VehicleThreat> threats;
        collectVehicleThreats(*s.tank, threats);
        ASSERT_EQ(threats.size(), 1u) << range;
        std::printf("a heavy tank %.0f m away: level %d, answer %d\n", range, threats[0].level, threats[0].answer);
        EXPECT_EQ(threats[0].level, 3) << range;
        EXPECT_EQ(threats[0].answer, 0) << range;
        EXPECT_EQ(classifyThreat(threats[0]), ThreatClass::Dangerous) << range;
        // The other way round the heavy tank has nothing to fear.
        s.enemy->threatContacts.clear();
        ThreatContact seenTank;
        seenTank.target.kind = kTargetVehicle;
        seenTank.target.target = reinterpret_cast<uintptr_t>(s.tank);
        seenTank.time = vehicleNow();
        s.enemy->threatContacts.push_back(seenTank);
        std::vector<VehicleThreat> back;
        collectVehicleThreats(*s.enemy, back);
        for (const VehicleThreat& t : back) EXPECT_NE(classifyThreat(t), ThreatClass::Dangerous) << range;
    }
}

// Both tanks crewed and free to fight, 450 m apart, the medium tank's hull
// square to the heavy tank: within the first reactions the medium tank lays
// smoke toward it or drives away from it (the heavy tank neither).
TEST_F(VehicleWithdrawalBattle, AMediumTankFacingACrewedHeavyTankSmokesOrWithdraws) {
    crewbattle::CrewScene s = placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, kHeavyTankRow,
                                             450.0f, 0.0f, true);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Battle& b = *s.battle;
    // The crewless heavy tank gives way to one with its crew.
    const Vec3 at = s.enemy->WorldObject::position;
    const float heading = s.enemy->heading();
    b.forceMaker->removeFromBattle(*s.enemy);
    UnitSpec enemySpec;
    enemySpec.side = 0;
    enemySpec.force = 1;
    enemySpec.quality[0] = 3;
    Vehicle* heavy = b.forceMaker->makeVehicle(kHeavyTankRow, crewbattle::kTankCrewRow, 33, 3, false, enemySpec, 3);
    ASSERT_TRUE(heavy && heavy->ownerUnit);
    b.forceMaker->placeVehicle(*heavy, at, heading);
    s.tank->threatContacts[0].target.target = reinterpret_cast<uintptr_t>(heavy);
    const Vec3 start = s.tank->WorldObject::position;
    bool smoke = false, withdrew = false, heavyReacted = false;
    uint32_t firstMs = 0;
    for (uint32_t t = 0; t < 30000; t += kStepMs) {
        stepBattle(b, kStepMs);
        const uint32_t order = s.tank->ownerUnit->command.kind;
        const bool reacting = order == kCommandSmoke || order == kCommandSmokeHere;
        if (!(smoke || withdrew) && (reacting || !s.tank->ownerUnit->waypoints.empty())) firstMs = t;
        smoke = smoke || reacting;
        withdrew = withdrew || !s.tank->ownerUnit->waypoints.empty();
        const uint32_t heavyOrder = heavy->ownerUnit->command.kind;
        if (heavyOrder == kCommandSmoke || !heavy->ownerUnit->waypoints.empty()) heavyReacted = true;
    }
    const Vec3 end = s.tank->WorldObject::position;
    std::printf("first reaction after %u ms: smoke %d, withdrawal %d; after 30 s it stands %.1f m from where it "
                "started and %.0f m from the heavy tank (was %.0f m), %zu smoke puffs on the field; the heavy tank "
                "reacted %d; conditions %u and %u\n",
                firstMs, int(smoke), int(withdrew), std::hypot(end.x - start.x, end.y - start.y),
                std::hypot(end.x - at.x, end.y - at.y), std::hypot(start.x - at.x, start.y - at.y),
                b.obscurants.size(), int(heavyReacted), s.tank->condition, heavy->condition);
    EXPECT_TRUE(smoke || withdrew) << "the medium tank reacts to the danger";
    EXPECT_FALSE(heavyReacted) << "the heavy tank has nothing to fear";
}

}  // namespace withdrawal_battle
