// Reads a scenario's computer-player plans block from arbitrary bytes, in the
// layout of the newest files and of each older one: every block that reads
// holds only values the plan tables know, within their bounds, and writes back
// (in the newest layout) to a form that reads the same.
#include <cstddef>
#include <cstdint>

#include "battle/ai/ai_plan.h"
#include "battle/ai/ai_tables.h"
#include "core/io/stream.h"

namespace {

// Traps on the first value out of bounds, which ends the process and so marks the input as
// failing. Signed fields are tested for below zero before the cast to unsigned for the table
// limit.
void checkAiPlanStep(const AiPlan& p) {
    if (p.posture < 0 || uint32_t(p.posture) >= kAiPostureCount || p.speed < 0 ||
        uint32_t(p.speed) >= kAiSpeedCount || p.buildingOccupation < 0 || p.buildingOccupation > 3 ||
        p.facingMode < 0 || p.facingMode > 2)
        __builtin_trap();
    // A trigger is checked only on a step that waits for one. Its index is bounded by the
    // objectives per side or by the group limit, depending on what it points at; its step only has
    // to be non-negative.
    if (p.waitsForTrigger && (p.trigger.index < 0 || p.trigger.step < 0 ||
                              uint32_t(p.trigger.index) >= (p.trigger.isObjective ? kAiObjectivesPerSide : kAiMaxGroups)))
        __builtin_trap();
    if (p.destination.cells.size() > kAiMaxAreaCells || p.targetArea.cells.size() > kAiMaxAreaCells) __builtin_trap();
}

// Compares sizes before elements at every level, so indexing b by a's counts stays in range. Only
// the fields named here take part in the round-trip check: a field added to the plans is not
// covered until it is compared here as well.
bool sameAiPlanData(const AiPlanData& a, const AiPlanData& b) {
    for (int side = 0; side < 2; ++side) {
        if (a.sets[side].size() != b.sets[side].size()) return false;
        for (size_t i = 0; i < a.sets[side].size(); ++i) {
            const AiPlanSet &x = a.sets[side][i], &y = b.sets[side][i];
            if (x.chanceOfUse != y.chanceOfUse || x.groups.size() != y.groups.size()) return false;
            for (size_t g = 0; g < x.groups.size(); ++g) {
                if (x.groups[g].size() != y.groups[g].size()) return false;
                for (size_t k = 0; k < x.groups[g].size(); ++k) {
                    const AiPlan &p = x.groups[g][k], &q = y.groups[g][k];
                    if (p.destination.cells != q.destination.cells || p.targetArea.cells != q.targetArea.cells ||
                        p.posture != q.posture || p.speed != q.speed || p.latestTime != q.latestTime)
                        return false;
                }
            }
        }
    }
    for (int side = 0; side < 2; ++side) {
        const AiOrderList &x = a.orders[side], &y = b.orders[side];
        if (x.side != y.side || x.orders.size() != y.orders.size()) return false;
        for (size_t i = 0; i < x.orders.size(); ++i)
            if (x.orders[i].intensity != y.orders[i].intensity || x.orders[i].area.cells != y.orders[i].area.cells)
                return false;
    }
    return true;
}

// The newest layout, then those before the target areas, the triggers, the
// posture rows and the order lists.
constexpr AiPlanVersions kAiFuzzLayouts[] = {{}, {143, 143}, {126, 126}, {124, 124}, {1, 1}};

void checkAiPlanBlock(const uint8_t* data, size_t size, const AiPlanVersions& versions) {
    // One byte more than the input, so the stream's size is not zero for an empty input; the write
    // is skipped then, as data may be null.
    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    AiPlanData plans;
    // A refusal is a proper outcome for arbitrary bytes; the checks below bind only blocks that
    // the reader accepted.
    if (readAiPlanData(s, plans, versions) != AiPlanReadResult::Ok) return;
    for (const auto& sets : plans.sets) {
        if (sets.size() > kAiMaxPlanSets) __builtin_trap();
        for (const AiPlanSet& set : sets) {
            if (set.groups.size() > kAiMaxGroups) __builtin_trap();
            for (const auto& steps : set.groups) {
                if (steps.size() > kAiMaxSteps) __builtin_trap();
                for (const AiPlan& p : steps) checkAiPlanStep(p);
            }
        }
    }
    for (const AiOrderList& list : plans.orders) {
        if (list.side < 0 || list.side > 1 || list.orders.size() > kAiMaxOrders) __builtin_trap();
        for (const AiPlanOrder& o : list.orders)
            if (o.intensity < 0 || o.intensity > 3 || o.area.cells.size() > kAiMaxAreaCells) __builtin_trap();
    }
    MemoryStream out(1024);
    writeAiPlanData(out, plans);
    out.rewind();
    AiPlanData back;
    // Read without a versions argument, whatever layout the input came in, because the writer
    // produces the newest one. A block accepted under {1, 1} is therefore also compared across the
    // change of layout.
    if (readAiPlanData(out, back) != AiPlanReadResult::Ok || !sameAiPlanData(plans, back)) __builtin_trap();
    // Hands each side's first set to the queues to exercise that step on accepted data; a side
    // without sets is skipped, since it has no element 0.
    AiPlanQueues queues;
    for (uint32_t side = 0; side < 2; ++side)
        if (!plans.sets[side].empty()) queues.assign(side, plans.sets[side][0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs of up to 65536 bytes are tried and longer ones ignored, which also keeps the casts to
    // 32 bits exact.
    if (size > (1u << 16)) return 0;
    // Each layout gets the same bytes in a stream of its own, so a refusal under one does not
    // affect the next.
    for (const AiPlanVersions& versions : kAiFuzzLayouts) checkAiPlanBlock(data, size, versions);
    return 0;
}
