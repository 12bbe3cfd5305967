// The computer player's plans: one step of a group's plan (where its units go,
// what they fire at, how they face, move and stand when there), the trigger a
// step may wait for, and the per-group queues of steps a battle keeps for each
// computer side. Steps come from scenario files, so every reader bounds what it
// takes and reports a record it cannot use.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "map/sight/target_ref.h"

class Stream;

// What a step may wait for: a mission objective of the group's side, or another
// group of the side having reached a step.
struct AiTrigger {
    uint8_t isObjective = 0;
    int32_t index = 0;  // objective 0..14, or group number
    int32_t step = 0;   // for a group: the step index the other group must have reached
};

struct AiPlan {
    CellSet destination;
    CellSet targetArea;
    int32_t facingMode = 0;  // 0 none, 1 face the facing cell, 2 as 1 and drop targets while moving
    int32_t facingX = 0, facingY = 0;
    int32_t speed = 2;               // 0..4
    int32_t buildingOccupation = 2;  // 0..3
    int32_t posture = 1;             // 0..13
    uint8_t dismount = 0;
    uint32_t earliestStart = 0;  // seconds of game time
    uint32_t latestTime = 60;    // seconds of game time
    uint8_t markedAsTrigger = 0;
    uint8_t waitsForTrigger = 0;
    AiTrigger trigger;

    // Back to a new step's defaults; the facing cell and the trigger stay.
    void reset();
};

// Bounds of plan data from outside: per side at most this many plan sets, per
// set this many groups, per group this many steps, per area this many cells.
inline constexpr uint32_t kAiMaxPlanSets = 5;
inline constexpr uint32_t kAiMaxGroups = 16;
inline constexpr uint32_t kAiMaxSteps = 64;
inline constexpr uint32_t kAiMaxAreaCells = 65536;
inline constexpr uint32_t kAiObjectivesPerSide = 15;

// The data versions plan records are read under: that of the file being read
// and that stated in its scenario body. Older files lack what later versions
// added; a part asks that both versions are at least its version.
struct AiPlanVersions {
    int32_t file = INT32_MAX;
    int32_t body = INT32_MAX;
    bool both(int32_t version) const { return file >= version && body >= version; }
};
// Files before this stored hold fire as posture 8, the row of a later posture.
inline constexpr int32_t kAiPlanPostureRowsVersion = 125;
// Steps carry their trigger from this version on.
inline constexpr int32_t kAiPlanTriggerVersion = 127;
// Steps carry their target area and facing from this version on.
inline constexpr int32_t kAiPlanAreasVersion = 144;
// Plans blocks carry the support order lists from this version on.
inline constexpr int32_t kAiPlanOrdersVersion = 2;

enum class AiPlanReadResult : uint8_t {
    Ok = 0,
    Truncated,   // the bytes ran out
    TooMany,     // a count above its bound, or more than the bytes left could hold
    BadValue,    // a speed, posture, occupation, facing mode or trigger index out of range
};

// The step record: the fields in order, the trigger only when waited for, the
// two areas each behind a marker byte of 1, the facing.
void writeAiPlan(Stream& s, const AiPlan& plan);
// Reads the layout of the versions (the newest by default) into the step in
// place: an older layout leaves the parts it lacks as the step had them, but
// for the trigger flags, which it clears. A value outside its table (posture,
// speed, building occupation, facing mode, trigger index) refuses the record.
AiPlanReadResult readAiPlan(Stream& s, AiPlan& out, const AiPlanVersions& versions = {});

// A group's steps: u32 count and the records. Steps after the first without a
// destination keep going to the last destination given.
void writeAiPlanSteps(Stream& s, const std::vector<AiPlan>& steps);
AiPlanReadResult readAiPlanSteps(Stream& s, std::vector<AiPlan>& out, const AiPlanVersions& versions = {});

// A side's chosen plan: the steps of each group, indexed by group number.
struct AiPlanSet {
    int32_t chanceOfUse = 1;
    std::vector<std::vector<AiPlan>> groups;
};
void writeAiPlanSet(Stream& s, const AiPlanSet& set);
AiPlanReadResult readAiPlanSet(Stream& s, AiPlanSet& out, const AiPlanVersions& versions = {});

// One planned support order: the cells to be fired on and how hard. The
// budget is worked out when the order is carried out and is never stored.
struct AiPlanOrder {
    int32_t intensity = 0;  // 0..3
    CellSet area;
    float budget = 0.0f;
};
// A side's planned support orders and the side whose sources fire them.
struct AiOrderList {
    int32_t side = 0;
    std::vector<AiPlanOrder> orders;
};
// At most this many orders in a list from outside.
inline constexpr uint32_t kAiMaxOrders = 256;
// The order list record: u8 side, u32 count, then each order (u8 intensity
// and its area). An intensity outside 0..3 or a side other than 0 or 1 is refused.
void writeAiOrderList(Stream& s, const AiOrderList& list);
AiPlanReadResult readAiOrderList(Stream& s, AiOrderList& out);

// The plans block of a scenario: the plan sets of each side, then the
// support order lists of side 0 and side 1 (a block that ends before them,
// or a file older than the order lists, has none).
struct AiPlanData {
    std::vector<AiPlanSet> sets[2];
    AiOrderList orders[2] = {{0, {}}, {1, {}}};
};
void writeAiPlanData(Stream& s, const AiPlanData& data);
AiPlanReadResult readAiPlanData(Stream& s, AiPlanData& out, const AiPlanVersions& versions = {});

// The queues of steps the battle keeps per (side, group number); a group takes
// its next step from the front.
class AiPlanQueues {
public:
    // Replaces the side's queues with the plan set's groups.
    void assign(uint32_t side, const AiPlanSet& set);
    // The two sides' queues trade places, group by group.
    void swapSides();
    void push(uint32_t side, uint32_t group, const AiPlan& step) { queues[{side, group}].push_back(step); }
    // Moves the front step into out (out unchanged when there is none); answers
    // whether the queue is empty afterwards. removed tells whether a step was taken.
    bool popNext(uint32_t side, uint32_t group, AiPlan& out, bool& removed);
    // The front step, or null.
    const AiPlan* peekNext(uint32_t side, uint32_t group) const;
    bool empty() const { return queues.empty(); }
    // Every queue in (side, group) order, for the saved battle.
    template <class Visit>
    void forEach(Visit visit) const {
        for (const auto& [key, steps] : queues) visit(key.first, key.second, steps);
    }
    // Every queued step, to change in place.
    template <class Visit>
    void forEachStep(Visit visit) {
        for (auto& entry : queues)
            for (AiPlan& step : entry.second) visit(step);
    }
    void clear() { queues.clear(); }

private:
    std::map<std::pair<uint32_t, uint32_t>, std::deque<AiPlan>> queues;
};
