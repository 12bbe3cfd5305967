// A squad or team working through a minefield on its way: each tick its men
// in action add work to the field, the fewer and the greener they are and
// the harder pressed, the less. Once the field is marked (or cleared, or
// there is none) the unit moves on through the cell.
#include <algorithm>
#include <cmath>
#include <vector>

#include "units/team/team_stress.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

// The first waypoint, once the way is open, is walked as a plain move.
constexpr uint32_t kMoveOnKind = 7;

uint32_t menInAction(const Unit& u) {
    std::vector<Soldier*> members;
    u.collectMembers(members, false);
    const UnitEnvironment& env = unitEnv();
    return uint32_t(std::count_if(members.begin(), members.end(), [&](Soldier* s) { return env.soldierInAction(s); }));
}

// Milliseconds of clearing work done in this step; never negative, and a
// pressure past 100 stops the work rather than undoing it.
int32_t clearingWork(const Unit& u) {
    const double delta = unitEnv().gameDeltaMs();
    const float level = u.averageLevel(nullptr);
    const uint32_t row = std::isfinite(level) && level > 0.0f ? uint32_t(level) : 0;
    const double men = menInAction(u);
    const double pressure = 1.0 - double(u.pressureLevel()) / 100.0;
    const double work = std::trunc(delta * (men / double(levelClearingFactor(row))) * pressure);
    if (!(work > 0.0)) return 0;
    return int32_t(std::min(work, 2147483647.0));
}

}  // namespace

bool Unit::clearMinefieldStep(int32_t nextState) {
    if (!waypoints.empty()) {
        Waypoint& w = waypoints.front();
        Minefield* field = w.isCell ? unitEnv().findMineAttachedTo(w.cell) : nullptr;
        if (field) {
            if (!canAct(true)) return false;
            if (!unitEnv().addMinefieldClearingWork(field, clearingWork(*this))) return false;
        }
        waypoints.front().kind = kMoveOnKind;
    }
    setState(nextState);
    return true;
}
