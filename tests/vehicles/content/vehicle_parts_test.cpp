// Optional model parts, hit boxes and smoke charges on the generated models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/model/vehicle_model.h"

namespace {

using namespace vehicle_test;

constexpr uint32_t kSkirtedTankRow = 140;

class VehicleParts : public ::testing::Test {
protected:
    void SetUp() override {
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    static std::vector<std::string> attached(const Vehicle& v, const char* prefix) {
        std::vector<MeshInstance*> nodes;
        v.models[0]->instance->collectNodes(nodes, prefix);
        std::vector<std::string> names;
        for (MeshInstance* n : nodes) names.push_back(n->baseNode->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Rebuilds the model and takes the parts off again with the seed.
    static void reapply(Vehicle& v, uint32_t seed) {
        v.seed = seed;
        v.scanModel();
        v.applyModelParts();
    }
    VehicleScene scene;
    std::unique_ptr<ResourceManager> resources;
};

TEST_F(VehicleParts, TheSeedDecidesTheLostPartsAndLeavesOtherDrawsAlone) {
    VehicleType t = vehicleTypeRow(kSkirtedTankRow);
    t.partLossChance = 0.5f;
    auto a = makeVehicle(kSkirtedTankRow);
    auto b = makeVehicle(kSkirtedTankRow);
    ASSERT_FALSE(a->models.empty());
    a->type = &t;
    b->type = &t;
    std::srand(99);
    reapply(*a, 1234);
    const int afterA = std::rand();
    std::srand(99);
    reapply(*b, 1234);
    EXPECT_EQ(std::rand(), afterA);
    EXPECT_EQ(attached(*a, "mudguard"), attached(*b, "mudguard"));
    EXPECT_EQ(attached(*a, "skirt"), attached(*b, "skirt"));
    EXPECT_EQ(attached(*a, "gear"), attached(*b, "gear"));
    std::srand(99);
    reapply(*b, 98765);
    EXPECT_EQ(std::rand(), afterA);  // another seed: the same draws follow
    // Over many seeds every optional part is sometimes lost and sometimes kept.
    int kept = 0, lost = 0;
    for (uint32_t s = 1; s <= 40; ++s) {
        reapply(*b, s * 7919u);
        (attached(*b, "gear").empty() ? lost : kept) += 1;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(lost, 0);
}

TEST_F(VehicleParts, AVehicleLossChanceOfOneStripsMudguardsAndSkirts) {
    VehicleType t = vehicleTypeRow(kSkirtedTankRow);
    t.vehicleLossChance = 1.0f;
    t.partLossChance = 0.0f;
    auto v = makeVehicle(kSkirtedTankRow);
    ASSERT_FALSE(v->models.empty());
    VehicleType keepAll = t;
    keepAll.vehicleLossChance = 0.0f;
    v->type = &keepAll;
    reapply(*v, 5);
    ASSERT_EQ(attached(*v, "skirt").size(), 2u);  // nothing lost without the chances
    ASSERT_EQ(attached(*v, "mudguard").size(), 2u);
    v->type = &t;
    reapply(*v, 5);
    EXPECT_TRUE(attached(*v, "mudguard").empty());
    EXPECT_TRUE(attached(*v, "skirt").empty());
    // Every level lost them, not only the first.
    for (const auto& level : v->models) EXPECT_EQ(level->instance->findNode("skirt"), nullptr);
}

TEST_F(VehicleParts, OnlyCommandVehiclesKeepTheirCommandGear) {
    auto plain = makeVehicle(kMediumTankRow);
    ASSERT_FALSE(plain->models.empty());
    EXPECT_TRUE(attached(*plain, "command").empty());
    VehicleRosterEntry entry;
    Vehicle commander(kMediumTankRow, 0, 0, 3, 1, entry, nullptr, false);
    EXPECT_EQ(attached(commander, "command"), std::vector<std::string>{"command aerial"});
}

TEST_F(VehicleParts, SmokeChargesShowWhatTheDischargersHold) {
    auto v = makeVehicle(kMediumTankRow);
    ASSERT_FALSE(v->models.empty());
    EXPECT_EQ(attached(*v, "smoke").size(), 4u);
    v->setChargeNodes(1);
    EXPECT_EQ(attached(*v, "smoke"), std::vector<std::string>{"smoke4"});
    v->setChargeNodes(0);
    EXPECT_TRUE(attached(*v, "smoke").empty());
}

TEST(VehicleSmokeCharges, FireInTheirOrder) {
    std::vector<std::string> names = {"smoke_a", "smoke1", "smokeb", "smoke3"};
    std::sort(names.begin(), names.end(), smokeChargeComesFirst);
    EXPECT_EQ(names, (std::vector<std::string>{"smoke3", "smoke1", "smokeb", "smoke_a"}));
}

TEST_F(VehicleParts, AKnockedOffPartStaysOffAfterLoading) {
    auto v = makeVehicle(kMediumTankRow);
    ASSERT_FALSE(v->models.empty());
    v->commandVehicle = 1;
    v->removePartEverywhere("turret");  // a whole location taken off, with what it carries
    EXPECT_EQ(v->models[3]->instance->findNode("turret"), nullptr);
    EXPECT_TRUE(v->removedParts.count("turret"));
}

}  // namespace

namespace {

TEST_F(VehicleParts, SteeredWheelsTurnWithTheSteering) {
    EXPECT_FLOAT_EQ(steeredWheelAngle(1.0f), 0.6632251f);
    auto car = makeVehicle(kArmouredCarRow);
    ASSERT_FALSE(car->models.empty());
    ASSERT_EQ(car->models[0]->steeredWheels.size(), 2u);  // the front axle
    car->steering = 1.0f;
    car->applyDisplayPose();
    const MeshInstance* wheel = car->models[0]->steeredWheels[0];
    EXPECT_NEAR(std::atan2(wheel->transform.m[1], wheel->transform.m[0]), 0.6632251f, 1e-5f);
    const MeshInstance* rear = car->models[0]->instance->findNode("wheel3");
    ASSERT_NE(rear, nullptr);
    EXPECT_FALSE(rear->hasTransform);
}

}  // namespace
