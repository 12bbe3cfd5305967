#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/parallel_work.h"

namespace {

struct SplitCase {
    int32_t count;
    int32_t minPerThread;
};

class RunSplitTest : public ::testing::TestWithParam<SplitCase> {};

// Every index is worked exactly once, whatever the split, and nothing outside the range.
TEST_P(RunSplitTest, EveryIndexIsWorkedOnce) {
    const SplitCase c = GetParam();
    std::vector<std::atomic<int32_t>> times(static_cast<std::size_t>(c.count > 0 ? c.count : 0));
    std::atomic<int32_t> outside{0};
    runSplit(c.count, c.minPerThread, [&](int32_t first, int32_t last) {
        if (first < 0 || last > c.count || first >= last) ++outside;
        for (int32_t k = first; k < last; ++k)
            if (k >= 0 && k < c.count) ++times[static_cast<std::size_t>(k)];
    });
    EXPECT_EQ(outside.load(), 0);
    for (int32_t k = 0; k < c.count; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)].load(), 1) << "index " << k;
}

INSTANTIATE_TEST_SUITE_P(Splits, RunSplitTest,
                         ::testing::Values(SplitCase{0, 1}, SplitCase{-3, 1}, SplitCase{1, 1}, SplitCase{7, 16},
                                           SplitCase{17, 16}, SplitCase{33, 16}, SplitCase{1001, 1},
                                           SplitCase{4097, 0}));

// A range smaller than one stretch stays on the calling thread.
TEST(RunSplit, SmallRangeRunsOnTheCaller) {
    int32_t calls = 0;
    runSplit(15, 16, [&](int32_t first, int32_t last) {
        ++calls;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 15);
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
