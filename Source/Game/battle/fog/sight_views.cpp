#include "battle/fog/sight_views.h"

#include <algorithm>
#include <cmath>

#include "core/math/shape.h"
#include "engine/effects/particles.h"
#include "structures/flavor_object.h"

namespace {

constexpr float kThinSmokeRadius = 4.0f;
constexpr float kSmallestObscurantRadius = 1.5f;
// Far above the rounding of a distance on a map a few kilometres wide.
constexpr float kBoundsMargin = 0.05f;
// What the walk over the grid's cells adds to an object's reach, far above
// the rounding of its own sums on such a map.
constexpr float kWalkSlack = 1.0f;
// The grid's cells are this wide, or wider on a map too wide for so many of
// them; objects of a larger radius than this are tested on every line.
constexpr float kCellSize = 32.0f;
constexpr float kLargestPlacedRadius = 16.0f;
constexpr int32_t kMostCellsAlong = 256;

// The box a segment spans: a ball wholly off it cannot meet the segment.
struct SegmentBox {
    Vec3 low, high;
    explicit SegmentBox(const Line& segment) {
        const Vec3 a = segment.origin, b = segment.end();
        low = Vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        high = Vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    }
    bool missesBall(const Vec3& c, float r) const {
        return high.x < c.x - r || low.x > c.x + r || high.y < c.y - r || low.y > c.y + r || high.z < c.z - r ||
               low.z > c.z + r;
    }
};

// What one hiding puff on the line leaves of the sight that reached it;
// true once less than threshold is left. The ball is entered when the line
// (not only the segment) passes within the radius: the segment's box has
// already kept the puffs that lie off it.
bool thinnedByPuff(const Line& line, const Vec3& c, float r, const GrowingPuff& puff, float threshold,
                   float& factor) {
    if (!(line.distanceSquared(c) <= r * r)) return false;
    double d = puff.opacity;
    if (r < kThinSmokeRadius) d *= double(r) * 0.25;
    d = std::clamp(d, 0.0, 1.0);
    factor = float(double(factor) * (1.0 - d));
    return threshold > factor;
}

// Whether a standing object whose bounds the segment's box does not pass by
// meets the segment.
bool objectMeetsLine(const SegmentBox& box, const FlavorObject& f, const Line& segment) {
    if (box.missesBall(f.bounds.centre, f.bounds.radius + kBoundsMargin)) return false;
    return !f.removed && !f.isFlattened() && f.isHitByLine(segment);
}

}  // namespace

bool plainObscuration(const std::vector<PuffSprite*>& obscurants, const Line& line, uint32_t mode, uint32_t now,
                      float threshold, float& factor) {
    const SegmentBox box(line);
    for (const PuffSprite* sprite : obscurants) {
        // The life window, size and box of every sprite are known without its
        // kind; the kind is looked up only for the few the line comes near.
        if (!sprite || !(sprite->lifeStart <= now && now < sprite->lifeEnd)) continue;
        const float r = sprite->halfWidth;
        if (!(r >= kSmallestObscurantRadius)) continue;
        const Vec3& c = sprite->position;
        if (box.missesBall(c, r)) continue;
        const auto* puff = dynamic_cast<const GrowingPuff*>(sprite);
        // Smoke that is looks only (a fire's black or grey puffs, whose
        // hiding is the burning vehicle's column) hides nothing.
        if (!puff || !puff->blocksSight || (mode == 1 && !puff->blocksSightAlways)) continue;
        if (thinnedByPuff(line, c, r, *puff, threshold, factor)) return true;
    }
    return false;
}

void SmokeSightView::refresh(const std::vector<PuffSprite*>& obscurants) {
    if (!source.changedTo(obscurants.data(), obscurants.size(), PuffSprite::revision)) return;
    held.clear();
    // A puff too small, or one that hides nothing, is passed over by every
    // line while it stays as it is.
    for (const PuffSprite* sprite : obscurants) {
        if (!sprite || !(sprite->halfWidth >= kSmallestObscurantRadius)) continue;
        const auto* puff = dynamic_cast<const GrowingPuff*>(sprite);
        if (!puff || !puff->blocksSight) continue;
        held.push_back({sprite->position, sprite->halfWidth, sprite->lifeStart, sprite->lifeEnd, puff,
                        puff->blocksSightAlways != 0});
    }
}

bool SmokeSightView::obscuration(const std::vector<PuffSprite*>& obscurants, const Line& line, uint32_t mode,
                                 uint32_t now, float threshold, float& factor) {
    refresh(obscurants);
    const SegmentBox box(line);
    for (const Held& h : held) {
        if (!(h.lifeStart <= now && now < h.lifeEnd)) continue;
        if ((mode == 1 && !h.hidesAlways) || box.missesBall(h.centre, h.radius)) continue;
        if (thinnedByPuff(line, h.centre, h.radius, *h.puff, threshold, factor)) return true;
    }
    return false;
}

void FlavorSightView::refresh(const std::vector<FlavorObject*>& objects) {
    if (!source.changedTo(objects.data(), objects.size(), FlavorObject::boundsRevision)) return;
    unplaced.clear();
    cellItems.clear();
    std::vector<const FlavorObject*> placed;
    float lowX = 0.0f, lowY = 0.0f, highX = 0.0f, highY = 0.0f, widest = 0.0f;
    for (const FlavorObject* f : objects) {
        const Vec3& c = f->bounds.centre;
        const float r = f->bounds.radius;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r) || r > kLargestPlacedRadius) {
            unplaced.push_back(f);
            continue;
        }
        if (placed.empty()) lowX = highX = c.x, lowY = highY = c.y;
        lowX = std::min(lowX, c.x), highX = std::max(highX, c.x);
        lowY = std::min(lowY, c.y), highY = std::max(highY, c.y);
        widest = std::max(widest, r);
        placed.push_back(f);
    }
    originX = lowX;
    originY = lowY;
    cellSize = std::max(kCellSize, std::max(highX - lowX, highY - lowY) / float(kMostCellsAlong - 1));
    columns = std::clamp(int32_t((highX - lowX) / cellSize) + 1, 1, kMostCellsAlong);
    rows = std::clamp(int32_t((highY - lowY) / cellSize) + 1, 1, kMostCellsAlong);
    reach = widest + kBoundsMargin + kWalkSlack;
    auto cellOf = [&](const Vec3& c) {
        const int32_t i = std::clamp(int32_t((c.x - originX) / cellSize), 0, columns - 1);
        const int32_t j = std::clamp(int32_t((c.y - originY) / cellSize), 0, rows - 1);
        return size_t(j) * size_t(columns) + size_t(i);
    };
    // Counted, then placed: each cell's objects keep the list's order.
    cellStart.assign(size_t(columns) * size_t(rows) + 1, 0);
    for (const FlavorObject* f : placed) ++cellStart[cellOf(f->bounds.centre) + 1];
    for (size_t k = 1; k < cellStart.size(); ++k) cellStart[k] += cellStart[k - 1];
    cellItems.resize(placed.size());
    std::vector<uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (const FlavorObject* f : placed) cellItems[fill[cellOf(f->bounds.centre)]++] = f;
}

bool FlavorSightView::lineMeetsObject(const std::vector<FlavorObject*>& objects, const Line& segment) {
    refresh(objects);
    const SegmentBox box(segment);
    for (const FlavorObject* f : unplaced)
        if (objectMeetsLine(box, *f, segment)) return true;
    if (cellItems.empty()) return false;
    // An object the segment meets has a point of the segment within its
    // radius of its centre: that point lies in the centre's column widened by
    // the reach, and the centre within the reach of that point's y. Each cell
    // is visited once, so each object is tested once at most.
    const Vec3 a = segment.origin, d = segment.direction;
    const float firstX = (box.low.x - reach - originX) / cellSize, lastX = (box.high.x + reach - originX) / cellSize;
    if (!std::isfinite(firstX) || !std::isfinite(lastX) || !std::isfinite(box.low.y) || !std::isfinite(box.high.y)) {
        // A line that is no number, or beyond any map: every object is tested.
        for (const FlavorObject* f : cellItems)
            if (objectMeetsLine(box, *f, segment)) return true;
        return false;
    }
    if (lastX < 0.0f || firstX >= float(columns)) return false;
    const int32_t i0 = int32_t(std::max(firstX, 0.0f)), i1 = int32_t(std::min(lastX, float(columns - 1)));
    for (int32_t i = i0; i <= i1; ++i) {
        float y0 = box.low.y, y1 = box.high.y;
        if (d.x != 0.0f) {
            // The part of the segment over the column widened by the reach.
            const float x0 = originX + float(i) * cellSize - reach, x1 = x0 + cellSize + 2.0f * reach;
            float t0 = (x0 - a.x) / d.x, t1 = (x1 - a.x) / d.x;
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0f);
            t1 = std::min(t1, 1.0f);
            if (t0 > t1) continue;
            const float ya = a.y + d.y * t0, yb = a.y + d.y * t1;
            y0 = std::min(ya, yb);
            y1 = std::max(ya, yb);
        }
        const float firstY = (y0 - reach - originY) / cellSize, lastY = (y1 + reach - originY) / cellSize;
        if (!(lastY >= 0.0f && firstY < float(rows))) continue;
        const int32_t j0 = int32_t(std::max(firstY, 0.0f)), j1 = int32_t(std::min(lastY, float(rows - 1)));
        for (int32_t j = j0; j <= j1; ++j) {
            const size_t cell = size_t(j) * size_t(columns) + size_t(i);
            for (uint32_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k)
                if (objectMeetsLine(box, *cellItems[k], segment)) return true;
        }
    }
    return false;
}
