// The journal records of thrown grenades and charges: the throw, each flight
// step and the end. A replay does not fly grenades: the throw makes an image
// (through GrenadeReplayLinks, which the battle installs, since the battle
// owns the images), flight steps move the image the id names, and the end
// takes it away. Records of grenade id 0 do nothing.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "journal/event_journal.h"
#include "weapons/weapon_journal.h"

// The battle's side of the replay.
struct GrenadeReplayLinks {
    // Takes an image from the battle's pool, sets it up from the throw and lists it.
    void (*launch)(const GrenadeThrowRecord& record) = nullptr;
    // Unlists the image of the id, when there is one, and pools it.
    void (*remove)(uint16_t grenadeId) = nullptr;
};
extern GrenadeReplayLinks grenadeReplayLinks;

// Type 55: i8 grenade type (a row of the grenade table), u16 thrower, the
// position, velocity and orientation as f32 values.
class GrenadeThrowJournalRecord : public GrenadeEventRecord {
public:
    static constexpr uint8_t kType = 55;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t throwerId = 0;
    uint16_t grenadeType = 1;
    Vec3 position, velocity;
    Quaternion orientation = Quaternion::identity();
    // The weapons' form of the record, with the journal's time and id.
    GrenadeThrowRecord posted() const;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 56: the position, velocity and orientation of one flight step.
class GrenadeFlightJournalRecord : public GrenadeEventRecord {
public:
    static constexpr uint8_t kType = 56;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position, velocity;
    Quaternion orientation = Quaternion::identity();
    GrenadeFlightRecord posted() const;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 57: the grenade is gone; the identifier alone.
class GrenadeEndJournalRecord : public GrenadeEventRecord {
public:
    static constexpr uint8_t kType = 57;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
};

// New records of what the weapons post, stamped with the posted time.
GrenadeThrowJournalRecord* makeGrenadeThrowJournalRecord(const GrenadeThrowRecord& r);
GrenadeFlightJournalRecord* makeGrenadeFlightJournalRecord(const GrenadeFlightRecord& r);
GrenadeEndJournalRecord* makeGrenadeEndJournalRecord(const GrenadeEndRecord& r);

void registerGrenadeRecords();
