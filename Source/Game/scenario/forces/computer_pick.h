// The computer buys a side's force within a points budget: fortifications for a
// defender, off-map support from its own budget, then the main force of the
// branch asked for, spotters for the support, and a last pass that spends what
// is left. Each pass weighs what suits by how well it fits the money left, draws,
// trims formations that do not fit and attaches single units to formations.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scenario/forces/element_sources.h"
#include "scenario/forces/roster_record.h"

struct AutoPickRequest {
    // The battle's seed: every draw of the pick follows it (and the side), so
    // the same seed buys the same force.
    uint32_t seed = 0;
    uint32_t side = 1;
    uint32_t nation = 9;
    int32_t forceType = 1;         // branch 1..9; below 1 any manoeuvre branch
    int32_t equipmentQuality = 2;  // 0..6
    int32_t fitness = 2;
    bool daylight = true;          // air support allowed
    int32_t pointsBudget = 1000;
    int32_t supportBudget = 0;
    int32_t fortificationBudget = 0;
    int32_t battleType = 3;        // 0..6; 3 a meeting engagement
    int32_t month = 5, year = 1944;
    uint32_t region = 0;
    int32_t raritySetting = 0;
    bool useAlternative = false;
    bool computerSide = true;      // not the local player's side in a local game
    std::vector<std::unique_ptr<RosterRecord>>* output = nullptr;
};

// What the pass saw and spent, for the caller and the tests.
struct AutoPickReport {
    int32_t pointsSpent = 0, raritySpent = 0;
    int32_t fortificationPoints = 0, supportPoints = 0;
    bool defender = false, meeting = false, smallBattle = false;
};

AutoPickReport autoPickForces(const AutoPickRequest& request, const ElementSource& elements = defaultElementSource());

// The weight of a candidate by the ratio of money left to its price.
float pickWeightCurve(float ratio);

// Marks unsuitable elements of a bought formation removed; true when the
// formation as a whole must go.
bool pruneFormationForPick(RosterRecord& formation, bool defender, bool meeting, const ElementSource& elements);
// Sorts a bought tree's formations by what they hold: infantry, vehicles or both.
void classifyFormationsForAttachment(RosterRecord& formation, std::vector<RosterRecord*>& infantry,
                                     std::vector<RosterRecord*>& vehicles, std::vector<RosterRecord*>& mixed);
