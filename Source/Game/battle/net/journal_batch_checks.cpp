/*
 * Decides whether a journal batch may be applied, by looking at its records without changing
 * anything in the battle. checkJournalBatch passes each record to checkRecord, which looks up the
 * soldier, then tests the position or index where the record carries one. The first refusal ends
 * the walk, so the verdict and record index describe that record alone.
 */
#include "battle/net/journal_batch_checks.h"

#include <cmath>

#include "journal/records/soldier/soldier_records.h"
#include "map/battle_map.h"
#include "units/id_registry.h"

namespace {

// Without a map the finite test is all that remains. With one, a map 2000 wide accepts x from -100
// to 2100, edges included.
bool onMap(const Vec3& p, const BattleMap* map) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (!map) return true;
    const float m = kBatchOffMapMarginMetres;
    // Heights as the map's own bounds allow them: deep craters to high ground.
    return p.x >= -m && p.y >= -m && p.x <= map->mapWidth + m && p.y <= map->mapHeight + m && p.z >= -5000.0f &&
           p.z <= 9999.0f;
}

// The records that move, turn, pose or hurt a soldier: each must name one.
bool movesASoldier(const EventRecord& r) {
    return dynamic_cast<const SoldierPositionRecord*>(&r) || dynamic_cast<const SoldierHeadingRecord*>(&r) ||
           dynamic_cast<const SoldierAnimationRecord*>(&r) || dynamic_cast<const SoldierPoseRecord*>(&r) ||
           dynamic_cast<const SoldierStateRecord*>(&r) || dynamic_cast<const SoldierActivityRecord*>(&r) ||
           dynamic_cast<const SoldierPostureRecord*>(&r) || dynamic_cast<const SoldierWoundRecord*>(&r) ||
           dynamic_cast<const ObjectiveStateRecord*>(&r);
}

BatchVerdict checkRecord(const EventRecord& r, const BattleMap* map) {
    if (!movesASoldier(r)) return BatchVerdict::kWhole;
    // This cast is unchecked: it relies on movesASoldier listing only types derived from
    // SoldierEventRecord, so a type added there must derive from it too.
    const auto* soldierRecord = static_cast<const SoldierEventRecord*>(&r);
    // Every soldier is made with the battle, reinforcements too (they wait
    // off the map, registered): a record for any other names nobody.
    if (!findByWireId(soldierRegistry, soldierRecord->subjectId)) return BatchVerdict::kUnknownSubject;
    if (const auto* p = dynamic_cast<const SoldierPositionRecord*>(&r); p && !onMap(p->position, map))
        return BatchVerdict::kOffMap;
    // The index counts from zero, so one equal to kObjectivesPerSide is already past the end.
    if (const auto* o = dynamic_cast<const ObjectiveStateRecord*>(&r); o && o->index >= kObjectivesPerSide)
        return BatchVerdict::kOutOfTable;
    return BatchVerdict::kWhole;
}

}  // namespace

BatchCheck checkJournalBatch(const RecordQueue& batch, const BattleMap* map) {
    BatchCheck check;
    for (const RecordPtr& r : batch) {
        check.verdict = checkRecord(*r, map);
        if (check.verdict != BatchVerdict::kWhole) return check;
        // Counts the records that passed, so a refusal of the third returns 2.
        ++check.record;
    }
    // After a full pass the counter equals the batch size, which is no record's index, so it goes
    // back to 0. An empty batch ends here as whole.
    check.record = 0;
    return check;
}

const char* batchVerdictText(BatchVerdict verdict) {
    switch (verdict) {
        case BatchVerdict::kWhole: return "whole";
        case BatchVerdict::kBroken: return "it does not read to its end";
        case BatchVerdict::kUnknownSubject: return "a record names a soldier this battle does not have";
        case BatchVerdict::kOffMap: return "a record puts a soldier off the map";
        case BatchVerdict::kOutOfTable: return "a record's index lies past its table";
    }
    return "?";
}
