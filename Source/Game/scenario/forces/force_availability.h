// Which purchase categories of each nation have anything to offer on a date,
// for the purchase screens: a category reads its enable word when one of its
// formation lists names a formation available on the date, else 0.
#pragma once

#include <array>
#include <cstdint>

#include "scenario/force_table.h"
#include "scenario/forces/element_sources.h"

constexpr uint32_t kPurchaseCategories = 9;
// Indexed by force table row, then by purchase category - 1.
using ForceAvailability = std::array<std::array<uint32_t, kPurchaseCategories>, kForceRowCount>;

// With useAlternative the alternative lists count under their categories (as
// formationTemplateCategory maps them); without includeKind8 a list of branch
// code 8 closes its category for its nation. Schedules go by month, so the day
// does not change the answer.
ForceAvailability updateForceAvailability(bool useAlternative, int32_t year, int32_t month, int32_t day,
                                          bool includeKind8, uint32_t region = 0,
                                          const ElementSource& source = defaultElementSource());
