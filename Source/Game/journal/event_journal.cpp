/*
 * Holds battle events as owned records in two queues and turns them into stream bytes and back. On
 * reading, the type byte picks a reader from a table; the reader builds the record, which then
 * takes its time and fields from the stream. Writing and reading must agree on journalFixedTime,
 * because no time is stored while it is set. Pools appear with reset(), which also empties both
 * queues; before it recordPool() answers null. Posting only appends, so time order comes from the
 * sort in carryOverAfter().
 */
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "journal/post_observer.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/hazard/hazard_records.h"
#include "journal/records/map/object_records.h"
#include "journal/records/map/structure_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/support/support_records.h"
#include "journal/records/sound/sound_cue_record.h"
#include "journal/records/unit/unit_records.h"
#include "journal/records/vehicle/vehicle_records.h"
#include "journal/records/weapon/grenade_records.h"
#include "journal/records/weapon/deployed_weapon_records.h"

#include <algorithm>

#include "core/block_pool.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "units/id_registry.h"

namespace {
constexpr int32_t kTypeCount = 113;  // types 1..112
// Defined before the queues so that it outlives them: records still queued at
// exit go back to their pools.
std::unique_ptr<FreeListPool> pools[kTypeCount];
}  // namespace

RecordQueue currentEventQueue;
RecordQueue carriedEventQueue;
uint32_t journalFixedTime = kNoFixedTime;
uint32_t replayClock = 0;
JournalBattle* journalBattle = nullptr;

namespace {

constexpr uint32_t kRecordsPerBlock = 512;

// A null reader makes createRecord() refuse the type; a pooledSize of 0 makes reset() leave it
// without a pool.
struct TypeEntry {
    RecordReader reader = nullptr;
    uint32_t pooledSize = 0;
};

// The types whose classes are built, registered once on first use.
TypeEntry* typeTable() {
    static TypeEntry table[kTypeCount];
    static bool filled = false;
    if (!filled) {
        // Set before the calls below, because registerRecordType() comes back through typeTable()
        // and would otherwise start the filling again.
        filled = true;
        table[IedRetiredRecord::kType].reader = readRecordOf<IedRetiredRecord>;
        table[TileTerrainRecord::kType].reader = readRecordOf<TileTerrainRecord>;
        table[TileRestoreRecord::kType].reader = readRecordOf<TileRestoreRecord>;
        table[CraterRecord::kType].reader = readRecordOf<CraterRecord>;
        table[LinearObstacleStateRecord::kType].reader = readRecordOf<LinearObstacleStateRecord>;
        table[TreeFallRecord::kType].reader = readRecordOf<TreeFallRecord>;
        registerSoldierRecords();
        registerUnitRecords();
        registerSoundCueRecord();
        registerStructureRecords();
        registerProjectileRecords();
        registerEffectRecords();
        registerHazardRecords();
        registerObjectRecords();
        registerSupportRecords();
        registerDeployedWeaponRecords();
        registerVehicleRecords();
        registerGrenadeRecords();
    }
    return table;
}

void disposeAll(RecordQueue& queue) { queue.clear(); }

}  // namespace

namespace {
// The 24-bit fields of the journal: u8 high byte, then u16 low half.
void writeU24(Stream& s, uint32_t v) {
    // 0x012345 becomes 0x01, then 0x2345. Bits above the 24th are dropped, which is why
    // writeQueue() refuses later times.
    writeU8(s, uint8_t(v >> 16));
    writeU16(s, uint16_t(v & 0xFFFF));
}
bool readU24(Stream& s, uint32_t& v) {
    uint8_t high = 0;
    uint16_t low = 0;
    if (!readU8(s, high) || !readU16(s, low)) return false;
    v = uint32_t(high) << 16 | low;
    return true;
}
}  // namespace

void* poolTake(FreeListPool* pool) { return pool->take(); }
void poolGiveBack(FreeListPool* pool, void* element) { pool->giveBack(element); }

void RecordDisposer::operator()(EventRecord* record) const {
    // A true recycle() means the memory is already back on the pool's free list, so delete must
    // not follow.
    if (record && !record->recycle()) delete record;
}

// ---- Records ----

void EventRecord::write(Stream& s) const {
    writeU8(s, type());
    writeTime(s);
    writeFields(s);
}

bool EventRecord::read(Stream& s) {
    // readRecordOf() builds the record with make_unique, so the disposer must delete it rather
    // than hand it to a pool.
    fromPool = 0;
    // The time must be set before readFields() runs: FoamRingRecord copies it there.
    return readTime(s) && readFields(s);
}

void EventRecord::writeTime(Stream& s) const {
    if (journalFixedTime != kNoFixedTime) return;
    writeU24(s, time);
}

bool EventRecord::readTime(Stream& s) {
    // Inside a batch the stream holds no time, so the version is not asked and the record takes
    // the batch time.
    if (journalFixedTime != kNoFixedTime) {
        time = journalFixedTime;
        return true;
    }
    if (battleEnv().loadedDataVersion() < 9) return readU32(s, time);
    return readU24(s, time);
}

void IdentifiedEventRecord::writeFields(Stream& s) const { writeU16(s, subjectId); }
bool IdentifiedEventRecord::readFields(Stream& s) { return readU16(s, subjectId); }

void writeCarriedState(Stream& s, const MemoryStream& state) {
    MemoryStream& own = const_cast<MemoryStream&>(state);
    s.writeSubStream(own);
    own.rewind();
}

bool readCarriedState(Stream& s, MemoryStream& state, uint32_t largest) {
    const uint32_t at = s.seek(0, kSeekCurrent);
    uint32_t length = 0;
    if (!readU32(s, length) || length > largest || length > s.remaining()) return false;
    // The length was only looked at: the position goes back because readSubStream() reads it
    // itself. The state is cleared after the checks, so a refused length leaves it as it was.
    s.seek(int32_t(at), kSeekStart);
    state.clear();
    if (!state.readSubStream(s, false)) return false;
    state.rewind();
    return true;
}

void SubStreamSyncRecord::writeFields(Stream& s) const {
    IdentifiedEventRecord::writeFields(s);
    writeCarriedState(s, record);
}

bool SubStreamSyncRecord::readFields(Stream& s) {
    return IdentifiedEventRecord::readFields(s) && readCarriedState(s, record, kLargestRecord);
}

void SubStreamSyncRecord::readInto(bool (*reader)(Stream&)) {
    if (!reader) return;
    // Seek, never rewind: a reader that stops early must not cut the record.
    record.seek(0, kSeekStart);
    reader(record);
    record.seek(0, kSeekStart);
}

void VehicleEventRecord::writeFields(Stream& s) const {
    // Id 300 goes out as 172 (44 with the top bit set), then 2. The two bytes hold 15 bits, so ids
    // up to 32767 come back unchanged.
    if (subjectId < 128) {
        writeU8(s, uint8_t(subjectId));
    } else {
        writeU8(s, uint8_t((subjectId & 0x7F) | 0x80));
        writeU8(s, uint8_t(subjectId >> 7));
    }
}

bool VehicleEventRecord::readFields(Stream& s) {
    if (battleEnv().loadedDataVersion() < 17) return readU16(s, subjectId);
    uint8_t first = 0;
    if (!readU8(s, first)) return false;
    if (!(first & 0x80)) {
        subjectId = first;
        return true;
    }
    uint8_t second = 0;
    if (!readU8(s, second)) return false;
    // 172 and 2 give 44 + 256 = 300.
    subjectId = uint16_t((first & 0x7F) | uint32_t(second) << 7);
    return true;
}

void VehicleMountEventRecord::writeFields(Stream& s) const {
    VehicleEventRecord::writeFields(s);
    writeU8(s, mountIndex);
}

bool VehicleMountEventRecord::readFields(Stream& s) {
    // The id must be read first: its length varies, and the mount byte starts where it ends.
    return VehicleEventRecord::readFields(s) && readU8(s, mountIndex);
}

void ProjectileEventRecord::writeFields(Stream& s) const { writeU24(s, subjectId); }

bool ProjectileEventRecord::readFields(Stream& s) {
    if (battleEnv().loadedDataVersion() < 9) return readU32(s, subjectId);
    return readU24(s, subjectId);
}

void IedRetiredRecord::apply(uint32_t, uint32_t) {
    // Id 0 is ignored, and an id the registry does not find is passed over, so a record without
    // its object has no effect.
    if (subjectId == 0 || !journalBattle) return;
    if (Ied* ied = iedRegistry.find(idFromWire(subjectId))) journalBattle->retireIed(ied);
}

// ---- Journal ----

namespace EventJournal {

RecordReader registerRecordType(int32_t type, RecordReader reader, uint32_t pooledSize) {
    if (type < 1 || type >= kTypeCount) return nullptr;
    TypeEntry& entry = typeTable()[type];
    // Both fields are replaced: registering without a size sets it to 0, which drops the type's
    // pool at the next reset(). A null answer can also mean that the type was out of range.
    RecordReader before = entry.reader;
    entry.reader = reader;
    entry.pooledSize = pooledSize;
    return before;
}

FreeListPool* recordPool(int32_t type) {
    if (type < 1 || type >= kTypeCount) return nullptr;
    return pools[type].get();
}

void reset() {
    // The queues go first: pooled records must return to their pools before the pools are
    // destroyed below.
    disposeAll(currentEventQueue);
    disposeAll(carriedEventQueue);
    const TypeEntry* table = typeTable();
    for (int32_t t = 1; t < kTypeCount; ++t) {
        pools[t].reset();
        if (table[t].pooledSize)
            pools[t] = std::make_unique<FreeListPool>(kRecordsPerBlock, table[t].pooledSize, 1);
    }
}

void clearCurrent() { disposeAll(currentEventQueue); }
void clearCarried() { disposeAll(carriedEventQueue); }

void carryOverAfter(uint32_t t) {
    auto byTime = [](const RecordPtr& a, const RecordPtr& b) { return a->time < b->time; };
    const uint32_t mode = battleEnv().playMode();
    if (mode == 0 || mode == 4) {
        // In these two modes nothing moves between the queues; the current one is only sorted.
        std::stable_sort(currentEventQueue.begin(), currentEventQueue.end(), byTime);
        return;
    }
    // Carried records join behind the current ones, so at equal times the stable sort keeps the
    // current ones first.
    for (RecordPtr& r : carriedEventQueue) currentEventQueue.push_back(std::move(r));
    carriedEventQueue.clear();
    std::stable_sort(currentEventQueue.begin(), currentEventQueue.end(), byTime);
    RecordQueue kept;
    for (RecordPtr& r : currentEventQueue) {
        // With t = 60000, a record at 60500 that carries over moves to the carried queue, while
        // one at 60800 that does not stays and is stamped 60000 below.
        if (r->time > t && r->carriesOver())
            carriedEventQueue.push_back(std::move(r));
        else
            kept.push_back(std::move(r));
    }
    currentEventQueue.swap(kept);
    // The kept records are sorted, so the late ones sit at the back and the walk can stop at the
    // first time not above t. Pulling them to t keeps the order.
    for (auto it = currentEventQueue.rbegin(); it != currentEventQueue.rend() && (*it)->time > t; ++it)
        (*it)->time = t;
}

void eraseThrough(size_t position) {
    position = std::min(position, currentEventQueue.size());
    currentEventQueue.erase(currentEventQueue.begin(), currentEventQueue.begin() + position);
}

// This is the latest time only while the queue is sorted.
uint32_t lastRecordTime() { return currentEventQueue.empty() ? 0 : currentEventQueue.back()->time; }

namespace {

// The longest queue a stream may carry: a network batch (written and read with
// the fixed batch time) is bounded tighter than a saved queue.
size_t queueLimit() { return journalFixedTime == kNoFixedTime ? kMaxQueueRecords : kMaxBatchRecords; }

}  // namespace

bool writeQueue(Stream& s, const RecordQueue& queue) {
    // Both checks must stay ahead of the first write, or a refusal would leave part of a queue in
    // the stream.
    if (queue.size() > queueLimit()) return false;
    // The time field has 24 bits: a later record cannot be written truthfully.
    if (journalFixedTime == kNoFixedTime)
        for (const RecordPtr& r : queue)
            if (r->time > kLargestRecordTime) return false;
    writeU32(s, uint32_t(queue.size()));
    for (const RecordPtr& r : queue) r->write(s);
    return true;
}

bool writeCurrent(Stream& s) { return writeQueue(s, currentEventQueue); }
bool writeCarried(Stream& s) { return writeQueue(s, carriedEventQueue); }

EventRecord* createRecord(Stream& s, int32_t type) {
    if (type < 1 || type >= kTypeCount) return nullptr;
    RecordReader reader = typeTable()[type].reader;
    return reader ? reader(s) : nullptr;
}

bool readQueue(Stream& s, RecordQueue& queue) {
    uint32_t raw = 0;
    if (!readU32(s, raw)) return false;
    // Read as signed: 0 and a count with the top bit set, such as 0xFFFFFFFF (-1), leave the queue
    // as it is and answer true.
    const int32_t count = int32_t(raw);
    if (count <= 0) return true;
    if (uint32_t(count) > queueLimit()) return false;
    // Every record takes at least its type byte.
    if (uint32_t(count) > s.remaining()) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t typeByte = 0;
        if (!readU8(s, typeByte)) return false;
        // Bytes from 128 up turn negative, 200 into -56, and createRecord() refuses them.
        EventRecord* record = createRecord(s, int32_t(int8_t(typeByte)));
        if (!record) return false;
        queue.push_back(RecordPtr(record));
    }
    return true;
}

bool readCurrent(Stream& s, bool clearFirst) {
    if (clearFirst) clearCurrent();
    return readQueue(s, currentEventQueue);
}

bool readCarried(Stream& s, bool clearFirst) {
    if (clearFirst) clearCarried();
    return readQueue(s, carriedEventQueue);
}

bool mayPost() { return journalBattle && journalBattle->mayPost(); }

namespace {
PostObserver postObserver = nullptr;
}  // namespace

void observePosts(PostObserver observer) { postObserver = observer; }

void post(EventRecord* record) {
    // The observer sees the record before it is queued. From the next line on the queue owns it,
    // so the caller must not delete it.
    if (postObserver && record) postObserver(*record);
    currentEventQueue.push_back(RecordPtr(record));
}

}  // namespace EventJournal
