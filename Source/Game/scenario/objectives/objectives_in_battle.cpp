/*
 * Judges terrain objectives against a list of soldiers and turns the outcome into mission state,
 * journal records and removals from the battle. Areas are sets of 8 m cells; buildObjectiveMarkers
 * groups them into clusters and stores the marker points that visibleObjectiveLabels later hands
 * out with the names. evaluateObjectives changes the achieved and knowledge values in MissionData
 * and, for reported areas, posts records around the change; applyObjectiveRecord writes such a
 * record back into the same two fields. Exit areas are handled apart, paced by a counter shared by
 * the whole process.
 */
#include "scenario/objectives/objectives_in_battle.h"

#include <algorithm>
#include <cstdlib>

#include "journal/records/soldier/soldier_records.h"
#include "scenario/mission_data.h"

// Holds 0 to 3 between evaluations; evaluateObjectives counts it up and sets it back to 0 when the
// exit areas are worked through.
int32_t objectiveEvaluationCount = 0;

namespace {

constexpr int32_t kObjectiveCellMetres = 8;
constexpr int32_t kClusterReach = 3;

enum ObjectiveKindCode : int32_t {
    kReportedArea = 3,   // reached by the owner: recorded and reported
    kExitArea = 4,       // the owner's soldiers leave the battle there
    kOwnerReaches = 5,
    kOwnerArmourReaches = 6,
    kEnemyReaches = 7,
    kEnemyArmourReaches = 8,
};

// Negative positions are turned away before the cast: -3 m would truncate to cell 0, and values of
// -8 m and below do not fit an unsigned cell. A soldier at (20, 7) stands in cell (2, 0).
bool standsIn(const MissionObjective& o, float x, float y) {
    if (x < 0 || y < 0) return false;
    return o.area.count({uint32_t(x / kObjectiveCellMetres), uint32_t(y / kObjectiveCellMetres)}) != 0;
}

// The cell numbers are unsigned, so they are widened before subtracting; otherwise 2 - 5 would
// wrap to a huge distance. Columns 2 and 5 are near, 2 and 6 are not.
bool nearCluster(const std::vector<ObjectiveCell>& cluster, const ObjectiveCell& c) {
    for (const ObjectiveCell& k : cluster)
        if (std::abs(int64_t(k.first) - int64_t(c.first)) <= kClusterReach &&
            std::abs(int64_t(k.second) - int64_t(c.second)) <= kClusterReach)
            return true;
    return false;
}

}  // namespace

// Each cluster starts from the first cell left and absorbs one near cell at a time until a full
// scan finds none. Cells can therefore join through a chain: columns 0, 3 and 6 in one row form a
// single cluster though 0 and 6 are too far apart directly.
std::vector<std::vector<ObjectiveCell>> objectiveCellClusters(const std::set<ObjectiveCell>& area) {
    std::vector<ObjectiveCell> work(area.begin(), area.end());
    std::vector<std::vector<ObjectiveCell>> clusters;
    while (!work.empty()) {
        std::vector<ObjectiveCell> cluster{work.front()};
        work.erase(work.begin());
        bool grew = true;
        while (grew && !work.empty()) {
            grew = false;
            for (auto it = work.begin(); it != work.end(); ++it)
                if (nearCluster(cluster, *it)) {
                    cluster.push_back(*it);
                    // Erasing invalidates the iterator, so the scan has to be left before the loop
                    // would advance it.
                    work.erase(it);
                    grew = true;
                    break;  // the scan starts again from the first cell
                }
        }
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

void buildMarkerPoints(MissionObjective& o, const ObjectiveTerrain& terrain) {
    o.markerPoints.clear();
    static constexpr int32_t kAround[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& cluster : objectiveCellClusters(o.area)) {
        int64_t sx = 0, sy = 0;
        // Sums the cells' lower corners in metres. The cluster holds at least its starting cell,
        // so the division by n below is never by zero.
        for (const ObjectiveCell& c : cluster) sx += int64_t(c.first) * kObjectiveCellMetres, sy += int64_t(c.second) * kObjectiveCellMetres;
        const int64_t n = int64_t(cluster.size());
        // Adding 4 moves from a cell's corner to its middle: columns 2 and 3 give (16 + 24) / 2 +
        // 4 = 24. The division is whole-numbered and drops fractions of a metre.
        const float x = float(sx / n + 4), y = float(sy / n + 4);
        float height = terrain.surfaceHeight(x, y);
        for (const auto& d : kAround)
            height = std::max(height, terrain.surfaceHeight(x + float(d[0] * kObjectiveCellMetres),
                                                            y + float(d[1] * kObjectiveCellMetres)));
        Vec3 point(x, y, height + 4.0f);
        terrain.raiseAboveObjects(point, 40.0f);
        // Added after the lift above the trees, so the extra height is kept whatever that lift
        // did.
        if (o.kind == kExitArea) point.z += 3.0f;
        o.markerPoints.push_back(point);
    }
}

void buildObjectiveMarkers(MissionData& mission, const ObjectiveTerrain& terrain) {
    for (auto& side : mission.objectives)
        for (MissionObjective& o : side) buildMarkerPoints(o, terrain);
}

// Knowledge 0 shows the objective to its owner, 1 to the opponent and 2 to both; 3 matches neither
// side. The difficulty setting can additionally reveal kinds from 5 up, and only to the side that
// does not own them.
bool isObjectiveVisibleToLocalPlayer(const MissionObjective& o, uint32_t owningSide, uint32_t localSide,
                                     bool difficultyRevealsObjectives) {
    if (o.knowledge == 2) return true;
    const int32_t opponent = localSide != owningSide ? 1 : 0;
    if (o.knowledge == opponent) return true;
    return o.kind >= kOwnerReaches && difficultyRevealsObjectives && localSide != owningSide;
}

// A record marked before carries the turn's start time and the old knowledge; the other carries
// the current time and the new knowledge. Knowledge and index are masked to the widths the record
// has for them, 2 and 5 bits.
void postObjectiveRecord(ObjectiveBattle& battle, const ObjectiveSoldier& soldier, uint32_t side, uint32_t index,
                         int32_t knowledge, bool before) {
    if (!battle.phaseRecordsObjectives()) return;
    ObjectiveRecord r;
    r.timeMs = before ? battle.turnStartMs() : battle.nowMs();
    r.entityId = soldier.id;
    r.before = before ? 1 : 0;
    r.knowledge = uint8_t(knowledge & 3);
    r.index = uint8_t(index & 31);
    r.side = side;
    battle.postRecord(r);
}

bool applyObjectiveRecord(MissionData& mission, const ObjectiveRecord& r) {
    // Five bits can hold an index up to 31, more than a side has objectives, so both numbers are
    // checked before they index the arrays.
    if (r.index >= kObjectivesPerSide || r.side > 1) return false;
    MissionObjective& o = mission.objectives[r.side][r.index];
    o.achieved = r.before ? 0 : 1;
    o.knowledge = r.knowledge & 3;
    return true;
}

void evaluateObjectives(MissionData& mission, const std::vector<ObjectiveSoldier>& soldiers, ObjectiveBattle& battle) {
    for (uint32_t side = 0; side < 2; ++side) {
        for (uint32_t index = 0; index < kObjectivesPerSide; ++index) {
            MissionObjective& o = mission.objectives[side][index];
            // An achieved objective is not judged again unless a before record resets it, which
            // keeps its message and records from repeating at each evaluation.
            if (o.achieved || o.kind <= 2 || o.kind == kExitArea) continue;
            if (o.kind >= kOwnerReaches) {
                // Kinds above 8 are judged like 7: any soldier of the opposing side will do, in
                // armour or not.
                const bool enemy = o.kind == kEnemyReaches || o.kind == kEnemyArmourReaches || o.kind > kEnemyArmourReaches;
                const bool armour = o.kind == kOwnerArmourReaches || o.kind == kEnemyArmourReaches;
                const uint32_t wanted = enemy ? 1 - side : side;
                for (const ObjectiveSoldier& s : soldiers) {
                    if (s.side != wanted || (armour && !s.inArmouredVehicle)) continue;
                    if (standsIn(o, s.x, s.y)) {
                        o.achieved = 1;
                        break;
                    }
                }
                continue;
            }
            // A reported area: the first able soldier of its owner standing in it.
            for (const ObjectiveSoldier& s : soldiers) {
                if (s.side != side || s.outOfAction || !standsIn(o, s.x, s.y) || !s.unitCanAct) continue;
                const int32_t mode = battle.playMode();
                // Must come before the two fields change, since it passes on the knowledge that a
                // rewind restores.
                if (mode != 4) postObjectiveRecord(battle, s, side, index, o.knowledge, true);
                o.achieved = 1;
                // The owner learns of its own area by reaching it: known to the opponent alone (1)
                // becomes known to both (2), known to nobody (3) becomes known to the owner (0).
                if (o.knowledge == 1) o.knowledge = 2;
                else if (o.knowledge == 3) o.knowledge = 0;
                if ((mode == 0 || mode == 4) && s.local) {
                    battle.postUnitMessage(s, side, index);
                    battle.requestRedraw();
                }
                postObjectiveRecord(battle, s, side, index, o.knowledge, false);
                break;
            }
        }
    }
    // The value before counting decides: 0, 1 and 2 return here, 3 goes on to the exit areas and
    // starts the count anew.
    const int32_t previous = objectiveEvaluationCount++;
    if (previous < 3) return;
    objectiveEvaluationCount = 0;
    for (uint32_t side = 0; side < 2; ++side)
        for (const MissionObjective& o : mission.objectives[side]) {
            if (o.kind != kExitArea) continue;
            for (size_t i = 0; i < soldiers.size(); ++i) {
                const ObjectiveSoldier& s = soldiers[i];
                if (s.side != side || s.outOfAction) continue;
                // A soldier aboard is placed by the vehicle's position, not its own.
                const float x = s.inVehicle ? s.vehicleX : s.x, y = s.inVehicle ? s.vehicleY : s.y;
                // The index counts in the list passed in, so that list must keep the order the
                // battle resolves it by.
                if (standsIn(o, x, y)) battle.removeSoldier(i);
            }
        }
}

// Gives one label per marker point, so an area of three clusters shows its name three times.
// Nothing appears for an objective whose marker points have not been built.
std::vector<ObjectiveLabel> visibleObjectiveLabels(const MissionData& mission, uint32_t localSide,
                                                   bool difficultyRevealsObjectives) {
    std::vector<ObjectiveLabel> out;
    for (uint32_t side = 0; side < 2; ++side)
        for (const MissionObjective& o : mission.objectives[side]) {
            if (!isObjectiveVisibleToLocalPlayer(o, side, localSide, difficultyRevealsObjectives)) continue;
            for (const Vec3& p : o.markerPoints) out.push_back({o.name, p});
        }
    return out;
}
