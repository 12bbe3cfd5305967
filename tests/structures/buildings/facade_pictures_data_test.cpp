// Every picture a house wears is in the default data: the facade sets of the
// three styles, the roof coverings of every texture group with their damaged
// forms, the floor and the ceiling; and the houses of the village find theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "structures/default_data.h"
#include "structures/building.h"
#include "support/village_map.h"
#include "village_host.h"

using structurestest::defaultData;

TEST(FacadePicturesData, EveryFacadeStyleAndRoofGroupHasItsPictures) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    std::string missing;
    for (int32_t style = 1; style <= 3; ++style)
        for (uint32_t group = 1; group <= 7; ++group)
            for (const std::string& name : facadeTextureNames(style, group))
                if (!resources->hasBitmap(name)) missing += " \"" + name + "\"";
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
}

TEST(FacadePicturesData, EveryVillageHouseSurfaceResolves) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the data set has no village map";
    villagetest::VillageHost host;
    villagetest::VillageHostScope scope(&host);
    ASSERT_NE(villagemap::buildMap(bytes), nullptr);
    ASSERT_FALSE(host.buildings.empty());
    resources->setRecordMissing(true);
    for (const auto& b : host.buildings) {
        ASSERT_TRUE(buildingTexturesAvailable(*b)) << "building " << b->index;
        BuildingMesh mesh;
        buildBuildingMesh(*b, mesh);
        // Every run but the cracks' wears a picture of the data.
        size_t pictured = 0;
        for (const BuildingMeshRun& run : mesh.runs) {
            if (run.texture.empty()) continue;
            ++pictured;
            EXPECT_TRUE(resources->hasBitmap(run.texture)) << "building " << b->index << ": " << run.texture;
        }
        EXPECT_GE(pictured, 5u) << "walls, trim, doors, windows and roof";
    }
    std::string names;
    for (const auto& n : resources->missingNames()) names += " \"" + n + "\"";
    EXPECT_TRUE(resources->missingNames().empty()) << "missing data files:" << names;
    resources->setRecordMissing(false);
}
