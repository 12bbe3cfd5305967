// Pins, the relaxation job that spreads pinned heights over a region, the
// elevation tool's edit and the elevation section of the map block.
#include <algorithm>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/time/clock.h"
#include "map/build/elevation.h"
#include "map/terrain/terrain_types.h"

namespace {

uint64_t monotonicMilliseconds() { return monotonicMicroseconds() / 1000; }

// The key equals the square's index in cells_, which start() relies on to look up pinned heights.
uint32_t keyOf(int32_t x, int32_t y) {
    return static_cast<uint32_t>(y) * ElevationGrid::kSize + static_cast<uint32_t>(x);
}

// A short read counts as a failure.
bool get(Stream& s, void* p, uint32_t n) { return s.read(p, n) == n; }

}  // namespace

// Presence alone decides: an entry with value 0 is still a pin, just one without a step.
bool ElevationGrid::isPinned(int32_t x, int32_t y) const { return stepFlags_.count(keyOf(x, y)) != 0; }

void ElevationGrid::setPin(int32_t x, int32_t y, bool pin, bool flag) {
    if (!inside(x, y)) return;
    if (pin)
        stepFlags_[keyOf(x, y)] = flag ? 1 : 0;
    else
        stepFlags_.erase(keyOf(x, y));
}

void ElevationGrid::start(const ElevationRegion& region) {
    const int32_t x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
    // The far end is measured from the requested start, so x -5 with width 20 is cut to squares 0
    // to 14, not shifted.
    const int32_t x1 = std::min(region.x + region.width, kSize), y1 = std::min(region.y + region.height, kSize);
    int64_t sum = 0;
    // Pins outside the region count too. The division drops the fraction: pins at 200 and 301 give
    // 250.
    for (const auto& [key, flag] : stepFlags_) sum += cells_[key].height;
    const uint16_t mean = stepFlags_.empty() ? 200 : uint16_t(sum / int64_t(stepFlags_.size()));
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
            if (!isPinned(x, y)) {
                cell(x, y).height = mean;
                cell(x, y).marked = 0;
            }
    region_ = ElevationRegion{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    active_ = !stepFlags_.empty() && region_.width > 0 && region_.height > 0;
    changed_ = false;
    if (!jobClock) jobClock = monotonicMilliseconds;
    startTime_ = jobClock();
    maxChange_ = 0;
    cursorX_ = region_.x;
    cursorY_ = region_.y;
    // Copied after the reset above. run() writes next_ back over the whole grid after each pass,
    // so a height set outside the region during a job is lost unless start() is called again.
    next_ = cells_;
}

// Reads cells_ and writes next_, so a pass gives the same result in whatever order it visits the
// squares. False means no known height was in reach.
bool ElevationGrid::relaxCell() {
    const Cell& c = cell(cursorX_, cursorY_);
    Cell& n = nextCell(cursorX_, cursorY_);
    if (isPinned(cursorX_, cursorY_)) {
        n.height = c.height;
        return true;
    }
    // A height already found counts three times, which damps the change between passes.
    int32_t w = c.marked ? 3 : 0;
    int64_t sum = int64_t(w) * c.height;
    for (const Direction& d : directionTable) {
        // A pin weighs 2 and ends its ray, hiding what lies behind it. A square without a known
        // height adds nothing but lets the ray go on.
        const int32_t reach = d.diagonal ? 1 : 3;
        for (int32_t k = 1; k <= reach; ++k) {
            const int32_t px = cursorX_ + k * d.dx, py = cursorY_ + k * d.dy;
            if (px < region_.x || py < region_.y || px >= region_.x + region_.width ||
                py >= region_.y + region_.height)
                break;
            const Cell& p = cell(px, py);
            if (isPinned(px, py)) {
                w += 2;
                sum += 2 * int64_t(p.height);
                break;
            }
            if (p.marked) {
                w += 1;
                sum += p.height;
            }
        }
    }
    if (w == 0) {
        n.height = c.height;
        // The large value keeps this pass from passing as settled by small changes.
        maxChange_ = 99999;
        return false;
    }
    // Set in next_, so neighbours start using this height in the following pass.
    n.marked = 1;
    // Adding w / 2 rounds to the nearest: a pin at 300 and one marked square at 200 give (800 + 1)
    // / 3 = 267.
    const int32_t h = int32_t((sum + w / 2) / w);
    // Must come before the assignment, while n.height still holds the previous pass's value.
    maxChange_ = std::max(maxChange_, std::abs(int32_t(n.height) - h));
    n.height = uint16_t(h);
    return true;
}

bool ElevationGrid::run(bool sliced) {
    if (!active_) return false;
    const uint64_t deadline = jobClock() + 13;
    for (;;) {
        if (relaxCell()) changed_ = true;
        if (++cursorY_ >= region_.y + region_.height) {
            cursorY_ = region_.y;
            if (++cursorX_ >= region_.x + region_.width) {
                cells_ = next_;
                // The job also ends when no square has had a known height since start(). That
                // happens when the region holds no pin; its squares then keep the mean.
                const bool settled = maxChange_ == 0 || (maxChange_ <= 5 && jobClock() - startTime_ > 15000) || !changed_;
                if (settled) {
                    active_ = false;
                    return true;
                }
                cursorX_ = region_.x;
                maxChange_ = 0;
            }
        }
        // Tested after the step, so each sliced call advances by at least one square; the cursor
        // members let the next call resume there.
        if (sliced && jobClock() >= deadline) return false;
    }
}

void editElevation(ElevationGrid& grid, const ElevationRegion& region, const ElevationEdit& e, int32_t x, int32_t y) {
    if (e.mode == 1 || !ElevationGrid::inside(x, y)) return;
    ElevationGrid::Cell& c = grid.cell(x, y);
    if (e.mode == 0) {
        // Erasing where there is no pin leaves a running job undisturbed.
        if (!grid.isPinned(x, y)) return;
        grid.setPin(x, y, false, false);
    } else if (e.mode == 2 || e.mode == 3) {
        int32_t h = c.height;
        // Has to be asked before setPin, after which the square is always pinned. A height of 206
        // becomes 210.
        if (!grid.isPinned(x, y)) h = ((h + 5) / 10) * 10;  // the nearest whole metre
        grid.setPin(x, y, true, e.control);
        if (e.mode == 3)
            h = e.targetMetres * 10;
        else if (e.shift)
            h -= std::min(h, e.stepMetres * 10);
        else
            h += e.stepMetres * 10;
        // Keeps pins between 5 m and 999 m, which also fits 16 bits.
        c.height = uint16_t(std::clamp(h, 50, 9990));
    } else {
        return;
    }
    grid.start(region);
}

void ElevationGrid::write(Stream& s, int32_t x0, int32_t y0, int32_t width, int32_t height) const {
    for (int32_t x = x0; x < x0 + width; ++x)
        for (int32_t y = y0; y < y0 + height; ++y) {
            // A window reaching past the grid writes flat, unpinned squares there: the
            // block keeps its layout and the reader refuses the window.
            const bool in = inside(x, y);
            // cell() does not check coordinates, so squares outside are caught first. The low byte
            // goes first: 300 is written as 44, 1.
            const uint16_t h = in ? cell(x, y).height : 0;
            const uint8_t entry[4] = {uint8_t(h), uint8_t(h >> 8), uint8_t(in && isPinned(x, y) ? 1 : 0),
                                      uint8_t(in && pinValue(x, y) ? 1 : 0)};
            s.write(entry, 4);
        }
}

bool ElevationGrid::read(Stream& s, int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t v) {
    // Cleared before anything can fail, so after a false return the old pins are gone and those
    // read so far remain.
    stepFlags_.clear();
    if (v < 35) {
        // A sparse list of pinned squares that carry their own coordinates.
        uint8_t b[2] = {};
        if (!get(s, b, 2)) return false;
        // The count is signed; a negative one reads no entries and still succeeds.
        const int32_t count = int16_t(uint16_t(b[0] | (b[1] << 8)));
        for (int32_t i = 0; i < count; ++i) {
            // The three bytes hold x, then y. Twelve bits reach 4095, past the grid, hence the
            // inside test before the height is stored.
            if (!s.loadBits(3)) return false;
            const int32_t x = int32_t(s.readBits(12)), y = int32_t(s.readBits(12));
            if (!get(s, b, 2) || !inside(x, y)) return false;
            cell(x, y).height = uint16_t(b[0] | (b[1] << 8));
            setPin(x, y, true, false);
        }
        return true;
    }
    if (x0 < 0 || y0 < 0 || width < 0 || height < 0 || x0 + width > kSize || y0 + height > kSize) return false;
    // Three-byte entries carry no step byte, so their pins load without a step.
    const uint32_t entrySize = v < 124 ? 3 : 4;
    for (int32_t x = x0; x < x0 + width; ++x)
        for (int32_t y = y0; y < y0 + height; ++y) {
            uint8_t e[4] = {};
            if (!get(s, e, entrySize)) return false;
            cell(x, y).height = uint16_t(e[0] | (e[1] << 8));
            if (e[2] == 1) setPin(x, y, true, entrySize == 4 && e[3] != 0);
        }
    return true;
}
