// Availability of organisation elements on a date: which list names a template
// for a nation and purchase category, what content it needs, and the level of a
// formation (its own list entry and the scarcest of its elements).
#pragma once

#include <cstdint>

#include "scenario/forces/dated_schedule.h"
#include "scenario/forces/element_sources.h"

// The purchase category 0..9 of a formation list row. With useAlternative the
// alternative lists map to their category when the nation enables it.
uint32_t formationTemplateCategory(uint32_t listRow, bool useAlternative,
                                   const ElementSource& source = defaultElementSource());
// The schedule pair of the first list entry naming the template for the nation
// (negative: any) and category (below 1: any). Without one: always free with
// freeWhenMissing, else never available.
const DatedSchedulePair& templateAvailabilitySchedule(uint32_t templateRow, bool freeWhenMissing, int32_t nation,
                                                      int32_t category, bool useAlternative,
                                                      const ElementSource& source = defaultElementSource());
uint32_t templateListModuleCode(uint32_t templateRow, int32_t nation, int32_t category, bool useAlternative,
                                const ElementSource& source = defaultElementSource());
bool templateListModulesInstalled(uint32_t templateRow, int32_t nation, int32_t category, bool useAlternative,
                                  const ElementSource& source = defaultElementSource());
bool elementModulesInstalled(uint32_t kind, uint32_t row, const ElementSource& source = defaultElementSource());

// Level 0..7 of an element of any kind on the date.
int32_t templateAvailability(bool useAlternative, uint32_t kind, uint32_t row, int32_t month, int32_t year,
                             uint32_t region, int32_t nation, int32_t category,
                             const ElementSource& source = defaultElementSource());
