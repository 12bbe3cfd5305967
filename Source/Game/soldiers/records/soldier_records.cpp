// The soldier's two records: the saved-game record that rebuilds him, and the
// replicated state record that moves an existing soldier on the other computer
// of a network game and inside journal records.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "soldiers/figure/uniform_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit_environment.h"
#include "units/unit.h"

// The first two parts of a saved record, held until the base classes are built. They lie in the
// stream ahead of the data GameEntity and the combatant part read for themselves, so they must be
// taken out before any base constructor runs. A failed read travels on in ok, because construction
// goes on regardless.
struct Soldier::LoadedHead {
    FormationTag tag;
    FigureMotionState motion;
    bool ok = true;
};

namespace {

// Stored for a move point without a building or bridge. readSavedBody narrows the value to
// int16_t, which turns 65535 back into the negative index -1.
constexpr uint16_t kNoListIndex = 65535;

// The motion state is read only after the tag succeeded; after a failure the remaining members
// keep their defaults.
Soldier::LoadedHead readSoldierHead(Stream& s, uint32_t version) {
    Soldier::LoadedHead head;
    head.ok = head.tag.read(s, version) && head.motion.read(s);
    return head;
}

// Remaining time of a running timer and its period.
void writeTimerRemaining(Stream& s, const PeriodicTimer& t) {
    const uint32_t now = periodicTimerNow();
    // The signed view of the difference keeps the test right when the millisecond clock wraps: due
    // 5 with now 4294967290 gives 11, still running. A timer that is disabled, has no period or is
    // already due is stored with 0 remaining.
    const bool running = t.enabled && t.periodMs != 0 && int32_t(t.dueMs - now) > 0;
    writeU32(s, running ? t.dueMs - now : 0);
    writeU32(s, t.periodMs);
}

bool readTimerRemaining(Stream& s, PeriodicTimer& t) {
    uint32_t remaining = 0, period = 0;
    if (!readU32(s, remaining) || !readU32(s, period)) return false;
    const uint32_t now = periodicTimerNow();
    t.periodMs = period;
    // Due times belong to the clock of the running session, so only the remaining time is stored
    // and added to the present: 300 left at now 5000 gives a due time of 5300. The enabled flag is
    // not part of the record and stays as the caller has it.
    t.dueMs = now + remaining;
    t.startMs = now - period;
    return true;
}

void writeVec3(Stream& s, const Vec3& v) {
    writeF32(s, v.x);
    writeF32(s, v.y);
    writeF32(s, v.z);
}

bool readVec3(Stream& s, Vec3& v) { return readF32(s, v.x) && readF32(s, v.y) && readF32(s, v.z); }

// A count whose elements of `bytesEach` must all still be in the stream.
bool countFits(Stream& s, uint32_t count, uint32_t bytesEach, uint32_t limit) {
    // Callers test a count here before they resize anything, so a damaged count cannot demand a
    // huge allocation. The product is formed in 64 bits so that it cannot wrap. Three elements of
    // 2 bytes need 6 bytes, so with 5 left the count is refused.
    return count <= limit && uint64_t(count) * bytesEach <= s.remaining();
}

// Writes a 16-bit count and then one 16-bit id for each element, with idOf turning the pointer
// into its id. Count and loop stop at the same 65535, so a longer list is cut short but the reader
// stays in step.
template <class T, class IdOf>
void writeIdList16(Stream& s, const std::vector<T*>& list, IdOf idOf) {
    writeU16(s, uint16_t(std::min<size_t>(list.size(), 65535)));
    for (size_t i = 0; i < list.size() && i < 65535; ++i) writeU16(s, uint16_t(idOf(list[i])));
}

// Delivers bare ids; the caller turns them into pointers. The limit cannot be exceeded by a 16-bit
// count, so the test that matters here is whether the bytes are there. On failure the list may be
// partly filled.
bool readIdList16(Stream& s, std::vector<uint16_t>& out) {
    uint16_t n = 0;
    if (!readU16(s, n) || !countFits(s, n, 2, 65535)) return false;
    out.resize(n);
    for (uint16_t& id : out)
        if (!readU16(s, id)) return false;
    return true;
}

void writeGear(Stream& s, const SoldierGear& g) {
    // Each byte of gearFlags shrinks to one bit, lowest byte first: 0x00010100 is written as 0, 1,
    // 1, 0. Only zero or nonzero survives, so a byte of 0x80 comes back as 0x01.
    for (int i = 0; i < 4; ++i) s.writeBits(((g.gearFlags >> (8 * i)) & 0xFF) != 0 ? 1 : 0, 1);
    s.flushBits(1);
    writeU32(s, g.visionDevice);
    s.write(g.equipmentFlags, 4);
    writeU8(s, g.singleFlag);
    s.write(g.extra, 3);
    writeI32(s, g.count);
    writeI32(s, g.counter);
}

// Mirrors writeGear field by field. The byte with the four flag bits has to be loaded before
// readBits can deliver them.
bool readGear(Stream& s, SoldierGear& g) {
    if (!s.loadBits(1)) return false;
    g.gearFlags = 0;
    for (int i = 0; i < 4; ++i) g.gearFlags |= s.readBits(1) << (8 * i);
    return readU32(s, g.visionDevice) && s.read(g.equipmentFlags, 4) == 4 && readU8(s, g.singleFlag) &&
           s.read(g.extra, 3) == 3 && readI32(s, g.count) && readI32(s, g.counter);
}

// In the records 0 stands for no soldier, so both a null pointer and a soldier without an id
// become 0; findSoldierById turns 0 back into null without a lookup.
uint32_t soldierIdOf(const Soldier* s) { return s && s->id != kNoId ? uint32_t(s->id) : 0; }
uint32_t unitIdOf(const Unit* u) { return u && u->id != kNoId ? uint32_t(u->id) : 0; }

Soldier* findSoldierById(uint32_t id) { return id == 0 ? nullptr : soldierRegistry.find(id); }
// Teams are looked up in the registry of all units, and the unit found is then narrowed with
// asTeam().
Team* findTeamById(uint32_t id) {
    Unit* u = id == 0 ? nullptr : unitRegistry.find(id);
    return u ? u->asTeam() : nullptr;
}

}  // namespace

// ---- Saved-game record ----

void Soldier::writeSaved(Stream& s) const {
    // The order of the writes is the format, and nothing in the stream names a field. Each change
    // here needs the same change in the loading constructor and readSavedBody, guarded by a
    // version test so that older saves still load.
    const SoldierWorld& world = soldierWorld();
    tag.write(s);
    writeMotionState(s);
    GameEntity::write(s);
    Combatant::write(s);
    GameTimer::write(s);
    writeU32(s, id == kNoId ? 0u : uint32_t(id));
    WorldObject::save(s);
    writeU32(s, carrier ? world.carrierVehicleId(carrier) : 0u);
    // This bit and the next announce optional words further down: the time out of action and the
    // aided soldier's id are written only when their bit is set. The reader keeps both bits until
    // it gets there.
    s.writeBits(timeOutOfAction != 0, 1);
    s.writeBits(aidedSoldier != nullptr, 1);
    s.writeBits(fallenFlag, 1);
    s.writeBits(recoilPending, 1);
    s.writeBits(aimFailed, 1);
    s.writeBits(flagC, 1);
    s.writeBits(animationSetStale, 1);
    s.writeBits(fitness, 3);
    s.writeBits(level, 4);
    s.writeBits(motivation, 4);
    s.writeBits(woundLevel, 3);
    s.writeBits(attackMeans, 3);
    s.writeBits(posture, 2);
    s.writeBits(previousPosture, 2);
    s.writeBits(followUpAction, 5);
    // The offsets make signed values fit unsigned bit fields. Seat -1 is stored as 0, and five
    // bits reach up to seat 30; leadership -2 to 2 is stored as 2 to 6 in three bits.
    s.writeBits(uint32_t(seatIndex + 1), 5);
    s.writeBits(uint32_t(leadership + 4), 3);
    s.writeBits(uint32_t(rank), 5);
    // The fields since the first flag add up to 46 bits, which fill 6 bytes with two bits to
    // spare. A new field wider than that needs a larger number here and in the loadBits call of
    // readSavedBody.
    s.flushBits(6);
    writeU8(s, uint8_t(crewRole));
    writeU8(s, uint8_t(pendingState));
    writeU16(s, uint16_t(world.soldierTypeId(soldierType)));
    writeU16(s, uint16_t(world.kitId(kitRow)));
    writeU16(s, uint16_t(positionRoomId));
    writeU16(s, uint16_t(burstStartRounds));
    writeU16(s, uint16_t(appearanceSeed));
    writeI32(s, shockPoints);
    writeI32(s, fatigue);
    writeU32(s, lastFireTime);
    writeU32(s, burstStartTime);
    writeU32(s, positionReviewTime);
    writeU32(s, moveStartTime);
    // A reserved word; the loader reads it to keep its place and drops it.
    writeU32(s, 0);
    writeF32(s, rangeFactor);
    writeF32(s, wobbleFactor);
    writeF32(s, dispersionAngle);
    s.writeString(name);
    writeU16(s, uint16_t(world.uniformId(uniformRow)));
    s.writeStringList(variantTags);
    writeU32(s, soldierIdOf(servedSoldier));
    writeU32(s, unitIdOf(team));
    writeU32(s, unitIdOf(firstTeam));
    writeU32(s, world.weaponId(lastFiredWeapon));
    writeU32(s, world.grenadeId(heldItem));
    writeU32(s, world.weaponId(primaryWeapon));
    writeU32(s, world.weaponId(secondaryWeapon));
    writeU32(s, world.weaponId(thirdWeapon));
    if (timeOutOfAction != 0) writeU32(s, timeOutOfAction);
    if (aidedSoldier) writeU32(s, soldierIdOf(aidedSoldier));
    writeTimerRemaining(s, actionTimer);
    writeTimerRemaining(s, moveTimer);
    writeVec3(s, destination);
    writeVec3(s, aimPoint);
    writeF32(s, dispersionRotation.x);
    writeF32(s, dispersionRotation.y);
    writeF32(s, dispersionRotation.z);
    writeF32(s, dispersionRotation.w);
    target.write(s, kSavedLayoutVersion);
    // A target of kTargetNothing or above has no ammunition type or score. The loader repeats this
    // test on the kind it has just read, so the condition must be the same on both sides.
    if (target.kind < kTargetNothing) {
        writeU16(s, uint16_t(targetAmmoType));
        writeF32(s, engagementScore);
    }
    ammunition.write(s);
    writeGear(s, gear);
    animation.write(s, groundMap);
    writeU16(s, uint16_t(std::min<size_t>(firePlan.size(), 65535)));
    // Each burst size is cut to one byte and read back as signed, so only -128 to 127 survive: -1
    // is stored as 255 and returns as -1.
    for (size_t i = 0; i < firePlan.size() && i < 65535; ++i) writeU8(s, uint8_t(firePlan[i]));
    for (const std::vector<uint32_t>* cells : {&routeCells, &routeCellsAlt}) {
        writeU16(s, uint16_t(std::min<size_t>(cells->size(), 65535)));
        for (size_t i = 0; i < cells->size() && i < 65535; ++i) writeU32(s, (*cells)[i]);
    }
    writeU32(s, uint32_t(moveQueue.size()));
    for (const MovePoint& m : moveQueue) {
        writeVec3(s, m.point);
        const int32_t b = world.buildingIndex(m.building), r = world.bridgeIndex(m.bridge);
        writeU16(s, b < 0 ? kNoListIndex : uint16_t(b));
        writeU16(s, r < 0 ? kNoListIndex : uint16_t(r));
    }
    writeU32(s, uint32_t(shotHistory.size()));
    for (const ShotRecord& shot : shotHistory) {
        writeVec3(s, shot.from);
        writeVec3(s, shot.at);
        writeF32(s, shot.factor);
    }
    writeIdList16(s, items, [&](const Grenade* g) { return world.grenadeId(g); });
    writeIdList16(s, grenades, [&](const Grenade* g) { return world.grenadeId(g); });
    writeIdList16(s, carriedItems, [&](const CarriedItem* c) { return world.carriedItemId(c); });
    writeU8(s, engagementPending);
    writeU32(s, soldierIdOf(lastTargetSoldier));
    writeU32(s, lastMoveTime);
    writeU32(s, uint32_t(attachments.size()));
    // An attachment is saved as its equipment id alone; loading builds a new FigureAttachment from
    // the matching row.
    for (const auto& a : attachments) writeU16(s, uint16_t(world.equipmentId(a->equipmentRow)));
    s.writeZeros(kReservedTailBytes);
}

// Reading the head as an argument makes it happen before the target constructor starts, and thus
// before the base classes read from the same stream.
Soldier::Soldier(Stream& s, uint32_t dataVersion) : Soldier(readSoldierHead(s, dataVersion), s, dataVersion) {}

Soldier::Soldier(LoadedHead head, Stream& s, uint32_t dataVersion)
    : SkinnedFigure(soldierWorld().groundMap(), std::string()),
      GameEntity(s, dataVersion),
      SoldierCombatantPart(CombatantKind::Soldier, s, dataVersion),
      GameTimer(kRoutePriority),
      SoldierIdHandle(soldierRegistry),
      tag(head.tag) {
    motion = head.motion;
    loadedFromSave = 1;
    // The timers written by writeSaved itself are actionTimer and moveTimer, so these four get
    // their periods from the constants.
    idleTimer.periodMs = kSoldierIdlePeriodMs;
    scanTimer.periodMs = kSoldierScanPeriodMs;
    contactTimer.periodMs = kSoldierContactPeriodMs;
    weaponSwapTimer.periodMs = kSoldierWeaponSwapPeriodMs;
    // The order of the operands is the order of the data: GameTimer's part follows the two base
    // parts, and the body comes last. Since a constructor returns nothing, the outcome is left in
    // savedRecordComplete; the first incomplete part stops all further reading.
    savedRecordComplete = head.ok && entityRecordComplete && Combatant::recordComplete && GameTimer::read(s, dataVersion) &&
                          readSavedBody(s, dataVersion);
    if (!savedRecordComplete) storedLinks.reset();
}

// Reads what writeSaved put after the base class parts. Plain values go straight into the soldier,
// while references to other objects are gathered as ids in links for resolveIds. On failure the
// fields read so far stay changed, but no links are handed over.
bool Soldier::readSavedBody(Stream& s, uint32_t version) {
    SoldierWorld& world = soldierWorld();
    auto links = std::make_unique<SoldierStoredLinks>();
    uint32_t storedId = 0;
    if (!readU32(s, storedId)) return false;
    adopt(storedId, this);
    // If adopt() leaves him without an id, a fresh one is requested here.
    if (id == kNoId) issue(this);
    if (!WorldObject::load(s) || !readU32(s, links->carrierVehicle) || !s.loadBits(6)) return false;
    const bool hasOutOfAction = s.readBits(1) != 0;
    const bool hasAided = s.readBits(1) != 0;
    fallenFlag = uint8_t(s.readBits(1));
    recoilPending = uint8_t(s.readBits(1));
    aimFailed = uint8_t(s.readBits(1));
    flagC = uint8_t(s.readBits(1));
    animationSetStale = uint8_t(s.readBits(1));
    // Values the tables index are kept inside them.
    fitness = std::min<uint32_t>(s.readBits(3), 2);
    // Four bits can hold up to 15, more than there are levels, so a larger number becomes the last
    // level. The neighbouring fields are capped in the same way.
    level = std::min<uint32_t>(s.readBits(4), kSoldierLevelCount - 1);
    motivation = std::min<uint32_t>(s.readBits(4), 5);
    woundLevel = std::min<uint32_t>(s.readBits(3), 3);
    attackMeans = std::min<uint32_t>(s.readBits(3), 3);
    posture = std::min<uint32_t>(s.readBits(2), 2);
    previousPosture = std::min<uint32_t>(s.readBits(2), 2);
    followUpAction = std::min<uint32_t>(s.readBits(5), 7);
    seatIndex = int8_t(int32_t(s.readBits(5)) - 1);
    // Three bits give -4 to 3 after the offset, so a stored 7 becomes 3 and is cut to 2.
    leadership = std::clamp(int32_t(s.readBits(3)) - 4, -2, 2);
    // An unknown rank (-1) is stored as all ones.
    const uint32_t storedRank = s.readBits(5);
    // Records older than kRankVersion have no valid rank here, though the five bits are consumed
    // all the same. resolveIds fills in an unknown rank once the team is known.
    rank = version >= kRankVersion && storedRank != 31 ? int32_t(storedRank) : kUnknownRank;
    uint8_t role8 = 0, pending8 = 0;
    uint16_t typeId = 0, kitIdValue = 0, room = 0, burst = 0, seed = 0, uniformIdValue = 0;
    uint32_t reserved = 0;
    int32_t fatigueRead = 0;
    if (!readU8(s, role8) || !readU8(s, pending8) || !readU16(s, typeId) || !readU16(s, kitIdValue) ||
        !readU16(s, room) || !readU16(s, burst) || !readU16(s, seed) || !readI32(s, shockPoints) ||
        !readI32(s, fatigueRead) || !readU32(s, lastFireTime) || !readU32(s, burstStartTime) ||
        !readU32(s, positionReviewTime) || !readU32(s, moveStartTime) || !readU32(s, reserved) ||
        !readF32(s, rangeFactor) || !readF32(s, wobbleFactor) || !readF32(s, dispersionAngle) || !s.readString(name))
        return false;
    crewRole = role8;
    // A pending state of 100 or more is replaced by 1; readState applies the same rule.
    pendingState = pending8 < 100 ? pending8 : 1;
    soldierType = world.soldierTypeRowOfId(typeId);
    kitRow = world.kitRowOfId(kitIdValue);
    positionRoomId = room;
    // The sign is restored through int16_t: a stored 65535 means -1.
    burstStartRounds = int16_t(burst);
    appearanceSeed = std::min<uint32_t>(seed, kMaxAppearanceSeed);
    // Kept only once the record has read this far: a record cut short later
    // leaves the soldier's own value, never one no soldier can have.
    if (fatigueRead < 0) return refuseRecord("a soldier's fatigue is negative");
    fatigue = fatigueRead;
    // The version tests are nested because the variant tags came after the uniform id. A record
    // without a uniform id gets its uniform chosen from soldier type, force and branch, which
    // therefore have to be read by now.
    if (version >= kUniformVersion) {
        if (!readU16(s, uniformIdValue)) return false;
        uniformRow = world.uniformRowOfId(uniformIdValue);
        if (version >= kVariantTagsVersion) {
            std::vector<std::string> tags;
            if (!s.readStringList(tags)) return false;
            // Tags choose resource files: only the known ones are taken.
            for (std::string& t : tags)
                if (world.isKnownVariantTag(t)) variantTags.push_back(std::move(t));
        }
    } else {
        uniformRow = world.chooseUniformAgain(soldierType, tag.force, tag.branch);
    }
    if (!readU32(s, links->servedSoldier) || !readU32(s, links->team) || !readU32(s, links->firstTeam) ||
        !readU32(s, links->lastFiredWeapon) || !readU32(s, links->heldItem) || !readU32(s, links->weapons[0]) ||
        !readU32(s, links->weapons[1]) || !readU32(s, links->weapons[2]))
        return false;
    if (hasOutOfAction && !readU32(s, timeOutOfAction)) return false;
    // The missing word means zero, so a record without the bit also clears the field.
    if (!hasOutOfAction) timeOutOfAction = 0;
    if (hasAided && !readU32(s, links->aidedSoldier)) return false;
    if (!readTimerRemaining(s, actionTimer)) return false;
    if (version >= kMoveTimerVersion) {
        if (!readTimerRemaining(s, moveTimer)) return false;
    } else {
        // Older records hold a single timer, so the move timer starts as a copy of the action
        // timer.
        moveTimer = actionTimer;
    }
    if (!readVec3(s, destination) || !readVec3(s, aimPoint) || !readF32(s, dispersionRotation.x) ||
        !readF32(s, dispersionRotation.y) || !readF32(s, dispersionRotation.z) || !readF32(s, dispersionRotation.w))
        return false;
    if (target.read(s, version, false) != TargetReadResult::Ok) return false;
    if (target.kind < kTargetNothing) {
        uint16_t ammo = 0;
        if (!readU16(s, ammo) || !readF32(s, engagementScore)) return false;
        targetAmmoType = ammo;
    }
    if (!ammunition.read(s) || !readGear(s, gear)) return false;
    if (animation.read(s, version, groundMap) != AnimationReadResult::Ok) return false;
    uint16_t n16 = 0;
    if (!readU16(s, n16) || !countFits(s, n16, 1, 65535)) return false;
    firePlan.resize(n16);
    for (int32_t& burstSize : firePlan) {
        uint8_t b = 0;
        if (!readU8(s, b)) return false;
        // Going through int8_t restores negative sizes; a direct assignment would turn a stored
        // 255 into 255 instead of -1.
        burstSize = int8_t(b);
    }
    for (std::vector<uint32_t>* cells : {&routeCells, &routeCellsAlt}) {
        if (!readU16(s, n16) || !countFits(s, n16, 4, 65535)) return false;
        cells->resize(n16);
        for (uint32_t& c : *cells)
            if (!readU32(s, c)) return false;
    }
    uint32_t n32 = 0;
    // A move point takes 16 bytes: three floats and two 16-bit indices.
    if (!readU32(s, n32) || !countFits(s, n32, 16, kMaxMovePoints)) return false;
    moveQueue.resize(n32);
    links->movePoints.resize(n32);
    for (uint32_t i = 0; i < n32; ++i) {
        uint16_t b = 0, r = 0;
        if (!readVec3(s, moveQueue[i].point) || !readU16(s, b) || !readU16(s, r)) return false;
        // Only the indices are noted here; resolveIds pairs them with moveQueue by position, so
        // both lists get the same length.
        links->movePoints[i] = {int16_t(b), int16_t(r)};
    }
    // A shot takes 28 bytes: two points of 12 and a factor of 4.
    if (!readU32(s, n32) || !countFits(s, n32, 28, 1u << 20)) return false;
    shotHistory.clear();
    // All stored shots are read even when there are more than the history keeps, since the fields
    // behind them can be reached only by reading past them.
    for (uint32_t i = 0; i < n32; ++i) {
        ShotRecord shot;
        if (!readVec3(s, shot.from) || !readVec3(s, shot.at) || !readF32(s, shot.factor)) return false;
        shotHistory.push_back(shot);
        // Only the newest shots are kept.
        if (shotHistory.size() > kMaxShotHistory) shotHistory.pop_front();
    }
    if (!readIdList16(s, links->items) || !readIdList16(s, links->grenades) ||
        !readIdList16(s, links->carriedItems) || !readU8(s, engagementPending) ||
        !readU32(s, links->lastTargetSoldier) || !readU32(s, lastMoveTime))
        return false;
    // The comparison is strict, unlike the other version tests: a record of exactly
    // kAttachmentsAfterVersion has no attachments.
    if (version > kAttachmentsAfterVersion) {
        if (!readU32(s, n32) || !countFits(s, n32, 2, kMaxAttachments)) return false;
        for (uint32_t i = 0; i < n32; ++i) {
            uint16_t e = 0;
            if (!readU16(s, e)) return false;
            attachments.push_back(std::make_unique<FigureAttachment>(world.equipmentRowOfId(e)));
        }
    }
    // The reserved bytes are checked before they are skipped, so a record that ends inside them
    // counts as incomplete.
    if (s.remaining() < kReservedTailBytes) return false;
    s.seek(int32_t(kReservedTailBytes), kSeekCurrent);
    // The links are handed over only after the last check. That way resolveIds never works from a
    // half-read set.
    storedLinks = std::move(links);
    return true;
}

// The second half of loading: it turns the stored ids into pointers, so the soldiers, units and
// items they name must be registered first, or the links come out null. The ids are discarded at
// the end, so a further call does only the GameEntity part.
void Soldier::resolveIds() {
    SoldierWorld& world = soldierWorld();
    GameEntity::resolveIds();
    if (!storedLinks) return;
    const SoldierStoredLinks& l = *storedLinks;
    carrier = l.carrierVehicle == 0 ? nullptr : world.carrierOfVehicleId(l.carrierVehicle);
    servedSoldier = findSoldierById(l.servedSoldier);
    lastTargetSoldier = findSoldierById(l.lastTargetSoldier);
    aidedSoldier = findSoldierById(l.aidedSoldier);
    team = findTeamById(l.team);
    firstTeam = findTeamById(l.firstTeam);
    lastFiredWeapon = l.lastFiredWeapon ? world.findWeapon(l.lastFiredWeapon) : nullptr;
    primaryWeapon = l.weapons[0] ? world.findWeapon(l.weapons[0]) : nullptr;
    secondaryWeapon = l.weapons[1] ? world.findWeapon(l.weapons[1]) : nullptr;
    thirdWeapon = l.weapons[2] ? world.findWeapon(l.weapons[2]) : nullptr;
    heldItem = l.heldItem ? world.findGrenade(l.heldItem) : nullptr;
    items.clear();
    grenades.clear();
    carriedItems.clear();
    // An id of 0 or one that finds nothing is skipped, so the lists hold no null pointers but may
    // be shorter than they were when saved.
    for (uint16_t i : l.items)
        if (Grenade* g = i ? world.findGrenade(i) : nullptr) items.push_back(g);
    for (uint16_t i : l.grenades)
        if (Grenade* g = i ? world.findGrenade(i) : nullptr) grenades.push_back(g);
    for (uint16_t i : l.carriedItems)
        if (CarriedItem* c = i ? world.findCarriedItem(i) : nullptr) carriedItems.push_back(c);
    for (size_t i = 0; i < moveQueue.size() && i < l.movePoints.size(); ++i) {
        moveQueue[i].building = world.buildingOfIndex(l.movePoints[i].building);
        moveQueue[i].bridge = world.bridgeOfIndex(l.movePoints[i].bridge);
    }
    world.resolveTarget(target);
    // This has to follow the team lookup above, because the rank comes from his slot in the team.
    // Without a team he gets rank 5.
    if (rank == kUnknownRank) rank = team ? world.teamSlotRank(*team, number) : 5;
    storedLinks.reset();
    // A man read from a saved game has no figure yet: the model of his uniform
    // (its variant from his appearance seed, so that it needs no draw), dressed
    // with his textures and attachments. Without it nothing of him is drawn.
    // What he saved of his figure's state stays as read.
    if (mesh.lods.empty()) {
        // The last three digits of the seed become a fraction from 0 to 0.999: seed 12345 gives
        // 0.345. The same seed thus yields the same number after each load.
        reloadModel(world.groundMap(), figureModelName(uniformRow, float(appearanceSeed % 1000u) / 1000.0f));
        dressFigure();
    }
}

// ---- Replicated state record ----

void Soldier::writeState(Stream& s) const {
    const SoldierWorld& world = soldierWorld();
    // The id comes first because readStateById needs it to find the soldier; readState starts with
    // the field after it.
    writeU16(s, idToWire(id));
    writeSync(s);
    writeU8(s, uint8_t(posture));
    writeU8(s, uint8_t(woundLevel));
    writeU16(s, team ? idToWire(static_cast<const Unit*>(team)->id) : 0);
    writeF32(s, heading());
    writeVec3(s, WorldObject::position);
    writeU16(s, uint16_t(carrier ? world.carrierVehicleId(carrier) : 0));
    writeU32(s, timeOutOfAction);
    // The record does not say which of the two layouts follows, so writer and reader must be in
    // the same play mode. The network layout is the shorter one at this point: it carries one
    // weapon with a 16-bit id, and no motion state or animation.
    if (world.playMode() != 4) {
        writeMotionState(s);
        animation.write(s, groundMap);
        writeU32(s, world.weaponId(primaryWeapon));
        writeU32(s, world.weaponId(secondaryWeapon));
        writeU32(s, world.weaponId(thirdWeapon));
        ammunition.write(s);
        writeI32(s, fatigue);
    } else {
        writeU8(s, uint8_t(pendingState));
        writeI32(s, fatigue);
        writeU16(s, uint16_t(world.weaponId(primaryWeapon)));
        ammunition.write(s);
        writeIdList16(s, grenades, [&](const Grenade* g) { return world.grenadeId(g); });
    }
}

// Updates a soldier who already exists, from the field behind his id. It works in three steps:
// read all, check the values, then assign. False therefore means that he is unchanged, though the
// stream has moved on.
bool Soldier::readState(Stream& s, uint32_t version) {
    SoldierWorld& world = soldierWorld();
    // Everything is read into a scratch copy first: a record cut short changes nothing.
    struct Scratch {
        uint8_t posture = 0, wound = 0, pending = 1;
        uint16_t teamId = 0, carrierId = 0, primaryId = 0;
        float heading = 0.0f;
        Vec3 position;
        uint32_t outOfAction = 0;
        FigureMotionState motion;
        AnimationRequest animation;
        uint32_t weapons[3] = {};
        AmmoTally ammunition;
        int32_t fatigue = 0;
        std::vector<uint16_t> grenades;
    } r;
    // The entity's sync part, as GameEntity::writeSync wrote it.
    const bool entityNetwork = unitEnv().playMode() == 4;  // a network game
    uint8_t activeByte = 0, stateByte = 0;
    EntityOrder order;
    bool ok = readU8(s, activeByte);
    // Only a truncated order ends the read; with other results the order is taken as order.read
    // left it.
    if (ok && entityNetwork) ok = readU8(s, stateByte) && order.read(s, version) != OrderReadResult::Truncated;
    ok = ok && readU8(s, r.posture) && readU8(s, r.wound) && readU16(s, r.teamId) && readF32(s, r.heading) &&
              readVec3(s, r.position);
    // Records before version 5 lack these two fields, and the same test below keeps his present
    // carrier and time out of action.
    if (ok && version >= 5) ok = readU16(s, r.carrierId) && readU32(s, r.outOfAction);
    const bool network = world.playMode() == 4;
    if (ok && !network) {
        ok = r.motion.read(s) && r.animation.read(s, version, groundMap) == AnimationReadResult::Ok;
        if (ok && version >= 29)
            ok = readU32(s, r.weapons[0]) && readU32(s, r.weapons[1]) && readU32(s, r.weapons[2]) &&
                 r.ammunition.read(s);
        // Versions 29 and 30 carry weapons but no fatigue. The scratch value then stays 0, passes
        // the check below and is not assigned.
        if (ok && version >= 31) ok = readI32(s, r.fatigue);
    } else if (ok) {
        ok = readU8(s, r.pending) && readI32(s, r.fatigue) && readU16(s, r.primaryId) && r.ammunition.read(s) &&
             readIdList16(s, r.grenades);
    }
    if (!ok) return false;
    // Any four bytes can be read as a float, including NaN and infinity, so a complete record
    // still needs these checks. They stand before the first assignment to keep a refusal free of
    // side effects.
    if (!std::isfinite(r.heading)) return refuseRecord("a soldier's heading is no number");
    if (!isWorldPosition(r.position)) return refuseRecord("a soldier's position lies outside the world");
    if (r.fatigue < 0) return refuseRecord("a soldier's fatigue is negative");

    if (entityNetwork) {
        // A state number beyond the table falls back to resting.
        state = stateByte < kSoldierStateCount ? int32_t(stateByte) : kStateResting;
        currentOrder = order;
    }
    // A nonzero byte activates him in either mode, but zero deactivates him only in a network
    // game; otherwise his present activity stays.
    if (activeByte) setActive(true);
    else if (entityNetwork) setActive(false);
    posture = std::min<uint32_t>(r.posture, 2);
    woundLevel = std::min<uint32_t>(r.wound, 3);
    team = findTeamById(r.teamId);
    setHeading(r.heading);
    WorldObject::position = r.position;
    // The bounds are refreshed once heading and position are both in place.
    updateBounds();
    if (version >= 5) {
        carrier = r.carrierId ? world.carrierOfVehicleId(r.carrierId) : nullptr;
        timeOutOfAction = r.outOfAction;
    }
    if (!network) {
        motion = r.motion;
        animation = r.animation;
        // The request is played only after the motion state and the animation have both been
        // replaced.
        playAnimationRequest(true);
        if (version >= 29) {
            primaryWeapon = r.weapons[0] ? world.findWeapon(r.weapons[0]) : nullptr;
            secondaryWeapon = r.weapons[1] ? world.findWeapon(r.weapons[1]) : nullptr;
            thirdWeapon = r.weapons[2] ? world.findWeapon(r.weapons[2]) : nullptr;
            ammunition = r.ammunition;
        }
        if (version >= 31) fatigue = r.fatigue;
    } else {
        pendingState = r.pending < 100 ? r.pending : 1;
        fatigue = r.fatigue;
        Weapon* primary = r.primaryId ? world.findWeapon(r.primaryId) : nullptr;
        if (primary != primaryWeapon) animationSetStale = 1;
        primaryWeapon = primary;
        ammunition = r.ammunition;
        grenades.clear();
        for (uint16_t g : r.grenades)
            if (Grenade* p = g ? world.findGrenade(g) : nullptr) grenades.push_back(p);
    }
    const uint32_t now = periodicTimerNow();
    // Both samples get the same time and place, so the difference between them is zero and the
    // jump from his old position does not appear in it.
    sampleTimeMs = previousSampleTimeMs = now;
    samplePosition = previousSamplePosition = WorldObject::position;
    animationSetStale = 1;
    return true;
}

// Returns null for id 0, for an unknown soldier and for a refused or truncated record alike. For
// an unknown soldier only the two id bytes are consumed, so the rest of his record is still in the
// stream and the caller has to account for it.
Soldier* Soldier::readStateById(Stream& s, uint32_t version) {
    uint16_t wire = 0;
    if (!readU16(s, wire)) return nullptr;
    Soldier* soldier = wire == 0 ? nullptr : soldierRegistry.find(idFromWire(wire));
    return soldier && soldier->readState(s, version) ? soldier : nullptr;
}
