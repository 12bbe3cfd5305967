// The computer player in the saved battle: whether it exists and has deployed,
// the plan steps still queued for each group, and each group's current step,
// progress, timer stamps, waves and members (by unit id, with the cells they
// go to and were deployed in), and the route searches of its launch under way:
// each search's unit, destination, state in the timer queue and the route it
// found, so that the loaded group gives out the moves of that launch as the
// battle never saved would have. A search cut off midway starts again (its
// result is the same route).
#include <algorithm>
#include <memory>
#include <vector>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/ai_task.h"
#include "battle/battle.h"
#include "battle/save/battle_forces_state.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// Group numbers are the byte the units' tags carry; at most one queue and one
// group of each number a side.
constexpr uint32_t kSavedAiGroupNumbers = 256;
constexpr uint32_t kSavedAiMaxGroups = 2 * kSavedAiGroupNumbers;
constexpr uint32_t kSavedAiMemberBytes = 4 + 4 + 4;
constexpr int32_t kSavedAiNoCell = -1;
// Fewest bytes of a saved route search: the unit, the destination, the flags,
// the cost, the route's length and the queue record (bits, priority, queued-at).
constexpr uint32_t kSavedAiTaskBytes = 4 + 4 + 1 + 1 + 1 + 4 + 4 + 1 + 4 + 4;
// Not more searches than the group has members; this bounds a damaged count.
constexpr uint32_t kSavedAiMaxTasks = 4096;

int32_t savedAiCellNumber(const MapCell* cell) { return cell ? int32_t(cell->number) : kSavedAiNoCell; }

// The cell of a saved number; false for a number the map does not have.
bool savedAiCellOf(const Battle& b, int32_t number, MapCell*& out) {
    out = nullptr;
    if (number == kSavedAiNoCell) return true;
    if (number < 0 || !b.map || uint32_t(number) >= b.map->cellGrid.size()) return false;
    out = &b.map->cellGrid[uint32_t(number)];
    return true;
}

void writeAiTask(Stream& s, const AiTask& t) {
    writeU32(s, t.unit && t.unit->id != kNoId ? uint32_t(t.unit->id) : 0u);
    writeI32(s, savedAiCellNumber(t.destination));
    writeU8(s, t.modeTwo ? 1 : 0);
    writeU8(s, t.done ? 1 : 0);
    writeU8(s, t.weightedFlag ? 1 : 0);
    writeF32(s, t.cost);
    writeU32(s, uint32_t(t.path.size()));
    for (uint32_t cell : t.path) writeU32(s, cell);
    // Its place in the timer queue, re-entered as it is read.
    t.write(s);
}

// A search of the group, made anew; false for one cut short or naming what
// the map does not have.
bool readAiTask(const Battle& b, Stream& s, AiGroup& g, int32_t dataVersion) {
    uint32_t unitId = 0, pathLength = 0;
    int32_t destination = 0;
    uint8_t modeTwo = 0, done = 0, weighted = 0;
    float cost = 0.0f;
    if (!readU32(s, unitId) || !readI32(s, destination) || !readU8(s, modeTwo) || !readU8(s, done) ||
        !readU8(s, weighted) || !readF32(s, cost) || !readU32(s, pathLength))
        return false;
    MapCell* cell = nullptr;
    if (modeTwo > 1 || done > 1 || weighted > 1 || !savedAiCellOf(b, destination, cell)) return false;
    if (uint64_t(pathLength) * 4u > s.remaining()) return false;
    std::vector<uint32_t> path(pathLength);
    for (uint32_t& n : path)
        if (!readU32(s, n) || !b.map || n >= b.map->cellGrid.size()) return false;
    // A unit the battle no longer has leaves its search without a route, as when it leaves.
    auto t = std::make_unique<AiTask>(g.world, unitRegistry.find(unitId), cell, modeTwo != 0);
    t->done = done != 0;
    t->weightedFlag = weighted != 0;
    t->cost = cost;
    t->path = std::move(path);
    AiTask& task = *t;
    g.tasks.push_back(std::move(t));
    return task.read(s, uint32_t(dataVersion));
}

}  // namespace

void writeComputerPlayerState(Battle& b, Stream& s, int32_t layoutVersion) {
    const AiPlayer* ai = b.computerPlayer.get();
    writeU8(s, ai ? 1 : 0);
    if (!ai) return;
    writeU8(s, ai->prepared ? 1 : 0);
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::vector<AiPlan>>> queues;
    ai->queues.forEach([&](uint32_t side, uint32_t group, const std::deque<AiPlan>& steps) {
        queues.push_back({{side, group}, std::vector<AiPlan>(steps.begin(), steps.end())});
    });
    writeU32(s, uint32_t(queues.size()));
    for (const auto& [key, steps] : queues) {
        writeU32(s, key.first);
        writeU32(s, key.second);
        writeAiPlanSteps(s, steps);
    }
    writeU32(s, uint32_t(ai->groups.size()));
    for (const auto& [key, group] : ai->groups) {
        const AiGroup& g = *group;
        writeU32(s, g.side);
        writeU32(s, g.groupNumber);
        writeAiPlan(s, g.step);
        writeI32(s, g.stepIndex);
        writeU8(s, g.noMoreSteps ? 1 : 0);
        for (uint32_t stamp : {g.replanStamp, g.advanceStamp, g.moveTaskStamp, g.engagementStamp,
                               g.fireSupportStamp, g.areaFireStamp})
            writeU32(s, stamp);
        writeI32(s, g.firstWave);
        writeI32(s, g.secondWave);
        writeU32(s, uint32_t(g.members.size()));
        for (const AiGroupMember& m : g.members) {
            writeU32(s, m.unit && m.unit->id != kNoId ? uint32_t(m.unit->id) : 0u);
            writeI32(s, savedAiCellNumber(m.destination));
            writeI32(s, savedAiCellNumber(m.deployedCell));
        }
        if (layoutVersion < kBattleExactResumeVersion) continue;
        writeU8(s, g.tasksRunning ? 1 : 0);
        writeU32(s, uint32_t(g.tasks.size()));
        for (const auto& t : g.tasks) writeAiTask(s, *t);
    }
}

BattleStateResult readComputerPlayerState(Battle& b, Stream& s, int32_t dataVersion) {
    using enum BattleStateResult;
    uint8_t present = 0;
    if (!readU8(s, present)) return Truncated;
    if (present > 1) return BadComputerPlayer;
    if (!present) return Ok;
    uint8_t prepared = 0;
    if (!readU8(s, prepared)) return Truncated;
    if (prepared > 1) return BadComputerPlayer;
    AiPlayer& ai = b.ensureComputerPlayer();
    ai.groups.clear();
    ai.queues.clear();
    ai.prepared = prepared != 0;

    // The queues are read aside and put in place after the groups: a group
    // made here would take its first step from them.
    uint32_t queueCount = 0;
    if (!readU32(s, queueCount)) return Truncated;
    if (queueCount > kSavedAiMaxGroups) return BadCount;
    struct SavedQueue {
        uint32_t side, group;
        std::vector<AiPlan> steps;
    };
    std::vector<SavedQueue> queues(queueCount);
    for (SavedQueue& q : queues) {
        if (!readU32(s, q.side) || !readU32(s, q.group)) return Truncated;
        if (q.side > 1 || q.group >= kSavedAiGroupNumbers) return BadComputerPlayer;
        if (readAiPlanSteps(s, q.steps) != AiPlanReadResult::Ok) return BadComputerPlayer;
    }

    uint32_t groupCount = 0;
    if (!readU32(s, groupCount)) return Truncated;
    if (groupCount > kSavedAiMaxGroups) return BadCount;
    for (uint32_t i = 0; i < groupCount; ++i) {
        uint32_t side = 0, number = 0;
        if (!readU32(s, side) || !readU32(s, number)) return Truncated;
        if (side > 1 || number >= kSavedAiGroupNumbers || ai.existingGroup(side, number)) return BadComputerPlayer;
        AiGroup& g = ai.groupFor(side, number);
        uint8_t noMore = 0;
        if (readAiPlan(s, g.step) != AiPlanReadResult::Ok) return BadComputerPlayer;
        if (!readI32(s, g.stepIndex) || !readU8(s, noMore)) return Truncated;
        if (g.stepIndex < -1 || noMore > 1) return BadComputerPlayer;
        g.noMoreSteps = noMore != 0;
        for (uint32_t* stamp : {&g.replanStamp, &g.advanceStamp, &g.moveTaskStamp, &g.engagementStamp,
                                &g.fireSupportStamp, &g.areaFireStamp})
            if (!readU32(s, *stamp)) return Truncated;
        uint32_t memberCount = 0;
        if (!readI32(s, g.firstWave) || !readI32(s, g.secondWave) || !readU32(s, memberCount)) return Truncated;
        if (uint64_t(memberCount) * kSavedAiMemberBytes > s.remaining()) return BadCount;
        g.members.clear();
        for (uint32_t k = 0; k < memberCount; ++k) {
            uint32_t unitId = 0;
            int32_t destination = 0, deployed = 0;
            if (!readU32(s, unitId) || !readI32(s, destination) || !readI32(s, deployed)) return Truncated;
            AiGroupMember m;
            if (!savedAiCellOf(b, destination, m.destination) || !savedAiCellOf(b, deployed, m.deployedCell))
                return BadComputerPlayer;
            // A unit the battle no longer has leaves the group.
            m.unit = unitRegistry.find(unitId);
            if (m.unit && !g.findMember(m.unit)) g.members.push_back(m);
        }
        if (dataVersion < kBattleExactResumeVersion) continue;
        uint8_t running = 0;
        uint32_t taskCount = 0;
        if (!readU8(s, running) || !readU32(s, taskCount)) return Truncated;
        if (running > 1) return BadComputerPlayer;
        if (taskCount > kSavedAiMaxTasks || uint64_t(taskCount) * kSavedAiTaskBytes > s.remaining()) return BadCount;
        g.tasksRunning = running != 0;
        for (uint32_t k = 0; k < taskCount; ++k)
            if (!readAiTask(b, s, g, dataVersion)) return BadComputerPlayer;
    }
    for (SavedQueue& q : queues)
        for (const AiPlan& step : q.steps) ai.queues.push(q.side, q.group, step);
    return Ok;
}
