/*
 * Journals changes to buildings and bridges and applies them again. The records leave their layout
 * to the structures' own read and write functions, and on apply find their building or bridge by
 * index through saveLinks. State and blown-wall records also report to structureRecordEvents,
 * while the two damage records only set values. Posting building damage may update a queued record
 * instead of adding one, and posting a bridge may add two.
 */
#include "journal/records/map/structure_records.h"

#include "core/io/stream.h"
#include "journal/save/soldier_formats.h"
#include "structures/bridge.h"
#include "structures/building.h"

namespace {
// Serves both as the default receiver and as the stand-by when structureRecordEvents is set to
// null.
BuildingDamageEvents quietStructureEvents;

// Gives null while no saveLinks are installed, so each caller tests the result.
Building* recordBuilding(uint16_t index) { return saveLinks ? saveLinks->buildingAt(index) : nullptr; }
}  // namespace

BuildingDamageEvents* structureRecordEvents = &quietStructureEvents;

void BuildingStateJournalRecord::writeFields(Stream& s) const { writeBuildingStateRecord(s, body); }
bool BuildingStateJournalRecord::readFields(Stream& s) { return readBuildingStateRecord(s, body); }

void BuildingStateJournalRecord::apply(uint32_t, uint32_t) {
    if (Building* b = recordBuilding(body.building))
        b->applyStateRecord(body, structureRecordEvents ? *structureRecordEvents : quietStructureEvents);
}

void WallBlownJournalRecord::writeFields(Stream& s) const { writeWallBlownRecord(s, body); }
bool WallBlownJournalRecord::readFields(Stream& s) { return readWallBlownRecord(s, body); }

void WallBlownJournalRecord::apply(uint32_t, uint32_t) {
    if (Building* b = recordBuilding(body.building))
        b->applyWallBlownRecord(body, structureRecordEvents ? *structureRecordEvents : quietStructureEvents);
}

void WallDamageJournalRecord::writeFields(Stream& s) const { writeWallDamageRecord(s, body); }
bool WallDamageJournalRecord::readFields(Stream& s) { return readWallDamageRecord(s, body); }

void WallDamageJournalRecord::apply(uint32_t, uint32_t) {
    if (Building* b = recordBuilding(body.building)) b->applyWallDamageRecord(body);
}

void BuildingDamageJournalRecord::writeFields(Stream& s) const { writeBuildingDamageRecord(s, body); }
bool BuildingDamageJournalRecord::readFields(Stream& s) { return readBuildingDamageRecord(s, body); }

void BuildingDamageJournalRecord::apply(uint32_t, uint32_t) {
    if (Building* b = recordBuilding(body.building)) b->applyDamageRecord(body);
}

// Walks back from the newest record and stops at the first one with another time. Two hits on one
// building in the step at 5000 thus leave a single record, holding the damage after the second
// hit.
void postBuildingDamageRecord(const Building& building, uint32_t now) {
    // The records of this step are the last ones queued: look back only through them.
    for (auto it = currentEventQueue.rbegin(); it != currentEventQueue.rend() && (*it)->time == now; ++it) {
        if ((*it)->type() != BuildingDamageJournalRecord::kType) continue;
        // The type test above makes this cast valid.
        auto* same = static_cast<BuildingDamageJournalRecord*>(it->get());
        if (same->body.building != uint16_t(building.index)) continue;
        // Replaces the whole body but keeps the record's place in the queue. Nothing is lost,
        // because the new body includes the earlier damage of the step.
        same->body = building.damageRecord();
        return;
    }
    auto* record = new BuildingDamageJournalRecord;
    record->time = now;
    record->body = building.damageRecord();
    EventJournal::post(record);
}

void BridgeStateJournalRecord::writeFields(Stream& s) const { writeBridgeRecord(s, index, destroyed); }
bool BridgeStateJournalRecord::readFields(Stream& s) { return readBridgeRecord(s, index, destroyed); }

void BridgeStateJournalRecord::apply(uint32_t, uint32_t) {
    // Works in both directions: a record with destroyed false puts the bridge up again.
    if (Bridge* b = saveLinks ? saveLinks->bridgeAt(index) : nullptr) b->destroyed = destroyed ? 1 : 0;
}

bool postBridgeStateRecords(int32_t index, uint32_t now, uint32_t turnStart, bool replayedFromTurnStart) {
    // Tested before anything is created, so a refusal leaves the journal untouched. Index 32767 is
    // the last that fits.
    if (index < 0 || uint32_t(index) >= BridgeStateJournalRecord::kIndexLimit) return false;
    auto* fallen = new BridgeStateJournalRecord;
    fallen->time = now;
    fallen->index = uint16_t(index);
    fallen->destroyed = true;
    EventJournal::post(fallen);
    // Without this record a replay from the turn start would begin with the bridge already down.
    // With a turn start of 60000 and a fall at 75000, records applied in time order raise it at
    // 60000 and drop it at 75000.
    if (replayedFromTurnStart) {
        auto* standing = new BridgeStateJournalRecord;
        standing->time = turnStart;
        standing->index = uint16_t(index);
        standing->destroyed = false;
        EventJournal::post(standing);
    }
    return true;
}

void registerStructureRecords() {
    EventJournal::registerRecordType(BuildingStateJournalRecord::kType, readRecordOf<BuildingStateJournalRecord>);
    EventJournal::registerRecordType(WallBlownJournalRecord::kType, readRecordOf<WallBlownJournalRecord>);
    EventJournal::registerRecordType(WallDamageJournalRecord::kType, readRecordOf<WallDamageJournalRecord>);
    EventJournal::registerRecordType(BuildingDamageJournalRecord::kType, readRecordOf<BuildingDamageJournalRecord>);
    EventJournal::registerRecordType(BridgeStateJournalRecord::kType, readRecordOf<BridgeStateJournalRecord>);
}
