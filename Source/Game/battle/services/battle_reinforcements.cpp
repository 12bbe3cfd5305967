// Reinforcements: the groups of the mission's schedule arrive when their time
// comes, leaving the waiting lists for the battle, and the local player is told.
#include <algorithm>
#include <string>

#include "battle/battle.h"
#include "core/census/census.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/item.h"
#include "weapons/support_asset.h"

namespace {

// The turn modes look 50 s ahead: a group due within the coming turn arrives at
// its start rather than a whole turn late.
constexpr uint32_t kTurnModeReinforcementLeadMs = 50000;

}  // namespace

void Battle::markReinforcement(const void* object, uint32_t side, int32_t group) {
    if (group == 0)
        reinforcementMarks.erase(object);
    else
        reinforcementMarks[object] = ReinforcementMark{side, group};
}

bool Battle::bringInReinforcements(const BattleReinforcement& entry) {
    // Takes from the waiting list every object of the entry's group, in order,
    // and hands each to `arrive`; answers how many came.
    auto takeGroup = [&](auto& waiting, auto arrive) {
        size_t count = 0;
        for (size_t i = 0; i < waiting.size();) {
            auto* object = waiting[i];
            auto mark = reinforcementMarks.find(object);
            if (mark == reinforcementMarks.end() || mark->second.side != entry.side ||
                mark->second.group != entry.group) {
                ++i;
                continue;
            }
            reinforcementMarks.erase(mark);
            waiting.erase(waiting.begin() + long(i));
            arrive(object);
            ++count;
        }
        return count;
    };
    takeGroup(waitingSquads, [&](Squad* s) {
        const bool active = s->active != 0;
        (active ? primarySquads : secondarySquads).push_back(s);
        (active ? primaryEntities : secondaryEntities).push_back(s);
    });
    takeGroup(waitingTeams, [&](Team* t) {
        primaryTeams.push_back(t);
        primaryEntities.push_back(t);
    });
    size_t arrived = takeGroup(waitingSoldiers, [&](Soldier* s) {
        primarySoldiers.push_back(s);
        primaryEntities.push_back(s);
    });
    arrived += takeGroup(waitingVehicles, [&](Vehicle* v) { primaryVehicles.push_back(v); });
    arrived += takeGroup(waitingBatteries, [&](SupportUnit* b) { primaryBatteries.push_back(b); });
    arrived += takeGroup(waitingAircraft, [&](Aircraft* a) { primaryAircraft.push_back(a); });
    takeGroup(waitingWeapons, [&](DeployedWeapon* w) { primaryWeapons.push_back(w); });
    return arrived > 0;
}

void Battle::checkReinforcements() {
    BattleEnvironment& env = battleEnv();
    const uint32_t mode = env.playMode();
    const uint32_t local = env.localSide();
    const uint64_t lead = (mode == 0 || mode == 4) ? 0 : kTurnModeReinforcementLeadMs;
    const uint64_t now = env.gameTime();
    // With a player on each side, each side's own machine or turn brings its groups in.
    const bool ownSideOnly = mode >= 2 && mode != 4;
    auto text = [&](int32_t number) { return textLookup ? textLookup("reinforcements", number) : std::string(); };
    std::string message;
    auto& schedule = mission.reinforcements;
    for (size_t i = 0; i < schedule.size();) {
        const BattleReinforcement entry = schedule[i];
        if ((ownSideOnly && entry.side != local) || now + lead < uint64_t(entry.arrivalSeconds) * 1000u) {
            ++i;
            continue;
        }
        schedule.erase(schedule.begin() + long(i));
        const bool arrived = bringInReinforcements(entry);
        // The orders phase brings groups in outside any recording, and no
        // replay brings them again: counted whenever they come.
        if (arrived) census::noteOutsideRecording(CensusCount::ReinforcementsArrived, entry.side);
        if (!arrived || entry.side != local) continue;
        message += message.empty() ? text(0) : std::string(",");
        message += " ";
        message += entry.name.empty() ? text(1) + std::to_string(entry.group) : entry.name;
    }
    if (!message.empty() && postPlayerMessage) postPlayerMessage(message);
}
