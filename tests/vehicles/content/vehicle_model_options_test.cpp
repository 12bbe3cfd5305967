// The interchangeable variants of a vehicle model and the small parts its
// coarsest level sheds, on small trees built here; and which types carry a
// weapon.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/types/vehicle_type.h"

namespace model_options_test {

// Model levels of one shape: a hull with a turret carrying two mantlet
// variants, three stowage variants, a lone aerial variant, a mudguard, an
// interior with an ammunition rack inside, and a wheel.
class ModelTrees {
public:
    std::unique_ptr<VehicleModelLevel> level() {
        auto l = std::make_unique<VehicleModelLevel>();
        l->instance = std::make_unique<MeshInstance>();
        MeshInstance& root = *l->instance;
        MeshNode* hull = node("hull");
        root.lods.push_back(hull);
        root.baseNode = root.currentNode = hull;
        MeshInstance* turret = root.addChildNode(node("turret"));
        turret->addChildNode(node("mantlet-optionb"));
        turret->addChildNode(node("mantlet-optiona"));
        for (const char* name : {"stowage-option2", "stowage-option10", "stowage-option1", "aerial-option"})
            root.addChildNode(node(name));
        root.addChildNode(node("mudguard"));
        root.addChildNode(node("interior"))->addChildNode(node("ammo rack"));
        root.addChildNode(node("wheel1"));
        return l;
    }
    std::vector<std::unique_ptr<VehicleModelLevel>> levels(int32_t count, int32_t made) {
        std::vector<std::unique_ptr<VehicleModelLevel>> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(level());
            out.back()->copiedFromNeighbour = i >= made;
        }
        return out;
    }

private:
    MeshNode* node(const std::string& name) {
        nodes.push_back(std::make_unique<MeshNode>());
        nodes.back()->name = name;
        return nodes.back().get();
    }
    std::vector<std::unique_ptr<MeshNode>> nodes;
};

std::set<std::string> namesOf(VehicleModelLevel& level) {
    std::vector<MeshInstance*> nodes;
    level.instance->collectNodes(nodes, nullptr);
    std::set<std::string> out;
    for (MeshInstance* n : nodes) out.insert(n->baseNode->name);
    return out;
}

std::set<std::string> kept(VehicleModelLevel& level, const std::string& group) {
    std::set<std::string> out;
    for (const std::string& name : namesOf(level))
        if (optionGroupOf(name) == group) out.insert(name);
    return out;
}

TEST(VehicleModelOptions, TheGroupOfANodeName) {
    struct Case {
        const char* name;
        const char* group;
    };
    for (const Case& c : {Case{"stowage-option2", "stowage"}, Case{"aerial-option", "aerial"},
                          Case{"a-option-b-option3", "a-option-b"}, Case{"hull", ""}, Case{"option1", ""},
                          Case{"-option", ""}})
        EXPECT_EQ(optionGroupOf(c.name), c.group) << c.name;
}

TEST(VehicleModelOptions, VariantsSortByteWiseTheShorterFirst) {
    EXPECT_TRUE(compareOptionNodes("s-option1", "s-option10"));
    EXPECT_TRUE(compareOptionNodes("s-option10", "s-option2"));
    EXPECT_FALSE(compareOptionNodes("s-option2", "s-option2"));
    EXPECT_TRUE(compareOptionNodes("s-optionz", "s-option\xe9")) << "bytes above 127 sort last";
}

TEST(VehicleModelOptions, OneVariantOfEachGroupTheSameOnEveryLevel) {
    ModelTrees trees;
    auto levels = trees.levels(kVehicleModelLevels, kVehicleModelLevels);
    chooseOptionVariants(levels, 77);
    const std::set<std::string> stowage = kept(*levels[0], "stowage"), mantlet = kept(*levels[0], "mantlet");
    ASSERT_EQ(stowage.size(), 1u);
    ASSERT_EQ(mantlet.size(), 1u) << "variants hung under the turret too";
    EXPECT_EQ(kept(*levels[0], "aerial").size(), 1u) << "a group of one keeps it";
    for (auto& level : levels) {
        EXPECT_EQ(kept(*level, "stowage"), stowage);
        EXPECT_EQ(kept(*level, "mantlet"), mantlet);
        EXPECT_TRUE(namesOf(*level).count("wheel1")) << "other nodes stay";
    }
    // The same seed dresses another vehicle alike; over many seeds every variant shows.
    auto again = trees.levels(kVehicleModelLevels, kVehicleModelLevels);
    chooseOptionVariants(again, 77);
    EXPECT_EQ(kept(*again[3], "stowage"), stowage);
    std::set<std::string> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        auto other = trees.levels(1, 1);
        chooseOptionVariants(other, seed);
        for (const std::string& name : kept(*other[0], "stowage")) seen.insert(name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"stowage-option1", "stowage-option10", "stowage-option2"}));
}

TEST(VehicleModelOptions, TheCoarsestLevelShedsTheSmallParts) {
    ModelTrees trees;
    auto levels = trees.levels(kVehicleModelLevels, 3);
    stripSmallParts(levels);
    const std::set<std::string> last = namesOf(*levels.back());
    for (const char* gone : {"mudguard", "interior", "ammo rack"}) EXPECT_FALSE(last.count(gone)) << gone;
    for (const char* stays : {"turret", "wheel1", "stowage-option1"}) EXPECT_TRUE(last.count(stays)) << stays;
    EXPECT_TRUE(namesOf(*levels[0]).count("mudguard")) << "the finer levels keep them";
    EXPECT_TRUE(namesOf(*levels[4]).count("interior"));
}

TEST(VehicleModelOptions, AModelMadeWithTwoLevelsKeepsItsSmallParts) {
    ModelTrees trees;
    auto levels = trees.levels(kVehicleModelLevels, 2);  // the rest filled in from them
    stripSmallParts(levels);
    EXPECT_TRUE(namesOf(*levels.back()).count("mudguard"));
}

TEST(VehicleTypeWeapons, AWeaponSystemBeforeTheFirstEmptyRecord) {
    EXPECT_TRUE(vehicleTypeHasWeapon(vehicleTypeRow(1))) << "the medium tank";
    VehicleType t = vehicleTypeRow(1);
    EXPECT_TRUE(vehicleTypeHasWeapon(t));
    t.components[0].systemCode = 0;  // the list ends at once
    EXPECT_FALSE(vehicleTypeHasWeapon(t));
    EXPECT_FALSE(vehicleTypeHasWeapon(VehicleType{}));
}

}  // namespace model_options_test
