// The battle's answers to the end-of-battle screen about the mission's
// objectives: how a terrain objective stands and how a side's force group
// fared. The objectives themselves belong to the scenario; the screen hands
// in what these queries read of them.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

class Battle;

// States the queries answer: 0 failed, 1 partly, 2 achieved, 4 not in play.
constexpr uint32_t kObjectiveFailed = 0, kObjectivePartly = 1, kObjectiveAchieved = 2, kObjectiveNotInPlay = 4;

// Objective types: occupy, preserve, destroy, event; 4 and above (the exit
// zone among them) are not scored as terrain objectives.
constexpr int32_t kObjectiveOccupy = 0, kObjectivePreserve = 1, kObjectiveDestroy = 2, kObjectiveEvent = 3,
                  kObjectiveExitZone = 4;

struct ObjectiveView {
    int32_t type = 0;
    const std::set<std::pair<uint32_t, uint32_t>>* cells = nullptr;  // 8 m map cells
    bool achieved = false;
};

// What stands in an objective's cells and how much of it is damaged; a
// preserve or destroy objective is judged by their weighted ratio.
struct ObjectiveDamage {
    uint32_t cells = 0;
    uint32_t obstacles = 0;
    float obstacleDamage = 0.0f;
    uint32_t objects = 0;
    float objectDamage = 0.0f;
    float craterDepth = 0.0f;
    float buildingWeight = 0.0f;   // sum of each building's w
    float buildingDamage = 0.0f;   // sum of w x its damage fraction (capped at 1)
    float bridgeWeight = 0.0f;
    float bridgeDamage = 0.0f;
};
// The damaged share; the damaged weight itself when nothing weighs anything.
float objectiveDamageRatio(const ObjectiveDamage& d);
// Destroy: 2 from 0.75, 1 from 0.5. Preserve: 2 below 0.05, 1 below 0.15.
uint32_t destroyStatus(float ratio);
uint32_t preserveStatus(float ratio);

// How the side's objective stands for the viewer (the side asking, or 2 for a
// neutral view: the one that decides the results).
uint32_t objectiveStatus(const Battle& battle, uint32_t side, const ObjectiveView& objective, uint32_t viewer);

// How the side's force group `group` (its members carry group number group + 1)
// fared under the rules of the group's objective kind (0, 1 or 2). exitZone:
// one of the side's objectives is an exit zone with cells. ratio receives the
// share judged.
uint32_t forceGroupStatus(const Battle& battle, uint32_t side, uint32_t group, int32_t kind, bool exitZone,
                          uint32_t viewer, float& ratio);
