/*
 * Saves computer-player plans to a stream, reads them back, and hands their steps out one at a
 * time during battle. The readers are nested as the data is: plan data, sets, groups, steps, cell
 * areas. The first result other than Ok passes straight up, leaving the output partly filled in
 * most readers. Counts are checked against a bound and the bytes left before memory is sized by
 * them. Writers take no version and emit every section, while readers skip sections the given
 * versions lack. AiPlanQueues then keeps one queue per side and group, which popNext empties from
 * the front.
 */
#include "battle/ai/ai_plan.h"

#include "battle/ai/ai_tables.h"
#include "core/io/stream.h"

namespace {

void writeAiCellSet(Stream& s, const CellSet& set) {
    writeU32(s, uint32_t(set.id));
    writeU32(s, uint32_t(set.cells.size()));
    for (const auto& [x, y] : set.cells) {
        writeU32(s, uint32_t(x));
        writeU32(s, uint32_t(y));
    }
}

// A count of zero, or one that is negative as a signed number, gives an empty area and still Ok.
AiPlanReadResult readAiCellSet(Stream& s, CellSet& set) {
    uint32_t tag = 0, count = 0;
    if (!readU32(s, tag) || !readU32(s, count)) return AiPlanReadResult::Truncated;
    set.id = int32_t(tag);
    set.cells.clear();
    const int32_t signedCount = int32_t(count);
    if (signedCount <= 0) return AiPlanReadResult::Ok;
    // A cell takes 8 bytes, so 40 bytes left allow at most 5 cells. Dividing the remainder, not
    // multiplying the count, avoids overflow.
    if (uint32_t(signedCount) > kAiMaxAreaCells || uint32_t(signedCount) > s.remaining() / 8)
        return AiPlanReadResult::TooMany;
    for (int32_t i = 0; i < signedCount; ++i) {
        uint32_t x = 0, y = 0;
        if (!readU32(s, x) || !readU32(s, y)) return AiPlanReadResult::Truncated;
        set.cells.insert({int32_t(x), int32_t(y)});
    }
    return AiPlanReadResult::Ok;
}

// A count read from outside: at most the bound, and no more records than the
// bytes left could hold at the smallest record size.
bool aiPlanCountFits(Stream& s, uint32_t count, uint32_t bound, uint32_t smallestRecord) {
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one and pass.
    return count <= bound && uint64_t(count) * smallestRecord <= s.remaining();
}

// The fewest bytes a step of the versions' layout takes: its fixed fields and
// an empty destination, then the trigger flags and the two marker bytes where
// the layout has them.
uint32_t aiSmallestStepBytes(const AiPlanVersions& v) {
    // The fixed fields take 1 + 3 * 2 + 2 * 4 = 15 bytes and the empty destination's id and count
    // 8 more, which makes 23. With both later sections it is 27. Any field added to the layout
    // must be counted here.
    uint32_t n = 23;
    if (v.both(kAiPlanTriggerVersion)) n += 2;
    if (v.both(kAiPlanAreasVersion)) n += 2;
    return n;
}

}  // namespace

// The trigger and the facing point keep their old values. They have no effect while
// waitsForTrigger and facingMode are 0. The area ids stay as well.
void AiPlan::reset() {
    destination.cells.clear();
    targetArea.cells.clear();
    facingMode = 0;
    speed = 2;
    buildingOccupation = 2;
    posture = 1;
    dismount = 0;
    earliestStart = 0;
    latestTime = 60;
    markedAsTrigger = 0;
    waitsForTrigger = 0;
}

// The order and widths of these writes are the format, so a change here needs the same change in
// readAiPlan.
void writeAiPlan(Stream& s, const AiPlan& p) {
    writeU8(s, p.dismount);
    writeU16(s, uint16_t(p.speed));
    writeU16(s, uint16_t(p.buildingOccupation));
    writeU16(s, uint16_t(p.posture));
    writeU32(s, p.earliestStart);
    writeU32(s, p.latestTime);
    writeU8(s, p.markedAsTrigger);
    writeU8(s, p.waitsForTrigger);
    // The trigger's fields are present only when the flag just written is set; the reader decides
    // by that same flag.
    if (p.waitsForTrigger) {
        writeU8(s, p.trigger.isObjective);
        writeU16(s, uint16_t(p.trigger.index));
        writeU16(s, uint16_t(p.trigger.step));
    }
    writeAiCellSet(s, p.destination);
    // A marker of 1 tells the reader that the record follows; here it is written even for an empty
    // target area.
    writeU8(s, 1);
    writeAiCellSet(s, p.targetArea);
    writeU8(s, 1);
    writeU8(s, uint8_t(p.facingMode));
    writeU32(s, uint32_t(p.facingX));
    writeU32(s, uint32_t(p.facingY));
}

// Fills p as it goes and checks values only at the end, so on any result but Ok p may hold
// unchecked values. Areas and facing that the stream lacks keep what p held before.
AiPlanReadResult readAiPlan(Stream& s, AiPlan& p, const AiPlanVersions& versions) {
    uint8_t dismount = 0;
    uint16_t speed = 0, occupation = 0, posture = 0;
    uint32_t earliest = 0, latest = 0;
    if (!readU8(s, dismount) || !readU16(s, speed) || !readU16(s, occupation) || !readU16(s, posture) ||
        !readU32(s, earliest) || !readU32(s, latest))
        return AiPlanReadResult::Truncated;
    p.dismount = dismount != 0;
    p.speed = int16_t(speed);
    p.buildingOccupation = int16_t(occupation);
    p.posture = int16_t(posture);
    // Posture 8 in files before kAiPlanPostureRowsVersion corresponds to 13 now. Only the file's
    // version decides this, not both versions.
    if (p.posture == 8 && versions.file < kAiPlanPostureRowsVersion) p.posture = 13;
    p.earliestStart = earliest;
    p.latestTime = latest;
    p.markedAsTrigger = 0;
    // Cleared before the version test, so an older layout without the flags reads no trigger bytes
    // below.
    p.waitsForTrigger = 0;
    if (versions.both(kAiPlanTriggerVersion)) {
        uint8_t marked = 0, waits = 0;
        if (!readU8(s, marked) || !readU8(s, waits)) return AiPlanReadResult::Truncated;
        p.markedAsTrigger = marked != 0;
        p.waitsForTrigger = waits != 0;
    }
    if (p.waitsForTrigger) {
        uint8_t isObjective = 0;
        uint16_t index = 0, step = 0;
        if (!readU8(s, isObjective) || !readU16(s, index) || !readU16(s, step)) return AiPlanReadResult::Truncated;
        p.trigger.isObjective = isObjective != 0;
        p.trigger.index = int16_t(index);
        p.trigger.step = int16_t(step);
    }
    if (AiPlanReadResult r = readAiCellSet(s, p.destination); r != AiPlanReadResult::Ok) return r;
    if (versions.both(kAiPlanAreasVersion)) {
        uint8_t marker = 0;
        if (!readU8(s, marker)) return AiPlanReadResult::Truncated;
        // Any marker other than 1 means that no record follows, and reading goes on with the next
        // byte.
        if (marker == 1)
            if (AiPlanReadResult r = readAiCellSet(s, p.targetArea); r != AiPlanReadResult::Ok) return r;
        if (!readU8(s, marker)) return AiPlanReadResult::Truncated;
        if (marker == 1) {
            uint8_t mode = 0;
            uint32_t fx = 0, fy = 0;
            if (!readU8(s, mode) || !readU32(s, fx) || !readU32(s, fy)) return AiPlanReadResult::Truncated;
            p.facingMode = int8_t(mode);
            p.facingX = int32_t(fx);
            p.facingY = int32_t(fy);
        }
    }
    // Every value that indexes a table or names an objective or a group is checked.
    const bool triggerOk = !p.waitsForTrigger || (p.trigger.index >= 0 && p.trigger.step >= 0 &&
                                                  uint32_t(p.trigger.index) < (p.trigger.isObjective
                                                                                   ? kAiObjectivesPerSide
                                                                                   : kAiMaxGroups));
    // The test for negative values comes before each unsigned cast. A stored posture of 65535
    // becomes -1 and a facing mode byte of 200 becomes -56, and both are refused.
    if (p.posture < 0 || uint32_t(p.posture) >= kAiPostureCount || p.speed < 0 || uint32_t(p.speed) >= kAiSpeedCount ||
        p.buildingOccupation < 0 || p.buildingOccupation > 3 || p.facingMode < 0 || p.facingMode > 2 || !triggerOk)
        return AiPlanReadResult::BadValue;
    return AiPlanReadResult::Ok;
}

void writeAiPlanSteps(Stream& s, const std::vector<AiPlan>& steps) {
    writeU32(s, uint32_t(steps.size()));
    for (const AiPlan& p : steps) writeAiPlan(s, p);
}

AiPlanReadResult readAiPlanSteps(Stream& s, std::vector<AiPlan>& out, const AiPlanVersions& versions) {
    uint32_t count = 0;
    if (!readU32(s, count)) return AiPlanReadResult::Truncated;
    // A count with the top bit set is negative here and is read as no steps, not as an error.
    if (int32_t(count) <= 0) {
        out.clear();
        return AiPlanReadResult::Ok;
    }
    // With the 27-byte layout and 100 bytes left, 4 steps would need 108 bytes and are refused
    // before the vector is sized.
    if (!aiPlanCountFits(s, count, kAiMaxSteps, aiSmallestStepBytes(versions))) return AiPlanReadResult::TooMany;
    // Starts each step from the defaults, which sections missing from an older layout then keep.
    out.assign(count, AiPlan());
    for (AiPlan& p : out)
        if (AiPlanReadResult r = readAiPlan(s, p, versions); r != AiPlanReadResult::Ok) return r;
    // An empty destination means the same area as the step before. Going upwards carries an area
    // through a run: if only step 0 has one, steps 1 and 2 both get it. An empty first step stays
    // empty, and the group's units then settle where they are.
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].destination.cells.empty()) out[i].destination = out[i - 1].destination;
    return AiPlanReadResult::Ok;
}

void writeAiPlanSet(Stream& s, const AiPlanSet& set) {
    writeU16(s, uint16_t(set.chanceOfUse));
    writeU32(s, uint32_t(set.groups.size()));
    for (const auto& steps : set.groups) writeAiPlanSteps(s, steps);
}

// A group's number is its position in the vector, so a group without steps must still be stored
// with a count of 0 to keep the later numbers right.
AiPlanReadResult readAiPlanSet(Stream& s, AiPlanSet& out, const AiPlanVersions& versions) {
    uint16_t chance = 0;
    uint32_t count = 0;
    if (!readU16(s, chance) || !readU32(s, count)) return AiPlanReadResult::Truncated;
    out.chanceOfUse = int16_t(chance);
    out.groups.clear();
    if (int32_t(count) <= 0) return AiPlanReadResult::Ok;
    // The smallest group is its 4-byte step count alone.
    if (!aiPlanCountFits(s, count, kAiMaxGroups, 4)) return AiPlanReadResult::TooMany;
    out.groups.resize(count);
    for (auto& steps : out.groups)
        if (AiPlanReadResult r = readAiPlanSteps(s, steps, versions); r != AiPlanReadResult::Ok) return r;
    return AiPlanReadResult::Ok;
}

// Each side's sets come first with their own count. The order lists follow without one, since the
// reader goes through its fixed number of lists.
void writeAiPlanData(Stream& s, const AiPlanData& data) {
    for (const auto& sets : data.sets) {
        writeU32(s, uint32_t(sets.size()));
        for (const AiPlanSet& set : sets) writeAiPlanSet(s, set);
    }
    for (const AiOrderList& list : data.orders) writeAiOrderList(s, list);
}

void writeAiOrderList(Stream& s, const AiOrderList& list) {
    writeU8(s, uint8_t(list.side));
    writeU32(s, uint32_t(list.orders.size()));
    for (const AiPlanOrder& order : list.orders) {
        writeU8(s, uint8_t(order.intensity));
        writeAiCellSet(s, order.area);
    }
}

// Reads into a local list and moves it out only on success, so a failure leaves out unchanged.
// Sides above 1 and intensities above 3 are refused.
AiPlanReadResult readAiOrderList(Stream& s, AiOrderList& out) {
    uint8_t side = 0;
    uint32_t count = 0;
    if (!readU8(s, side) || !readU32(s, count)) return AiPlanReadResult::Truncated;
    if (side > 1) return AiPlanReadResult::BadValue;
    AiOrderList list;
    list.side = side;
    if (int32_t(count) > 0) {
        // An order is at least its intensity byte, the area's tag and its count.
        if (!aiPlanCountFits(s, count, kAiMaxOrders, 9)) return AiPlanReadResult::TooMany;
        list.orders.resize(count);
        for (AiPlanOrder& order : list.orders) {
            uint8_t intensity = 0;
            if (!readU8(s, intensity)) return AiPlanReadResult::Truncated;
            if (intensity > 3) return AiPlanReadResult::BadValue;
            order.intensity = intensity;
            if (AiPlanReadResult r = readAiCellSet(s, order.area); r != AiPlanReadResult::Ok) return r;
        }
    }
    out = std::move(list);
    return AiPlanReadResult::Ok;
}

AiPlanReadResult readAiPlanData(Stream& s, AiPlanData& out, const AiPlanVersions& versions) {
    for (auto& sets : out.sets) {
        uint32_t count = 0;
        if (!readU32(s, count)) return AiPlanReadResult::Truncated;
        sets.clear();
        if (int32_t(count) <= 0) continue;
        // The smallest set is 6 bytes: 2 for its chance of use and 4 for its group count.
        if (!aiPlanCountFits(s, count, kAiMaxPlanSets, 6)) return AiPlanReadResult::TooMany;
        sets.resize(count);
        for (AiPlanSet& set : sets)
            if (AiPlanReadResult r = readAiPlanSet(s, set, versions); r != AiPlanReadResult::Ok) return r;
    }
    // Set before the early return, so a file without order lists still yields one empty list for
    // each side.
    out.orders[0] = {0, {}};
    out.orders[1] = {1, {}};
    // Files older than the order lists have none; a block that ends here has none either.
    if (versions.file < kAiPlanOrdersVersion || s.remaining() == 0) return AiPlanReadResult::Ok;
    for (AiOrderList& list : out.orders)
        if (AiPlanReadResult r = readAiOrderList(s, list); r != AiPlanReadResult::Ok) return r;
    return AiPlanReadResult::Ok;
}

// The side's old queues go first, so no steps of an earlier plan are left in front of the new
// ones. The other side's queues are untouched. A group without steps pushes nothing here.
void AiPlanQueues::assign(uint32_t side, const AiPlanSet& set) {
    for (auto it = queues.begin(); it != queues.end();) {
        if (it->first.first == side) it = queues.erase(it);
        else ++it;
    }
    for (size_t g = 0; g < set.groups.size(); ++g)
        for (const AiPlan& step : set.groups[g]) push(side, uint32_t(g), step);
}

// Flipping the lowest bit swaps sides 0 and 1. Map keys cannot be changed in place, so the queues
// move into a new map under their new keys.
void AiPlanQueues::swapSides() {
    std::map<std::pair<uint32_t, uint32_t>, std::deque<AiPlan>> swapped;
    for (auto& [key, steps] : queues) swapped[{key.first ^ 1u, key.second}] = std::move(steps);
    queues = std::move(swapped);
}

// Returns whether the queue is empty afterwards, not whether a step was found; removed tells that.
// With two steps queued, the first call gives false, the second true with removed set, and a third
// true with removed false and out unchanged.
bool AiPlanQueues::popNext(uint32_t side, uint32_t group, AiPlan& out, bool& removed) {
    removed = false;
    auto it = queues.find({side, group});
    if (it == queues.end()) return true;
    if (!it->second.empty()) {
        out = it->second.front();
        it->second.pop_front();
        removed = true;
    }
    return it->second.empty();
}

// The pointer is good only until that step is popped or its queue is replaced. Null means that no
// step is waiting.
const AiPlan* AiPlanQueues::peekNext(uint32_t side, uint32_t group) const {
    auto it = queues.find({side, group});
    if (it == queues.end() || it->second.empty()) return nullptr;
    return &it->second.front();
}
