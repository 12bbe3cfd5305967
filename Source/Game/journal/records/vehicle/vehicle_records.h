// The journal records of a vehicle: owner, condition, steering, track speed,
// tilt, motion, orientation, drive state, charges, hatches, ammunition,
// exposure, the mounts' traverse, elevation and recoil, occupants, sway,
// removal, and the whole replicated state after a change to its cargo. The vehicles own the record bodies and what a record restores; the
// journal frames them (type, time, the compact vehicle identifier) and keeps
// them in its queues. A record whose vehicle is not registered does nothing.
#pragma once

#include <cstdint>

#include "core/io/stream.h"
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

// Type 47, the cargo record: the vehicle's replicated state in its own
// sub-stream, after a change to its cargo the other side must see. A form
// byte says which layout the state was written in, so a replay in another
// play mode still reads it whole. Applying it rewinds the stream, so it can
// be applied again with the same result.
class VehicleStateRecord : public VehicleEventRecord {
public:
    static constexpr uint8_t kType = 47;
    // The longest state a record may carry.
    static constexpr uint32_t kLargestState = 1u << 16;
    // The room the state starts with; a longer one grows the stream.
    static constexpr uint32_t kInitialReserve = 1024;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    // The vehicle's state now, in the layout of the current play mode.
    void capture(const Vehicle& v);
    uint8_t form = 0;  // Vehicle::StateForm
    MemoryStream state{kInitialReserve};

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A new record of the posted values, stamped with their time and vehicle.
VehicleJournalRecord* makeVehicleJournalRecord(const VehicleRecord& posted);

// The form of the bodies as the journal writes and reads them now: compact
// while a network host plays (play mode 4), with the map's terrain height.
VehicleRecordForm vehicleJournalForm();

void registerVehicleRecords();
