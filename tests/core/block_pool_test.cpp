// Block pools: the order in which elements are handed out, the free list, the
// owning forms' destruction counts and the recycling lists.
#include <gtest/gtest.h>

#include <set>

#include "core/block_pool.h"

namespace {

struct Counted {
    static int alive;
    static int destroyed;
    int value;
    void* pad = nullptr;
    explicit Counted(int v) : value(v) { ++alive; }
    virtual ~Counted() {
        --alive;
        ++destroyed;
    }
};
int Counted::alive = 0;
int Counted::destroyed = 0;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::alive = Counted::destroyed = 0; }
};

// Addresses a fresh pool hands out, as (block, index) pairs.
std::vector<std::pair<uint32_t, uint32_t>> handOutOrder(FreeListPool& pool, uint32_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t k = 0; k < n; ++k) {
        auto* e = static_cast<uint8_t*>(pool.take());
        for (uint32_t b = 0; b < pool.blockCount(); ++b) {
            uint8_t* start = pool.blockStart(b);
            if (e >= start && e < start + pool.perBlock() * pool.stride())
                out.push_back({b, uint32_t((e - start) / pool.stride())});
        }
    }
    return out;
}

TEST_F(PoolTest, FreeListHandsOutTheLastCreatedBlockFirstInAddressOrder) {
    FreeListPool pool(3, 16, 3);
    EXPECT_EQ(pool.blockCount(), 3u);
    auto order = handOutOrder(pool, 9);
    std::vector<std::pair<uint32_t, uint32_t>> want = {{2, 0}, {2, 1}, {2, 2}, {1, 0}, {1, 1},
                                                       {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    EXPECT_EQ(order, want);
    // Empty now: one take allocates exactly one block, handed out from its start.
    void* e = pool.take();
    EXPECT_EQ(pool.blockCount(), 4u);
    EXPECT_EQ(e, pool.blockStart(3));
    EXPECT_EQ(pool.freeCount(), 2u);
}

TEST_F(PoolTest, GivenBackIsTakenNext) {
    FreeListPool pool(4, 8, 1);
    void* a = pool.take();
    void* b = pool.take();
    pool.giveBack(a);
    pool.giveBack(b);
    EXPECT_EQ(pool.take(), b);
    EXPECT_EQ(pool.take(), a);
    // One element a block: that element alone links to the old head.
    FreeListPool single(1, 8, 2);
    EXPECT_EQ(single.take(), single.blockStart(1));
    EXPECT_EQ(single.take(), single.blockStart(0));
    EXPECT_EQ(single.freeCount(), 0u);
}

TEST_F(PoolTest, OwningFreeListDestroysOnlyElementsInUse) {
    {
        OwningFreeListPool<Counted> pool(5, 2);
        std::vector<Counted*> made;
        for (int i = 0; i < 12; ++i) made.push_back(pool.create(i));  // crosses into a third block
        pool.destroy(made[3]);
        pool.destroy(made[11]);
        EXPECT_EQ(Counted::alive, 10);
        EXPECT_EQ(Counted::destroyed, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(Counted::destroyed, 12);
}

TEST_F(PoolTest, OwningResetRestoresTheConstructionOrder) {
    OwningFreeListPool<Counted> pool(3, 2);
    std::vector<void*> first;
    for (int i = 0; i < 6; ++i) first.push_back(pool.create(i));
    // Give some back in a scrambled order, keep others in use.
    pool.destroy(static_cast<Counted*>(first[4]));
    pool.destroy(static_cast<Counted*>(first[0]));
    pool.reset();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(Counted::destroyed, 6);
    std::vector<void*> again;
    for (int i = 0; i < 6; ++i) again.push_back(pool.create(i));
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool.blockCount(), 2u);
}

TEST_F(PoolTest, SequentialDestroysExactlyTheTakenElements) {
    for (uint32_t k : {0u, 1u, 4u, 5u, 6u, 11u}) {
        SCOPED_TRACE(k);
        Counted::alive = Counted::destroyed = 0;
        {
            OwningSequentialPool<Counted> pool(5, 4);  // blocks 2 and 3 untouched for small k
            for (uint32_t i = 0; i < k; ++i) new (pool.take()) Counted(int(i));
            EXPECT_EQ(pool.used(), k);
        }
        EXPECT_EQ(Counted::destroyed, int(k));
    }
}

TEST_F(PoolTest, SequentialMovesOnAtTheLastElementAndRewindsToTheSameAddresses) {
    SequentialPool pool(3, 8, 1);
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i) first.push_back(pool.take());
    EXPECT_EQ(pool.blockCount(), 2u);  // taking the last element of block 0 allocated block 1
    for (int i = 0; i < 4; ++i) first.push_back(pool.take());
    EXPECT_EQ(pool.blockCount(), 3u);
    pool.rewind();
    for (void* e : first) EXPECT_EQ(pool.take(), e);
    EXPECT_EQ(pool.blockCount(), 3u);
}

TEST_F(PoolTest, RecyclingListReusesLastRecycledFirst) {
    {
        RecyclingList<Counted> list(4, 1);
        list.recycleAll();  // empty live list: nothing recycled
        EXPECT_TRUE(list.recycled.empty());
        bool fresh = false;
        Counted* a = new (list.take(&fresh)) Counted(1);
        EXPECT_TRUE(fresh);
        Counted* b = new (list.take(&fresh)) Counted(2);
        list.recycleAll();
        EXPECT_TRUE(list.live.empty());
        EXPECT_EQ(list.take(&fresh), b);
        EXPECT_FALSE(fresh);
        EXPECT_EQ(list.take(&fresh), a);
        Counted* c = list.take(&fresh);  // recycled is empty: from the pool
        EXPECT_TRUE(fresh);
        new (c) Counted(3);
        EXPECT_EQ(Counted::alive, 3);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(PoolTest, SwapRemoveKeepsTheRestAndShrinksAtTheEnd) {
    int v[4];
    std::vector<int*> list = {&v[0], &v[1], &v[2], &v[3]};
    swapRemoveAt(list, 1);
    EXPECT_EQ(list, (std::vector<int*>{&v[0], &v[3], &v[2]}));
    swapRemoveAt(list, 2);
    EXPECT_EQ(list, (std::vector<int*>{&v[0], &v[3]}));
}

}  // namespace
