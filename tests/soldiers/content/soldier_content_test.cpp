// The generated data holds every figure, texture and equipment model our
// forces' soldiers can be issued, and the figures carry the nodes the kit and
// the weapons hang on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "units/tables/unit_lookups.h"

namespace {

class SoldierContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        installSoldierFigureTables(&defaultSoldierFigureTables());
    }
    void TearDown() override { installSoldierFigureTables(nullptr); }
    ResourceManager resources;
};

TEST_F(SoldierContentTest, EveryUniformOurForcesIssueIsInTheData) {
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    std::set<uint32_t> uniforms;
    std::vector<uint32_t> types = {1};
    for (uint32_t r = kFirstOurSoldierType; r < t.soldierTypes.size(); ++r) types.push_back(r);
    for (uint32_t type : types)
        for (uint32_t force = 0; force < kForceLookupCount; ++force) {
            bool matched = false;
            const uint32_t u = chooseUniform(t.soldierType(type).uniformChoice, force, 1, 0, 0, 6, 1944, nullptr, &matched);
            EXPECT_TRUE(matched) << type << " " << force;
            uniforms.insert(u);
        }
    EXPECT_EQ(uniforms.size(), size_t(kFigureLookCount));  // every look is worn by some force
    std::set<std::string> missing;
    for (uint32_t u : uniforms) {
        const UniformRow& row = t.uniform(u);
        const std::string base = t.figureVariant(row.figureVariant).baseModel;
        if (!resources.hasSkinnedModel(base)) missing.insert(base);
        for (uint32_t v = 1; v <= kFigureModelVariants; ++v)
            if (!resources.hasSkinnedModel(base + " " + std::to_string(v))) missing.insert(base + " " + std::to_string(v));
        for (const std::string& tex : {row.uniformTexture, row.bootsTexture, row.helmetTexture, row.chinstrapTexture,
                                       row.headsetTexture, skinTextureOfLook(u - 1)})
            if (!resources.hasBitmap(tex)) missing.insert(tex);
        for (const UniformEquipmentEntry& e : row.equipment) {
            const std::string& model = t.equipmentRow(e.equipmentRow).model;
            if (!resources.hasModel(model)) missing.insert(model);
        }
    }
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const std::string& m : missing) all += "\"" + m + "\" ";
        return all;
    }();
}

TEST_F(SoldierContentTest, FiguresCarryTheNodesKitAndWeaponsHangOn) {
    for (uint32_t look = 0; look < kFigureLookCount; ++look)
        for (uint32_t v = 0; v <= kFigureModelVariants; ++v) {
            const std::string name = figureBaseModelOfLook(look) + (v ? " " + std::to_string(v) : "");
            SkinnedMeshInstance figure;
            figure.loadSkinned(name, nullptr);
            ASSERT_NE(figure.current(), nullptr) << name;
            std::set<std::string> nodes;
            for (const SkinBone& b : figure.current()->bones) {
                nodes.insert(b.name);
                for (const NamedFrame& f : b.frames) nodes.insert(f.name);
            }
            for (const char* node : {"bip01 pelvis", "bip01 head", "headgear", "helmet", "weapon", "binoculars",
                                     "grenade", "chinstrap", "storage-back", "american_radio", "british_radio",
                                     "german_radio", "american_ammo-rifle"})
                EXPECT_TRUE(nodes.count(node)) << name << ": " << node;
            // The materials the uniform replaces.
            std::set<std::string> groups;
            for (const SkinMaterialGroup& g : figure.current()->materialGroups) groups.insert(g.textureName);
            EXPECT_TRUE(groups.count("placeholder skin")) << name;
            EXPECT_TRUE(groups.count("placeholder boots")) << name;
        }
}

}  // namespace
