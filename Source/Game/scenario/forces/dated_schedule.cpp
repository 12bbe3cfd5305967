/*
 * Answers how available equipment and men are at a given date and region, as a level from 0 to
 * kFreelyAvailable. A schedule is a row of dated steps; a team takes the lowest level among its
 * soldier types, and a squad the lowest among its teams. Spotter checks walk the same tables, and
 * the last functions give the years and regions that the installed content covers.
 */
#include "scenario/forces/dated_schedule.h"

#include <algorithm>

#include "scenario/content_modules.h"
#include "scenario/force_table.h"
#include "scenario/mission_data.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

// The latest step not after the asked date decides, so steps must be in date order. With level 2
// from March 1943 and level 5 from June 1944, May 1944 gives 2, June 1944 gives 5 and 1942 gives
// 0.
int32_t DatedSchedule::valueAt(int32_t month, int32_t year, int32_t* maxOut) const {
    // A first step without a year means no schedule at all, which counts as freely available
    // rather than unavailable.
    if (steps[0].year == 0) {
        if (maxOut != nullptr) *maxOut = kFreelyAvailable;
        return kFreelyAvailable;
    }
    if (maxOut != nullptr) {
        // The highest level over all steps, whatever the date asked.
        int32_t most = 0;
        for (const ScheduleStep& s : steps) most = std::max(most, s.level);
        *maxOut = std::min(most, kFreelyAvailable);
    }
    if (steps[0].year > year) return 0;
    int32_t level = 0;
    for (const ScheduleStep& s : steps) {
        if (s.year == 0) break;
        const bool onOrBefore = s.year < year || (s.year == year && s.month <= month);
        if (!onOrBefore) break;
        level = s.level;
    }
    // Levels come from our tables; a stray value still answers inside 0..7.
    return std::clamp(level, 0, kFreelyAvailable);
}

// The regional schedule replaces the general one entirely when the region matches; region 0 gets
// the general one.
int32_t DatedSchedulePair::valueForNation(int32_t month, int32_t year, uint32_t askedRegion, int32_t* maxOut) const {
    const DatedSchedule& s = (askedRegion != 0 && askedRegion == region) ? regional : general;
    return s.valueAt(month, year, maxOut);
}

DatedSchedule makeSchedule(std::initializer_list<ScheduleStep> steps) {
    DatedSchedule s;
    uint32_t i = 0;
    for (const ScheduleStep& step : steps) {
        // Steps beyond the fixed capacity are dropped silently.
        if (i == DatedSchedule::kSteps) break;
        s.steps[i++] = step;
    }
    return s;
}

int32_t teamTypeAvailability(const SoldierScheduleSource& soldiers, uint32_t typeRow, int32_t month, int32_t year,
                             uint32_t region) {
    const TeamTypeRow& row = ::teamTypeRow(typeRow);
    int32_t level = kFreelyAvailable;
    for (uint32_t slot = 0; slot < kTeamTypeSlots; ++slot) {
        // The first slot without a soldier type ends the list. A team with no soldiers at all
        // stays freely available.
        const int32_t type = row.soldierType(slot);
        if (type <= 0) break;
        level = std::min(level, soldiers.soldierTypeAvailability(uint32_t(type), month, year, region));
    }
    return std::max(level, 0);
}

int32_t squadTypeAvailability(const SoldierScheduleSource& soldiers, uint32_t typeRow, int32_t month, int32_t year,
                              uint32_t region) {
    const SquadTypeRow& row = ::squadTypeRow(typeRow);
    int32_t level = kFreelyAvailable;
    for (uint32_t team : row.teamTypes) {
        if (team == 0) break;
        // One scarce team holds back the whole squad.
        level = std::min(level, teamTypeAvailability(soldiers, team, month, year, region));
    }
    return level;
}

// One spotter is enough here, whereas availability depends on every member.
bool teamTypeHasSpotter(const SoldierScheduleSource& soldiers, uint32_t typeRow, uint32_t nation) {
    const TeamTypeRow& row = ::teamTypeRow(typeRow);
    for (uint32_t slot = 0; slot < kTeamTypeSlots; ++slot) {
        const int32_t type = row.soldierType(slot);
        if (type <= 0) return false;
        if (soldiers.soldierTypeIsSpotter(uint32_t(type), nation)) return true;
    }
    return false;
}

bool squadTypeHasSpotter(const SoldierScheduleSource& soldiers, uint32_t typeRow, uint32_t nation) {
    for (uint32_t team : ::squadTypeRow(typeRow).teamTypes) {
        if (team == 0) return false;
        if (teamTypeHasSpotter(soldiers, team, nation)) return true;
    }
    return false;
}

namespace {
bool regionContentInstalled(uint32_t region) {
    const uint32_t code = regionTable[region].moduleCode;
    // Code 0 means the region needs no module.
    return code == 0 || isModuleCodeInstalled(uint8_t(code));
}
}  // namespace

void installedDateRange(int32_t* earliestYearOut, int32_t* latestYearOut) {
    int32_t earliest = 99999, latest = 0;
    // The first region always counts; its end is the latest playable date, which
    // the installed modules may have raised.
    earliest = std::min(earliest, regionTable[0].startYear);
    latest = std::max(latest, std::max(regionTable[0].endYear, int32_t(latestPlayableDate.year)));
    // Region 1 widens the range only when its module is installed. Either output pointer may be
    // null.
    if (regionContentInstalled(1)) {
        earliest = std::min(earliest, regionTable[1].startYear);
        latest = std::max(latest, regionTable[1].endYear);
    }
    if (earliestYearOut != nullptr) *earliestYearOut = earliest;
    if (latestYearOut != nullptr) *latestYearOut = latest;
}

// Regions above 1 are reported as unavailable.
bool isRegionAvailable(uint32_t region) {
    if (region == 0) return true;
    if (region == 1) return regionContentInstalled(1);
    return false;
}

static_assert(kForceRowCount == 14, "every force row has its contact icon nation");
