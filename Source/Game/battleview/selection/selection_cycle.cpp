/*
 * Picks the next or previous manoeuvre unit by identifier and limits how fast the follow camera
 * turns. cycleCandidatesOf collects the units and nextInCycle filters, sorts and walks its own
 * copy of them, so neither changes the battle. The turn functions are pure arithmetic, separate
 * from the cycling.
 */
#include "battleview/selection/selection_cycle.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "units/force_member.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// Unassigned units sort first, together with any whose identifier is 0.
uint64_t cycleOrderId(uint64_t id) { return id == kNoId ? 0 : id; }

}  // namespace

Unit* nextInCycle(std::vector<CycleCandidate> candidates, const Unit* selected, uint32_t selectedSide,
                  uint32_t localSide, bool wide, const std::vector<const ForceMember*>& group,
                  CycleDirection direction) {
    if (!group.empty()) {
        std::erase_if(candidates, [&](const CycleCandidate& c) {
            // The selected unit stays even outside the group, because the walk needs its place as
            // a starting point.
            if (c.unit == selected) return false;
            const ForceMember* member = c.unit;
            return std::find(group.begin(), group.end(), member) == group.end();
        });
    }
    // The stable sort keeps candidates with equal identifiers in their given order, so repeated
    // steps see the same sequence.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CycleCandidate& a, const CycleCandidate& b) {
        return cycleOrderId(a.id) < cycleOrderId(b.id);
    });
    const uint32_t side = wide && selected ? selectedSide : localSide;
    const auto onSide = [&](size_t i) { return candidates[i].side == side; };
    const size_t n = candidates.size();
    if (selected && (wide || selectedSide == localSide)) {
        // n stands for not found; the search then falls through to the first or last unit.
        size_t at = n;
        for (size_t i = 0; i < n; ++i)
            if (candidates[i].unit == selected) at = i;
        if (at < n) {
            // Around the list from the selected unit, not returning to it.
            for (size_t step = 1; step < n; ++step) {
                // Adding n before subtracting keeps the unsigned index from wrapping below zero.
                // With n 4, at 1 and step 2, Previous gives 3.
                const size_t i = direction == CycleDirection::Next ? (at + step) % n : (at + n - step) % n;
                if (onSide(i)) return candidates[i].unit;
            }
        }
    }
    // Also reached when the walk found no other unit, so a side's only unit is returned again.
    if (direction == CycleDirection::Next) {
        for (size_t i = 0; i < n; ++i)
            if (onSide(i)) return candidates[i].unit;
    } else {
        for (size_t i = n; i-- > 0;)
            if (onSide(i)) return candidates[i].unit;
    }
    return nullptr;
}

std::vector<CycleCandidate> cycleCandidatesOf(const Battle& battle) {
    std::vector<CycleCandidate> out;
    for (Squad* s : battle.primarySquads) {
        bool hasTeam = false;
        for (const Team* t : battle.primaryTeams) hasTeam = hasTeam || t->parentSquad == s;
        if (s && s->isActive() && hasTeam) out.push_back({s, s->id, s->tag.side});
    }
    // Teams inside a squad are left out because the squad stands for them.
    for (Team* t : battle.primaryTeams)
        if (t && !t->parentSquad && t->isActive()) out.push_back({t, t->id, t->tag.side});
    return out;
}

float followTurnRate(float x) {
    // The two curves meet at 0.2, where both give about 0.1, so the rate doesn't jump. At 0 the
    // rate is 0.
    if (x <= 0.2f) return ((8.6667f * x + 0.5f) * x + 0.05333f) * x;
    return (0.2884f * x + 0.3559f) * x + 0.01729f;
}

float followTurnStep(float delta, float frameSeconds, bool inVehicle, bool smooth) {
    if (!smooth) return delta;
    float limit = followTurnRate(std::fabs(delta)) * frameSeconds;
    if (inVehicle) limit *= 3.0f;
    // With a delta of -0.2 and a frame of 0.05 seconds the step is -0.005, or -0.015 in a vehicle.
    // A delta within the limit passes unchanged, so the turn never overshoots.
    return std::clamp(delta, -limit, limit);
}
