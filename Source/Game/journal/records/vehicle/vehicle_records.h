// The journal records of a vehicle: owner, condition, steering, track speed,
// tilt, motion, orientation, drive state, charges, hatches, ammunition,
// exposure, the mounts' traverse, elevation and recoil, occupants, sway and
// removal. The vehicles own the record bodies and what a record restores; the
// journal frames them (type, time, the compact vehicle identifier) and keeps
// them in its queues. A record whose vehicle is not registered does nothing.
#pragma once

#include <cstdint>

#include "journal/event_journal.h"
#include "vehicles/journal/vehicle_journal.h"

// One vehicle record of any kind; the kind is the record type. Not pooled: the
// ammunition tally owns memory.
class VehicleJournalRecord : public VehicleEventRecord {
public:
    explicit VehicleJournalRecord(VehicleRecordKind kind) { body.kind = kind; }
    uint8_t type() const override { return uint8_t(body.kind); }
    void apply(uint32_t time, uint32_t until) override;
    // The body's fields; its kind, time and vehicle id follow the record's.
    VehicleRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The class a reader builds for one kind.
template <VehicleRecordKind Kind>
class VehicleKindRecord : public VehicleJournalRecord {
public:
    static constexpr uint8_t kType = uint8_t(Kind);
    VehicleKindRecord() : VehicleJournalRecord(Kind) {}
};

// A new record of the posted values, stamped with their time and vehicle.
VehicleJournalRecord* makeVehicleJournalRecord(const VehicleRecord& posted);

// The form of the bodies as the journal writes and reads them now: compact
// while a network host plays (play mode 4), with the map's terrain height.
VehicleRecordForm vehicleJournalForm();

void registerVehicleRecords();
