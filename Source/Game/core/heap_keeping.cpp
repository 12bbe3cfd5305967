#include "core/heap_keeping.h"

#include <malloc.h>

namespace {

// Freed memory at the heap's top up to this much stays in the process.
constexpr int kTrimThresholdBytes = 512 << 20;
// Blocks below this come from the heap (and go back to it) rather than from
// mappings of their own, which are returned, and zeroed again, every time:
// the largest bound the allocator takes.
constexpr int kOwnMappingBytes = 4 * 1024 * 1024 * int(sizeof(long));

}  // namespace

void keepFreedHeapMemory() {
#ifdef M_TRIM_THRESHOLD
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}
