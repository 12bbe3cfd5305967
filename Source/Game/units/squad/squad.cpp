// The squad's construction (new and from a saved game), its list of teams and
// the records that carry it.
#include "units/squad/squad.h"

#include <algorithm>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/squad/squad_states.h"
#include "units/tables/squad_types.h"
#include "units/unit_environment.h"

namespace {
// Builds a squad's teams from a type row or reads their identifiers from a saved game, then
// maintains the list as teams join, leave or lose soldiers. Loaded identifiers become team
// pointers only in resolveIds, while those of a sync record are resolved at once. addTeam and
// releaseTeam carry the consequences of a changed list: they switch the squad active or inactive,
// handle its formation and post the teams record while the journal is recording. Records can leave
// null entries in the list, so many loops test for them.
constexpr uint32_t kSquadActiveRecord = 1;
constexpr uint32_t kSquadTeamsRecord = 7;
constexpr uint32_t kSquadStateRecord = 8;
// A team that leaves because the squad let it go.
constexpr int32_t kSquadReleaseReason = 1;
// Fatigue the other teams take when one loses a soldier.
constexpr int32_t kSquadCasualtyFatigue = 40;
// The echelon from which a formation is big enough for its headquarters to count.
constexpr uint32_t kSquadHeadquartersEchelon = 6;
constexpr uint32_t kSquadMaxTeams = 3;

// The range is checked before the cast because a uint8_t would wrap: 256 would turn into formation
// 0. 254 is the highest number let through.
uint8_t squadFormationNumber(int32_t n) { return (n < 0 || n > 254) ? FormationTag::kNoFormation : uint8_t(n); }

// A null team is written as 0, which readSquadIdList and resolveSquadTeamIds turn back into a null
// entry, so the slot survives the round trip.
uint16_t squadTeamWireId(const Team* t) { return t ? idToWire(t->id) : 0; }

// An identifier of a team list entry into its team: 0 stays a null entry;
// anything that is not a team (no such unit, a squad, the none value) is dropped.
void resolveSquadTeamIds(const std::vector<uint64_t>& ids, std::vector<Team*>& out) {
    out.clear();
    for (uint64_t id : ids) {
        if (id == 0) {
            out.push_back(nullptr);
            continue;
        }
        if (id == kNoId) continue;
        Unit* u = unitRegistry.find(id);
        if (Team* t = u ? u->asTeam() : nullptr) out.push_back(t);
    }
}

// Reads a count byte and that many 16-bit identifiers. The length is checked before the list is
// sized: a count of 3 needs 6 more bytes, otherwise out stays untouched.
bool readSquadIdList(Stream& s, std::vector<uint64_t>& out) {
    uint8_t count = 0;
    if (!readU8(s, count) || uint32_t(count) * 2 > s.remaining()) return false;
    out.assign(count, 0);
    for (uint64_t& id : out) {
        uint16_t wire = 0;
        if (!readU16(s, wire)) return false;
        // 0 bypasses the conversion because it marks a null entry, not a unit.
        id = wire == 0 ? 0 : idFromWire(wire);
    }
    return true;
}
}  // namespace

Squad::Squad()
    : Unit(0, 0, 0, 0, true, kSquadIdle, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}

Squad::Squad(uint32_t row, uint32_t number, const UnitSpec& spec, float strength)
    : Unit(spec.side, spec.force, spec.branch, number, true, kSquadIdle, spec.name,
           squadFormationNumber(spec.formationA), squadFormationNumber(spec.formationB)),
      squadType(row) {
    // The teams get a copy of the spec because its name is cleared after the first slot; only that
    // team is created with the squad's name.
    UnitSpec copy = spec;
    setActive(active != 0);
    // Row 0 means no type: the squad stays active but gets no teams.
    if (row == 0) return;
    const SquadTypeRow& type = squadTypeRow(row);
    uint32_t crewServed = 0;
    for (uint32_t i = 0; i < kSquadMaxTeams; ++i) {
        const uint32_t teamType = type.teamTypes[i];
        // The first empty slot ends the list; slots behind it are not looked at.
        if (teamType == 0) break;
        // The battle keeps the team (its lists delete it).
        Team* t = teamWorld().createTeam(teamType, i + 1, copy, strength);
        copy.name.clear();
        if (!t) continue;
        t->joinSquad(this, false);
        if (t->crewServedWeapon()) ++crewServed;
    }
    // One crew-served weapon among the teams is enough to start the break-up, whatever the type
    // row says. The state depends on whether the teams already ride a common vehicle.
    if (crewServed > 0 || type.splitAtStart != 0) setState(ridingVehicle(nullptr) ? kSquadBreakUpAboard : kSquadBreakUp);
    // Runs after all teams have joined, since only then is the soldier count final. The field and
    // the entity state are both switched, because setActive does not assign the field itself.
    if (memberCount(false) == 0) {
        active = 0;
        setActive(false);
    }
}

// Reads in the order write uses: unit part, type id, teams, bounding queue. The activation steps
// are those of setActive, done here with the value just loaded.
Squad::Squad(Stream& s, uint32_t dataVersion) : Unit(s, dataVersion) {
    GameEntity::setActive(active != 0);
    teamWorld().placeSquadInList(active != 0, this);
    if (unitEnv().journalRecording()) {
        MemoryStream payload(1);
        writeU8(payload, active ? 1 : 0);
        unitEnv().postUnitRecord(kSquadActiveRecord, *this, payload);
    }
    uint16_t typeId = 0;
    // The chain stops at the first failed read, so nothing is read from a stream already out of
    // step. The type id then stays 0 if it was not reached.
    squadRecordComplete = recordComplete && readU16(s, typeId) && readSquadIdList(s, storedTeamIds) &&
                          readSquadIdList(s, storedQueueIds);
    squadType = squadTypeRowOfId(typeId);
}

Squad::~Squad() = default;

// Meant to run once, after loading. The stored lists are emptied at the end, so another call would
// resolve empty lists and thereby clear teams and leapfrogQueue.
void Squad::resolveIds() {
    Unit::resolveIds();
    resolveSquadTeamIds(storedTeamIds, teams);
    resolveSquadTeamIds(storedQueueIds, leapfrogQueue);
    storedTeamIds.clear();
    storedQueueIds.clear();
}

// Keeps the entity, the battle's squad list and the journal in agreement. Callers that change the
// saved state set the active field first, as addTeam and releaseTeam do.
void Squad::setActive(bool on) {
    GameEntity::setActive(on);
    teamWorld().placeSquadInList(on, this);
    if (unitEnv().journalRecording()) {
        MemoryStream payload(1);
        writeU8(payload, on ? 1 : 0);
        unitEnv().postUnitRecord(kSquadActiveRecord, *this, payload);
    }
}

// Removes the team from the bounding queue and the squad's target, so neither keeps a pointer to
// it. The teams list is not edited here; releaseTeam does that.
void Squad::forgetTeam(Unit* gone) {
    auto it = std::find(leapfrogQueue.begin(), leapfrogQueue.end(), gone);
    if (it != leapfrogQueue.end()) leapfrogQueue.erase(it);
    Unit::forgetTeam(gone);
    replaceTargetUnit(gone);
}

uint32_t Squad::contactClass() const {
    const Team* t = firstLiveSubunit();
    return t ? t->contactClass() : 0;
}

void Squad::setLeaderRank(uint32_t rank) {
    if (Team* t = subunit(0)) t->setLeaderRank(rank);
}

// Teams without members in action are passed over. If none has any, the first entry is returned,
// which is null for an empty list.
Team* Squad::firstLiveSubunit() const {
    for (Team* t : teams)
        if (t && t->memberCount(false) > 0) return t;
    return subunit(0);
}

// Anything but exactly one non-null team yields the squad itself, so the result is never null.
Unit* Squad::soleSubunit() { return teams.size() == 1 && teams[0] ? static_cast<Unit*>(teams[0]) : this; }

const void* Squad::heavyWeapon() const {
    for (auto it = teams.rbegin(); it != teams.rend(); ++it)
        if (const void* heavy = *it ? (*it)->heavyWeapon() : nullptr) return heavy;
    return nullptr;
}

// The list and a team's parent link can disagree while a team changes squads; checkParent demands
// both. The pointer is looked up in the list before anything is called on it.
bool Squad::containsUnit(const Unit* u, bool checkParent) const {
    if (!u || std::find(teams.begin(), teams.end(), u) == teams.end()) return false;
    if (!checkParent) return true;
    const Team* t = const_cast<Unit*>(u)->asTeam();
    return t && t->parentSquad == this;
}

// A formation of another side is refused and the old one kept. A null f only leaves the current
// formation. The first formation joined is remembered so that addTeam can return to it after the
// squad was emptied.
void Squad::joinFormation(Formation* f, bool flag, Unit* after, bool silent) {
    TeamWorld& world = teamWorld();
    if (f == formation || (f && world.formationSide(f) != tag.side)) return;
    // Out of the old one before into the new one: a unit is listed in one formation only.
    if (formation) world.formationRemoveMember(formation, this);
    formation = f;
    if (f && !silent) world.formationAddMember(f, this, flag, after);
    if (!firstFormation) firstFormation = f;
}

// The squad counts as headquarters when one of its teams is the formation's headquarters unit.
// With needsSize, echelon 5 fails and echelon 6 passes.
bool Squad::isFormationHeadquarters(bool needsSize) const {
    if (!formation) return false;
    const TeamWorld& world = teamWorld();
    if (needsSize && world.formationEchelon(formation) < kSquadHeadquartersEchelon) return false;
    const Unit* hq = world.formationHeadquarters(formation);
    return hq && std::find(teams.begin(), teams.end(), hq) != teams.end();
}

// Null entries sort as number 0, to the front. The stable sort keeps teams of equal number in the
// order they had.
void Squad::sortTeams() {
    std::stable_sort(teams.begin(), teams.end(), [](const Team* a, const Team* b) {
        return (a ? a->number : 0) < (b ? b->number : 0);
    });
}

void Squad::postTeamsRecord() {
    if (!unitEnv().journalRecording()) return;
    MemoryStream payload(8);
    writeTeamIdList(teams, payload);
    unitEnv().postUnitRecord(kSquadTeamsRecord, *this, payload);
}

// Null entries go as well. This edits the list alone: no record is posted and an emptied squad is
// not deactivated, unlike in releaseTeam.
void Squad::pruneTeams() {
    std::erase_if(teams, [this](const Team* t) { return !t || t->parentSquad != this; });
}

// A team already listed is not added twice, but the steps below still run for it. The team's own
// parent link is not set here.
void Squad::addTeam(Team* t) {
    if (!t) return;
    if (!containsUnit(t, false)) {
        teams.push_back(t);
        sortTeams();
        postTeamsRecord();
    }
    if (!active) {
        active = 1;
        setActive(true);
    }
    if (!formation && firstFormation) joinFormation(firstFormation, false, t, false);
}

// With three teams the other two simply stay. With two, the remaining one is released as well, so
// the squad ends empty, without orders or formation, and inactive.
void Squad::releaseTeam(Team* t) {
    auto it = std::find(teams.begin(), teams.end(), t);
    if (teams.empty() || it == teams.end()) return;
    teams.erase(it);
    if (teams.empty()) {
        command.kind = kCommandNone;
        clearWaypoints();
        // The formation is told before the pointer is cleared. firstFormation is kept, so a team
        // added later brings the squad back into it.
        if (formation) teamWorld().formationRemoveMember(formation, this);
        formation = nullptr;
        active = 0;
        setActive(false);
    } else if (teams.size() == 1 && teams[0]) {
        // A squad does not keep a single team: the last one goes too.
        teams[0]->leaveSquad(kSquadReleaseReason, false);
        // A team whose link already named another squad is let go here.
        if (teams.size() == 1) releaseTeam(teams[0]);
    }
    postTeamsRecord();
}

// Takes back teams that have no parent and drops null entries and those belonging to another
// squad. It loops over a copy so that joinSquad may alter teams meanwhile; the kept list then
// replaces it.
void Squad::reclaimTeams() {
    std::vector<Team*> kept;
    for (Team* t : std::vector<Team*>(teams)) {
        if (!t) continue;
        if (!t->parentSquad) {
            t->joinSquad(this, true);
            kept.push_back(t);
        } else if (t->parentSquad == this) {
            kept.push_back(t);
        }
    }
    teams = kept;
}

// In a squad of three, a loss in one team adds 40 fatigue to each of the other two; the team that
// lost the soldier gets none here.
void Squad::onTeamCasualty(Team* t) {
    if (formation) teamWorld().formationCasualty(formation, this);
    for (Team* other : teams)
        if (other && other != t) other->addFatigue(kSquadCasualtyFatigue);
}

void Squad::dropLastSecondTeam() {
    if (!leapfrogQueue.empty()) leapfrogQueue.pop_back();
}

void Squad::collectOccupiedSeats(std::set<int32_t>& out, const Team* except) const {
    for (Team* t : teams) {
        if (!t || t == except) continue;
        std::set<int32_t> seats;
        t->collectBoardingSeats(seats);
        out.insert(seats.begin(), seats.end());
    }
}

// Teams earlier in the list have precedence: for the third team the spots of the first two are
// added, for the first team none.
void Squad::addSpotsOfTeamsBefore(const Team* t, std::set<uint32_t>& out) const {
    for (Team* other : teams) {
        if (other == t) break;
        if (other) other->addAssignedSpots(out);
    }
}

void Squad::addMemberDestinations(std::set<uint32_t>& out, Soldier* except) const {
    for (Team* t : teams)
        if (t) t->addMemberDestinations(out, except);
}

// Evens out the teams by moving leaders one at a time; a move fails, and ends its loop, when the
// giving team has no leader.
void Squad::rebalanceTeams() {
    TeamWorld& world = teamWorld();
    const auto moveOne = [&](Team* from, Team* to) {
        Soldier* s = from->leaderSoldier(false);
        if (!s) return false;
        world.joinTeam(s, to, false);
        return true;
    };
    if (teams.size() == 3) {
        Team* t1 = teams[0];
        Team* t2 = teams[1];
        Team* t3 = teams[2];
        uint32_t c1 = t1->memberCount(false), c2 = t2->memberCount(false);
        const uint32_t c3 = t3->memberCount(false);
        for (uint32_t i = 0; i < c3; ++i) {
            if (c2 >= 7 && c1 >= 7) break;
            // The smaller team receives, the first on a tie, so nobody is sent to a team that
            // already has 7. From 4, 4 and 3 the third team's soldiers go to teams 1, 2 and 1,
            // giving 6 and 5.
            if (c1 > c2) {
                if (!moveOne(t3, t2)) break;
                ++c2;
            } else {
                if (!moveOne(t3, t1)) break;
                ++c1;
            }
        }
    } else if (teams.size() == 2) {
        Team* t1 = teams[0];
        Team* t2 = teams[1];
        // Signed counts, because the difference below may be negative.
        const int32_t c1 = int32_t(t1->memberCount(false)), c2 = int32_t(t2->memberCount(false));
        // Up to 7 soldiers fit in one team, so 4 and 3 are merged into the first.
        if (c1 + c2 <= 7) {
            // One by one until team 2 has no leader left (at most all it holds).
            for (uint32_t i = 0, n = t2->memberCount(true); i < n && moveOne(t2, t1); ++i) {
            }
            return;
        }
        // A difference of one or none is left alone. With 5 and 3, d is 2 and one soldier moves,
        // leaving 4 and 4.
        const int32_t d = c1 - c2;
        if (d <= -2)
            for (int32_t i = 0; i < -d - 1 && moveOne(t2, t1); ++i) {
            }
        else if (d >= 2)
            for (int32_t i = 0; i < d - 1 && moveOne(t1, t2); ++i) {
            }
    }
}

// ---- Records ----

void Squad::write(Stream& s) const {
    Unit::write(s);
    // The record carries the type's id, not its table row; the loading constructor looks the row
    // up again.
    writeU16(s, uint16_t(squadTypeRow(squadType).typeId));
    writeTeamIdList(teams, s);
    writeTeamIdList(leapfrogQueue, s);
}

// The count is a single byte, so the list is cut at 255 entries; an uncut 300 would be written as
// 44 and throw the reader out of step.
void Squad::writeTeamIdList(const std::vector<Team*>& list, Stream& s) {
    const size_t n = std::min<size_t>(list.size(), 255);
    writeU8(s, uint8_t(n));
    for (size_t i = 0; i < n; ++i) writeU16(s, squadTeamWireId(list[i]));
}

// The squad's own id comes first so that readRecord can find the squad; readRecordBody reads the
// rest. The bounding queue is not part of this record.
void Squad::writeRecord(Stream& s) const {
    writeU16(s, idToWire(id));
    Unit::writeSync(s);
    writeTeamIdList(teams, s);
}

bool Squad::readRecord(Stream& s, uint32_t dataVersion) {
    uint16_t id16 = 0;
    if (!readU16(s, id16) || id16 == 0) return false;
    Unit* u = unitRegistry.find(idFromWire(id16));
    Squad* q = u ? u->asSquad() : nullptr;
    if (!q) return false;
    return q->readRecordBody(s, dataVersion);
}

// The identifiers go into a local list first, so a truncated list leaves teams as it was, though
// the unit part has already been applied.
bool Squad::readRecordBody(Stream& s, uint32_t dataVersion) {
    if (!Unit::readSync(s, dataVersion)) return false;
    std::vector<uint64_t> ids;
    if (!readSquadIdList(s, ids)) return false;
    resolveSquadTeamIds(ids, teams);
    return true;
}

void Squad::postStateRecord() {
    if (!unitEnv().journalRecording()) return;
    MemoryStream payload(32);
    writeRecord(payload);
    unitEnv().postUnitRecord(kSquadStateRecord, *this, payload);
}
