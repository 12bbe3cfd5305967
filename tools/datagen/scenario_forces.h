// The forces, set-up zones, objectives and briefings of the default scenarios:
// a reinforced US company attacking a German company dug in around a village, two
// platoons meeting in a wooded valley, a firing range, and two armoured companies
// meeting on open ground (scenarios/armoured_meeting.cpp).
#pragma once

#include <string>

#include "battle/ai/ai_plan.h"
#include "scenario/briefing/briefing_texts.h"
#include "scenario/forces/forces_block.h"
#include "scenario/mission_data.h"
#include "scenario_maps.h"

namespace datagen {

// Installs the generated team, squad and organisation tables, which the force
// records name (their ids are what the file stores).
void installGeneratedForceTables();

struct ScenarioSetup {
    ForcesBlock forces;
    BriefingTexts briefing{true};
    int32_t forceRows[2] = {0, 9};
    // The computer player's plans for both sides, cells in world squares.
    AiPlanData plans;
};

// Marks the set-up zones in the map's squares, sets the mission's objectives and
// fills the set-up of a default scenario; false for a name it does not know.
bool describeScenarioSetup(const std::string& name, ScenarioMap& map, MissionData& mission, ScenarioSetup& out);

}  // namespace datagen
