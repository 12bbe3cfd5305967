// A computer-player group: everything of one computer side that carries the
// same group number. It follows its plan step by step on staggered timers:
// sends its units to cells of the step's destination, has their routes searched
// and moves them in waves, gives each the step's posture on arrival, fires at
// the step's target area, and takes the next step when enough have arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/ai/ai_fire_support.h"
#include "battle/ai/ai_plan.h"
#include "core/math/vec3.h"

class AiTask;
class AiWorld;
class ForceMember;
class MapCell;
class SupportAsset;
class Unit;

struct AiGroupMember {
    Unit* unit = nullptr;
    MapCell* destination = nullptr;   // null: arrived, or nowhere to go
    MapCell* deployedCell = nullptr;  // where the group placed it at the start

    // Whether this member holds or aims at the cell (strict: or a cell next to
    // it); asked for another member's choice of cell.
    bool claimsCell(const AiWorld& world, const MapCell& cell, bool strict) const;
};

// The periods of the group's timers (ms of game time).
inline constexpr uint32_t kAiReplanPeriod = 20000;
inline constexpr uint32_t kAiAdvancePeriod = 15000;
inline constexpr uint32_t kAiMoveTaskPeriod = 5386;
inline constexpr uint32_t kAiEngagementPeriod = 4000;
inline constexpr uint32_t kAiFireSupportPeriod = 3000;
inline constexpr uint32_t kAiAreaFirePeriod = 5000;

class AiGroup {
public:
    // Takes the group's first step from the world's plan queues.
    AiGroup(AiWorld& world, uint32_t side, uint32_t groupNumber);
    ~AiGroup();
    AiGroup(const AiGroup&) = delete;
    AiGroup& operator=(const AiGroup&) = delete;

    void addUnit(Unit* unit);
    void addForceObject(ForceMember* object);
    // The unit has left the battle: its member goes, and so does any search for it.
    void forgetUnit(const Unit* unit);

    // ---- The update and its stages ----
    void tick();
    void refreshMembers();
    // The arrival share: the health-weighted share of members that have
    // arrived; 0 for a group without members.
    float arrivalShare() const;
    bool isReadyForNextStep();
    bool isHeldByTrigger();
    // Takes the next step when the group is ready; true when it did.
    bool advance();
    void assignDestinations();
    void memberArrived(AiGroupMember& member);
    // Gives an arrived member the step's posture; with dismountNow and the
    // step's dismount flag its passengers then leave its vehicle, and those
    // of this group settle in turn (or go on with the moves they have).
    void settleMember(AiGroupMember& member, const AiPlan& step, const CellSet* nextArea, bool dismountNow = true);
    void fireAtTargetArea();
    // The engagement check: an engaged member turns an arc posture into posture 0.
    void checkEngagement();

    // ---- Fire support (every 3,000 ms) ----
    // Rates every mission the side's free sources could fire on the enemies
    // its teams know of, spotted by a team that sees the target, and calls the
    // best one when it clears the threshold of the moment.
    void decideFireSupport();
    // The side's free sources, and the ground of the missions the others fire.
    void collectSupportSources(std::vector<SupportAsset*>& available, std::vector<AiBusyArea>& busy);
    // The known enemies, each worth less where a running mission already hits it.
    void collectFireTargets(std::vector<AiFireTarget>& targets, const std::vector<AiBusyArea>& busy);
    void rateFireOptions(const std::vector<SupportAsset*>& available, const std::vector<AiFireTarget>& targets,
                         AiFireOption& best);
    void callFireMission(const AiFireOption& best);
    // The side's teams in the artillery spotters' order, into the list (the
    // aircraft order is made and dropped); a score the list already holds
    // keeps its team. The battle names the side's best team by it.
    void rankTeams(AiTeamRanking& out);

    // ---- Answers to the rest of the battle ----
    // The fire threshold for a soldier of the unit: the moving or settled factor
    // of the posture; a unit that is no member gets the settled one.
    float firePostureFactor(const Unit* unit) const;
    // In facing mode 2, units still moving under the plan drop their targets.
    bool cancelsTargetOf(const Unit* unit) const;

    // ---- Deployment and cell choice ----
    // Places the force objects and units once, when the battle leaves its
    // first orders or set-up phase.
    void start();
    // A cell of the area for the unit (the half of a split cell away from the
    // reference point, a storey of a building by the step's occupation), or null.
    MapCell* pickMemberCell(const CellSet& area, const Unit& unit, const Vec3* referencePoint);
    // A cell of the area for a force object: obstacles prefer cells near the
    // enemy, and fortifications keep out of each other's line.
    MapCell* pickForceObjectCell(const CellSet& area, const Vec3& enemyPoint,
                                 const std::vector<ForceMember*>& placed, ForceMember& object);

    // ---- Movement (route searches and waves) ----
    void launchMoveTasks();
    void finishMoveTasks();

    // The member riding in a vehicle another member's unit controls answers for it.
    const AiGroupMember* controllingMember(const AiGroupMember& member) const;
    AiGroupMember* findMember(const Unit* unit);

    AiWorld& world;
    uint32_t side;
    uint32_t groupNumber;
    AiPlan step;
    int32_t stepIndex = -1;
    bool noMoreSteps = false;
    std::vector<AiGroupMember> members;
    std::vector<ForceMember*> forceObjects;
    uint32_t replanStamp = 0;
    uint32_t advanceStamp = 0;
    uint32_t moveTaskStamp = 0;
    uint32_t engagementStamp = 0;
    uint32_t fireSupportStamp = 0;
    uint32_t areaFireStamp = 0;
    bool tasksRunning = false;
    int32_t firstWave = 0;
    int32_t secondWave = 0;
    std::vector<std::unique_ptr<AiTask>> tasks;

private:
    void removeMemberAt(size_t index);
    void settlePosture(AiGroupMember& member, const AiPlan& step, const CellSet* nextArea);
    const CellSet* nextDestinationArea() const;
};

// The group a unit of a computer side answers to: its second formation number,
// group 0 for a number beyond the plans' groups (none given included).
uint32_t aiGroupNumberOf(const Unit& unit);

// One update of the group (the battle calls it every simulated frame of a
// battle row with the computer player's column set).
void aiPlayerTick(AiGroup& group);

// Whether a timer of the period last fired at `stamp` is due at `now` (a stamp
// of 0 is due at once).
inline bool aiTimerDue(uint32_t stamp, uint32_t period, uint32_t now) {
    return stamp == 0 || now >= stamp + period;
}

// The bearing from one point to another wrapped into [0, 2 pi); 0 when they coincide.
float aiBearing(const Vec3& from, const Vec3& to);
// The reference point (8x + 1, 8y + 1) of a cell's coordinates, on the ground at z.
inline Vec3 aiCellReferencePoint(int32_t x, int32_t y, float z = 0.0f) {
    return Vec3(8.0f * float(x) + 1.0f, 8.0f * float(y) + 1.0f, z);
}
