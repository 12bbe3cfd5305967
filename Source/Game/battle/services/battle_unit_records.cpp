/*
 * Carries unit state between the battle and the event journal in both directions. Outgoing,
 * postBattleUnitRecord wraps a unit's payload in a record, stamps it and posts it. Incoming, the
 * small functions above it are reached through two shared link tables, unitRecordLinks and
 * teamRecordLinks, and overwrite the matching part of a squad or team. Those tables are filled by
 * the install function and emptied by its counterpart, so a link added to one must be added to the
 * other.
 */
#include "battle/services/battle_unit_records.h"

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/unit/team_records.h"
#include "journal/records/unit/unit_records.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {
bool readSquadStateRecord(Stream& s) { return Squad::readRecord(s, battleEnv().loadedDataVersion()); }
bool readTeamStateRecord(Stream& s) { return Team::readRecord(s, battleEnv().loadedDataVersion()); }

// The sync records travel whole as a sub-stream of the record.
template <class Record>
EventRecord* unitSyncRecordFrom(uint16_t unitId, MemoryStream& payload) {
    auto* record = new Record();
    record->subjectId = unitId;
    // The writer may have left the payload's position at its end, so it is rewound before all its
    // bytes are copied. The copy is rewound in turn, so that reading starts at its first byte.
    payload.seek(0, kSeekStart);
    payload.copyTo(record->record, payload.size());
    record->record.rewind();
    return record;
}

void setBattleTeamEventQueue(Team& team, const TeamEventQueue& queue) {
    PressureQueue& events = team.pressureEvents;
    events.windowMs = queue.first;
    events.lastEventTime = queue.second;
    // The old events go first: the record replaces the queue and does not add to it.
    events.events.clear();
    for (const auto& [weight, time] : queue.entries) events.events.push_back({weight, time});
}

void setBattleSquadTeams(Squad& squad, const std::vector<Team*>& teams) { squad.teams = teams; }

// The team's members never hold a null entry: a soldier the battle does not
// know is left out.
void setBattleTeamSoldiers(Team& team, const std::vector<Soldier*>& soldiers) {
    team.soldiers.clear();
    for (Soldier* s : soldiers)
        if (s) team.soldiers.push_back(s);
}

void setBattleTeamContacts(Team& team, const ContactIdLists& contacts) {
    // Only the ids are filled in; ContactPart::Set names the part being handed over, and the
    // sightings travel by the function below.
    PendingContactLinks links;
    for (uint32_t list = 0; list < kContactListCount; ++list) links.ids[list] = contacts.ids[list];
    team.replaceContactPart(links, Team::ContactPart::Set);
}

void setBattleTeamContactPositions(Team& team, const ContactPositionLists& positions) {
    PendingContactLinks links;
    for (uint32_t list = 0; list < kContactListCount; ++list)
        for (const ContactPositionLists::Entry& e : positions.entries[list])
            links.entries[list].push_back({e.id, Sighting{e.seen.position, e.seen.time}});
    team.replaceContactPart(links, Team::ContactPart::Sightings);
}

template <class Link>
void removeIfOurs(Link& installed, Link ours) {
    // A link that has since been pointed at another function is left as it is.
    if (installed == ours) installed = nullptr;
}
}  // namespace

void postBattleUnitRecord(uint8_t type, const Unit& unit, MemoryStream& payload) {
    // Asked before anything is allocated, so a refused report costs no record.
    if (!EventJournal::mayPost()) return;
    const uint16_t unitId = idToWire(unit.id);
    EventRecord* record = nullptr;
    // The two state types keep their payload whole; any other type is decoded by
    // unitRecordFromPayload, which may give null.
    if (type == SquadStateRecord::kType) record = unitSyncRecordFrom<SquadStateRecord>(unitId, payload);
    else if (type == TeamStateRecord::kType) record = unitSyncRecordFrom<TeamStateRecord>(unitId, payload);
    else record = unitRecordFromPayload(type, unitId, payload);
    if (!record) return;
    record->time = battleEnv().gameTime();
    EventJournal::post(record);
}

void installBattleUnitRecordLinks() {
    unitRecordLinks.readSquadRecord = readSquadStateRecord;
    unitRecordLinks.readTeamRecord = readTeamStateRecord;
    unitRecordLinks.setTeamEventQueue = setBattleTeamEventQueue;
    teamRecordLinks.setSquadTeams = setBattleSquadTeams;
    teamRecordLinks.setTeamSoldiers = setBattleTeamSoldiers;
    teamRecordLinks.setTeamContacts = setBattleTeamContacts;
    teamRecordLinks.setTeamContactPositions = setBattleTeamContactPositions;
}

void removeBattleUnitRecordLinks() {
    removeIfOurs(unitRecordLinks.readSquadRecord, &readSquadStateRecord);
    removeIfOurs(unitRecordLinks.readTeamRecord, &readTeamStateRecord);
    removeIfOurs(unitRecordLinks.setTeamEventQueue, &setBattleTeamEventQueue);
    removeIfOurs(teamRecordLinks.setSquadTeams, &setBattleSquadTeams);
    removeIfOurs(teamRecordLinks.setTeamSoldiers, &setBattleTeamSoldiers);
    removeIfOurs(teamRecordLinks.setTeamContacts, &setBattleTeamContacts);
    removeIfOurs(teamRecordLinks.setTeamContactPositions, &setBattleTeamContactPositions);
}
