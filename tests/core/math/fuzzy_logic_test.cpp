/*
 * Checks rule tables that turn fuzzy input memberships into output memberships, and the functions
 * that reduce an output set to one number or index. In the rule tests a table entry names the
 * output member for one combination of input members, with the last input varying fastest. The
 * rule's strength is a product that is added or a minimum that only raises the output. Outputs are
 * therefore accumulated, and their starting contents count.
 */
#include "core/math/fuzzy_logic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Owns the memberships that a view points into, so it must outlive its views and must not be
// resized while one is in use.
struct Set {
    std::vector<float> d;
    FuzzySet view() { return FuzzySet{int32_t(d.size()), d.data()}; }
};

}  // namespace

TEST(FuzzyRules, TwoInputExampleForProductAndMinMax) {
    const int32_t table[] = {0, 1, 2, -1};
    struct Case {
        bool minMax;
        std::vector<float> start, want;
    } cases[] = {
        {false, {0, 0, 0}, {0.5f * 0.2f, 0.5f * 0.8f, 0}},  // f32 products
        {true, {0, 0, 0}, {0.2f, 0.5f, 0}},
        {false, {1, 1, 1}, {1 + 0.5f * 0.2f, 1 + 0.5f * 0.8f, 1}},  // added to
        {true, {0.3f, 0.9f, 1}, {0.3f, 0.9f, 1}},                    // only raised
    };
    for (const Case& c : cases) {
        // Rows (0,0) and (0,1) give 0.5 * 0.2 to output 0 and 0.5 * 0.8 to output 1. The second
        // member of a is 0, so output 2 gains nothing.
        Set a{{0.5f, 0.0f}}, b{{0.2f, 0.8f}}, out{c.start};
        FuzzySet av = a.view(), bv = b.view(), ov = out.view();
        if (c.minMax)
            applyFuzzyRulesMinMax2(table, av, bv, ov);
        else
            applyFuzzyRules2(table, av, bv, ov);
        EXPECT_EQ(out.d, c.want) << (c.minMax ? "min-max" : "product");
    }
}

TEST(FuzzyRules, TableWalkSkipsZeroRowsAndOutOfRangeEntries) {
    // Three inputs of 2 members; row (i, j, k) at (i*2 + j)*2 + k. The middle
    // input's second member is 0, so entries 2, 3, 6 and 7 must be skipped even
    // though they name valid outputs; 7 and -1 are out of range.
    const int32_t table[] = {0, 7, 2, 2, 1, -1, 2, 2};
    Set a{{0.5f, 0.25f}}, b{{1.0f, 0.0f}}, c{{0.5f, 1.0f}}, out{{0, 0, 0}};
    FuzzySet av = a.view(), bv = b.view(), cv = c.view(), ov = out.view();
    applyFuzzyRules3(table, av, bv, cv, ov);
    EXPECT_EQ(out.d, (std::vector<float>{0.5f * 1.0f * 0.5f, 0.25f * 1.0f * 0.5f, 0}));

    // Four and five inputs follow the same row-major walk.
    Set one{{1.0f}}, two{{0.5f, 0.5f}};
    FuzzySet o1 = one.view(), t2 = two.view();
    Set out4{{0, 0}};
    FuzzySet ov4 = out4.view();
    const int32_t table4[] = {0, 1};
    // Single-member inputs leave only the last index free, so two table entries cover all
    // combinations: 1 * 1 * 1 * 0.5 = 0.5.
    applyFuzzyRules4(table4, o1, o1, o1, t2, ov4);
    EXPECT_EQ(out4.d, (std::vector<float>{0.5f, 0.5f}));
    Set out5{{0, 0}};
    FuzzySet ov5 = out5.view();
    applyFuzzyRulesMinMax5(table4, o1, o1, o1, o1, t2, ov5);
    EXPECT_EQ(out5.d, (std::vector<float>{0.5f, 0.5f}));
}

TEST(FuzzyRules, PerMemberMaximumWalksInputsInOrder) {
    Set a{{0.3f, 0.0f}}, b{{0.6f}}, c{{0.1f, 0.9f}}, out{{0.2f, 0.0f}};
    // One entry per member, not per combination: two for a, one for b, two for c. Output 0 becomes
    // max(0.2, 0.3, 0.6), and the 0.9 of c is dropped because 5 is out of range.
    const int32_t table[] = {0, 1, 0, 1, 5};
    FuzzySet av = a.view(), bv = b.view(), cv = c.view(), ov = out.view();
    mapFuzzySetsMax3(table, av, bv, cv, ov);
    EXPECT_EQ(out.d, (std::vector<float>{0.6f, 0.1f}));
}

TEST(FuzzyDefuzzify, WeightedMeanCentroidAndPick) {
    struct MeanCase {
        std::vector<float> d, v;
        float want;
    } means[] = {{{0, 0}, {3, 4}, 0.0f}, {{0.25f, 0.75f}, {10, 20}, 17.5f}, {{}, {}, 0.0f}};
    // (0.25 * 10 + 0.75 * 20) / 1 = 17.5. A zero total gives 0 instead of a division by zero.
    for (MeanCase& m : means) {
        FuzzySet s{int32_t(m.d.size()), m.d.data()};
        EXPECT_FLOAT_EQ(fuzzyWeightedMean(s, m.v.data()), m.want);
    }
    struct CentroidCase {
        std::vector<float> d;
        float want;
    } centroids[] = {{{0, 0, 1}, 2.0f}, {{1, 1}, 0.5f}, {{0.7f}, 0.0f}, {{}, 0.0f}};
    for (CentroidCase& c : centroids) {
        FuzzySet s{int32_t(c.d.size()), c.d.data()};
        EXPECT_FLOAT_EQ(fuzzyIndexCentroid(s), c.want);
    }

    // The pick draws exactly one rand() value, also for tiny sets.
    Set zeros{{0, 0, 0}}, first{{1, 0, 0}}, single{{0.4f}}, none{{}};
    srand(1);
    // With no weight at all the pick falls to the last index, and an empty set gives -1.
    EXPECT_EQ(fuzzyRandomPick(zeros.view()), 2);
    EXPECT_EQ(fuzzyRandomPick(first.view()), 0);
    EXPECT_EQ(fuzzyRandomPick(single.view()), 0);
    EXPECT_EQ(fuzzyRandomPick(none.view()), -1);
    int expected;
    srand(1);
    // Skips the four values the picks below should use up. The fifth matches only if they drew
    // four in total.
    for (int i = 0; i < 4; ++i) rand();
    expected = rand();
    srand(1);
    for (Set* s : {&zeros, &first, &single, &none}) fuzzyRandomPick(s->view());
    EXPECT_EQ(rand(), expected);
}
