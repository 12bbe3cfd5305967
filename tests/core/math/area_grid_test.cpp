// The ground grid answers every item whose rectangle overlaps the question,
// in ascending order, each once: at cell boundaries, for items spanning many
// cells, beyond the grid's edges and for rectangles that are not numbers.
#include "core/math/area_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The items a walk of the whole list finds overlapping the area.
std::vector<uint32_t> walked(const std::vector<AreaRect>& rects, const AreaRect& area) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < rects.size(); ++i)
        if (rects[i].overlaps(area)) out.push_back(i);
    return out;
}

// Ascending, each once, and holding every item the walk finds.
void expectAnswers(const AreaGrid& grid, const std::vector<AreaRect>& rects, const AreaRect& area,
                   const std::string& what) {
    std::vector<uint32_t> got;
    grid.collect(area, got);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << what;
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << what << ": an item twice";
    for (const uint32_t i : walked(rects, area))
        EXPECT_TRUE(std::binary_search(got.begin(), got.end(), i)) << what << ": item " << i << " missing";
    for (const uint32_t i : got) EXPECT_LT(i, rects.size()) << what;
}

// Items on a 10 m grid of cells spanning 0..100 in x and y: small squares, a
// long thin wall crossing many cells, one straddling a cell corner.
std::vector<AreaRect> villageOfItems() {
    return {
        {1.0f, 1.0f, 2.0f, 2.0f},        // 0: inside the first cell
        {9.5f, 9.5f, 10.5f, 10.5f},      // 1: across the corner of four cells
        {10.0f, 30.0f, 90.0f, 30.5f},    // 2: a long wall across eight cells
        {55.0f, 55.0f, 55.0f, 55.0f},    // 3: a point
        {99.0f, 99.0f, 100.0f, 100.0f},  // 4: at the far corner of the grid
        {0.0f, 0.0f, 100.0f, 0.2f},      // 5: along the whole first row
        {40.0f, 10.0f, 40.0f, 90.0f},    // 6: a line up the middle, on a boundary
    };
}

struct Case {
    const char* what;
    AreaRect area;
};

TEST(AreaGrid, AnswersEveryOverlappingItemInOrderAtBoundariesEdgesAndAcrossCells) {
    const std::vector<AreaRect> rects = villageOfItems();
    AreaGrid grid;
    grid.build(rects, 10.0f);
    ASSERT_EQ(grid.itemCount(), rects.size());
    const Case cases[] = {
        {"a point on a cell boundary", AreaRect::around(10.0f, 10.0f, 0.0f)},
        {"a point on a boundary line only", AreaRect::around(40.0f, 50.0f, 0.0f)},
        {"a reach ending exactly on an item", AreaRect::around(50.0f, 55.0f, 5.0f)},
        {"a reach ending just short of an item", AreaRect::around(50.0f, 55.0f, 4.99f)},
        {"the middle of the long wall", AreaRect::around(50.0f, 30.2f, 0.1f)},
        {"the end of the long wall", AreaRect::around(90.0f, 30.0f, 0.0f)},
        {"a reach covering the whole grid", AreaRect::around(50.0f, 50.0f, 80.0f)},
        {"beyond the low edge", AreaRect::around(-5.0f, -5.0f, 6.0f)},
        {"far beyond the low edge", AreaRect::around(-500.0f, -500.0f, 1.0f)},
        {"beyond the high edge", AreaRect::around(103.0f, 103.0f, 3.0f)},
        {"far beyond the high edge", AreaRect::around(1e6f, 1e6f, 1.0f)},
        {"astride the high edge", AreaRect::around(100.0f, 50.0f, 0.5f)},
        {"a zero-size area at the grid's origin", AreaRect::around(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) expectAnswers(grid, rects, c.area, c.what);

    // Far away from everything, nothing is answered even from the edge cells
    // that such a point reads.
    std::vector<uint32_t> got;
    grid.collect(AreaRect::around(70.0f, 70.0f, 1.0f), got);
    EXPECT_TRUE(got.empty()) << "an empty cell holds nothing";
}

TEST(AreaGrid, AreasThatAreNotNumbersAnswerEveryItemAndSuchItemsAreAnsweredEverywhere) {
    std::vector<AreaRect> rects = villageOfItems();
    rects.push_back({kNan, 0.0f, 1.0f, 1.0f});     // 7: not a number
    rects.push_back({0.0f, 0.0f, kInf, 1.0f});     // 8: no end
    rects.push_back({5.0f, 5.0f, 4.0f, 4.0f});     // 9: inverted
    AreaGrid grid;
    grid.build(rects, 10.0f);
    std::vector<uint32_t> got;
    grid.collect(AreaRect::around(70.0f, 70.0f, 1.0f), got);
    EXPECT_EQ(got, (std::vector<uint32_t>{7, 8, 9}));
    std::vector<uint32_t> all(rects.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    for (const AreaRect& q : {AreaRect::around(kNan, 0.0f, 1.0f), AreaRect::around(0.0f, 0.0f, kInf),
                              AreaRect::around(0.0f, 0.0f, kNan), AreaRect{3.0f, 3.0f, 2.0f, 2.0f}}) {
        grid.collect(q, got);
        EXPECT_EQ(got, all);
    }
}

TEST(AreaGrid, AnEmptyGridOrOneOfOnlyUnusableItemsStillAnswers) {
    AreaGrid grid;
    std::vector<uint32_t> got{5};
    grid.collect(AreaRect::around(1.0f, 1.0f, 1.0f), got);
    EXPECT_TRUE(got.empty());
    grid.build({{kNan, kNan, kNan, kNan}}, 10.0f);
    grid.collect(AreaRect::around(1.0f, 1.0f, 1.0f), got);
    EXPECT_EQ(got, std::vector<uint32_t>{0});
    grid.clear();
    EXPECT_EQ(grid.itemCount(), 0u);
}

TEST(AreaGrid, AHugeSpreadOrANoCellSizeStaysWithinItsCellLimit) {
    // Two items a very long way apart and a cell size of nothing: the grid
    // still answers both, from no more than its limit of cells.
    const std::vector<AreaRect> rects = {{0.0f, 0.0f, 1.0f, 1.0f}, {1e7f, 1e7f, 1e7f + 1.0f, 1e7f + 1.0f}};
    for (const float cell : {0.0f, -3.0f, kNan, 1e-3f}) {
        AreaGrid grid;
        grid.build(rects, cell);
        expectAnswers(grid, rects, AreaRect::around(0.5f, 0.5f, 0.0f), "near the first");
        expectAnswers(grid, rects, AreaRect::around(1e7f, 1e7f, 0.0f), "near the second");
    }
}

TEST(AreaGrid, RandomItemsAndQuestionsAgreeWithTheWalk) {
    std::mt19937 draws(53);
    std::uniform_real_distribution<float> at(-20.0f, 220.0f), size(0.0f, 30.0f), reach(0.0f, 25.0f);
    std::vector<AreaRect> rects;
    for (int i = 0; i < 300; ++i) {
        const float x = at(draws), y = at(draws);
        rects.push_back({x, y, x + size(draws), y + size(draws) * 0.2f});
    }
    AreaGrid grid;
    grid.build(rects, 8.0f);
    for (int q = 0; q < 400; ++q) {
        const float x = std::round(at(draws)), y = std::round(at(draws));  // often on a cell boundary
        expectAnswers(grid, rects, AreaRect::around(x, y, reach(draws)), "question " + std::to_string(q));
    }
}

}  // namespace
