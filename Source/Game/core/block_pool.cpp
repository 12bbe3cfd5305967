/*
 * Hands out raw element memory from blocks that stay allocated until the pool is destroyed.
 * FreeListPool stores its list inside the free elements themselves, so take and giveBack only move
 * the head. SequentialPool advances a pointer through the blocks and starts over on rewind.
 * Neither constructs or destroys elements here.
 */
#include "core/block_pool.h"

#include <cstring>

BlockPool::BlockPool(uint32_t perBlock, uint32_t size)
    : elementsPerBlock(perBlock), elementSize(size),
      blockWords(uint32_t((uint64_t(perBlock) * size + 7) / 8)) {}

BlockPool::~BlockPool() {
    for (size_t i = blocks.size(); i-- > 0;) delete[] blocks[i];
}

uint8_t* BlockPool::allocateBlock() {
    blocks.push_back(new uint64_t[blockWords]);
    return reinterpret_cast<uint8_t*>(blocks.back());
}

// ---- Free-list pool ----

namespace {
// The link occupies the element's first bytes, so the stride must be at least a pointer's size;
// memcpy avoids any alignment demand.
void* linkOf(const void* element) {
    void* link;
    std::memcpy(&link, element, sizeof link);
    return link;
}
void setLink(void* element, void* link) { std::memcpy(element, &link, sizeof link); }
}  // namespace

FreeListPool::FreeListPool(uint32_t perBlock, uint32_t size, uint32_t initialBlocks)
    : BlockPool(perBlock, size) {
    for (uint32_t b = 0; b < initialBlocks; ++b) freeHead = threadBlock(allocateBlock(), freeHead);
}

FreeListPool::~FreeListPool() = default;

void* FreeListPool::threadBlock(uint8_t* block, void* tail) {
    for (uint32_t i = 0; i + 1 < elementsPerBlock; ++i)
        setLink(block + size_t(i) * elementSize, block + size_t(i + 1) * elementSize);
    // Needs at least one element per block, since the index would wrap at zero.
    setLink(block + size_t(elementsPerBlock - 1) * elementSize, tail);
    return block;
}

void* FreeListPool::take() {
    if (!freeHead) freeHead = threadBlock(allocateBlock(), nullptr);
    void* element = freeHead;
    freeHead = linkOf(element);
    return element;
}

// The last element returned is the next one taken. Returning one twice would close the list into a
// loop, and isFree and freeCount might never end.
void FreeListPool::giveBack(void* element) {
    setLink(element, freeHead);
    freeHead = element;
}

bool FreeListPool::isFree(const void* element) const {
    for (void* p = freeHead; p; p = linkOf(p))
        if (p == element) return true;
    return false;
}

uint32_t FreeListPool::freeCount() const {
    uint32_t n = 0;
    for (void* p = freeHead; p; p = linkOf(p)) ++n;
    return n;
}

// ---- Sequential pool ----

SequentialPool::SequentialPool(uint32_t perBlock, uint32_t size, uint32_t initialBlocks)
    : BlockPool(perBlock, size), blockBytes(perBlock * size) {
    // At least one block, because rewind reads block 0.
    for (uint32_t b = 0; b < (initialBlocks ? initialBlocks : 1); ++b) allocateBlock();
    rewind();
}

SequentialPool::~SequentialPool() = default;

void SequentialPool::rewind() {
    currentBlock = 0;
    next = blockStart(0);
    blockEnd = next + blockBytes;
}

void* SequentialPool::take() {
    uint8_t* element = next;
    next += elementSize;
    // Moves on as soon as a block is used up, reusing blocks kept by a rewind before allocating.
    // With 4 elements per block, the fourth take leaves currentBlock 1 and offset 0, so used()
    // gives 0 + 1 x 4 = 4.
    if (next >= blockEnd) {
        ++currentBlock;
        uint8_t* block = currentBlock < blocks.size() ? blockStart(currentBlock) : allocateBlock();
        next = block;
        blockEnd = next + blockBytes;
    }
    return element;
}

uint32_t SequentialPool::used() const {
    return uint32_t((next - blockStart(currentBlock)) / elementSize) + currentBlock * elementsPerBlock;
}
