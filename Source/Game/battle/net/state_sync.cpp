/*
 * Writes the state of one side's battle objects to a stream and applies such a stream to a battle.
 * The body is a fixed run of sections without tags, so writeStateSyncBody and StateSyncReader must
 * keep the same order. Each record stands behind its byte length, which lets the reader step over
 * one it will not apply and still find the next. A section is walked once for its framing and
 * again to apply it, and a record changes an object only when that object is the sender's. The
 * result counts applied, foreign and unread records.
 */
#include "battle/net/state_sync.h"

#include <algorithm>
#include <vector>

#include "battle/battle.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_unit.h"

namespace {

// Sides are widened to signed numbers in this lookup so that -1 can stand beside them as "no such
// object".
constexpr int32_t kSyncNoSide = -1;

// One record behind its byte length: the length is written once the record is.
template <class WriteRecord>
void writeFramedSyncRecord(Stream& out, WriteRecord&& write) {
    // The record is built in memory first because its length must precede it and is not known
    // until it is written; this way the output stream is only ever appended to.
    MemoryStream record(256);
    write(record);
    writeU32(out, record.size());
    // Writing leaves the position at the end, so without this the copy would find nothing to read.
    record.seek(0, kSeekStart);
    record.copyTo(out, record.size());
}

// A section of the objects of `side` in list order, at most the section limit.
template <class T, class SideOf, class WriteRecord>
void writeSyncSection(Stream& out, const std::vector<T*>& list, uint32_t side, SideOf&& sideOf,
                      WriteRecord&& write) {
    // The objects are gathered before anything is written because the count leads the section.
    // Null entries and the other side's objects are skipped without using up the limit; own
    // objects beyond it are left out, since the reader rejects a larger count.
    std::vector<const T*> own;
    for (const T* object : list)
        if (object && sideOf(*object) == side && own.size() < kStateSyncSectionLimit) own.push_back(object);
    writeU16(out, uint16_t(own.size()));
    for (const T* object : own) writeFramedSyncRecord(out, [&](Stream& s) { write(*object, s); });
}

// The side of the object a record names by its leading u16, or kSyncNoSide.
int32_t syncRecordSide(StateSyncSection section, uint16_t wire) {
    if (wire == 0) return kSyncNoSide;
    const uint64_t id = idFromWire(wire);
    switch (section) {
        case StateSyncSection::Ieds: {
            const Ied* ied = iedRegistry.find(id);
            return ied ? int32_t(ied->tag.side) : kSyncNoSide;
        }
        case StateSyncSection::Formations: {
            const Formation* f = formationRegistry.find(id);
            return f ? int32_t(f->tag.side) : kSyncNoSide;
        }
        case StateSyncSection::PrimarySquads:
        case StateSyncSection::SecondarySquads: {
            // Squads and teams share one registry, so the kind is tested as well: a team's
            // identifier in a squad section counts as no object.
            Unit* u = unitRegistry.find(id);
            return u && u->asSquad() ? int32_t(u->tag.side) : kSyncNoSide;
        }
        case StateSyncSection::PrimaryTeams:
        case StateSyncSection::SecondaryTeams: {
            Unit* u = unitRegistry.find(id);
            return u && u->asTeam() ? int32_t(u->tag.side) : kSyncNoSide;
        }
        case StateSyncSection::Soldiers: {
            const Soldier* s = soldierRegistry.find(id);
            return s ? int32_t(s->side()) : kSyncNoSide;
        }
        case StateSyncSection::Vehicles: {
            const Vehicle* v = vehicleRegistry.find(id);
            return v ? int32_t(v->side()) : kSyncNoSide;
        }
        case StateSyncSection::Minefields: {
            const Minefield* m = minefieldRegistry.find(id);
            return m ? int32_t(m->side()) : kSyncNoSide;
        }
        case StateSyncSection::PrimaryWeapons:
        case StateSyncSection::SecondaryWeapons: {
            const DeployedWeapon* w = weaponByIdWorldPart(id);
            return w ? int32_t(w->side()) : kSyncNoSide;
        }
        case StateSyncSection::Batteries:
        case StateSyncSection::Aircraft: {
            // A battery's record in the aircraft section (or the reverse) names
            // a unit whose reader would take the other kind's bytes.
            SupportAsset* asset = supportRegistry.find(id);
            const SupportUnit* unit = asset ? asset->asSupportUnit() : nullptr;
            // Example: in the Batteries section this is false, so a unit whose isAircraft is true
            // fails the comparison and has no side here.
            const bool wantAircraft = section == StateSyncSection::Aircraft;
            return unit && unit->isAircraft() == wantAircraft ? int32_t(unit->side) : kSyncNoSide;
        }
        default: return kSyncNoSide;
    }
}

// Applies one record of an object section; false when the reader refused it.
bool applySyncRecord(StateSyncSection section, Stream& record, uint32_t senderSide) {
    // Reached only after the caller has matched the record's leading identifier to the sender's
    // side, which several of the readers below are not told.
    const uint32_t playMode = battleEnv().playMode();
    switch (section) {
        case StateSyncSection::Ieds: return readIedStateById(record, playMode, kNewestDataVersion);
        case StateSyncSection::Formations: return applyFormationSync(record, senderSide);
        case StateSyncSection::PrimarySquads:
        case StateSyncSection::SecondarySquads: return Squad::readRecord(record, kNewestDataVersion);
        case StateSyncSection::PrimaryTeams:
        case StateSyncSection::SecondaryTeams: return Team::readRecord(record, kNewestDataVersion);
        case StateSyncSection::Soldiers: return Soldier::readStateById(record, Soldier::kNewestDataVersion);
        case StateSyncSection::Vehicles:
            // The readers report in different ways; here and for deployed weapons one value means
            // success and every other outcome counts as unread.
            return Vehicle::readStateById(record, kNewestDataVersion) == Vehicle::StateReadResult::Ok;
        case StateSyncSection::Minefields: return readMinefieldStateById(record, playMode);
        case StateSyncSection::PrimaryWeapons:
        case StateSyncSection::SecondaryWeapons:
            return applyDeployedWeaponSync(record, senderSide) == SyncApply::Applied;
        case StateSyncSection::Batteries:
        case StateSyncSection::Aircraft: return readSupportStateById(record, int32_t(senderSide));
        default: return false;
    }
}

class StateSyncReader {
public:
    StateSyncReader(Battle& battle, Stream& body, uint32_t senderSide)
        : battle(battle), body(body), senderSide(senderSide) {}

    StateSyncApplied run() {
        // The number is the only thing that tells which section comes next, so a section added to
        // the writer needs its place in this loop as well.
        for (uint8_t n = 1; n <= 14; ++n) {
            const auto section = StateSyncSection(n);
            const bool ok = section == StateSyncSection::Fortifications ? readFortifications() : readSection(section);
            // Once a section is unsound the start of the next cannot be found, so reading stops.
            // Earlier sections stay applied and counted; complete is set only after the last one.
            if (!ok) return result;
        }
        result.complete = true;
        return result;
    }

private:
    // The next record: its bytes into `record` when `keep`, else stepped over;
    // false when the body cannot hold it.
    bool takeRecord(bool keep) {
        uint32_t length = 0;
        // The length is checked against both the limit and the bytes left before it is used, so a
        // huge value neither grows the buffer nor moves the position past the end.
        if (!readU32(body, length) || length > kStateSyncRecordLimit || length > body.remaining()) return false;
        if (!keep) return body.seek(int32_t(length), kSeekCurrent) != 0xFFFFFFFFu;
        // One buffer serves all records, so the bytes of the one before must go first.
        record.clear();
        if (body.copyTo(record, length) != length) return false;
        record.seek(0, kSeekStart);
        return true;
    }

    // A section applies only when all of it is framed soundly: the first walk
    // steps over its records, the second applies them.
    template <class Walk>
    bool walkTwice(Walk&& walk) {
        // Remembers where the records begin, after any count already read. If three records are
        // announced and the third is cut short, the first walk fails and none of the three is
        // applied.
        const uint32_t start = body.tell();
        if (!walk(false)) return false;
        body.seek(int32_t(start), kSeekStart);
        return walk(true);
    }

    bool readSection(StateSyncSection section) {
        uint16_t count = 0;
        // The count is read once, outside the walks, and both use the same value.
        if (!readU16(body, count) || count > kStateSyncSectionLimit) return false;
        return walkTwice([&](bool apply) {
            for (uint16_t i = 0; i < count; ++i) {
                if (!takeRecord(apply)) return false;
                // The outcome of a single record does not end the section: its bytes have already
                // been taken whole from the body, so the next record starts in the right place.
                if (apply) applyRecord(section);
            }
            return true;
        });
    }

    void applyRecord(StateSyncSection section) {
        uint16_t wire = 0;
        readU16(record, wire);
        // The identifier was only peeked at; the readers expect the record from its first byte.
        record.seek(0, kSeekStart);
        if (syncRecordSide(section, wire) != int32_t(senderSide)) {
            // Covers an object of the other side and also one that is not found, since kSyncNoSide
            // does not match the sender either.
            ++result.foreign;
        } else if (applySyncRecord(section, record, senderSide)) {
            ++result.applied;
        } else {
            ++result.unread;
        }
    }

    bool readFortifications() {
        return walkTwice([&](bool apply) {
            // This section has no count and runs until a position of 0, which carries no record.
            // Exactly kStateSyncSectionLimit entries followed by the 0 are accepted; one entry
            // more fails.
            for (uint32_t entries = 0;; ++entries) {
                uint16_t position = 0;
                if (!readU16(body, position)) return false;
                if (position == 0) return true;
                if (entries >= kStateSyncSectionLimit || !takeRecord(apply)) return false;
                if (apply) applyFortification(position);
            }
        });
    }

    // Position 3 means index 2. Position 0 cannot arrive here, as readFortifications ends on it,
    // so the subtraction does not wrap. A position past the list, an empty slot and the other
    // side's fortification all count as foreign.
    void applyFortification(uint16_t position) {
        // A position names the fortification at position - 1 of the list.
        Fortification* f = position <= battle.fortifications.size() ? battle.fortifications[position - 1u] : nullptr;
        if (!f || f->side() != senderSide) {
            ++result.foreign;
        } else if (readFortificationState(record, f)) {
            ++result.applied;
        } else {
            ++result.unread;
        }
    }

    // Both references must outlive the reader, which exists only for the one call in
    // applyStateSyncBody.
    Battle& battle;
    Stream& body;
    uint32_t senderSide;
    MemoryStream record{512};
    StateSyncApplied result;
};

}  // namespace

// Each call below emits one section, and the two-list loops emit the primary list before the
// secondary. Moving a call shifts every later section for the reader.
void writeStateSyncBody(const Battle& battle, uint32_t side, Stream& out) {
    const uint32_t playMode = battleEnv().playMode();
    // Some objects keep their side in a tag and others answer through side(); these small
    // functions hide the difference from writeSyncSection.
    const auto unitSide = [](const auto& u) { return uint32_t(u.tag.side); };
    const auto ownSide = [](const auto& o) { return uint32_t(o.side()); };
    writeSyncSection(out, battle.primaryIeds, side, unitSide,
                     [&](const Ied& i, Stream& s) { i.writeState(s, playMode, kNewestDataVersion); });
    writeSyncSection(out, battle.formations, side, unitSide, [](const Formation& f, Stream& s) { f.writeSync(s); });
    for (const auto* list : {&battle.primarySquads, &battle.secondarySquads})
        writeSyncSection(out, *list, side, unitSide, [](const Squad& q, Stream& s) { q.writeRecord(s); });
    for (const auto* list : {&battle.primaryTeams, &battle.secondaryTeams})
        writeSyncSection(out, *list, side, unitSide, [](const Team& t, Stream& s) { t.writeRecord(s); });
    writeSyncSection(out, battle.primarySoldiers, side, ownSide, [](const Soldier& x, Stream& s) { x.writeState(s); });
    writeSyncSection(out, battle.primaryVehicles, side, ownSide, [](const Vehicle& v, Stream& s) { v.writeState(s); });
    const auto supportSide = [](const SupportUnit& u) { return u.side; };
    const auto supportState = [](const SupportUnit& u, Stream& s) { u.writeStateRecord(s); };
    writeSyncSection(out, battle.primaryBatteries, side, supportSide, supportState);
    writeSyncSection(out, battle.primaryAircraft, side, supportSide, supportState);
    writeSyncSection(out, battle.minefields, side, ownSide,
                     [&](const Minefield& m, Stream& s) { m.writeState(s, playMode); });
    uint32_t written = 0;
    // Fortifications are named by their place in the list, not by an identifier, so both copies
    // must hold them in the same order. The index is bounded too, which leaves out any that stand
    // beyond the limit.
    for (size_t i = 0; i < battle.fortifications.size() && i < kStateSyncSectionLimit; ++i) {
        const Fortification* f = battle.fortifications[i];
        if (!f || f->side() != side || written >= kStateSyncSectionLimit) continue;
        // Shifted by one because 0 is the end mark: the first fortification is written as 1.
        writeU16(out, uint16_t(i + 1));
        writeFramedSyncRecord(out, [&](Stream& s) { f->writeState(s); });
        ++written;
    }
    // Written even when the side has no fortifications; without it the reader would take the
    // weapon section's count for a position.
    writeU16(out, 0);
    for (const auto* list : {&battle.primaryWeapons, &battle.secondaryWeapons})
        writeSyncSection(out, *list, side, ownSide,
                         [](const DeployedWeapon& w, Stream& s) { w.writeState(s); });
}

StateSyncApplied applyStateSyncBody(Battle& battle, Stream& body, uint32_t senderSide) {
    return StateSyncReader(battle, body, senderSide).run();
}
