// Terrain objectives while a battle runs: where their names float, who may see
// them, when soldiers reach them, the journal record of a change and its replay,
// and the areas that take soldiers off the battlefield.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/math/vec3.h"

class MissionData;
class MissionObjective;

using ObjectiveCell = std::pair<uint32_t, uint32_t>;

// The clusters of an area: cells join a cluster within 3 cells in x and in y of
// one of its cells. Clusters come in the order of their first cells.
std::vector<std::vector<ObjectiveCell>> objectiveCellClusters(const std::set<ObjectiveCell>& area);

// What the marker points stand on.
class ObjectiveTerrain {
public:
    virtual ~ObjectiveTerrain() = default;
    // The ground's height, or the top of a building standing there when higher.
    virtual float surfaceHeight(float x, float y) const = 0;
    // Lifts the point above the trees within the radius.
    virtual void raiseAboveObjects(Vec3& point, float radius) const = 0;
};

// One point per cluster: the middle of its mean cell, 4 m above the highest
// surface there and around it, above the trees; areas that take soldiers away
// are marked 3 m higher still.
void buildMarkerPoints(MissionObjective& objective, const ObjectiveTerrain& terrain);
void buildObjectiveMarkers(MissionData& mission, const ObjectiveTerrain& terrain);

// Whether the local player sees an objective of owningSide.
bool isObjectiveVisibleToLocalPlayer(const MissionObjective& objective, uint32_t owningSide, uint32_t localSide,
                                     bool difficultyRevealsObjectives);

// What evaluation knows of a soldier.
struct ObjectiveSoldier {
    uint16_t id = 0;             // 0 when it has none
    uint32_t side = 0;
    float x = 0, y = 0;          // its own position, metres
    bool outOfAction = false;    // out of action, or in state 90 or 93
    bool inArmouredVehicle = false;
    bool inVehicle = false;
    float vehicleX = 0, vehicleY = 0;
    bool unitCanAct = true;      // its unit may call support
    bool local = false;          // belongs to the local player
};

// The journal record of an objective change.
struct ObjectiveRecord {
    uint32_t timeMs = 0;
    uint16_t entityId = 0;
    uint8_t before = 0;      // 1 bit
    uint8_t knowledge = 0;   // 2 bits
    uint8_t index = 0;       // 5 bits
    uint32_t side = 0;       // the owning side, known through the soldier
};

// The battle's side of evaluation.
class ObjectiveBattle {
public:
    virtual ~ObjectiveBattle() = default;
    virtual int32_t playMode() const = 0;
    virtual uint32_t nowMs() const = 0;
    virtual uint32_t turnStartMs() const = 0;
    // Whether the current phase records journal events (or is a networked execution phase).
    virtual bool phaseRecordsObjectives() const = 0;
    virtual void postRecord(const ObjectiveRecord& record) = 0;
    virtual void postUnitMessage(const ObjectiveSoldier& soldier, uint32_t side, uint32_t index) = 0;
    virtual void requestRedraw() = 0;
    // Takes the soldier out of the battle (cause 3, no attacker).
    virtual void removeSoldier(size_t soldierIndex) = 0;
};

// The process-wide count of evaluations; areas take soldiers away on every fourth.
extern int32_t objectiveEvaluationCount;

// One evaluation over the battle's soldiers, side 0 then side 1, objectives in order.
void evaluateObjectives(MissionData& mission, const std::vector<ObjectiveSoldier>& soldiers, ObjectiveBattle& battle);
// Queues the record of a change (nothing when the phase does not record them).
void postObjectiveRecord(ObjectiveBattle& battle, const ObjectiveSoldier& soldier, uint32_t side, uint32_t index,
                         int32_t knowledge, bool before);
// Replays a record: false (nothing changed) for an index beyond 14 or a side
// other than 0 and 1, as a peer's record may hold.
bool applyObjectiveRecord(MissionData& mission, const ObjectiveRecord& record);

// The names to draw and where, for the objectives the local player sees.
struct ObjectiveLabel {
    std::string name;
    Vec3 point;
};
std::vector<ObjectiveLabel> visibleObjectiveLabels(const MissionData& mission, uint32_t localSide,
                                                   bool difficultyRevealsObjectives);
