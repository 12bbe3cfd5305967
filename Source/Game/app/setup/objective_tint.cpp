/*
 * Looks objectives up in whichever mission the holder has at the moment of the call, for the
 * ground tint and for the computer player's waiting steps.
 */
#include "app/setup/objective_tint.h"

#include "journal/battle_environment.h"
#include "scenario/mission_data.h"
#include "scenario/objectives/objectives_in_battle.h"

namespace {
// An event objective once its owner has reached it is no longer shown.
constexpr int32_t kReportedAreaKind = 3;
}  // namespace

const std::set<std::pair<uint32_t, uint32_t>>* MissionObjectiveTint::tintedSquares(uint32_t side,
                                                                                  uint32_t index) const {
    if (!mission || side > 1 || index >= 15) return nullptr;
    const MissionObjective& o = mission->objectives[side][index];
    // Achievement hides kind 3 alone; an achieved objective of another kind can stay tinted.
    if (o.area.empty() || (o.kind == kReportedAreaKind && o.achieved)) return nullptr;
    if (!isObjectiveVisibleToLocalPlayer(o, side, battleEnv().localSide(), false)) return nullptr;
    // Points into the mission itself, so it must not be kept once the holder replaces that
    // mission.
    return &o.area;
}

bool MissionObjectiveTriggers::objectiveState(uint32_t side, uint32_t index, int32_t& kind, bool& done) const {
    // On false, kind and done keep the caller's values.
    if (!mission || side > 1 || index >= 15) return false;
    const MissionObjective& o = mission->objectives[side][index];
    kind = o.kind;
    done = o.achieved != 0;
    return true;
}
