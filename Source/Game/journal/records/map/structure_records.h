// The journal records of buildings and bridges: a building's damage state
// (69), a wall blown out (70), a wall's and the building's damage (102), and a
// bridge destroyed or, stamped with the turn start, standing (105), and a
// building's whole damage (111: its totals and every wall's). Their
// bodies are the structures' own forms; the building or bridge is the one at
// the record's index in the battle's lists (SaveLinks), and an index, storey
// or wall the battle does not have makes the record do nothing.
#pragma once

#include <cstdint>

#include "journal/event_journal.h"
#include "structures/buildings/building_damage.h"

// What a replayed building change tells the battle around it (dust, rubble,
// collapse); the battle installs its own, the default does nothing.
extern BuildingDamageEvents* structureRecordEvents;

class BuildingStateJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 69;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    BuildingStateRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class WallBlownJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 70;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    WallBlownRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class WallDamageJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 102;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    WallDamageRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class BuildingDamageJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 111;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    BuildingDamageRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Posts the building's damage as it is now. One record a building and step: a
// record of this step already in the current queue takes the new values.
void postBuildingDamageRecord(const Building& building, uint32_t now);

class BridgeStateJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 105;
    // The index has 15 bits: a larger one is not posted.
    static constexpr uint32_t kIndexLimit = 1u << 15;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t index = 0;
    bool destroyed = false;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Posts a bridge's records: destroyed now and, where turns are replayed from
// their start, standing at the turn start. False (nothing posted) for an index
// the record cannot hold.
bool postBridgeStateRecords(int32_t index, uint32_t now, uint32_t turnStart, bool replayedFromTurnStart);

void registerStructureRecords();
