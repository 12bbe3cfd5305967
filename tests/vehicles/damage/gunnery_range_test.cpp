// The gunnery range: a 57 mm anti-tank gun fires at a crewed medium tank at
// 500 and 1,000 m, at its front and at its side; each seeded shot meets a
// fresh tank. Front shots seldom get through, side shots often do, and a
// penetration can set the tank burning and send its crew out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../vehicle_test_support.h"
#include "core/text/text_database.h"
#include "engine/models/model_instance.h"
#include "map/map_random.h"
#include "vehicles/model/vehicle_model.h"
#include "soldiers/soldier.h"
#include "support/default_data_models.h"
#include "units/unit.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

using namespace vehicle_test;

// The 57 mm solid shot of the six-pounder at its muzzle velocity.
constexpr uint32_t kRangeShot = 20;
constexpr float kRangeMuzzleSpeed = 853.0f;

class RangeCrew : public MemberlessUnit {
public:
    RangeCrew() : MemberlessUnit(0, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
    void collectMembers(std::vector<Soldier*>& out, bool) const override { out = members; }
    Soldier* leaderSoldier(bool) const override { return members.empty() ? nullptr : members[0]; }
    std::vector<Soldier*> members;
};

struct RangeTally {
    int shots = 0, hits = 0, pierced = 0, componentsDamaged = 0, crewHurt = 0, burning = 0, abandoned = 0;
};

struct RangeWorld : VehicleDamageWorld {
    std::vector<float> charges;
    void detonateAt(const Vec3&, Soldier*, uint32_t, float, float chargeKg, Vehicle*) override {
        charges.push_back(chargeKg);
    }
};

class GunneryRange : public DefaultDataSuite {
protected:
    void SetUp() override {
        const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n<E>Clark\n<E>Dunn\n<E>Evans\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
        installVehicleDamageWorld(&world);
    }
    void TearDown() override {
        installVehicleDamageWorld(nullptr);
        activeTextDatabase = previousTexts;
    }

    // The shot's speed after flying the range (drag and all).
    static float strikingSpeed(float range) {
        Projectile probe;
        probe.launch(kRangeShot, Vec3(0.0f, 0.0f, 1000.0f), Vec3(kRangeMuzzleSpeed, 0.0f, 0.0f), nullptr, 0, nullptr,
                     13, 0.0f, 0.0f);
        for (int i = 0; i < 4000 && probe.WorldObject::position.x < range; ++i) probe.beginMove(5);
        return probe.velocity.length();
    }

    // One shot along `direction` at a random point of the tank's outline seen from there.
    void fireOne(float range, bool side, float speed, MapRandom& aim, RangeTally& tally) {
        auto tank = makeVehicle(kMediumTankRow);
        tank->ownerUnit = nullptr;
        RangeCrew crew;
        std::vector<std::unique_ptr<Soldier>> soldiers;
        for (int i = 0; i < 5; ++i) {
            SoldierUnitData data;
            data.side = 1;
            data.nation = 1;
            data.level = 3;
            soldiers.push_back(Soldier::create(5, 3, uint32_t(i), data, nullptr));
            crew.members.push_back(soldiers.back().get());
        }
        ASSERT_TRUE(tank->boardUnit(&crew, true));
        tank->ownerUnit = &crew;
        const VehicleType& t = *tank->type;
        const Vec3 direction = side ? Vec3(0.0f, -1.0f, 0.0f) : Vec3(-1.0f, 0.0f, 0.0f);
        const float across = (aim.fraction() - 0.5f) * (side ? t.length * 0.8f : t.width * 0.8f);
        const float up = 0.4f + aim.fraction() * (t.height - 0.6f);
        const Vec3 target = side ? Vec3(across, 0.0f, up) : Vec3(0.0f, across, up);
        Projectile round;
        round.ammunitionType = kRangeShot;
        round.ammo = &ammunitionTableRow(kRangeShot);
        round.launchPoint = target - direction * range;
        round.WorldObject::position = target - direction * 6.0f;
        round.velocity = direction * speed;
        ++tally.shots;
        if (!tank->acceptsRoundContact(Line(round.WorldObject::position, direction * 12.0f))) return;
        ++tally.hits;
        bool continues = false;
        tank->onProjectileContact(round, continues);
        const bool pierced = (tank->alert.level >= 9 && (tank->alert.part == 1 || tank->alert.part == 2));
        tally.pierced += pierced;
        bool damaged = false;
        for (const VehicleComponentState& c : tank->components) damaged = damaged || c.damage > 0.0f;
        tally.componentsDamaged += damaged;
        int hurt = 0;
        for (const auto& s : soldiers) hurt += s->woundLevel >= 2 ? 1 : 0;
        tally.crewHurt += hurt;
        tally.burning += tank->isBurning();
        tally.abandoned += tank->condition != 0;
    }

    RangeTally fireSeries(float range, bool side, int shots, uint32_t seed) {
        seedVehicleDamageRandom(seed);
        MapRandom aim(seed * 31u + 7u);
        const float speed = strikingSpeed(range);
        RangeTally tally;
        for (int i = 0; i < shots; ++i) fireOne(range, side, speed, aim, tally);
        std::printf("range %4.0f m %-5s strike %5.1f m/s: %3d shots, %3d hits, %3d pierced, %3d with components "
                    "damaged, %3d crew out of action, %3d burning, %3d abandoned\n",
                    range, side ? "side" : "front", speed, tally.shots, tally.hits, tally.pierced,
                    tally.componentsDamaged, tally.crewHurt, tally.burning, tally.abandoned);
        return tally;
    }

    VehicleScene scene;
    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
    RangeWorld world;
};

TEST_F(GunneryRange, FrontShotsSeldomPierceSideShotsOften) {
    const int shots = 150;
    const RangeTally front500 = fireSeries(500.0f, false, shots, 11);
    const RangeTally side500 = fireSeries(500.0f, true, shots, 12);
    const RangeTally front1000 = fireSeries(1000.0f, false, shots, 13);
    const RangeTally side1000 = fireSeries(1000.0f, true, shots, 14);
    for (const RangeTally* t : {&front500, &side500, &front1000, &side1000}) EXPECT_GT(t->hits, shots * 8 / 10);
    EXPECT_LT(front500.pierced, front500.hits / 3);
    EXPECT_GT(side500.pierced, side500.hits * 2 / 3);
    EXPECT_LE(front1000.pierced, front500.pierced);
    EXPECT_GT(side1000.pierced, side1000.hits / 2);
    // What a penetration does: components, crew, fire and bail-outs.
    EXPECT_GT(side500.componentsDamaged, 0);
    EXPECT_GT(side500.crewHurt, 0);
    EXPECT_GT(side500.burning + side1000.burning, 0);
    EXPECT_GT(side500.abandoned, side500.pierced / 4);
}

// One shot at a crewless tank standing at the origin, along -x (front) or -y (side).
bool shootBareTank(Vehicle& tank, Projectile& round, bool side, float height) {
    const Vec3 direction = side ? Vec3(0.0f, -1.0f, 0.0f) : Vec3(-1.0f, 0.0f, 0.0f);
    const Vec3 target(0.0f, 0.0f, height);
    round.WorldObject::position = target - direction * 6.0f;
    round.launchPoint = target - direction * 500.0f;
    round.velocity = direction * 690.0f;
    if (!tank.acceptsRoundContact(Line(round.WorldObject::position, direction * 12.0f))) return false;
    bool continues = false;
    tank.onProjectileContact(round, continues);
    return true;
}

TEST_F(GunneryRange, TheImpactBlastTakesThreeQuartersOfTheEnergyThroughAndTwoFifthsOnABurst) {
    auto tank = makeVehicle(kMediumTankRow);
    seedVehicleDamageRandom(4);
    Projectile round;
    round.ammunitionType = kRangeShot;
    AmmunitionRow solid = ammunitionTableRow(kRangeShot);
    round.ammo = &solid;
    const float energyTerm = solid.massKg * 690.0f * 690.0f / 9224000.0f;
    ASSERT_TRUE(shootBareTank(*tank, round, true, 1.0f));
    ASSERT_GE(tank->alert.level, 9);
    ASSERT_FALSE(world.charges.empty());
    EXPECT_NEAR(world.charges.back(), energyTerm * 0.75f, energyTerm * 1e-4f);
    // The hole shows on the model once it is next drawn, on every level.
    ASSERT_GE(tank->decals.size(), 2u);
    EXPECT_EQ(tank->decals[0].textureName, "penetration decal");
    tank->showPendingDecals();
    EXPECT_EQ(tank->decalsShown, tank->decals.size());
    for (auto& level : tank->models) {
        MeshInstance* node = level->instance->findNode(tank->decals[0].nodeName);
        ASSERT_NE(node, nullptr);
        EXPECT_GT(node->decalCount(), 0u);
    }
    // A round of a class that bursts on armour it fails to pierce, against the front.
    AmmunitionRow bursting = solid;
    bursting.projectileKind = 24;
    ASSERT_EQ(penetrationClassOf(projectileKindTable[24]).vehicleEffectCode, 4u);
    round.ammo = &bursting;
    int bursts = 0;
    for (int i = 0; i < 20; ++i) {
        world.charges.clear();
        tank->alert = VehicleAlert{};
        for (VehicleComponentState& c : tank->components) c.damage = 0.0f;
        if (!shootBareTank(*tank, round, false, 1.6f) || tank->alert.level >= 9) continue;
        ASSERT_FALSE(world.charges.empty());
        EXPECT_NEAR(world.charges.back(), energyTerm * 0.4f, energyTerm * 1e-4f);
        ++bursts;
    }
    EXPECT_GT(bursts, 0);
}

TEST_F(GunneryRange, AFlameJetCountsAsThroughTheArmourAboutOnceInTwentyFiveHundred) {
    auto tank = makeVehicle(kMediumTankRow);
    seedVehicleDamageRandom(9);
    Projectile round;
    AmmunitionRow flame = ammunitionTableRow(kRangeShot);
    for (uint32_t k = 0; k < kProjectileKinds; ++k)
        if (projectileKindTable[k].penetratorType == kPenetratorFlame) flame.projectileKind = k;
    round.ammo = &flame;
    int through = 0, hits = 0;
    for (int i = 0; i < 20000; ++i) {
        tank->alert = VehicleAlert{};
        tank->condition = 0;
        tank->fireSpots.clear();
        if (!shootBareTank(*tank, round, false, 1.6f)) continue;
        ++hits;
        through += tank->alert.level >= 9;
    }
    ASSERT_GT(hits, 19000);
    EXPECT_GE(through, 2);
    EXPECT_LE(through, 20);
}

TEST_F(GunneryRange, TheDataHoldsTheHitTextTable) {
    TextDatabase strings;
    ASSERT_TRUE(strings.load("strings", *resources));
    EXPECT_EQ(strings.variantCount("vehicle hit text"), int32_t(kHitTextEntries));
    for (uint32_t e = 0; e < kHitTextEntries; ++e)
        EXPECT_EQ(strings.lookup("vehicle hit text", int32_t(e)), defaultHitTextEntry(e)) << e;
}

TEST_F(GunneryRange, ABurningTankLightsTheSameSpotsFromTheSameSeed) {
    auto a = makeVehicle(kMediumTankRow);
    auto b = makeVehicle(kMediumTankRow);
    const int16_t seed = 1234;
    a->startFireSeeded(&seed);
    b->startFireSeeded(&seed);
    ASSERT_TRUE(a->isBurning());
    ASSERT_EQ(a->fireSpots.size(), b->fireSpots.size());
    for (size_t i = 0; i < a->fireSpots.size(); ++i) {
        EXPECT_FLOAT_EQ(a->fireSpots[i].point.x, b->fireSpots[i].point.x);
        EXPECT_FLOAT_EQ(a->fireSpots[i].point.y, b->fireSpots[i].point.y);
    }
    // Only the first sprite is full size.
    EXPECT_FLOAT_EQ(a->fireSpots[0].size, 1.0f);
    for (size_t i = 1; i < a->fireSpots.size(); ++i) EXPECT_FLOAT_EQ(a->fireSpots[i].size, 0.09f);
    EXPECT_GE(a->fireSpots.size(), 8u);  // at least four pairs
}

}  // namespace
