// When a thing can be fielded: availability levels 0 (not available) to 7
// (freely available) that change on given dates. The organisation lists, the
// purchase catalogue and the computer's force purchase all ask these schedules.
// (The weapon table keeps a smaller schedule of its own; this is the eleven-step
// form the organisation tables and the force lists share.)
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "units/tables/contact_classes.h"

constexpr int32_t kFreelyAvailable = 7;

struct ScheduleStep {
    int32_t month = 0;  // 0 = January
    int32_t year = 0;   // 0 ends the list
    int32_t level = 0;  // from this date on
};

// Up to eleven steps in ascending date order; no steps means always freely available.
struct DatedSchedule {
    static constexpr uint32_t kSteps = 11;
    std::array<ScheduleStep, kSteps> steps{};

    // The level of the last step on or before the date; 0 before the first step.
    // maxOut (when given) receives the largest level of the schedule, date aside.
    int32_t valueAt(int32_t month, int32_t year, int32_t* maxOut = nullptr) const;
};

// A general schedule and one that replaces it in a single region.
struct DatedSchedulePair {
    DatedSchedule general;
    uint32_t region = 0;  // region row for which `regional` applies; 0 none
    DatedSchedule regional;

    int32_t valueForNation(int32_t month, int32_t year, uint32_t askedRegion, int32_t* maxOut = nullptr) const;
};

// Builds a schedule from (month, year, level) steps.
DatedSchedule makeSchedule(std::initializer_list<ScheduleStep> steps);

// What the availability of squad and team types rests on: the soldier types'
// own schedules and spotter tests, which the soldiers' tables answer.
class SoldierScheduleSource {
public:
    virtual ~SoldierScheduleSource() = default;
    virtual int32_t soldierTypeAvailability(uint32_t soldierType, int32_t month, int32_t year, uint32_t region) const = 0;
    virtual bool soldierTypeIsSpotter(uint32_t soldierType, uint32_t nation) const = 0;
};

// Team and squad types: the least available of their soldier types (7 for a type
// without soldiers); spotters when one of their soldier types is one.
int32_t teamTypeAvailability(const SoldierScheduleSource& soldiers, uint32_t teamTypeRow, int32_t month, int32_t year,
                             uint32_t region);
int32_t squadTypeAvailability(const SoldierScheduleSource& soldiers, uint32_t squadTypeRow, int32_t month, int32_t year,
                              uint32_t region);
bool teamTypeHasSpotter(const SoldierScheduleSource& soldiers, uint32_t teamTypeRow, uint32_t nation);
bool squadTypeHasSpotter(const SoldierScheduleSource& soldiers, uint32_t squadTypeRow, uint32_t nation);

// The years a battle may be set in with the content installed (1943 to 1945 with everything).
void installedDateRange(int32_t* earliestYearOut, int32_t* latestYearOut);
bool isRegionAvailable(uint32_t region);

