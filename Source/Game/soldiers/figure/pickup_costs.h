// The costs by which a team chooses who of its men takes up a weapon or a
// fallen man's kit, and whom it lets go first when it is made short of men:
// the lowest cost wins, kNoPickup means he cannot (or must stay).
#pragma once

#include <cstdint>

constexpr int32_t kNoPickup = 99999;
// Nobody walks farther than this to take something up.
constexpr float kPickupReachM = 25.0f;

// What the item cost reads of a round type; the ammunition table lies above
// the soldiers, so its owner answers.
struct PickupRoundFacts {
    float calibreMm = 0.0f;
    uint32_t ammunitionClass = 0;
};

class PickupRoundTable {
public:
    virtual ~PickupRoundTable() = default;
    virtual PickupRoundFacts round(uint32_t type) const = 0;
};

// No table: every round counts as light.
class NoPickupRoundTable final : public PickupRoundTable {
public:
    PickupRoundFacts round(uint32_t) const override { return {}; }
};
