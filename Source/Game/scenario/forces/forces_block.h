// The forces block of a scenario file: the set-up map's placement counter, the
// two sides' rosters and the reinforcement groups' arrivals.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/save/save_helpers.h"
#include "scenario/forces/roster_record.h"

class RosterEntityFactory;
class Stream;

struct ForcesBlock {
    uint32_t placementCounter = 0;
    std::array<std::vector<std::unique_ptr<RosterRecord>>, 2> rosters;
    std::vector<ReinforcementEntry> reinforcements;

    void write(Stream& s) const;
    // Rosters in the layout of `dataVersion`. A refusal leaves the block empty and
    // says why; reinforcement arrival times of 0 are drawn from their choices with
    // `uniform` (a value in [0, 1)).
    RosterReadResult read(Stream& s, int32_t dataVersion, float uniform = 0.0f);
};

// Both sides' entities from the block, side 0 first.
void createScenarioForces(RosterEntityFactory& factory, ForcesBlock& forces);
