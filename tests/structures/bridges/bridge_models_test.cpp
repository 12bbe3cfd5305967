// The models bridges are drawn with: every row's own, and for every row that
// can fall its "-dest" form, each in the default data with its named point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "structures/bridge.h"
#include "structures/default_data.h"

namespace {

BridgeRecord recordOf(int32_t kind, bool destroyed) {
    BridgeRecord r;
    r.type = kind;
    r.flag = destroyed;
    return r;
}

}  // namespace

// A fallen bridge is drawn broken only when its row can fall at all.
TEST(BridgeModels, AFallenBridgeIsDrawnWithItsDestForm) {
    const struct {
        int32_t kind;
        bool destroyed;
        const char* model;
    } cases[] = {
        {41, false, "bridge-wood-road-16m"},      {41, true, "bridge-wood-road-16m-dest"},
        {0, true, "bridge-wood-foot-16m-dest"},   {28, true, "canal-bridge-dest"},
        {22, true, "arnhembridge"},               {51, true, "bridge-girder-16m-dest"},
        {52, true, "kessanfeldbridge"},           {21, false, "bridge-urban-2l-56m"},
    };
    for (const auto& c : cases) {
        Bridge b(recordOf(c.kind, false), 0);
        b.destroyed = c.destroyed ? 1 : 0;
        EXPECT_EQ(b.modelName(), c.model) << c.kind;
    }
}

TEST(BridgeModels, EveryRowAndEveryFallenFormIsInTheData) {
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    // The rows that can fall, as the bridge table marks them.
    const std::vector<uint32_t> fallible = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                            16, 17, 18, 19, 20, 21, 27, 28, 41, 42, 43, 46, 47, 48, 51};
    std::string missing;
    for (const BridgeKind& row : bridgeTable) {
        const bool falls = std::find(fallible.begin(), fallible.end(), row.index) != fallible.end();
        EXPECT_EQ(row.strength < 999999.0f, falls) << row.name;
        std::vector<std::string> names = {row.name};
        if (falls) names.push_back(std::string(row.name) + "-dest");
        for (const std::string& name : names) {
            auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(name, true));
            if (root == nullptr) {
                missing += " \"" + name + "\"";
                continue;
            }
            EXPECT_NE(root->findFrame("anchor"), nullptr) << name << ": a bridge needs a named point";
            EXPECT_TRUE(resources->hasBitmap(root->textureName)) << name;
        }
    }
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
}
