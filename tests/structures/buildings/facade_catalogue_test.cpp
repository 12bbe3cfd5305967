// The facade catalogue counted from a data set's names: complete facade sets
// up to the first incomplete one, and the numbered texture variants of the
// building models with their base models' variants for those without.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "structures/default_data.h"
#include "structures/facade_catalogue.h"

namespace {

// A data set of the names given.
struct FakeData {
    // Sets keep their names in text order, so the listers hand them out sorted.
    std::set<std::string> bitmaps, models;
    bool everything = false;  // every bitmap asked for exists

    // The returned test holds a pointer to this object and looks the names up when called. It must
    // not outlive the data, but it does see bitmaps added later.
    BitmapTest bitmapTest() const {
        return [this](const std::string& n) { return everything || bitmaps.count(n) != 0; };
    }
    // The lister keeps a reference to the set, not a copy, so the set has to live as long as the
    // lister. The output is cleared first and then holds the names that begin with the prefix.
    static NameLister lister(const std::set<std::string>& names) {
        return [&names](const std::string& prefix, std::vector<std::string>& out) {
            out.clear();
            for (const std::string& n : names)
                if (n.rfind(prefix, 0) == 0) out.push_back(n);
        };
    }
    void addFacade(int32_t n) {
        for (const std::string& p : facadeSetPictures(n)) bitmaps.insert(p);
    }
};

// A model without an entry gives {-1}, which no expected list contains, so a lookup that fails
// shows as a plain mismatch instead of a null access.
std::vector<int32_t> variantsOf(const ModelTextureTable& t, int32_t id) {
    const ModelTextureVariants* e = findModelTextureVariants(t, id);
    return e ? e->variants : std::vector<int32_t>{-1};
}

}  // namespace

TEST(FacadeCatalogue, FacadesCountUpToTheFirstIncompleteSet) {
    FakeData data;
    // The roof covering is not part of a facade's own pictures, yet no set counts as complete
    // without it.
    data.bitmaps.insert("roof2");
    for (int32_t n = 1; n <= 4; ++n) data.addFacade(n);
    // One picture short is enough to make set 4 incomplete. The count stops there at 3 and does
    // not go on to set 5.
    data.bitmaps.erase("facade4-exterior-top");
    data.addFacade(5);  // complete, but after the gap
    EXPECT_EQ(countCompleteFacades(data.bitmapTest()), 3);

    FakeData none;
    none.bitmaps.insert("roof2");
    EXPECT_EQ(countCompleteFacades(none.bitmapTest()), 1) << "at least one facade";

    FakeData noRoof;
    for (int32_t n = 1; n <= 3; ++n) noRoof.addFacade(n);
    EXPECT_EQ(countCompleteFacades(noRoof.bitmapTest()), 1) << "no roof covering: nothing is complete";

    FakeData endless;
    // With each name found there is no first gap to stop at, so the limit alone ends the count.
    endless.everything = true;
    EXPECT_EQ(countCompleteFacades(endless.bitmapTest()), kMostFacades) << "the count is bounded";
}

TEST(FacadeCatalogue, ModelsListTheirNumberedVariantsAndReuseTheirBases) {
    FakeData data;
    // Real model names are mixed with a level-of-detail form and two malformed ones,
    // "building0[1]" and "building0x1", which must not become entries.
    data.models = {"building001", "building009", "building012", "building012-lod-1", "building0[1]",
                   "building208", "building0x1", "building105", "building101"};
    // Only a number in brackets after the model's exact name makes a variant: "building012 (01)"
    // and "(04)" give {1, 4}, while "building012 plain" gives nothing. Models 9 and 105 have no
    // pictures here, so they have to borrow.
    data.bitmaps = {"building001 (02)", "building012 (01)", "building012 (04)", "building012 plain",
                    "building012-lod-1 (07)", "building208 (01)", "building101 (3)", "building101 (77777)"};
    const ModelTextureTable t = buildModelTextureTable(3, FakeData::lister(data.models), FakeData::lister(data.bitmaps));
    ASSERT_EQ(t.size(), 3u);
    // The level-of-detail form's picture sorts last but is not the model's.
    EXPECT_EQ(variantsOf(t, 12), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(variantsOf(t, 1), (std::vector<int32_t>{2}));
    EXPECT_EQ(variantsOf(t, 9), (std::vector<int32_t>{2})) << "model 9 wears model 1's variants";
    EXPECT_EQ(variantsOf(t, 101), (std::vector<int32_t>{3})) << "a number beyond the bound is left out";
    EXPECT_EQ(variantsOf(t, 105), (std::vector<int32_t>{3})) << "model 105 wears model 101's";
    EXPECT_EQ(findModelTextureVariants(t, 208), nullptr) << "model 208 has no row of the index";
    // Level-of-detail models and bracketed names are never listed; buckets keep
    // identifier order after the borrowed entries join.
    for (const auto& bucket : t) {
        EXPECT_TRUE(std::is_sorted(bucket.begin(), bucket.end(),
                                   [](const auto& a, const auto& b) { return a.modelId < b.modelId; }));
        // The highest numbers in a hundred belong to the first group, which ends at model 15.
        for (const ModelTextureVariants& e : bucket) EXPECT_LT(e.modelId % 100, 16u);
    }
    EXPECT_EQ(t[0].size(), 3u);  // 1, 9, 12
    // The first argument is the number of groups of a hundred models. None gives an empty table,
    // and 99 is cut down to kModelGroups.
    EXPECT_EQ(buildModelTextureTable(0, FakeData::lister(data.models), FakeData::lister(data.bitmaps)).size(), 0u);
    EXPECT_EQ(buildModelTextureTable(99, FakeData::lister(data.models), FakeData::lister(data.bitmaps)).size(),
              size_t(kModelGroups));
}

TEST(FacadeCatalogue, TheModelIndexKnowsItsRowsAndBases) {
    // Rows count from 1 and run on without gaps across the hundreds: models 0 to 15 take rows 1 to
    // 16, 100 to 109 take 17 to 26, and model 205 is row 32. Row 0 means the index has no such
    // model, and a base of -1 means the model borrows from none. A base can have a higher number
    // than its model, as 108 has 109.
    const struct {
        int32_t model;
        uint32_t row;
        int32_t base;
    } cases[] = {{0, 1, -1},    {6, 7, 0},     {15, 16, 8},    {16, 0, -1},     {100, 17, -1},  {108, 25, 109},
                 {109, 26, -1}, {110, 0, -1},  {205, 32, 201}, {206, 0, -1},    {303, 36, -1},  {304, 0, -1},
                 {400, 0, -1},  {-1, 0, -1},   {-500, 0, -1},  {100000, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(buildingModelRow(c.model), c.row) << c.model;
        EXPECT_EQ(buildingModelBase(c.model), c.base) << c.model;
        // Row 0 is shared by the models outside the index, so it cannot be turned back into a
        // model.
        if (c.row != 0) EXPECT_EQ(buildingModelOfRow(c.row), c.model);
    }
    // Just outside both ends: the last row is 36, model 303.
    EXPECT_EQ(buildingModelOfRow(0), -1);
    EXPECT_EQ(buildingModelOfRow(37), -1);
}

// The default data holds the three facade styles the generator paints.
TEST(FacadeCatalogue, TheDefaultDataHoldsThreeFacades) {
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    // The count is a global that building the catalogue overwrites. It is put back so that later
    // tests see the value they would have had.
    const int32_t saved = buildingFacadeCount;
    buildFacadeCatalogue();
    EXPECT_EQ(buildingFacadeCount, 3);
    buildingFacadeCount = saved;
}
