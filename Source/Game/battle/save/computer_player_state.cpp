// The computer player in the saved battle: whether it exists and has deployed,
// the plan steps still queued for each group, and each group's current step,
// progress, timer stamps, waves and members (by unit id, with the cells they
// go to and were deployed in). Route searches under way are not kept: a loaded
// group launches its searches again on its next move timer.
#include <algorithm>
#include <vector>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_player.h"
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

int32_t savedAiCellNumber(const MapCell* cell) { return cell ? int32_t(cell->number) : kSavedAiNoCell; }

// The cell of a saved number; false for a number the map does not have.
bool savedAiCellOf(const Battle& b, int32_t number, MapCell*& out) {
    out = nullptr;
    if (number == kSavedAiNoCell) return true;
    if (number < 0 || !b.map || uint32_t(number) >= b.map->cellGrid.size()) return false;
    out = &b.map->cellGrid[uint32_t(number)];
    return true;
}

}  // namespace

void writeComputerPlayerState(Battle& b, Stream& s) {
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
    }
}

BattleStateResult readComputerPlayerState(Battle& b, Stream& s) {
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
    }
    for (SavedQueue& q : queues)
        for (const AiPlan& step : q.steps) ai.queues.push(q.side, q.group, step);
    return Ok;
}
