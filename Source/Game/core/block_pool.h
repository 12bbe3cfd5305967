// Block pools: memory for short-lived objects taken from the general allocator in
// blocks of many elements and handed out without further allocation. A free-list
// pool takes elements back one at a time; a sequential pool hands them out in
// address order and is only rewound as a whole. The owning forms destroy the
// elements still in use when the pool goes. A pool never returns a block to the
// allocator before it is deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class BlockPool {
public:
    BlockPool(uint32_t elementsPerBlock, uint32_t elementSize);
    // Frees the blocks, last first; never touches the elements.
    virtual ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    uint32_t blockCount() const { return uint32_t(blocks.size()); }
    uint32_t perBlock() const { return elementsPerBlock; }
    uint32_t stride() const { return elementSize; }
    // Start of block i (allocation order).
    uint8_t* blockStart(uint32_t i) const { return reinterpret_cast<uint8_t*>(blocks[i]); }

protected:
    // A new block of blockWords 8-byte words, appended to blocks.
    uint8_t* allocateBlock();

    std::vector<uint64_t*> blocks;  // in allocation order
    uint32_t elementsPerBlock;
    uint32_t elementSize;  // stride in bytes
    uint32_t blockWords;   // elementsPerBlock x elementSize rounded up to 8 bytes, in words
};

class FreeListPool : public BlockPool {
public:
    // Threads initialBlocks blocks one after the other; the block created last is
    // handed out first, each block in address order.
    FreeListPool(uint32_t elementsPerBlock, uint32_t elementSize, uint32_t initialBlocks);
    ~FreeListPool() override;

    // Memory for one element, not yet constructed; grows by one block when empty.
    void* take();
    // The element, already destroyed, becomes the head of the free list.
    void giveBack(void* element);
    // Whether the element lies on the free list (a walk of the whole list).
    bool isFree(const void* element) const;
    uint32_t freeCount() const;

protected:
    // Links the elements of a block in address order, the last to `tail`; returns
    // the block's first element.
    void* threadBlock(uint8_t* block, void* tail);
    void* freeHead = nullptr;
};

class SequentialPool : public BlockPool {
public:
    SequentialPool(uint32_t elementsPerBlock, uint32_t elementSize, uint32_t initialBlocks);
    ~SequentialPool() override;

    void* take();
    // Hands the blocks out again from the first; they stay allocated.
    void rewind();
    // Elements handed out since construction or the last rewind.
    uint32_t used() const;

protected:
    uint32_t currentBlock = 0;
    uint8_t* next = nullptr;
    uint8_t* blockEnd = nullptr;
    uint32_t blockBytes;
};

// A free-list pool of T that destroys the elements still in use when deleted.
template <class T>
class OwningFreeListPool : public FreeListPool {
    static_assert(sizeof(T) >= sizeof(void*), "a free element holds a link");

public:
    OwningFreeListPool(uint32_t elementsPerBlock, uint32_t initialBlocks)
        : FreeListPool(elementsPerBlock, sizeof(T), initialBlocks) {}
    ~OwningFreeListPool() override { destroyInUse(); }

    template <class... Args>
    T* create(Args&&... args) {
        return new (take()) T(std::forward<Args>(args)...);
    }
    void destroy(T* element) {
        std::destroy_at(element);
        giveBack(element);
    }
    // Destroys every element in use and rebuilds the free list over all blocks, so
    // that takes hand out the last block first, each block in address order.
    void reset() {
        destroyInUse();
        void* tail = nullptr;
        for (uint32_t b = 0; b < blockCount(); ++b) tail = threadBlock(blockStart(b), tail);
        freeHead = tail;
    }

private:
    void destroyInUse() {
        for (uint32_t b = 0; b < blockCount(); ++b)
            for (uint32_t i = 0; i < elementsPerBlock; ++i) {
                void* e = blockStart(b) + size_t(i) * elementSize;
                if (!isFree(e)) std::destroy_at(static_cast<T*>(e));
            }
    }
};

// A sequential pool of T that destroys exactly the elements handed out.
template <class T>
class OwningSequentialPool : public SequentialPool {
public:
    OwningSequentialPool(uint32_t elementsPerBlock, uint32_t initialBlocks)
        : SequentialPool(elementsPerBlock, sizeof(T), initialBlocks) {}
    ~OwningSequentialPool() override {
        uint32_t left = used();
        for (uint32_t b = 0; b < blockCount() && left; ++b)
            for (uint32_t i = 0; i < elementsPerBlock && left; ++i, --left)
                std::destroy_at(reinterpret_cast<T*>(blockStart(b) + size_t(i) * elementSize));
    }
};

// Sprites reused from frame to frame: elements come back through recycleAll and
// are handed out again still holding what they were.
template <class T>
class RecyclingList {
public:
    RecyclingList(uint32_t elementsPerBlock, uint32_t initialBlocks)
        : pool(std::make_unique<OwningSequentialPool<T>>(elementsPerBlock, initialBlocks)) {}

    // A recycled element (the last one), or memory from the pool that the caller
    // constructs (`fresh` is set then). The element joins `live`.
    T* take(bool* fresh = nullptr) {
        T* e;
        if (!recycled.empty()) {
            e = recycled.back();
            recycled.pop_back();
            if (fresh) *fresh = false;
        } else {
            e = static_cast<T*>(pool->take());
            if (fresh) *fresh = true;
        }
        live.push_back(e);
        return e;
    }
    void recycleAll() {
        recycled.insert(recycled.end(), live.begin(), live.end());
        live.clear();
    }

    std::unique_ptr<OwningSequentialPool<T>> pool;
    std::vector<T*> live;
    std::vector<T*> recycled;
};

// The removal rule of pooled lists: the last pointer moves into the freed slot.
template <class T>
void swapRemoveAt(std::vector<T*>& list, size_t index) {
    list[index] = list.back();
    list.pop_back();
}
