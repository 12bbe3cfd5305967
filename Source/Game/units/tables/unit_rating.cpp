// Rating a group of soldier types from their pooled equipment.
#include "units/tables/unit_rating.h"

#include <algorithm>

#include "units/supply/ammo_tally.h"
#include "units/tables/team_types.h"

SoldierTypeRatingFacts soldierTypeRatingFacts;

// Works in two passes, because each type is rated against the ammunition of the whole group: all
// equipment is pooled first, then the types are rated and combined.
void unitGroupRating(const std::vector<uint32_t>& soldierTypes, const UnitRatingInputs& in, UnitRatingOutputs& out) {
    // The defaults of 1.0 and 100 are also the ceiling for mobility and cap, as the minimum starts
    // from them.
    out = UnitRatingOutputs{};
    const SoldierTypeRatingFacts& facts = soldierTypeRatingFacts;
    AmmoTally pooled;
    if (facts.equipment) {
        for (uint32_t type : soldierTypes) {
            AmmoTally one;
            facts.equipment(type, in.nation, in.month, in.year, one);
            pooled.merge(one);
        }
    }
    const UnitRatingAmmunition ammunition(pooled.byType().begin(), pooled.byType().end());
    for (uint32_t type : soldierTypes) {
        UnitRatingOutputs one;
        // Without the hook, one keeps its defaults, adding 0 to the sums and leaving the lowest
        // mobility and cap as they are.
        if (facts.rating) facts.rating(type, in, ammunition, one);
        out.ratingA += one.ratingA;
        out.ratingB += one.ratingB;
        out.ratingC += one.ratingC;
        out.mobility = std::min(out.mobility, one.mobility);
        out.cap = std::min(out.cap, one.cap);
    }
}

void teamTypeRating(uint32_t row, const UnitRatingInputs& in, UnitRatingOutputs& out) {
    std::vector<uint32_t> types;
    teamTypeSoldierTypes(row, types, false);
    unitGroupRating(types, in, out);
}
