// The generated models of the crew-served pieces carry the nodes their world
// part poses and places: a carriage ("base"), the barrel ("weapon") with its
// "muzzle" and the "gunner" place, wheels on the guns, a bipod on the mortars.
// Loading them misses nothing the data should hold.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/default_data_models.h"

namespace {

class CrewServedModels : public DefaultDataSuite {};

struct CrewModelCase {
    const char* model;
    std::vector<const char*> nodes;
};

TEST_F(CrewServedModels, PiecesHaveTheNodesTheirPartsPose) {
    resources->setRecordMissing(true);
    const CrewModelCase cases[] = {
        {"m1919a4", {"base", "weapon", "muzzle", "gunner"}},
        {"mg-42-tripod", {"base", "weapon", "muzzle", "gunner"}},
        {"m2 mortar", {"base", "weapon", "muzzle", "gunner", "bipod"}},
        {"grw-34", {"base", "weapon", "muzzle", "gunner", "bipod"}},
        {"57mmmk1", {"base", "weapon", "muzzle", "gunner", "wheel", "wheel2"}},
        {"pak40", {"base", "weapon", "muzzle", "gunner", "wheel", "wheel2"}},
    };
    for (const CrewModelCase& c : cases) {
        const std::set<std::string> parts = partsOf(c.model, true, TexturedNodes::Every);
        ASSERT_FALSE(parts.empty()) << c.model << " is missing";
        for (const char* node : c.nodes) EXPECT_TRUE(parts.count(node)) << c.model << ": " << node;
    }
    EXPECT_TRUE(resources->missingNames().empty()) << resources->missingNames().front();
    resources->setRecordMissing(false);
}

}  // namespace
