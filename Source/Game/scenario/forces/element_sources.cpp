#include "scenario/forces/element_sources.h"

#include <algorithm>

#include "scenario/forces/organisation_tables.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "vehicles/rating/vehicle_type_rating.h"

// The soldier types carry no dated schedules yet, so every squad and team type is
// freely available.
int32_t TableElementSource::squadAvailability(uint32_t, int32_t, int32_t, uint32_t) const { return 7; }
int32_t TableElementSource::teamAvailability(uint32_t, int32_t, int32_t, uint32_t) const { return 7; }

// The force table holds no per-branch enable words yet: every nation fields every branch.
uint32_t TableElementSource::branchEnableWord(uint32_t, uint32_t) const { return 2; }

ElementRatings TableElementSource::rateType(uint32_t kind, uint32_t row, uint32_t, uint32_t, int32_t month,
                                            int32_t year, uint32_t) const {
    // Until the units rate their types, a squad's or team's price follows the
    // men: about six points a soldier.
    ElementRatings r;
    switch (kind) {
        case kElementTeam: r.r1 = 0.07f * float(teamTypeSoldierCount(row)); break;
        case kElementSquad: {
            uint32_t men = 0;
            for (uint32_t team : squadTypeRow(row).teamTypes) men += team != 0 ? teamTypeSoldierCount(team) : 0;
            r.r1 = 0.07f * float(men);
            break;
        }
        case kElementVehicle: {
            // A negative month or year reads as 0 rather than wrapping round.
            uint32_t classCode = 100;
            rateVehicleType(row, uint32_t(std::max(month, 0)), uint32_t(std::max(year, 0)), &r.r1, &r.r2, &r.r3,
                            &r.r4, &classCode);
            r.percentage = int32_t(classCode);
            break;
        }
        default: break;
    }
    return r;
}

void TableElementSource::supportPriceValues(uint32_t kind, uint32_t, float& a, float& b) const {
    a = kind == kElementAircraft ? 120.0f : 80.0f;
    b = 40.0f;
}

namespace {
// Forward observers' teams carry this contact class.
constexpr int32_t kObserverContactClass = 29;

template <typename TeamTest>
bool anyTeamOf(uint32_t kind, uint32_t row, TeamTest test) {
    if (kind == kElementTeam) return test(row);
    if (kind != kElementSquad) return false;
    for (uint32_t team : squadTypeRow(row).teamTypes)
        if (team != 0 && test(team)) return true;
    return false;
}
}  // namespace

bool TableElementSource::typeHasSpotter(uint32_t kind, uint32_t row, uint32_t) const {
    return anyTeamOf(kind, row, [](uint32_t team) { return teamTypeRow(team).contactClass() == kObserverContactClass; });
}

bool TableElementSource::typeHasHeavyWeapon(uint32_t kind, uint32_t row, uint32_t nation) const {
    return anyTeamOf(kind, row, [nation](uint32_t team) { return teamTypeTally(team, nation) > 0; });
}

const ElementSource& defaultElementSource() {
    static const TableElementSource source;
    return source;
}
