// Work over an index range split among a few threads, joined before return.
// For pure, independent items only: each index is done exactly once, by one
// thread, and each thread writes only what belongs to its own indices, so the
// result is the same as a plain loop's however the range is split.
#pragma once

#include <cstdint>
#include <functional>

// Calls work(first, last) on disjoint stretches [first, last) covering
// [0, count); the calling thread takes the first stretch. Stretches are at
// least minPerThread items, so a small range runs on the calling thread alone.
void runSplit(int32_t count, int32_t minPerThread, const std::function<void(int32_t, int32_t)>& work);

// How many threads runSplit uses at most (the machine's cores, at most 8).
int32_t splitThreadLimit();
