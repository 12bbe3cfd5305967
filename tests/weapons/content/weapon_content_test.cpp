// The data the build makes holds a model for every weapon, round and grenade
// the tables can issue, with the nodes and frames the weapon code reads, and
// the tracer textures of every nation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "support/default_data_models.h"
#include "engine/models/model_node.h"
#include "weapons/ammunition_table.h"
#include "weapons/items/grenade.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"

namespace {

// Walks the weapon, model, round, ammunition and grenade tables and checks that the model names
// they lead to exist in the default data. Both tests go through partsOf, which fixes the options
// of the base class's version so that a call needs just the name; an empty set of parts is taken
// as a missing model. The table walks start at row 1, while the nations are counted from 0.
class WeaponContent : public DefaultDataSuite {
protected:
    static std::set<std::string> partsOf(const std::string& model) {
        return DefaultDataSuite::partsOf(model, true, TexturedNodes::Every);
    }
};

}  // namespace

TEST_F(WeaponContent, EveryWeaponOfTheTableHasItsModelWithTheNodesItsCodeReads) {
    std::set<uint32_t> models;
    for (uint32_t row = 1; row < kWeaponRows; ++row) models.insert(weaponTableRow(row).model);
    // Adds model rows that no weapon row refers to. Rows without a name are passed over, and the
    // set merges rows that both loops find.
    for (uint32_t row = 1; row < kWeaponModelRows; ++row)
        if (weaponModel(row).modelName[0]) models.insert(row);  // the launchers' and mortars' too
    for (uint32_t row : models) {
        const WeaponModel& m = weaponModel(row);
        const std::set<std::string> parts = partsOf(m.modelName);
        // A missing model ends the test here, since the node checks below could only fail as well;
        // a missing node lets the loop go on to the next model.
        ASSERT_FALSE(parts.empty()) << m.modelName << " is missing";
        EXPECT_TRUE(parts.count("weapon") && parts.count("muzzle")) << m.modelName;
        // Some hold styles need nodes beyond the two common ones: a style 7 model must also have
        // both wheels, a base and a gunner place.
        switch (m.holdStyle) {
            case 3: EXPECT_TRUE(parts.count("bipod") && parts.count("bipod up") && parts.count("clip")) << m.modelName; break;
            case 4: EXPECT_TRUE(parts.count("base") && parts.count("deployedonly") && parts.count("gunner")) << m.modelName; break;
            case 6: EXPECT_TRUE(parts.count("base") && parts.count("bipod") && parts.count("gunner")) << m.modelName; break;
            case 7: EXPECT_TRUE(parts.count("base") && parts.count("wheel") && parts.count("wheel2") && parts.count("gunner")) << m.modelName; break;
            default: break;
        }
    }
}

TEST_F(WeaponContent, RoundAndGrenadeModelsAndTracers) {
    for (uint32_t row = 1; row < kRoundModelRows; ++row)
        EXPECT_FALSE(partsOf(roundModelName(row)).empty()) << roundModelName(row);
    EXPECT_TRUE(partsOf("stielgranate").count("fin"));
    for (uint32_t type = 1; type < kAmmunitionRows; ++type) {
        const uint32_t m = ammunitionTableRow(type).roundModel;
        // A round model of 0 is accepted without a lookup; any other number must be a row that the
        // loop above has checked.
        if (m != 0) EXPECT_LT(m, kRoundModelRows) << type;
    }
    for (uint32_t row = 1; row < kGrenadeRows; ++row) {
        const char* name = grenadeModelNames[grenadeRow(row).model];
        EXPECT_FALSE(partsOf(name).empty()) << name;
    }
    for (uint32_t nation = 0; nation <= 13; ++nation)
        EXPECT_TRUE(resources->hasBitmap(tracerTextureName(nation))) << tracerTextureName(nation);
}
