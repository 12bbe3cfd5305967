// A pool of small world objects that the battle view makes again in every
// frame (beams, sprites over units): objects are built in place in blocks
// that are kept for the life of the pool, taken from a free stack once the
// first frames have made enough of them, and given back all at once, so that
// a frame costs no allocation unless it shows more than any frame before.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T, size_t kObjectsPerBlock = 32>
class ObjectPool {
public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool() {
        for (size_t i = 0; i < constructed; ++i) slotAt(i)->~T();
    }

    // A ready object, already counted as in use. An object from the free
    // stack keeps the fields it had; a new one has its class's defaults.
    T& take() {
        T* object = nullptr;
        if (!freeStack.empty()) {
            object = freeStack.back();
            freeStack.pop_back();
        } else {
            if (constructed == blocks.size() * kObjectsPerBlock) blocks.push_back(std::make_unique<Block>());
            object = new (slotAt(constructed)) T();
            ++constructed;
        }
        inUse.push_back(object);
        return *object;
    }
    // Every object in use goes back to the free stack.
    void recycle() {
        freeStack.insert(freeStack.end(), inUse.begin(), inUse.end());
        inUse.clear();
    }

    const std::vector<T*>& inUseObjects() const { return inUse; }
    size_t blockCount() const { return blocks.size(); }
    size_t constructedCount() const { return constructed; }

private:
    struct Block {
        alignas(T) std::byte bytes[sizeof(T) * kObjectsPerBlock];
    };
    T* slotAt(size_t i) {
        return std::launder(reinterpret_cast<T*>(blocks[i / kObjectsPerBlock]->bytes + sizeof(T) * (i % kObjectsPerBlock)));
    }

    std::vector<std::unique_ptr<Block>> blocks;
    size_t constructed = 0;
    std::vector<T*> inUse;
    std::vector<T*> freeStack;
};
