// The journal records of units, squads and teams: the active flag, the type
// row, the target command, the status bits, the formation, the start delay, a
// team's parent squad, and the squad's and team's whole sync records and a
// team's timed value queue.
//
// Types 1 to 6 and 9 act on the units themselves. What belongs to the squads'
// and teams' own code (their sync records and value queues) is applied through
// UnitRecordLinks, which they install; without it those records are read and
// written but change nothing. A record whose unit is not registered is skipped.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "units/orders/waypoint.h"

class Unit;
class Squad;
class Team;

// A team's timed value queue: pairs of a value and a game time, two words,
// and the interval at which it is posted.
struct TeamEventQueue {
    static constexpr uint32_t kPostInterval = 15000;
    // Most pairs a record may hold.
    static constexpr uint32_t kLargestQueue = 4096;
    uint32_t first = 0, second = 0;
    std::deque<std::pair<float, uint32_t>> entries;
    uint32_t intervalMs = kPostInterval;
    uint32_t intervalTime = 0;

    void write(Stream& s) const;
    bool read(Stream& s);
};

struct UnitRecordLinks {
    // The squad's (8) or team's (13) sync record, which finds its unit by the
    // identifier inside.
    bool (*readSquadRecord)(Stream& s) = nullptr;
    bool (*readTeamRecord)(Stream& s) = nullptr;
    void (*setTeamEventQueue)(Team& team, const TeamEventQueue& queue) = nullptr;
};
extern UnitRecordLinks unitRecordLinks;

// The unit of a record's identifier (null for 0 or an unregistered one).
Unit* unitOfRecord(uint16_t id);

class UnitActiveRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 1;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t active = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The unit's row of the condition table; a row outside it does not read.
class UnitTypeRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 2;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t row = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The command's target is resolved when the record is read.
class UnitCommandRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 3;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    UnitCommand command;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class UnitStatusRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 4;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t packed = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class UnitFormationRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 5;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t formationId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class UnitStartDelayRecord : public UnitEventRecord {
public:
    static constexpr uint8_t kType = 6;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    int32_t delayMs = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A squad's or team's sync record as its own sub-stream; applying it rewinds
// the stream, so it can be applied again with the same result.
class UnitSyncRecord : public SubStreamSyncRecord {
public:
    void apply(uint32_t time, uint32_t until) override;
};

class SquadStateRecord : public UnitSyncRecord {
public:
    static constexpr uint8_t kType = 8;
    uint8_t type() const override { return kType; }
};

class TeamStateRecord : public UnitSyncRecord {
public:
    static constexpr uint8_t kType = 13;
    uint8_t type() const override { return kType; }
};

class TeamParentRecord : public TeamEventRecord {
public:
    static constexpr uint8_t kType = 9;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t squadId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class TeamEventQueueRecord : public TeamEventRecord {
public:
    static constexpr uint8_t kType = 93;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    // Read back with the interval of 15,000 ms and its time 0.
    TeamEventQueue queue;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A unit's change report as the units post it (the record's fields after the
// unit identifier), made into its record; null for a type or payload that
// does not make one.
EventRecord* unitRecordFromPayload(uint8_t type, uint16_t unitId, Stream& payload);

void registerUnitRecords();
