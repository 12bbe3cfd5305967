/*
 * Reads, writes and applies the journal records of a squad's teams and of a team's soldiers,
 * contacts and contact positions. The lists stay 16-bit identifiers until apply, which looks up
 * the squad or team and hands the list to the matching setter in teamRecordLinks; with the object
 * or the setter missing, nothing happens. Writing uses the newest layout, while the contact
 * readers choose theirs by the loaded data version. Counts are checked against the bytes left
 * before a list is resized.
 */
#include "journal/records/unit/team_records.h"

#include <algorithm>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/records/unit/unit_records.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"

TeamRecordLinks teamRecordLinks;

namespace {
constexpr uint32_t kRawContactPositionBytes = 16;
constexpr float kContactPositionLow = -1.0f;
constexpr float kWideContactPositionTop = 8001.0f;
constexpr float kNarrowContactPositionTop = 4000.0f;
constexpr float kContactHeightTop = 30.0f;
// The time is stored divided by 4 in 24 bits, so 16777215 * 4 = 67108860 is the latest that fits.
constexpr uint32_t kLargestContactTime = 0xFFFFFFu * 4;

// Data before version 38 has no third list; the readers then leave it empty.
uint32_t contactListsIn(uint32_t dataVersion) { return dataVersion >= kContactWeaponListVersion ? 3 : 2; }

// Bytes one position takes in the stream. It has to agree with what ContactPosition::read
// consumes, because ContactPositionLists::read checks its counts with it: 16 for three floats and
// a u32, 7 for 12 + 12 + 8 + 24 bits, 8 for 16 + 16 + 8 + 24 bits.
uint32_t contactPositionBytes(uint32_t dataVersion) {
    if (dataVersion < kPackedContactPositionVersion) return kRawContactPositionBytes;
    return dataVersion >= kWideContactPositionVersion ? 8 : 7;
}

// A list of u16 identifiers after its count, bounded by the bytes left.
bool readTeamRecordIds(Stream& s, uint32_t count, std::vector<uint16_t>& into) {
    // Checked before the resize, so a damaged count cannot ask for memory the stream has no data
    // for: 300 identifiers need 600 bytes and fail when 500 are left.
    if (uint64_t(count) * 2 > s.remaining()) return false;
    into.resize(count);
    for (uint16_t& id : into)
        if (!readU16(s, id)) return false;
    return true;
}

// u8 count then the identifiers; a list past 255 is cut there (the lists are
// a squad's teams and a team's soldiers, far fewer).
void writeTeamRecordByteCountedIds(Stream& s, const std::vector<uint16_t>& ids) {
    const size_t n = std::min<size_t>(ids.size(), 0xFF);
    writeU8(s, uint8_t(n));
    for (size_t i = 0; i < n; ++i) writeU16(s, ids[i]);
}

bool readTeamRecordByteCountedIds(Stream& s, std::vector<uint16_t>& into) {
    uint8_t count = 0;
    return readU8(s, count) && readTeamRecordIds(s, count, into);
}

// Gives null both for an identifier with no unit and for a unit that is not a team.
Team* teamOfRecord(uint16_t id) {
    Unit* unit = unitOfRecord(id);
    return unit ? unit->asTeam() : nullptr;
}
}  // namespace

// ---- Contact lists ----

void ContactPosition::write(Stream& s) const {
    const float ground = unitEnv().groundHeight(position.x, position.y);
    s.writeQuantized(16, position.x, kContactPositionLow, kWideContactPositionTop);
    s.writeQuantized(16, position.y, kContactPositionLow, kWideContactPositionTop);
    // The height is stored above the ground at x, y, and read adds it to the ground at the decoded
    // x, y. A point more than 1 below the ground is raised to -1.
    s.writeQuantized(8, std::max(position.z - ground, kContactPositionLow), kContactPositionLow, kContactHeightTop);
    // Limited before the division so that a late time stays at the largest value instead of
    // overflowing 24 bits. The last two bits are lost: 1003 is stored as 250 and read as 1000.
    s.writeBits(std::min(time, kLargestContactTime) / 4, 24);
    s.flushBits(8);
}

bool ContactPosition::read(Stream& s, uint32_t dataVersion) {
    if (dataVersion < kPackedContactPositionVersion) {
        if (!readValues(s, position.x, position.y, position.z, time)) return false;
    } else {
        const bool wide = dataVersion >= kWideContactPositionVersion;
        if (!s.loadBits(wide ? 8 : 7)) return false;
        const uint32_t bits = wide ? 16 : 12;
        const float top = wide ? kWideContactPositionTop : kNarrowContactPositionTop;
        position.x = s.readQuantized(bits, kContactPositionLow, top);
        position.y = s.readQuantized(bits, kContactPositionLow, top);
        const float height = s.readQuantized(8, kContactPositionLow, kContactHeightTop);
        position.z = unitEnv().groundHeight(position.x, position.y) + height;
        time = s.readBits(24) * 4;
    }
    // This also catches packed times of 1 to 3, which the division by 4 turned into 0; without it
    // such a contact would read as never seen.
    if (time == 0) time = 1;
    return true;
}

void ContactIdLists::write(Stream& s) const {
    for (const std::vector<uint16_t>& list : ids) {
        const size_t n = std::min<size_t>(list.size(), 0xFFFF);
        writeU16(s, uint16_t(n));
        for (size_t i = 0; i < n; ++i) writeU16(s, list[i]);
    }
}

bool ContactIdLists::read(Stream& s, uint32_t dataVersion) {
    // All three lists are cleared, not just those about to be read, so nothing from an earlier
    // read stays in the weapon list when old data lacks it.
    for (std::vector<uint16_t>& list : ids) list.clear();
    for (uint32_t list = 0; list < contactListsIn(dataVersion); ++list) {
        uint16_t count = 0;
        if (!readU16(s, count) || !readTeamRecordIds(s, count, ids[list])) return false;
    }
    return true;
}

void ContactPositionLists::write(Stream& s) const {
    for (const std::vector<Entry>& list : entries) {
        const size_t n = std::min<size_t>(list.size(), 0xFFFF);
        writeU16(s, uint16_t(n));
        for (size_t i = 0; i < n; ++i) {
            writeU16(s, list[i].id);
            list[i].seen.write(s);
        }
    }
}

bool ContactPositionLists::read(Stream& s, uint32_t dataVersion) {
    for (std::vector<Entry>& list : entries) list.clear();
    // An entry is its u16 identifier plus the position: 18 bytes before version 92, 9 up to
    // version 130 and 10 from 131 on.
    const uint32_t entryBytes = 2 + contactPositionBytes(dataVersion);
    for (uint32_t list = 0; list < contactListsIn(dataVersion); ++list) {
        uint16_t count = 0;
        // With the whole list known to fit, resizing is bounded by the data that is really there.
        if (!readU16(s, count) || uint64_t(count) * entryBytes > s.remaining()) return false;
        entries[list].resize(count);
        for (Entry& e : entries[list])
            if (!readU16(s, e.id) || !e.seen.read(s, dataVersion)) return false;
    }
    return true;
}

// ---- 7 ----

void SquadTeamsRecord::writeFields(Stream& s) const {
    // The base fields come first here and in readFields; the two orders must stay the same.
    IdentifiedEventRecord::writeFields(s);
    writeTeamRecordByteCountedIds(s, teamIds);
}

bool SquadTeamsRecord::readFields(Stream& s) {
    return IdentifiedEventRecord::readFields(s) && readTeamRecordByteCountedIds(s, teamIds);
}

void SquadTeamsRecord::apply(uint32_t, uint32_t) {
    Unit* unit = unitOfRecord(subjectId);
    Squad* squad = unit ? unit->asSquad() : nullptr;
    if (!squad || !teamRecordLinks.setSquadTeams) return;
    std::vector<Team*> teams;
    for (uint16_t id : teamIds)
        if (Team* team = teamOfRecord(id)) teams.push_back(team);
    teamRecordLinks.setSquadTeams(*squad, teams);
}

// ---- 10 ----

void TeamSoldiersRecord::writeFields(Stream& s) const {
    TeamEventRecord::writeFields(s);
    writeTeamRecordByteCountedIds(s, soldierIds);
}

bool TeamSoldiersRecord::readFields(Stream& s) {
    return TeamEventRecord::readFields(s) && readTeamRecordByteCountedIds(s, soldierIds);
}

void TeamSoldiersRecord::apply(uint32_t, uint32_t) {
    Team* team = teamOfRecord(subjectId);
    if (!team || !teamRecordLinks.setTeamSoldiers) return;
    std::vector<Soldier*> soldiers;
    soldiers.reserve(soldierIds.size());
    // Here a soldier that is not found stays as a null entry, unlike the teams above, so positions
    // match soldierIds: 5, 0, 9 gives three entries with the second null.
    for (uint16_t id : soldierIds) soldiers.push_back(id ? soldierRegistry.find(idFromWire(id)) : nullptr);
    teamRecordLinks.setTeamSoldiers(*team, soldiers);
}

// ---- 11, 12 ----

void TeamContactsRecord::writeFields(Stream& s) const {
    TeamEventRecord::writeFields(s);
    contacts.write(s);
}

bool TeamContactsRecord::readFields(Stream& s) {
    // The version decides whether two or three lists follow, so it must be that of the data being
    // read.
    return TeamEventRecord::readFields(s) && contacts.read(s, battleEnv().loadedDataVersion());
}

void TeamContactsRecord::apply(uint32_t, uint32_t) {
    Team* team = teamOfRecord(subjectId);
    // The identifiers are handed over unresolved; the setter receives the lists as they were read.
    if (team && teamRecordLinks.setTeamContacts) teamRecordLinks.setTeamContacts(*team, contacts);
}

void TeamContactPositionsRecord::writeFields(Stream& s) const {
    TeamEventRecord::writeFields(s);
    positions.write(s);
}

bool TeamContactPositionsRecord::readFields(Stream& s) {
    return TeamEventRecord::readFields(s) && positions.read(s, battleEnv().loadedDataVersion());
}

void TeamContactPositionsRecord::apply(uint32_t, uint32_t) {
    Team* team = teamOfRecord(subjectId);
    if (team && teamRecordLinks.setTeamContactPositions) teamRecordLinks.setTeamContactPositions(*team, positions);
}

// Ties each type number to the reader for its class; a record class added to this group needs its
// own line here.
void registerTeamRecords() {
    EventJournal::registerRecordType(SquadTeamsRecord::kType, readRecordOf<SquadTeamsRecord>);
    EventJournal::registerRecordType(TeamSoldiersRecord::kType, readRecordOf<TeamSoldiersRecord>);
    EventJournal::registerRecordType(TeamContactsRecord::kType, readRecordOf<TeamContactsRecord>);
    EventJournal::registerRecordType(TeamContactPositionsRecord::kType, readRecordOf<TeamContactPositionsRecord>);
}
