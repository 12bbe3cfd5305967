// The generated data holds every figure, texture and equipment model our
// forces' soldiers can be issued, and the figures carry the nodes the kit and
// the weapons hang on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/models/model_instance.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "units/tables/unit_lookups.h"
#include "weapons/support/support_tables.h"
#include "weapons/tables/mortar_table.h"

namespace {

// Gives each test a resource manager that has scanned the built data, and installs the figure
// tables for everyone who looks them up. The tables are installed globally, so they must be taken
// out again after each test.
class SoldierContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp at once and the test's body is not run, so a build without
        // its data reports skipped tests instead of a long list of absent models. TearDown still
        // runs.
        if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        installSoldierFigureTables(&defaultSoldierFigureTables());
    }
    void TearDown() override { installSoldierFigureTables(nullptr); }
    ResourceManager resources;
};

TEST_F(SoldierContentTest, EveryUniformOurForcesIssueIsInTheData) {
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    std::set<uint32_t> uniforms;
    // Soldier type 1 is checked along with every row from our first type to the end of the table,
    // so rows added at the end are covered without a change here.
    std::vector<uint32_t> types = {1};
    for (uint32_t r = kFirstOurSoldierType; r < t.soldierTypes.size(); ++r) types.push_back(r);
    for (uint32_t type : types)
        for (uint32_t force = 0; force < kForceLookupCount; ++force) {
            bool matched = false;
            // `matched` tells a uniform found by the rules from a mere fallback, which would also
            // return an id.
            const uint32_t u = chooseUniform(t.soldierType(type).uniformChoice, force, 1, 0, 0, 6, 1944, nullptr, &matched);
            EXPECT_TRUE(matched) << type << " " << force;
            uniforms.insert(u);
        }
    // The set holds each uniform once, so this fails both when a look is worn by nobody and when a
    // uniform beyond the looks turns up.
    EXPECT_EQ(uniforms.size(), size_t(kFigureLookCount));  // every look is worn by some force
    // Names are gathered instead of failing at the first one, so a single run lists all that is
    // absent, each once.
    std::set<std::string> missing;
    for (uint32_t u : uniforms) {
        const UniformRow& row = t.uniform(u);
        const std::string base = t.figureVariant(row.figureVariant).baseModel;
        if (!resources.hasSkinnedModel(base)) missing.insert(base);
        // Each figure needs its base model and also the numbered ones, named with a space and a
        // number counted from 1.
        for (uint32_t v = 1; v <= kFigureModelVariants; ++v)
            if (!resources.hasSkinnedModel(base + " " + std::to_string(v))) missing.insert(base + " " + std::to_string(v));
        // Uniform ids count from 1 and looks from 0, hence u - 1. An id of 0 would wrap round to a
        // huge look, as the numbers are unsigned.
        for (const std::string& tex : {row.uniformTexture, row.bootsTexture, row.helmetTexture, row.chinstrapTexture,
                                       row.headsetTexture, skinTextureOfLook(u - 1)})
            if (!resources.hasBitmap(tex)) missing.insert(tex);
        for (const UniformEquipmentEntry& e : row.equipment) {
            const std::string& model = t.equipmentRow(e.equipmentRow).model;
            if (!resources.hasModel(model)) missing.insert(model);
        }
    }
    // The lambda joins the names only when the check fails, because the message is not evaluated
    // otherwise.
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const std::string& m : missing) all += "\"" + m + "\" ";
        return all;
    }();
}

// The mean colour of a texture's pixels, by byte.
std::array<double, 3> meanTextureColour(const std::string& name) {
    Image picture(name, 0);
    std::array<double, 3> sum{};
    // A texture that did not load gives three zeros; the colour test takes a sum of 0 for a
    // failure.
    if (!picture.loaded) return sum;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixelAt(x, y);
            // Sums the three low bytes and leaves the top one out. Which colour each byte holds
            // does not matter, as long as all textures are compared in the same order.
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += double((p >> (8 * c)) & 0xffu);
        }
    for (double& v : sum) v /= double(picture.width * picture.height);
    return sum;
}

TEST_F(SoldierContentTest, TheSovietBlockWearsItsOwnLookWithEveryForce) {
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    const uint32_t sovietLook = kFigureLookCount - 1;
    // The test takes the soviet look to be the last one. If another look were added after it, this
    // stops the test before wrong rows are compared.
    ASSERT_STREQ(figureLookNames[sovietLook], "soviet");
    // Blocks follow one another with kOurRolesPerBlock rows each, so the soviet one, counted as 5
    // from 0, starts five blocks after our first type.
    const uint32_t sovietBlockFirst = kFirstOurSoldierType + 5 * kOurRolesPerBlock;
    for (uint32_t type = kFirstOurSoldierType; type < t.soldierTypes.size(); ++type) {
        const bool soviet = type >= sovietBlockFirst && type < sovietBlockFirst + kOurRolesPerBlock;
        for (uint32_t force = 0; force < kForceLookupCount; ++force) {
            const uint32_t u = chooseUniform(t.soldierType(type).uniformChoice, force, 1, 0, 0, 6, 1944, nullptr, nullptr);
            const UniformRow& row = t.uniform(u);
            const bool wearsSoviet = t.figureVariant(row.figureVariant).baseModel == figureBaseModelOfLook(sovietLook);
            // Checks both directions: a soviet type must wear the look with every force, and no
            // other type may wear it with any.
            EXPECT_EQ(wearsSoviet, soviet) << type << " " << force;
            if (!soviet) continue;
            EXPECT_EQ(row.uniformTexture, "soviet uniform");
            bool helmet = false;
            for (const UniformEquipmentEntry& e : row.equipment) helmet |= t.equipmentRow(e.equipmentRow).model == "helmet soviet";
            EXPECT_TRUE(helmet) << type;
        }
    }
    // The kit of the looks before the soviet one keeps its ids (saved soldiers name it by id).
    for (uint32_t look = 0; look + 1 < kFigureLookCount; ++look) {
        // The id is 205 plus the look's index, 207 for look 2, so the order of the looks is part
        // of what saved soldiers refer to. Radios start four ids higher, which leaves room for
        // four looks before the two ranges collide.
        EXPECT_EQ(t.equipmentRow(t.equipmentRowOfId(205 + look)).model, std::string("helmet ") + figureLookNames[look]);
        EXPECT_EQ(t.equipmentRow(t.equipmentRowOfId(209 + look)).model, std::string("radio ") + figureLookNames[look]);
    }
}

TEST_F(SoldierContentTest, EveryTwoLooksDifferInUniformAndHelmetColour) {
    std::vector<std::array<double, 6>> looks;
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        const auto uniform = meanTextureColour(uniformTextureOfLook(look, "uniform"));
        const auto helmet = meanTextureColour(uniformTextureOfLook(look, "helmet"));
        looks.push_back({uniform[0], uniform[1], uniform[2], helmet[0], helmet[1], helmet[2]});
        // Without this, a texture that failed to load would count as black and could pass as a
        // colour of its own.
        EXPECT_GT(uniform[0] + uniform[1] + uniform[2], 0.0) << figureLookNames[look];
    }
    for (uint32_t a = 0; a < kFigureLookCount; ++a)
        for (uint32_t b = a + 1; b < kFigureLookCount; ++b) {
            double d2 = 0;
            for (size_t c = 0; c < 6; ++c) d2 += (looks[a][c] - looks[b][c]) * (looks[a][c] - looks[b][c]);
            // The distance is taken over six values, three of the uniform and three of the helmet.
            // A difference of 10 in each gives about 24.5 and fails; 20 in the uniform's three
            // alone gives about 34.6 and passes.
            EXPECT_GT(std::sqrt(d2), 30.0) << figureLookNames[a] << " and " << figureLookNames[b] << " look alike";
        }
}

TEST_F(SoldierContentTest, FiguresCarryTheNodesKitAndWeaponsHangOn) {
    for (uint32_t look = 0; look < kFigureLookCount; ++look)
        for (uint32_t v = 0; v <= kFigureModelVariants; ++v) {
            // Variant 0 is the base model, whose name has no number.
            const std::string name = figureBaseModelOfLook(look) + (v ? " " + std::to_string(v) : "");
            SkinnedMeshInstance figure;
            figure.loadSkinned(name, nullptr);
            // Must stop the test here, as the loops below read through this pointer.
            ASSERT_NE(figure.current(), nullptr) << name;
            std::set<std::string> nodes;
            for (const SkinBone& b : figure.current()->bones) {
                nodes.insert(b.name);
                // A node may be a bone or a frame attached to one, so both kinds of name go into
                // the same set.
                for (const NamedFrame& f : b.frames) nodes.insert(f.name);
            }
            // Every figure must have all four radio nodes, not just the one of its own nation.
            for (const char* node : {"bip01 pelvis", "bip01 head", "headgear", "helmet", "weapon", "binoculars",
                                     "grenade", "chinstrap", "storage-back", "american_radio", "british_radio",
                                     "german_radio", "soviet_radio", "american_ammo-rifle"})
                EXPECT_TRUE(nodes.count(node)) << name << ": " << node;
            // The materials the uniform replaces.
            std::set<std::string> groups;
            for (const SkinMaterialGroup& g : figure.current()->materialGroups) groups.insert(g.textureName);
            EXPECT_TRUE(groups.count("placeholder skin")) << name;
            EXPECT_TRUE(groups.count("placeholder boots")) << name;
        }
}

// Our mortar man (role 5 of every block) is issued a mortar and the rounds it
// fires, and no other role is; the looks our scenarios field (american and
// german) carry a mortar that serves as an artillery piece of the support
// tables, so their teams take fire missions.
TEST(OurSoldierTypes, EveryMortarManCarriesAMortarAndItsRoundsAndNoOtherRoleDoes) {
    // The tables are passed along directly and no model or texture is opened, so this test needs
    // no built data and runs without the fixture.
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    constexpr uint32_t kMortarManRole = 5;
    for (uint32_t block = 0; block < kOurSoldierTypeBlocks; ++block)
        for (uint32_t role = 0; role < kOurRolesPerBlock; ++role) {
            const SoldierTypeRow& type = t.soldierType(kFirstOurSoldierType + block * kOurRolesPerBlock + role);
            const LoadoutRow& loadout = t.loadout(type.loadout);
            if (role != kMortarManRole) {
                EXPECT_EQ(loadout.mortarType, 0u) << "block " << block << " role " << role;
                continue;
            }
            // A mortar type of 0 means no mortar, so the test must stop before a row is looked up
            // for it.
            ASSERT_NE(loadout.mortarType, 0u) << "block " << block;
            const MortarRow& mortar = mortarTableRow(loadout.mortarType);
            EXPECT_NE(loadout.mainWeaponType, 0u) << "his own gun besides";
            const SoldierKitRow& kit = t.kit(type.kit);
            EXPECT_GT(kit.ammoCount[0], 0) << "block " << block;
            bool fires = false;
            // Only the first ammunition slot of the kit is compared, so that is where his mortar
            // rounds have to be. One match in the mortar's list is enough.
            for (const MortarAmmunitionEntry& e : mortar.ammunitionList) fires |= e.ammunitionType == kit.ammoType[0];
            EXPECT_TRUE(fires) << "block " << block << ": his rounds do not fit his mortar";
        }
    for (uint32_t block : {0u, 3u}) {  // usa, german
        const SoldierTypeRow& type = t.soldierType(kFirstOurSoldierType + block * kOurRolesPerBlock + kMortarManRole);
        // Row 0 means that the support tables have no piece for this mortar.
        EXPECT_NE(pieceRowForMortar(t.loadout(type.loadout).mortarType), 0u) << "block " << block;
    }
}

}  // namespace
