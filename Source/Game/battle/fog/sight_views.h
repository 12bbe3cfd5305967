// Kept views of the battle's smoke and sight-blocking objects for its sight
// lines. A line of sight asks of every hiding puff and every standing object
// whether it lies on the line; the battle asks hundreds of lines per frame and
// the puffs and objects, scattered over the heap, change far less often. Each
// view is made again, before it answers, once what it holds has changed (a
// list grew, shrank or was made anew; a puff was made, moved, retimed or went;
// an object's bounds were set), so it answers as the plain scan would at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class FlavorObject;
class GrowingPuff;
class Line;
class PuffSprite;

// What a view was made from: a list (where its items lie, how many) and the
// revision of what the view copied of them.
struct SightViewSource {
    const void* data = nullptr;
    size_t size = 0;
    uint64_t revision = ~uint64_t(0);
    // Whether a view made from what it was is to be made anew; from now on it
    // is taken as made from the list and revision given.
    bool changedTo(const void* listData, size_t listSize, uint64_t nowRevision) {
        if (listData == data && listSize == size && nowRevision == revision) return false;
        data = listData;
        size = listSize;
        revision = nowRevision;
        return true;
    }
};

// The puffs that can hide anything, in the list's order, each with what the
// scan tests before it looks at the puff itself: its life window, its ball and
// whether it hides from every sight.
class SmokeSightView {
public:
    // Multiplies factor (as the plain scan does, in the list's order) by what
    // each hiding puff along the segment lets through at game time now; mode 1
    // counts only the puffs that hide from every sight. True once less than
    // threshold is left (factor then holds what was left at that puff).
    bool obscuration(const std::vector<PuffSprite*>& obscurants, const Line& line, uint32_t mode, uint32_t now,
                     float threshold, float& factor);

private:
    struct Held {
        Vec3 centre;
        float radius;
        uint32_t lifeStart, lifeEnd;
        const GrowingPuff* puff;
        bool hidesAlways;
    };
    void refresh(const std::vector<PuffSprite*>& obscurants);

    std::vector<Held> held;
    SightViewSource source;
};

// The sight-blocking objects on a grid of square cells by their bounds'
// centres, so that a line visits only the cells it passes near.
class FlavorSightView {
public:
    // Whether the segment meets a standing object of the list that blocks
    // sight: the answer of the plain scan over the list.
    bool lineMeetsObject(const std::vector<FlavorObject*>& objects, const Line& segment);

private:
    void refresh(const std::vector<FlavorObject*>& objects);

    float cellSize = 0.0f;
    float originX = 0.0f, originY = 0.0f;
    int32_t columns = 0, rows = 0;
    float reach = 0.0f;                  // how far off its cell's centre line an object can be met
    std::vector<uint32_t> cellStart;     // per cell, where its objects begin in cellItems
    std::vector<const FlavorObject*> cellItems;
    std::vector<const FlavorObject*> unplaced;  // too large, or bounds that are no number: always tested
    SightViewSource source;
};

// The plain scan the views stand for: every puff of the list tested in turn.
bool plainObscuration(const std::vector<PuffSprite*>& obscurants, const Line& line, uint32_t mode, uint32_t now,
                      float threshold, float& factor);
