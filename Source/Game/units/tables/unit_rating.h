// The rating of a group of soldier types: what a roster shows for a team or
// squad type before any soldier exists. Each soldier type's equipment and
// rating are the soldier types' own (the soldiers install them); this only
// pools the equipment and combines the ratings.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class AmmoTally;

struct UnitRatingInputs {
    uint32_t nation = 0;
    uint32_t branch = 0;
    uint32_t month = 6;
    uint32_t year = 1944;
    uint32_t uniformTags = 0;
};

struct UnitRatingOutputs {
    float ratingA = 0.0f;
    float ratingB = 0.0f;
    float ratingC = 0.0f;
    float mobility = 1.0f;  // the lowest of the types'
    uint32_t cap = 100;     // the lowest of the types'
};

// The pooled ammunition of the group, by type in ascending order.
using UnitRatingAmmunition = std::vector<std::pair<uint32_t, int32_t>>;

// What the rating reads of soldier types (the soldiers install it; absent
// hooks leave a type without equipment and with a zero rating).
struct SoldierTypeRatingFacts {
    // Adds the type's weapons' and kit's ammunition for the nation and date.
    void (*equipment)(uint32_t soldierType, uint32_t nation, uint32_t month, uint32_t year, AmmoTally& out) = nullptr;
    // The type's rating with the group's pooled ammunition.
    void (*rating)(uint32_t soldierType, const UnitRatingInputs& in, const UnitRatingAmmunition& ammunition,
                   UnitRatingOutputs& out) = nullptr;
};
extern SoldierTypeRatingFacts soldierTypeRatingFacts;

// Sums the first three ratings of the types and keeps the lowest mobility and
// cap; an empty group rates 0, 0, 0 with mobility 1.0 and cap 100.
void unitGroupRating(const std::vector<uint32_t>& soldierTypes, const UnitRatingInputs& in, UnitRatingOutputs& out);
// The group of a team type's filled slots.
void teamTypeRating(uint32_t row, const UnitRatingInputs& in, UnitRatingOutputs& out);
