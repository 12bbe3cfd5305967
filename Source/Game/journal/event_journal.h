// The event journal: what happened in a battle, as typed records stamped with
// game time. Posting sites append records to the current queue while a phase
// records; the turn logic replays the queue, saved games and turn files store it,
// and in network play the host sends it to the client in batches. Sound cues that
// fall after the end of a turn move to the carried queue for the next turn.
//
// The factory knows a record type once its class is built and registered;
// a stored queue that names a type without a reader fails to read there.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/io/stream.h"

class Stream;
class FreeListPool;
class Ied;

// ---- Records ----

class EventRecord {
public:
    EventRecord() = default;
    virtual ~EventRecord() = default;
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

    virtual uint8_t type() const = 0;
    // A record later than the end of a turn moves to the carried queue.
    virtual bool carriesOver() const { return false; }
    // The stream form: u8 type, the time (unless the journal's fixed time is
    // set), the subject and the fields.
    virtual void write(Stream& s) const;
    // Gives a pooled record back to its pool; false for any other record.
    virtual bool recycle() { return false; }
    // Carries the record out on the battle; until is the end of the slice played.
    virtual void apply(uint32_t time, uint32_t until) = 0;
    // The reader's part after the type byte: the time, then the fields. Every
    // field read is bounded by the stream; false when the stream ends early or a
    // value is out of its range.
    bool read(Stream& s);

    uint8_t fromPool = 0;
    uint32_t time = 0;

protected:
    // The time alone (u8 high, u16 low), or nothing while the fixed time is set.
    void writeTime(Stream& s) const;
    bool readTime(Stream& s);
    // The subject and the fields after the time.
    virtual void writeFields(Stream&) const {}
    virtual bool readFields(Stream&) { return true; }
};

// Records about one object: the identifier is the first field after the time.
class IdentifiedEventRecord : public EventRecord {
public:
    uint16_t subjectId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A record's state carried whole as a sub-stream (u32 length, the bytes).
// Writing leaves the state rewound. Reading checks the length against the
// bound and the bytes left before anything is copied.
void writeCarriedState(Stream& s, const MemoryStream& state);
bool readCarriedState(Stream& s, MemoryStream& state, uint32_t largest);

// An object's sync record carried whole as a bounded sub-stream. Applying it
// seeks to the start before and after the object reads it, so a rewound replay
// reads the same record again and a reader that stops early leaves it whole.
class SubStreamSyncRecord : public IdentifiedEventRecord {
public:
    static constexpr uint32_t kLargestRecord = 1u << 16;
    MemoryStream record{512};

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
    // Hands the record to the object's reader, if there is one.
    void readInto(bool (*reader)(Stream&));
};

class SoldierEventRecord : public IdentifiedEventRecord {};
class UnitEventRecord : public IdentifiedEventRecord {};
class TeamEventRecord : public IdentifiedEventRecord {};
class WeaponEventRecord : public IdentifiedEventRecord {};
class BuildingEventRecord : public IdentifiedEventRecord {};
class GrenadeEventRecord : public IdentifiedEventRecord {};

// From data version 17 one byte below 128, else (id & 0x7F) | 0x80 then id >> 7.
class VehicleEventRecord : public EventRecord {
public:
    uint16_t subjectId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class VehicleMountEventRecord : public VehicleEventRecord {
public:
    uint8_t mountIndex = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// A 24-bit projectile identifier: u8 high then u16 low (u32 before version 9).
class ProjectileEventRecord : public EventRecord {
public:
    uint32_t subjectId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 73: an IED of the primary list has finished and moves to the secondary list.
class IedRetiredRecord : public IdentifiedEventRecord {
public:
    static constexpr uint8_t kType = 73;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
};

// ---- What the journal needs of the battle ----

// The battle installs one while it exists: the posting rule's phase answer and
// the operations that applying records performs on the battle.
class JournalBattle {
public:
    virtual ~JournalBattle() = default;
    // The current phase row records, or (a network host's battle row) the host
    // records for the client.
    virtual bool mayPost() const = 0;
    virtual void retireIed(Ied* ied) = 0;
};
extern JournalBattle* journalBattle;

// ---- Queues ----

// Gives a pooled record back to its pool, deletes any other.
struct RecordDisposer {
    void operator()(EventRecord* record) const;
};
using RecordPtr = std::unique_ptr<EventRecord, RecordDisposer>;
using RecordQueue = std::deque<RecordPtr>;

extern RecordQueue currentEventQueue;
extern RecordQueue carriedEventQueue;
// kNoFixedTime normally; the batch time while a network batch is written or read.
extern uint32_t journalFixedTime;
constexpr uint32_t kNoFixedTime = 0xFFFFFFFFu;
// The time up to which the journal is being replayed (effect records skip stale effects).
extern uint32_t replayClock;
// The largest time the 24-bit time field holds.
constexpr uint32_t kLargestRecordTime = 0xFFFFFFu;
// Most records one queue may hold on a stream. A saved turn holds what a
// one-minute phase of a large battle posts (some tens of thousands of
// records); a network batch holds the records of one frame. A longer queue is
// neither written nor read, so a small hostile queue of tiny records cannot
// ask for millions of objects.
constexpr uint32_t kMaxQueueRecords = 1u << 20;
constexpr uint32_t kMaxBatchRecords = 1u << 16;

using RecordReader = EventRecord* (*)(Stream&);

namespace EventJournal {

// Clears both queues and recreates the record pools, one block each.
void reset();
void clearCurrent();
void clearCarried();
// Merges, sorts and splits the queues at t (the end of a turn).
void carryOverAfter(uint32_t t);
// Disposes of the records from the front up to, not including, position.
void eraseThrough(size_t position);
uint32_t lastRecordTime();
// u32 count, then each record. Refuses (false, nothing written) when a record's
// time does not fit the 24-bit field while the fixed time is not set, or when
// the queue is longer than kMaxQueueRecords (kMaxBatchRecords for a batch).
bool writeCurrent(Stream& s);
bool writeCarried(Stream& s);
bool writeQueue(Stream& s, const RecordQueue& queue);
// Reads a queue and appends its records. The count is bounded by the bytes left
// and by kMaxQueueRecords (kMaxBatchRecords while the fixed time is set);
// reading stops at an unknown type, a record that does not read, or the end of
// the stream, and answers false (the records read before it stay appended).
bool readCurrent(Stream& s, bool clearFirst);
bool readCarried(Stream& s, bool clearFirst);
bool readQueue(Stream& s, RecordQueue& queue);
// The factory: a record of the type read from the stream, or null.
EventRecord* createRecord(Stream& s, int32_t type);

// The posting rule: a battle exists and its phase records (or a network host's battle row).
bool mayPost();
// Appends a record stamped with the game time by the caller.
void post(EventRecord* record);

// Record types: a reader per type 1..112 and, for the pooled types, the pool's
// record size. Answers the reader that was registered before (tests restore it).
RecordReader registerRecordType(int32_t type, RecordReader reader, uint32_t pooledSize = 0);
// The pool of a pooled type (null for other types or before the first reset).
FreeListPool* recordPool(int32_t type);

}  // namespace EventJournal

void* poolTake(FreeListPool* pool);
void poolGiveBack(FreeListPool* pool, void* element);

// A record of class T read from the stream (after its type byte), or null.
template <class T>
EventRecord* readRecordOf(Stream& s) {
    std::unique_ptr<T> record = std::make_unique<T>();
    if (!record->read(s)) return nullptr;
    return record.release();
}

// A record of class T from its pool (fromPool set), constructed.
template <class T>
T* takePooledRecord() {
    FreeListPool* pool = EventJournal::recordPool(T::kType);
    T* record = pool ? new (poolTake(pool)) T() : new T();
    record->fromPool = pool ? 1 : 0;
    return record;
}

// The recycle of a pooled record class: back onto its pool's free list without
// running its destructor (pooled classes own nothing).
template <class Base>
class PooledRecord : public Base {
public:
    bool recycle() override {
        if (!this->fromPool) return false;
        FreeListPool* pool = EventJournal::recordPool(this->type());
        if (!pool) return false;
        poolGiveBack(pool, this);
        return true;
    }
};
