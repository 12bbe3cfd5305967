// The journal records of a weapon's loaded ammunition, the casualty marker
// over a soldier who leaves the fight, and the periodic sync records of
// off-map batteries, aircraft and formations carried whole. The ammunition
// record plays back through the weapons' own apply; the marker and the sync
// records through SupportRecordLinks, which the battle installs.
#pragma once

#include <cstdint>

#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "weapons/weapon_journal.h"

class Soldier;

struct SupportRecordLinks {
    // Shows the marker again when the soldier is visible to the viewing side.
    void (*addCasualtyMarker)(Soldier& soldier, int8_t cause) = nullptr;
    // Read the sync record from its head (the object's identifier) onwards.
    bool (*readSupportState)(Stream& s) = nullptr;
    bool (*readFormationState)(Stream& s) = nullptr;
};
extern SupportRecordLinks supportRecordLinks;

// Why a soldier left the fight.
enum class CasualtyCause : int8_t { Casualty = 0, Rout = 1, Surrender = 2, Exit = 3 };

// Type 79. The soldier is looked up when applied; a missing one shows nothing.
class CasualtyMarkerRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 79;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t soldierId = 0;
    int8_t cause = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Types 81 to 83: an object's sync record as its own sub-stream; applying it
// rewinds the stream, so a rewound replay reads the same record again.
class SupportSyncRecord : public SubStreamSyncRecord {
public:
    void apply(uint32_t time, uint32_t until) override;
};

class BatteryStateRecord : public SupportSyncRecord {
public:
    static constexpr uint8_t kType = 81;
    uint8_t type() const override { return kType; }
};

class AircraftStateRecord : public SupportSyncRecord {
public:
    static constexpr uint8_t kType = 82;
    uint8_t type() const override { return kType; }
};

class FormationStateRecord : public SupportSyncRecord {
public:
    static constexpr uint8_t kType = 83;
    uint8_t type() const override { return kType; }
};

// Type 85: u16 weapon id, u16 ammunition id (the persistent id of the loaded
// row), i16 rounds. An id not in the table loads row 1.
class WeaponAmmunitionJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 85;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    WeaponAmmunitionRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerSupportRecords();
