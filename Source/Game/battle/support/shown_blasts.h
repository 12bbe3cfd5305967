// What the battle view tells of the blasts it shows: the explosions made
// (computed or replayed) and the support rounds that came down, newest last.
// Kept for the view alone: not battle state, never saved or compared.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/math/vec3.h"

struct ShownBlast {
    Vec3 at;
    uint32_t timeMs = 0;
    float chargeKg = 0.0f;
};

class ShownBlastLog {
public:
    static constexpr size_t kKept = 64;
    void add(const ShownBlast& blast);
    // All blasts logged since the battle began (the oldest are no longer kept).
    uint32_t total() const { return total_; }
    // The blasts logged after the first `seen` of them that are still kept, oldest first.
    std::vector<ShownBlast> since(uint32_t seen) const;

private:
    uint32_t total_ = 0;
    std::deque<ShownBlast> recent_;
};

// The ids of the support rounds in flight, so that their landing is known
// from the battle's other rounds.
class SupportRoundWatch {
public:
    void launched(uint64_t projectileId) { inFlight_.push_back(projectileId); }
    // Asks find(id, at) of each round in flight: kFlying, kLanded (with its
    // point in at; logged in landed at nowMs) or kGone (forgotten).
    enum RoundState { kFlying, kLanded, kGone };
    template <typename Find>
    void settle(Find find, ShownBlastLog& landed, uint32_t nowMs);
    void clear() { inFlight_.clear(); }
    size_t inFlight() const { return inFlight_.size(); }

private:
    std::vector<uint64_t> inFlight_;
};

template <typename Find>
void SupportRoundWatch::settle(Find find, ShownBlastLog& landed, uint32_t nowMs) {
    for (size_t i = 0; i < inFlight_.size();) {
        Vec3 at;
        const RoundState state = find(inFlight_[i], at);
        if (state == kFlying) {
            ++i;
            continue;
        }
        if (state == kLanded) landed.add({at, nowMs, 0.0f});
        inFlight_.erase(inFlight_.begin() + long(i));
    }
}
