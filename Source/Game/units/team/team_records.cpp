// The team's saved-game and synchronisation records, with the stream forms of
// its pressure queue, contact set and sightings that both share, and the
// reading of contacts before the objects they name exist.
#include "units/team/team_records.h"

#include <algorithm>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "units/orders/waypoint.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kTeamSyncPressureMode = 4;
constexpr uint32_t kTeamStateRecord = 13;
constexpr uint32_t kRawSightingBytes = 16;
constexpr uint32_t kExecutionPhaseKind = 2;
// The journal shows a pressure level held for three minutes as at least 1.
constexpr uint32_t kPressureHoldMs = 180000;
// A moving team's event: small, but it holds the level at 1 for the hold time.
constexpr float kMovementPressureWeight = 0.0001f;

// Older data has no list of crew-served weapons, and its readers must stop after two lists or they
// would take the following bytes for a third.
uint32_t contactListCount(uint32_t dataVersion) { return dataVersion >= kTeamCrewServedVersion ? 3 : 2; }

uint32_t sightingBytes(bool packed, uint32_t dataVersion) {
    // The sizes follow from the bit fields: four 4-byte values give 16, the wide form has 16 + 16
    // + 8 + 24 bits, which is 8 bytes, and the narrow one has 12 + 12 + 8 + 24 bits, which is 7.
    if (!packed || dataVersion < kPackedSightingVersion) return kRawSightingBytes;
    return dataVersion >= kWidePackedSightingVersion ? 8 : 7;
}

// The list a contact is written in: vehicles, soldiers, crew-served weapons.
uint32_t contactListOf(const Combatant* c) {
    if (c->isVehicle()) return 0;
    if (c->isDeployedWeapon()) return 2;
    return 1;
}

CombatantKind kindOfContactList(uint32_t list) {
    // This must stay the inverse of contactListOf, because a record stores no kind beside an id:
    // the list it stands in is the only hint.
    return list == 0 ? CombatantKind::Vehicle : list == 2 ? CombatantKind::DeployedWeapon : CombatantKind::Soldier;
}

uint16_t soldierWireId(const Soldier* s) { return idToWire(s ? unitEnv().soldierFacts(s).id : 0); }

uint16_t squadWireId(const Squad* q) { return idToWire(q ? q->id : 0); }
}  // namespace

// ---- Sighting ----

void Sighting::write(Stream& s, bool packed) const {
    // The plain form keeps full precision; the packed one rounds position, height and time to fit
    // 8 bytes.
    if (!packed) {
        writeValues(s, position.x, position.y, position.z, time);
        return;
    }
    // Height is stored above the ground, which lets 8 bits cover it in steps of about 0.12.
    // Anything more than 1 below the ground is raised to -1, and the time is kept in steps of 4,
    // so 1003 comes back as 1000.
    const float ground = unitEnv().groundHeight(position.x, position.y);
    s.writeQuantized(16, position.x, -1.0f, 8001.0f);
    s.writeQuantized(16, position.y, -1.0f, 8001.0f);
    s.writeQuantized(8, std::max(position.z - ground, -1.0f), -1.0f, 30.0f);
    s.writeBits(std::min<uint32_t>(time / 4, 0xFFFFFFu), 24);
    s.flushBits(8);
}

bool Sighting::read(Stream& s, bool packed, uint32_t dataVersion) {
    // Data older than the packed form is read as plain values even when the caller asks for
    // packed.
    if (!packed || dataVersion < kPackedSightingVersion) {
        if (!readValues(s, position.x, position.y, position.z, time)) return false;
    } else {
        // The two packed layouts differ in the bits and the upper range of x and y. Both must
        // match what the data's version wrote, or all later fields shift.
        const bool wide = dataVersion >= kWidePackedSightingVersion;
        if (!s.loadBits(wide ? 8 : 7)) return false;
        const uint32_t bits = wide ? 16 : 12;
        const float top = wide ? 8001.0f : 4000.0f;
        position.x = s.readQuantized(bits, -1.0f, top);
        position.y = s.readQuantized(bits, -1.0f, top);
        const float height = s.readQuantized(8, -1.0f, 30.0f);
        // Position has to be decoded before this step, since the ground height is looked up at it.
        position.z = unitEnv().groundHeight(position.x, position.y) + height;
        time = s.readBits(24) * 4;
    }
    // A sighting that has been read never carries time 0. A packed time of 3, for instance, is
    // stored as 0 and comes back as 1.
    if (time == 0) time = 1;
    return true;
}

// ---- Pressure queue ----

// A form, not a record: written inline in its owner's records (the team's saved and sync records, and the body of
// the team's pressure journal record, whose type is kept with its poster), so it carries no type number of its own.
void PressureQueue::write(Stream& s) const {
    writeValues(s, windowMs, lastEventTime);
    // The loop below stops at the same limit as this count, so the number written always agrees
    // with the events that follow.
    writeU16(s, uint16_t(std::min<size_t>(events.size(), 0xFFFF)));
    size_t n = 0;
    for (const PressureEvent& e : events) {
        if (n++ == 0xFFFF) break;
        writeValues(s, e.weight, e.time);
    }
}

// Events are appended, so the queue should be empty on entry. After a failure it may hold some of
// them.
bool PressureQueue::read(Stream& s) {
    uint16_t count = 0;
    if (!readValues(s, windowMs, lastEventTime, count)) return false;
    // Each event takes 8 bytes, a weight and a time. A count the stream cannot hold is refused
    // before any event is read.
    if (count > kMaxEvents || uint64_t(count) * 8 > s.remaining()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        PressureEvent e;
        if (!readValues(s, e.weight, e.time)) return false;
        events.push_back(e);
    }
    return true;
}

// The whole history is replaced by one event that carries the level. Outside the execution phase
// its time is 0, which pressureLevel takes to mean that no recent event holds the level up.
void PressureQueue::setLevel(float level) {
    events.clear();
    const uint32_t t = unitEnv().phaseKind() == int32_t(kExecutionPhaseKind) ? periodicTimerNow() : 0;
    lastEventTime = t;
    events.push_back({level, t});
}

// Events are expected in time order, so dropping stops at the first one still inside the window.
// With a window of 10000, an event at 5000 goes once the clock reaches 15000. The differences are
// taken as signed values, which keeps the comparison right when the 32-bit clock wraps.
void PressureQueue::expire(uint32_t now) {
    while (!events.empty() && int32_t(events.front().time + windowMs - now) <= 0) events.pop_front();
    // The clock went back (a replay jump): nothing queued still holds.
    if (!events.empty() && int32_t(events.front().time - now) > 0) events.clear();
}

void PressureQueue::noteMovement(uint32_t time) { push(kMovementPressureWeight, time); }

void PressureQueue::push(float weight, uint32_t time) {
    // Kept apart from the events, so the hold in pressureLevel can go on after the event itself
    // has expired.
    lastEventTime = time;
    events.push_back({weight, time});
}

// ---- Pending contact links ----

bool PendingContactLinks::readContacts(Stream& s, uint32_t dataVersion) {
    // Just the ids are stored here; resolveContactLinks turns them into objects later. Each count
    // is checked against the bytes left before the list is resized, so a damaged count cannot
    // cause a large allocation.
    for (uint32_t list = 0; list < contactListCount(dataVersion); ++list) {
        uint16_t count = 0;
        if (!readU16(s, count) || uint64_t(count) * 2 > s.remaining()) return false;
        ids[list].resize(count);
        for (uint16_t& id : ids[list])
            if (!readU16(s, id)) return false;
    }
    return true;
}

bool PendingContactLinks::readSightings(Stream& s, bool packed, uint32_t dataVersion) {
    // An entry is a 2-byte id and a sighting, so 18 bytes in the plain form and 10 or 9 in the
    // packed ones. A wrong size here would make the length check below refuse good data or pass
    // short data.
    const uint32_t entryBytes = 2 + sightingBytes(packed, dataVersion);
    for (uint32_t list = 0; list < contactListCount(dataVersion); ++list) {
        uint16_t count = 0;
        if (!readU16(s, count) || uint64_t(count) * entryBytes > s.remaining()) return false;
        entries[list].resize(count);
        for (Entry& e : entries[list])
            if (!readU16(s, e.id) || !e.sighting.read(s, packed, dataVersion)) return false;
    }
    return true;
}

// The count is one byte, so soldiers after the 255th are left out: a list of 300 writes 255 ids. A
// null entry is written as id 0 and keeps its place.
void writeSoldierIdList(const std::vector<Soldier*>& soldiers, Stream& s) {
    const size_t n = std::min<size_t>(soldiers.size(), 255);
    writeU8(s, uint8_t(n));
    for (size_t i = 0; i < n; ++i) writeU16(s, soldierWireId(soldiers[i]));
}

// ---- Contact set and sightings ----

void Team::classifyContacts(const std::vector<Combatant*>& in, std::vector<Combatant*> out[3]) {
    // The output lists are appended to, not cleared, so callers pass empty ones.
    for (Combatant* c : in) out[contactListOf(c)].push_back(c);
}

namespace {
// The contacts are held by address, which differs from run to run: a record
// lists them by id, so that the same battle writes the same bytes.
void sortContactsById(std::vector<Combatant*> (&lists)[3], const TeamWorld& world) {
    for (std::vector<Combatant*>& list : lists)
        std::stable_sort(list.begin(), list.end(), [&world](Combatant* a, Combatant* b) {
            return world.combatantId(a) < world.combatantId(b);
        });
}
}  // namespace

void Team::writeContacts(Stream& s) const {
    std::vector<Combatant*> lists[3];
    classifyContacts(std::vector<Combatant*>(contacts.begin(), contacts.end()), lists);
    const TeamWorld& world = teamWorld();
    sortContactsById(lists, world);
    // All three lists are written, an empty one as a bare count of 0, because the reader tells
    // them apart by position alone.
    for (const std::vector<Combatant*>& list : lists) {
        writeU16(s, uint16_t(std::min<size_t>(list.size(), 0xFFFF)));
        for (size_t i = 0; i < list.size() && i < 0xFFFF; ++i) writeU16(s, idToWire(world.combatantId(list[i])));
    }
}

void Team::writeSightings(Stream& s, bool packed) const {
    std::vector<Combatant*> keys;
    // The keys come from the sightings and not from the contacts, so the two parts of a record may
    // list different combatants. This also guarantees that the lookup below finds each one.
    for (const auto& [c, seen] : sightings) keys.push_back(c);
    std::vector<Combatant*> lists[3];
    classifyContacts(keys, lists);
    const TeamWorld& world = teamWorld();
    sortContactsById(lists, world);
    for (const std::vector<Combatant*>& list : lists) {
        writeU16(s, uint16_t(std::min<size_t>(list.size(), 0xFFFF)));
        for (size_t i = 0; i < list.size() && i < 0xFFFF; ++i) {
            writeU16(s, idToWire(world.combatantId(list[i])));
            sightings.at(list[i]).write(s, packed);
        }
    }
}

// Must run once the named objects exist. Ids that are 0 or match nothing are skipped, and what is
// found is added to the present contacts and sightings. The links are then released, so a second
// call does nothing.
void Team::resolveContactLinks() {
    if (!pendingLinks) return;
    const TeamWorld& world = teamWorld();
    for (uint32_t list = 0; list < 3; ++list) {
        for (uint16_t id : pendingLinks->ids[list]) {
            if (id == 0) continue;
            if (Combatant* c = world.combatantById(kindOfContactList(list), idFromWire(id))) contacts.insert(c);
        }
        for (const PendingContactLinks::Entry& e : pendingLinks->entries[list]) {
            if (e.id == 0) continue;
            if (Combatant* c = world.combatantById(kindOfContactList(list), idFromWire(e.id))) sightings[c] = e.sighting;
        }
    }
    pendingLinks.reset();
}

// ---- Saved-game record ----

void Team::writeState(Stream& s) const {
    // The field order here must match the readers. readOwnRecord begins at the team type, so the
    // unit and timer parts have to be read before it is called.
    Unit::write(s);
    GameTimer::write(s);
    // The type is saved by its id in the table, and readOwnRecord translates it back to a row.
    writeU16(s, uint16_t(teamTypeIdOfRow(uint32_t(teamType))));
    writeU8(s, uint8_t(int8_t(detachReason)));
    writeU8(s, crewAssignmentPending);
    writeValues(s, stressAccumulator, memberStress, situationStress, routeLength, orderedFacing);
    writeU16(s, squadWireId(parentSquad));
    writeU16(s, squadWireId(homeSquad));
    const PeriodicTimer& t6 = timers[6];
    const uint32_t now = periodicTimerNow();
    // The timer is saved as time left, since clock values mean nothing to the run that loads them.
    // Due at 12000 with the clock at 9000 gives 3000; a timer that is overdue or has no period
    // gives 0.
    const int32_t left = int32_t(t6.dueMs - now);
    writeU32(s, (t6.periodMs != 0 && left > 0) ? uint32_t(left) : 0u);
    writeU32(s, t6.periodMs);
    target.write(s, kUnitRecordVersion);
    pressureEvents.write(s);
    writeU16(s, uint16_t(route.size()));
    for (uint32_t c : route) writeU32(s, c);
    writeU32(s, uint32_t(spots.size()));
    for (const CellSpot& spot : spots) spot.write(s);
    writeSoldierIdList(soldiers, s);
    writeContacts(s);
    writeSightings(s, false);
    writeU32(s, 0);  // spare
    writeU16(s, idToWire(servedWeapon ? teamWorld().weaponId(servedWeapon) : 0));
    // The flag tells the reader whether the asset's own data follows, which it could not know
    // otherwise.
    writeU8(s, supportAsset ? 1 : 0);
    if (supportAsset) supportAsset->write(s);
}

// Squads, soldiers and the weapon are kept as ids in the stored fields, because the objects may
// not exist yet. Values are applied as they are read, so after a false result the team is only
// partly filled.
bool Team::readOwnRecord(Stream& s, uint32_t v) {
    uint16_t typeId = 0, parent16 = 0, home16 = 0;
    uint8_t detach = 0, crew = 0;
    uint32_t remaining = 0, period = 0;
    if (!readValues(s, typeId, detach, crew, stressAccumulator, memberStress, situationStress, routeLength,
                    orderedFacing, parent16, home16, remaining, period))
        return false;
    teamType = int32_t(teamTypeRowOfId(int32_t(typeId)));
    detachReason = int8_t(detach);
    crewAssignmentPending = crew != 0 ? 1 : 0;
    storedParentId = idFromWire(parent16);
    storedHomeId = idFromWire(home16);
    // The timer is rebuilt around the present clock: at 20000, with a period of 5000 and 2000
    // left, it starts at 15000 and falls due at 22000.
    const uint32_t now = periodicTimerNow();
    timers[6].periodMs = period;
    timers[6].startMs = now - period;
    timers[6].dueMs = now + remaining;
    // Data that ends early stops the read, but a target of an unknown kind is merely replaced by
    // an empty one and reading goes on.
    if (target.read(s, v, false) == TargetReadResult::Truncated) return false;
    if (target.kind > kTargetNoneWanted) target = TargetRef();
    if (!pressureEvents.read(s)) return false;

    uint16_t routeCount = 0;
    // Counts of 32768 and more are negative as signed values and are refused, as is any count
    // needing more bytes than remain.
    if (!readU16(s, routeCount) || int16_t(routeCount) < 0 || uint64_t(routeCount) * 4 > s.remaining()) return false;
    route.resize(routeCount);
    for (uint32_t& c : route)
        if (!readU32(s, c)) return false;
    // A route through a cell the map does not have cannot be followed.
    const uint32_t cells = unitEnv().cellCount();
    // One bad cell discards the whole route. The test is skipped while the cell count is 0, as
    // there is nothing to compare with.
    if (cells != 0 && std::any_of(route.begin(), route.end(), [cells](uint32_t c) { return c >= cells; }))
        route.clear();

    uint32_t spotCount = 0;
    // The bound is tested before the list is allocated, with 12 bytes expected for each spot.
    if (!readU32(s, spotCount) || int32_t(spotCount) < 0 || spotCount > kMaxSpots ||
        uint64_t(spotCount) * 12 > s.remaining())
        return false;
    spots.assign(spotCount, CellSpot());
    for (CellSpot& spot : spots)
        if (!spot.read(s)) return false;

    uint8_t soldierCount = 0;
    // A signed test again: counts of 128 and more are refused.
    if (!readU8(s, soldierCount) || int8_t(soldierCount) < 0 || uint32_t(soldierCount) * 2 > s.remaining())
        return false;
    storedSoldierIds.resize(soldierCount);
    for (uint64_t& id : storedSoldierIds) {
        uint16_t wire = 0;
        if (!readU16(s, wire)) return false;
        id = idFromWire(wire);
    }
    pendingLinks = std::make_unique<PendingContactLinks>();
    // Sightings are in the plain form here, as writeState passes false for packed too; the two
    // arguments must change together.
    if (!pendingLinks->readContacts(s, v) || !pendingLinks->readSightings(s, false, v)) return false;
    // Fields added in later versions are read only when the data has them. Without the version
    // tests an older save would be read out of step from here on.
    if (v >= kTeamSpareFieldVersion && !readU32(s, spare)) return false;
    if (v >= kTeamCrewServedVersion) {
        uint16_t weapon16 = 0;
        if (!readU16(s, weapon16)) return false;
        storedWeaponId = idFromWire(weapon16);
    }
    uint8_t hasSupport = 0;
    if (!readU8(s, hasSupport)) return false;
    if (hasSupport != 0) {
        // The asset's own form follows; without a world that can read it the
        // rest of the stream cannot be found.
        supportAsset = teamWorld().createSupportAsset(*this, &s);
        if (!supportAsset) return false;
        // A random phase spreads the timers, so that teams loaded together need not all act at the
        // same moment.
        giveRandomPhase(timers[3], kSupportCommandTargetMs);
    }
    return true;
}

// ---- Synchronisation record ----

void Team::writeRecord(Stream& s) const {
    // The id comes first because readRecord needs it to find the team that reads the rest.
    writeU16(s, idToWire(id));
    Unit::writeSync(s);
    writeU16(s, squadWireId(parentSquad));
    writeSoldierIdList(soldiers, s);
    writeContacts(s);
    writeSightings(s, false);
    // No flag marks the level or the support asset in the stream. Writer and reader must therefore
    // agree on the play mode and on whether the team has an asset, or the bytes no longer line up.
    if (unitEnv().playMode() == kTeamSyncPressureMode) writeF32(s, pressureLevel());
    if (supportAsset) supportAsset->writeSync(s);
}

void Team::postStateRecord() {
    if (!unitEnv().journalRecording()) return;
    MemoryStream payload(64);
    writeRecord(payload);
    unitEnv().postUnitRecord(kTeamStateRecord, *this, payload);
}

// Finds the team named by the record and hands it the rest. Id 0 is refused, as it stands for no
// unit.
bool Team::readRecord(Stream& s, uint32_t dataVersion) {
    uint16_t id16 = 0;
    if (!readU16(s, id16) || id16 == 0) return false;
    Unit* u = unitRegistry.find(idFromWire(id16));
    Team* t = u ? u->asTeam() : nullptr;
    // A record of an unknown unit, or of a squad, cannot be skipped: it has no length.
    if (!t) return false;
    return t->readRecordBody(s, dataVersion);
}

bool Team::readRecordBody(Stream& s, uint32_t v) {
    // The unit part is applied straight away, so it stays changed even if the team's part below
    // turns out to be cut short.
    if (!Unit::readSync(s, v)) return false;
    // The team's own part is read whole before any of it is applied.
    uint16_t parent16 = 0;
    uint8_t count = 0;
    if (!readU16(s, parent16) || !readU8(s, count) || uint32_t(count) * 2 > s.remaining()) return false;
    std::vector<uint64_t> ids(count);
    for (uint64_t& id : ids) {
        uint16_t wire = 0;
        if (!readU16(s, wire)) return false;
        id = idFromWire(wire);
    }
    auto links = std::make_unique<PendingContactLinks>();
    if (!links->readContacts(s, v) || !links->readSightings(s, false, v)) return false;
    float level = 0.0f;
    const bool withLevel = unitEnv().playMode() == kTeamSyncPressureMode;
    if (withLevel && !readF32(s, level)) return false;

    // An id that is unknown or belongs to a unit other than a squad leaves the team without a
    // squad.
    Unit* p = parent16 != 0 ? unitRegistry.find(idFromWire(parent16)) : nullptr;
    parentSquad = p ? p->asSquad() : nullptr;
    soldiers.clear();
    // Soldiers are put in directly, in the order written, without addSoldier: no sorting, no
    // activation and no new journal records follow. Ids not in the registry are skipped.
    for (uint64_t id : ids)
        if (Soldier* member = soldierRegistry.find(id)) soldiers.push_back(member);
    contacts.clear();
    sightings.clear();
    // The old contacts are cleared first because resolving only adds. Unlike a saved game, the
    // record refers to objects of a running battle, so the links are resolved at once.
    pendingLinks = std::move(links);
    resolveContactLinks();
    if (withLevel) pressureEvents.setLevel(level);
    // Read last, as it is last in the record. A failure here is reported after everything else has
    // been applied.
    if (supportAsset && !supportAsset->readSync(s)) return false;
    return true;
}

// Adds up the weights of events that are not in the future, without removing expired ones; that is
// left to expire. If the last event is less than 180000 ms old, a sum below 1 is raised to 1. A
// lone movement event at 60000 thus gives 1 until 240000, and afterwards just its own 0.0001 if
// still queued. The result is capped at 100.
float Team::pressureLevel() const {
    const uint32_t now = periodicTimerNow();
    float p = 0.0f;
    for (const PressureEvent& e : pressureEvents.events)
        if (int32_t(e.time - now) <= 0) p += e.weight;
    if (pressureEvents.lastEventTime != 0 && p < 1.0f &&
        int32_t(now - (pressureEvents.lastEventTime + kPressureHoldMs)) < 0)
        p = 1.0f;
    return std::min(p, 100.0f);
}
