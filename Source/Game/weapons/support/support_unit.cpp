/*
 * Gives an off-map unit its identity and moves its state through streams. A unit takes or adopts
 * an id in supportRegistry, and its state record starts with that id in 16-bit wire form, so
 * readSupportStateById can find the unit again and hand it the rest. Saved make-up and two-part
 * state are parsed in full before the unit's shared fields are set.
 */
#include "weapons/support/support_unit.h"

#include "weapons/support/support_world.h"

void SupportUnit::tick() { update(supportWorld().frameDeltaMs()); }

void SupportUnit::issueId() {
    const uint64_t id = issueSupportId(this);
    idHandle.adopt(id, this);
}

void SupportUnit::adoptId(uint64_t id) {
    // Zero and kNoId stand for no id, so a fresh one is issued.
    if (id == 0 || id == kNoId) {
        issueId();
        return;
    }
    // A unit that already holds this id passes the check and adopts it again.
    if (supportRegistry.find(id) != nullptr && supportRegistry.find(id) != this) {
        // A live unit keeps its entry; this one takes a fresh id.
        supportRegistry.noteLoadedId(id);
        issueId();
        return;
    }
    idHandle.adopt(id, this);
}

void SupportUnit::writeStateRecord(Stream& s) const {
    writeU16(s, idToWire(supportId()));
    writeUnitState(s);
}

SupportStateResult SupportUnit::readSharedThenOwn(
    Stream& s, const std::function<SupportStateResult(Stream&, OwnStateCommit&)>& readOwn) {
    if (s.remaining() == 0) return SupportStateResult::Truncated;
    // Both parts are read from a copy first: nothing changes until the whole
    // state is known to be sound.
    const uint32_t start = s.tell();
    MemoryStream copy(s, s.remaining());
    s.seek(int32_t(start), kSeekStart);
    {
        // The scratch asset takes the shared part, so a cut-short record fails here with this unit
        // untouched.
        SupportAsset scratch;
        const SupportStateResult shared = scratch.readState(copy);
        if (shared != SupportStateResult::Ok) return shared;
    }
    OwnStateCommit commit;
    const SupportStateResult own = readOwn(copy, commit);
    if (own != SupportStateResult::Ok) return own;
    const SupportStateResult applied = readState(s);
    if (applied != SupportStateResult::Ok) return applied;
    // readState left s after the shared part only, while the copy has read both. With start 2, 40
    // shared and 12 own bytes, s moves on to 54.
    s.seek(int32_t(start + copy.tell()), kSeekStart);
    if (commit) commit();
    return SupportStateResult::Ok;
}

void SupportUnit::postStateWhenDue() {
    SupportWorld& world = supportWorld();
    if (!syncTimer.enabled || syncTimer.periodMs == 0 || !syncTimer.isDueAt(world.now())) return;
    syncTimer.rearmKeepingPhase();
    world.postState(*this);
}

void SupportUnit::writeSavedMakeUp(Stream& s) const {
    writeU8(s, uint8_t(side));
    writeU32(s, forceRow);
    writeU8(s, uint8_t(crew));
    writeOwnMakeUp(s);
}

SupportStateResult SupportUnit::readSavedMakeUp(Stream& s) {
    uint8_t sideRead = 0, crewRead = 0;
    uint32_t forceRead = 0;
    if (!readU8(s, sideRead) || !readU32(s, forceRead) || !readU8(s, crewRead)) return SupportStateResult::Truncated;
    // Two sides; crews of level 0..5, as the makers clamp them.
    if (sideRead > 1 || crewRead > 5) return SupportStateResult::BadMission;
    const SupportStateResult own = readOwnMakeUp(s);
    if (own != SupportStateResult::Ok) return own;
    // Set last, so that a failing own part leaves the shared fields as they were.
    side = sideRead;
    forceRow = forceRead;
    crew = crewRead;
    return SupportStateResult::Ok;
}

bool readSupportStateById(Stream& s, int32_t senderSide) {
    uint16_t wire = 0;
    if (!readU16(s, wire) || wire == 0) return false;
    SupportAsset* asset = supportRegistry.find(idFromWire(wire));
    SupportUnit* unit = asset ? asset->asSupportUnit() : nullptr;
    if (!unit) return false;
    if (senderSide >= 0 && unit->side != uint32_t(senderSide)) return false;
    return unit->readUnitState(s) == SupportStateResult::Ok;
}
