// "River crossing": combined arms with support in the snow. A US rifle company
// with Shermans, a 105 mm battery and a P-47 on call forces the crossings of a
// river that no one can wade, a wooden bridge and a stone one, against a
// German company on the northern bank with its own battery, mortars, an
// anti-tank gun and two Flakvierling halftracks over the hamlet beyond the
// stone bridge.
#pragma once

#include <memory>

#include "../scenario_forces.h"
#include "../scenario_maps.h"

class MissionData;

namespace datagen {

// The scenario's file name (without extension).
inline constexpr const char* kRiverCrossingName = "river crossing";

// The map: 1 km of snowy farmland cut west to east by the river, the hamlet
// of Kesselbach on the ridge north of the stone bridge.
std::unique_ptr<ScenarioMap> riverCrossingMap();
// Set-up zones, objectives, forces, the computer's plans and briefings of
// both sides, and the mission's date and weather (January, light snow).
void describeRiverCrossing(ScenarioMap& map, MissionData& mission, ScenarioSetup& out);

}  // namespace datagen
