#pragma once
// "armoured meeting": an American tank company with armoured infantry meets a
// German panzer company with panzergrenadiers on open rolling ground, a village
// in the middle and a ridge east of it; each side brings anti-tank guns and its
// infantry's rocket launchers.
#include <memory>

class MissionData;

namespace datagen {

struct ScenarioMap;
struct ScenarioSetup;

// The map's file name.
inline constexpr const char* kArmouredMeetingName = "armoured meeting";

std::unique_ptr<ScenarioMap> armouredMeetingMap();
// Marks the set-up zones and sets the objectives, forces, briefing and the
// computer's plans of both sides.
void describeArmouredMeeting(ScenarioMap& map, MissionData& mission, ScenarioSetup& out);

}  // namespace datagen
