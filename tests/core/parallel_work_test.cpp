#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

// Splits one after another, of every size around the helpers' count, each
// see every index once: the helpers kept from split to split never work a
// stretch of an earlier split, nor one twice, nor miss one.
TEST(RunSplit, SplitAfterSplitWorksEveryIndexOnce) {
    for (int32_t round = 0; round < 300; ++round) {
        const int32_t count = 1 + round % 19;
        std::vector<std::atomic<int32_t>> times(static_cast<std::size_t>(count));
        runSplit(count, 1, [&](int32_t first, int32_t last) {
            for (int32_t k = first; k < last; ++k) ++times[static_cast<std::size_t>(k)];
        });
        for (int32_t k = 0; k < count; ++k)
            ASSERT_EQ(times[static_cast<std::size_t>(k)].load(), 1) << "round " << round << " index " << k;
    }
}

// A split inside a stretch of another, and splits from two threads at once:
// the ones that find the helpers busy share their work out all the same.
TEST(RunSplit, NestedAndConcurrentSplitsWorkEveryIndexOnce) {
    constexpr int32_t kOuter = 24, kInner = 40;
    const auto nested = [] {
        std::vector<std::atomic<int32_t>> times(static_cast<std::size_t>(kOuter * kInner));
        runSplit(kOuter, 1, [&](int32_t first, int32_t last) {
            for (int32_t o = first; o < last; ++o)
                runSplit(kInner, 4, [&](int32_t a, int32_t b) {
                    for (int32_t k = a; k < b; ++k) ++times[static_cast<std::size_t>(o * kInner + k)];
                });
        });
        int32_t wrong = 0;
        for (auto& t : times) wrong += t.load() == 1 ? 0 : 1;
        return wrong;
    };
    std::atomic<int32_t> wrongElsewhere{0};
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) wrongElsewhere += nested();
    });
    int32_t wrong = 0;
    for (int i = 0; i < 20; ++i) wrong += nested();
    other.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongElsewhere.load(), 0);
}

}  // namespace
