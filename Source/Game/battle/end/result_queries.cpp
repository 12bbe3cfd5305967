/*
 * Rates objectives and force groups as achieved, partly achieved, failed or not in play. Both
 * status functions take the side that owns the objective and a viewer: 0 or 1 is a player,
 * anything higher is neutral. The viewer matters because a player is often given a fixed answer
 * where a neutral viewer gets the one worked out from the battle. Nothing here changes the battle.
 */
#include "battle/end/result_queries.h"

#include <cmath>

#include "battle/battle.h"
#include "battle/end/battle_statistics.h"
#include "battle/end/casualty_counts.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "vehicles/vehicle.h"

float objectiveDamageRatio(const ObjectiveDamage& d) {
    const float cellWeight = 20.0f * float(d.cells);
    const float total = 7.0f * float(d.obstacles) + 3.0f * float(d.objects) + cellWeight +
                        250.0f * d.buildingWeight + 1500.0f * d.bridgeWeight;
    // Crater depth is capped at the weight of the cells themselves, so 10 cells can add at most
    // 200 however deep the craters are.
    const float damaged = 7.0f * d.obstacleDamage + 3.0f * d.objectDamage + std::min(d.craterDepth, cellWeight) +
                          250.0f * d.buildingDamage + 1500.0f * d.bridgeDamage;
    // With nothing to weigh, the damage sum is returned as it is, which avoids dividing by zero.
    return total > 0.0f ? damaged / total : damaged;
}

uint32_t destroyStatus(float ratio) {
    if (ratio >= 0.75f) return kObjectiveAchieved;
    if (ratio >= 0.5f) return kObjectivePartly;
    return kObjectiveFailed;
}

// The limits are far tighter than for destroying: a ratio of 0.1 is partly achieved here but a
// failure in destroyStatus.
uint32_t preserveStatus(float ratio) {
    if (ratio < 0.05f) return kObjectiveAchieved;
    if (ratio < 0.15f) return kObjectivePartly;
    return kObjectiveFailed;
}

namespace {

bool soldierHoldsGround(const Soldier& s) {
    return s.isInAction() && s.state != kStateSurrendering && s.state != kStateSurrendered;
}

bool soldierStandsIn(const Soldier& s, const std::set<std::pair<uint32_t, uint32_t>>& cells) {
    const Vec3& p = s.WorldObject::position;
    // Negative positions are rejected before the conversion to unsigned, which could not represent
    // them. Cells are 8 units wide, so x 20, y 5 falls in cell (2, 0).
    if (p.x < 0.0f || p.y < 0.0f) return false;
    return cells.count({uint32_t(p.x / 8.0f), uint32_t(p.y / 8.0f)}) != 0;
}

uint32_t occupyStatus(const Battle& battle, uint32_t side, const std::set<std::pair<uint32_t, uint32_t>>& cells) {
    bool ownInside = false;
    for (const Soldier* s : battle.primarySoldiers) {
        if (!soldierHoldsGround(*s) || !soldierStandsIn(*s, cells)) continue;
        // A single opposing soldier holding ground in the cells fails the objective at once,
        // however many of the side's own are there. Cells with nobody in them fail as well.
        if (s->tag.side != side) return kObjectiveFailed;
        ownInside = true;
    }
    return ownInside ? kObjectiveAchieved : kObjectiveFailed;
}

}  // namespace

uint32_t objectiveStatus(const Battle& battle, uint32_t side, const ObjectiveView& o, uint32_t viewer) {
    if (!o.cells || o.cells->empty() || o.type >= kObjectiveExitZone || o.type < 0) return kObjectiveNotInPlay;
    const bool neutral = viewer > 1;
    switch (o.type) {
        case kObjectiveEvent:
            if (!neutral && viewer != side) return kObjectiveAchieved;
            return o.achieved ? kObjectiveAchieved : kObjectiveFailed;
        case kObjectiveOccupy:
            // A player gets a fixed answer, failed for his own objective and achieved for the
            // opponent's; the soldiers are looked at only for a neutral viewer.
            if (!neutral) return viewer == side ? kObjectiveFailed : kObjectiveAchieved;
            return occupyStatus(battle, side, *o.cells);
        default: {
            if (o.type == kObjectivePreserve && viewer == side) return kObjectiveFailed;
            if (o.type == kObjectiveDestroy && !neutral && viewer != side) return kObjectiveAchieved;
            // What stands in the cells is weighed by the cells alone until the
            // structures report their damage per cell.
            ObjectiveDamage d;
            d.cells = uint32_t(o.cells->size());
            const float ratio = objectiveDamageRatio(d);
            return o.type == kObjectiveDestroy ? destroyStatus(ratio) : preserveStatus(ratio);
        }
    }
}

// Adds up the weight of everything in the group and the part of it that counts, then rates the
// share. For kind 2 each soldier and vehicle weighs 1 and counts mainly by being sighted; for
// other kinds the force weights apply and losses count.
uint32_t forceGroupStatus(const Battle& battle, uint32_t side, uint32_t group, int32_t kind, bool exitZone,
                          uint32_t viewer, float& ratio) {
    const bool own = viewer == side;
    // The opponent is rated as if there were no exit zone; only the owner and a neutral viewer
    // have it taken into account.
    const bool exit = (viewer > 1 || own) && exitZone;
    // Groups are passed in from 0, but soldiers and vehicles carry numbers from 1.
    const int32_t number = int32_t(group) + 1;
    float total = 0.0f, counted = 0.0f;
    const float soldierWeight = float(forceWeight(kSoldierWeightRow, false));
    auto countSoldier = [&](const Soldier* s) {
        if (s->tag.side != side || s->groupNumber != number) return;
        const bool gone = exit && (s->isInAction() || s->woundLevel >= 2);
        if (kind == 2) {
            total += 1.0f;
            const Vehicle* v = s->vehicle();
            // A soldier also counts as sighted through the vehicle he is in.
            if ((own && gone) || s->sightingLevel == 2 || (v && v->sightingLevel == 2)) counted += 1.0f;
            return;
        }
        total += soldierWeight;
        if (gone || isRoutedOrSurrendered(*s) || s->woundLevel >= 2) counted += soldierWeight;
    };
    for (const Soldier* s : battle.primarySoldiers) countSoldier(s);
    for (const Soldier* s : battle.secondarySoldiers) countSoldier(s);
    for (const Soldier* s : battle.waitingSoldiers) countSoldier(s);
    auto countVehicle = [&](const Vehicle* v, bool primary) {
        if (v->tag.side != side || v->groupNumber != number) return;
        // Waiting vehicles never count through the exit zone, though they still add to the total.
        const bool active = exit && primary;
        if (kind == 2) {
            total += 1.0f;
            if ((own && active) || v->sightingLevel == 2) counted += 1.0f;
            return;
        }
        const float w = float(forceWeight(vehicleLossClass(*v->type).weightClass, false));
        total += w;
        const bool fromBattle = v->creationState == uint32_t(CreationState::Immobilised) ||
                                v->creationState == uint32_t(CreationState::Ready);
        // A vehicle in another creation state adds to the total but can't count, which lowers the
        // ratio.
        if (fromBattle && (active || v->condition >= 2)) counted += w;
    };
    for (const Vehicle* v : battle.primaryVehicles) countVehicle(v, true);
    for (const Vehicle* v : battle.waitingVehicles) countVehicle(v, false);
    // The smallest weight in use is 1, so a total below that means the group has no members.
    if (total < 1.0f) {
        ratio = 0.0f;
        return kObjectiveNotInPlay;
    }
    // Without an exit zone the owner is told his group is achieved, whatever its losses.
    if (own && !exit) {
        ratio = 1.0f;
        return kObjectiveAchieved;
    }
    ratio = counted / total;
    // The powers make part results worth less. With 6 of 10 counted, kind 0 gives about 0.56 and
    // kind 2 keeps 0.6, both partly achieved, while other kinds square it to 0.36 and fail.
    if (kind == 0)
        ratio = std::pow(ratio, 1.15f);
    else if (kind != 2)
        ratio = ratio * ratio;
    if (ratio < 0.4f) return kObjectiveFailed;
    if (ratio < 0.8f) return kObjectivePartly;
    return kObjectiveAchieved;
}
