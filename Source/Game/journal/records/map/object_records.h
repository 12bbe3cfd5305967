// The journal records of battlefield objects found by a point: a flavor
// object's new pose, a trench revealed to the other side and a flavor object
// revealed. The bodies are the field works' own; the battle finds the objects
// (its tile lookup and its trench within 1 m) through ObjectRecordLinks. A
// record that finds no object does nothing.
#pragma once

#include "journal/event_journal.h"
#include "structures/fieldworks/field_works_host.h"

class FlavorObject;
class Trench;

struct ObjectRecordLinks {
    FlavorObject* (*flavorObjectAt)(const Vec3& point) = nullptr;
    Trench* (*trenchAt)(const Vec3& point) = nullptr;
    // The flavor object a revealed record names, where several stand at its
    // point: by its place among them when the record holds one, else guessed
    // from the time (null: flavorObjectAt).
    FlavorObject* (*revealedFlavorObjectAt)(const Vec3& point, int32_t revealedAt, uint16_t twin) = nullptr;
    // The place, among those standing at the point, of the revealed object (or,
    // when the poster names none, of the one revealed at the time), as the
    // poster's battle lists them (null: none written).
    uint16_t (*flavorTwinIndexOf)(const FlavorObject* revealed, const Vec3& point, int32_t revealedAt) = nullptr;
};
extern ObjectRecordLinks objectRecordLinks;

// Type 100: position, then orientation w, x, y, z.
class FlavorObjectPoseRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 100;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    FlavorPoseRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 103: position, then the reveal time.
class TrenchRevealRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 103;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    TrenchSpottedRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The first data version whose reveal records of flavor objects hold the
// object's place among those at its point: two field works at one point
// revealed at different times could otherwise trade their times on a copy
// that learns of them one after the other.
constexpr uint32_t kFlavorRevealTwinVersion = 166;
// The place of a record that holds none (an older layout, or a poster without
// the battle's lists).
constexpr uint16_t kNoTwinIndex = 0xFFFF;

// Type 104: position, then the reveal time; from kFlavorRevealTwinVersion the
// object's place among those standing at its point, in the battle's list order.
class FlavorObjectRevealRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 104;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    FlavorRevealedRecord body;
    uint16_t twin = kNoTwinIndex;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The field works' reports as the battle's host receives them, posted as
// their records at the report's time (the battle checks the posting rule).
void postFlavorPoseRecord(const FlavorPoseRecord& body);
void postTrenchSpottedRecord(const TrenchSpottedRecord& body);
void postFlavorRevealedRecord(const FlavorRevealedRecord& body, const FlavorObject* revealed = nullptr);

void registerObjectRecords();
