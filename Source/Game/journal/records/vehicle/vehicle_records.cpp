/*
 * Frames the vehicles' own record bodies for the journal and applies them to the registered
 * vehicle. VehicleJournalRecord serves the kinds in kVehicleRecordKinds, with a form taken from
 * the battle at the moment of writing or reading. VehicleStateRecord instead carries a whole
 * captured state together with the form it was written in.
 */
#include "journal/records/vehicle/vehicle_records.h"

#include <utility>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

namespace {
constexpr uint32_t kNetworkHostPlayMode = 4;

// Without a map the height is 0, so bodies can still be written and read.
float vehicleJournalTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

template <VehicleRecordKind Kind>
void registerVehicleKind() {
    EventJournal::registerRecordType(int32_t(Kind), readRecordOf<VehicleKindRecord<Kind>>);
}

// Expands to one registration for each entry of kVehicleRecordKinds, so a kind added to that table
// needs no new line here.
template <size_t... I>
void registerEveryVehicleKind(std::index_sequence<I...>) {
    (registerVehicleKind<kVehicleRecordKinds[I]>(), ...);
}
}  // namespace

VehicleRecordForm vehicleJournalForm() {
    VehicleRecordForm form;
    form.compact = battleEnv().playMode() == kNetworkHostPlayMode;
    form.terrainHeight = vehicleJournalTerrainHeight;
    form.dataVersion = battleEnv().loadedDataVersion();
    return form;
}

void VehicleJournalRecord::writeFields(Stream& s) const {
    VehicleEventRecord::writeFields(s);
    writeVehicleRecordBody(body, s, vehicleJournalForm());
}

bool VehicleJournalRecord::readFields(Stream& s) {
    if (!VehicleEventRecord::readFields(s) || !readVehicleRecordBody(body, s, vehicleJournalForm())) return false;
    body.time = time;
    body.vehicleId = subjectId;
    return true;
}

void VehicleJournalRecord::apply(uint32_t, uint32_t) {
    if (subjectId == 0) return;
    Vehicle* v = vehicleRegistry.find(idFromWire(subjectId));
    if (!v) return;
    // Copied again because the record's time and subjectId can be changed after the body was
    // filled.
    body.time = time;
    body.vehicleId = subjectId;
    applyVehicleRecord(*v, body, replayClock);
}

VehicleJournalRecord* makeVehicleJournalRecord(const VehicleRecord& posted) {
    auto* record = new VehicleJournalRecord(posted.kind);
    record->body = posted;
    record->time = posted.time;
    record->subjectId = posted.vehicleId;
    return record;
}

void VehicleStateRecord::capture(const Vehicle& v) {
    const Vehicle::StateForm f = Vehicle::currentStateForm();
    form = uint8_t(f);
    subjectId = v.wireId();
    // Clearing first lets the same record capture again without keeping the older state's bytes.
    state.clear();
    v.writeState(state, f);
    state.rewind();
}

void VehicleStateRecord::writeFields(Stream& s) const {
    VehicleEventRecord::writeFields(s);
    writeU8(s, form);
    writeCarriedState(s, state);
}

bool VehicleStateRecord::readFields(Stream& s) {
    // A form beyond Network is refused, which keeps the cast to StateForm in apply within the
    // known layouts.
    return VehicleEventRecord::readFields(s) && readU8(s, form) && form <= uint8_t(Vehicle::StateForm::Network) &&
           readCarriedState(s, state, kLargestState);
}

void VehicleStateRecord::apply(uint32_t, uint32_t) {
    // Seeks, not rewinds: a rewind part-way through would cut the state to
    // what was read, and the record written again would lose the rest.
    state.seek(0, kSeekStart);
    // The state names its vehicle itself; one that names another than the
    // record's is not applied.
    uint16_t inner = 0;
    if (subjectId != 0 && readU16(state, inner) && inner == subjectId) {
        // The identifier just checked is part of the state, so the reader has to start in front of
        // it again.
        state.seek(0, kSeekStart);
        Vehicle::readStateById(state, battleEnv().loadedDataVersion(), Vehicle::StateForm(form));
    }
    state.seek(0, kSeekStart);
}

void registerVehicleRecords() {
    registerEveryVehicleKind(std::make_index_sequence<kVehicleRecordKinds.size()>());
    EventJournal::registerRecordType(VehicleStateRecord::kType, readRecordOf<VehicleStateRecord>);
}
