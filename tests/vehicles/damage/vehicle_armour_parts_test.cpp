// The parts in front of the armour: tires that a flame jet slows, reactive
// blocks that a slow round leaves intact, skirts passed once per round.
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle_test_support.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

using namespace vehicle_test;

struct PartsWorld : VehicleDamageWorld {
    int blasts = 0;
    std::vector<std::string> spentNames;
    void detonateAt(const Vec3&, Soldier*, uint32_t, float, float, Vehicle*) override { ++blasts; }
    void post(const VehicleDamageRecord& r) override {
        if (r.kind == VehicleDamageRecordKind::SpentBlock) spentNames.push_back(r.blockName);
    }
};

// A point on a model part of the given name, struck along -x.
struct NamedPart {
    explicit NamedPart(const std::string& name) {
        mesh.name = name;
        instance.baseNode = &mesh;
        point.node = &instance;
        point.localDirection = point.worldDirection = Vec3(-1.0f, 0.0f, 0.0f);
        point.localNormal = point.worldNormal = Vec3(1.0f, 0.0f, 0.0f);
    }
    MeshNode mesh;
    MeshInstance instance;
    VehicleIntersection point;
};

uint32_t kindOfPenetrator(uint32_t penetratorType) {
    for (uint32_t k = 0; k < kProjectileKinds; ++k)
        if (projectileKindTable[k].penetratorType == penetratorType) return k;
    return 0;
}

class VehicleArmourParts : public ::testing::Test {
protected:
    void SetUp() override {
        installVehicleDamageWorld(&world);
        seedVehicleDamageRandom(21);
        shot = ammunitionTableRow(20);
        round.ammo = &shot;
        round.ammunitionType = 20;
        round.WorldObject::position = Vec3(3.0f, 0.0f, 1.0f);
        round.launchPoint = Vec3(300.0f, 0.0f, 1.0f);
    }
    void TearDown() override { installVehicleDamageWorld(nullptr); }
    VehicleHitRecord freshHit() {
        struckLocationSet().clear();
        VehicleHitRecord hit;
        hit.projectile = &round;
        return hit;
    }
    VehicleScene scene;
    PartsWorld world;
    AmmunitionRow shot;
    Projectile round;
};

TEST_F(VehicleArmourParts, AFlameJetOnATireCostsAtMostAPointOhOneFiveAndStops) {
    shot.projectileKind = kindOfPenetrator(kPenetratorFlame);
    auto car = makeVehicle(kArmouredCarRow);
    NamedPart tire("tire-front");
    int slowed = 0;
    for (int i = 0; i < 200; ++i) {
        car->speedFactor = 1.0f;
        round.velocity = Vec3(-30.0f, 0.0f, 0.0f);
        VehicleHitRecord hit = freshHit();
        HitStep result = HitStep::GoesOn;
        bool decal = true;
        ASSERT_TRUE(car->hitRunningGear(tire.point, hit, true, result, decal));
        EXPECT_FALSE(decal);
        const float loss = 1.0f - car->speedFactor;
        EXPECT_LE(loss, 0.015f + 1e-6f);
        if (loss > 0.0f) {
            ++slowed;
            EXPECT_EQ(result, HitStep::Stops);
        }
    }
    EXPECT_GT(slowed, 0);
}

TEST_F(VehicleArmourParts, ASlowRoundLeavesAFreshBlockIntactAndAFastOneSetsItOff) {
    auto tank = makeVehicle(kMediumTankRow);
    NamedPart block("era-left3");
    const float m = shot.massKg;
    // 0.0005 m v^2 of exactly 800 is not enough.
    round.velocity = Vec3(-std::sqrt(800.0f / (0.0005f * m)), 0.0f, 0.0f);
    VehicleHitRecord slow = freshHit();
    HitStep result = HitStep::GoesOn;
    ASSERT_TRUE(tank->hitReactiveArmour(block.point, slow, true, result));
    EXPECT_EQ(world.blasts, 0);
    EXPECT_EQ(slow.alert.level, 4);
    EXPECT_EQ(slow.alert.part, uint32_t(kPartReactiveBlock));
    EXPECT_TRUE(tank->spentBlocks.empty());
    round.velocity = Vec3(-std::sqrt(1600.0f / (0.0005f * m)), 0.0f, 0.0f);
    VehicleHitRecord fast = freshHit();
    ASSERT_TRUE(tank->hitReactiveArmour(block.point, fast, true, result));
    EXPECT_EQ(world.blasts, 1);
    EXPECT_EQ(fast.alert.level, 6);
    ASSERT_EQ(world.spentNames.size(), 1u);
    EXPECT_EQ(world.spentNames[0], "-left3");
    EXPECT_EQ(tank->spentBlocks.count("-left3"), 1u);
    // From now on the block shows as spent.
    VehicleHitRecord later = freshHit();
    ASSERT_TRUE(tank->hitReactiveArmour(block.point, later, true, result));
    EXPECT_EQ(later.alert.part, uint32_t(kPartSpentBlock));
    EXPECT_EQ(world.blasts, 1);
}

TEST_F(VehicleArmourParts, ASecondSkirtSegmentOfTheSameRoundPassesWithoutATest) {
    auto tank = makeVehicle(kMediumTankRow);
    NamedPart first("skirt"), second("skirt2");
    round.velocity = Vec3(-700.0f, 0.0f, 0.0f);
    VehicleHitRecord hit = freshHit();
    HitStep result = HitStep::Stops;
    ASSERT_TRUE(tank->hitSkirt(first.point, hit, true, result));
    EXPECT_EQ(result, HitStep::GoesOn);
    const float speedAfterFirst = round.velocity.length();
    ASSERT_TRUE(tank->hitSkirt(second.point, hit, true, result));
    EXPECT_EQ(result, HitStep::GoesOn);
    EXPECT_FLOAT_EQ(round.velocity.length(), speedAfterFirst);
    EXPECT_EQ(hit.alert.part, uint32_t(kPartSkirt));
}

TEST_F(VehicleArmourParts, OtherPartsAreNotTheirs) {
    auto tank = makeVehicle(kMediumTankRow);
    NamedPart hull("hull");
    VehicleHitRecord hit = freshHit();
    HitStep result = HitStep::GoesOn;
    bool decal = false;
    EXPECT_FALSE(tank->hitSkirt(hull.point, hit, true, result));
    EXPECT_FALSE(tank->hitRunningGear(hull.point, hit, true, result, decal));
    EXPECT_FALSE(tank->hitSlatArmour(hull.point, hit, true, result));
    EXPECT_FALSE(tank->hitReactiveArmour(hull.point, hit, true, result));
}

}  // namespace
