#pragma once
// "fortified line": an American company with tanks and flails assaults a German
// line at dawn. The Germans hold a low ridge behind a belt of mines, wire and
// hedgehogs, with a trench, sandbagged posts and foxholes along it, a line of
// concrete bunkers on its crest, charges hidden on the road and a farm of
// catalogue buildings behind; target reference points mark the approaches.
// Each side has a reinforcement group that comes at a set time.
#include <memory>

#include "../scenario_forces.h"
#include "../scenario_maps.h"

class MissionData;

namespace datagen {

inline constexpr const char* kFortifiedLineName = "fortified line";

// The map: 800 m of meadow and fields rising to the ridge, a road through the
// line, a wood on the western flank and the farm on the reverse slope.
std::unique_ptr<ScenarioMap> fortifiedLineMap();
// Zones, objectives, briefing, both forces with their works and reinforcement
// groups, and the computer's plans for both sides.
void describeFortifiedLine(ScenarioMap& map, MissionData& mission, ScenarioSetup& out);

}  // namespace datagen
