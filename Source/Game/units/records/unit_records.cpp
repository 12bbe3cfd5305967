// A unit's saved-game record, its synchronisation record between the players
// of a network game, and the small journal records it posts when a field
// changes.
#include <cstring>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/tables/unit_condition.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kRecordsNetworkMode = 4;
constexpr uint32_t kCasualtyTimeVersion = 47;
constexpr uint32_t kSavedValueVersion = 154;
constexpr uint32_t kSyncStartDelayVersion = 27;
constexpr uint32_t kPlayModeSettingSlowTimer = 6;

// The smallest waypoint record of any version: its bits, kind, destination and
// the command's kind byte.
constexpr uint32_t kSmallestWaypointBytes = 7;

// Answers false when the list is damaged or cut short; out may then hold the waypoints read so
// far.
bool readWaypointList(Stream& s, uint32_t dataVersion, std::vector<Waypoint>& out) {
    uint32_t count = 0;
    if (!readU32(s, count)) return false;
    // A count the remaining bytes cannot hold, or more than a unit keeps, is damage.
    if (count > Unit::kMaxWaypoints || uint64_t(count) * kSmallestWaypointBytes > s.remaining()) return false;
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Waypoint w;
        const OrderReadResult r = w.read(s, dataVersion);
        if (r == OrderReadResult::Truncated) return false;
        // An invalid waypoint is left out and reading goes on, since its bytes were consumed
        // whole. The list can therefore be shorter than the count.
        if (r == OrderReadResult::Ok) out.push_back(w);
    }
    return true;
}

void writeWaypointList(Stream& s, const std::vector<Waypoint>& list) {
    writeU32(s, uint32_t(list.size()));
    for (const Waypoint& w : list) w.write(s);
}

// The angle is compared bit by bit, so that even a NaN equals itself and would not be reported
// again and again. The duration mark is not compared; it is not part of the written command
// either.
bool sameCommand(const UnitCommand& a, const UnitCommand& b) {
    return a.kind == b.kind && a.flag == b.flag && a.count == b.count && a.lostSightTime == b.lostSightTime &&
           a.timeLimit == b.timeLimit && std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0 && a.cell == b.cell &&
           a.unit == b.unit && a.vehicle == b.vehicle && a.arc.centreBearing == b.arc.centreBearing &&
           a.arc.halfWidth == b.arc.halfWidth && a.arc.rangeClockwise == b.arc.rangeClockwise &&
           a.arc.rangeCounterClockwise == b.arc.rangeCounterClockwise && a.arc.armouredOnly == b.arc.armouredOnly;
}

bool intervalPassed(uint32_t now, uint32_t last, uint32_t interval) {
    // A last time of 0 means nothing was posted yet. The unsigned difference stays right when the
    // clock wraps: from 4294967196 to 100 is 200 ms.
    return last == 0 || now - last >= interval;
}
}  // namespace

// Reads the fields in exactly the order in which write puts them out. A constructor cannot answer
// false, so recordComplete carries the outcome: once it is false the later reads are skipped, and
// the creator has to check it.
Unit::Unit(Stream& s, uint32_t v)
    : GameEntity(s, v), ForceMember(s, v, ForceMemberKind::Unit), UnitIdHandle(unitRegistry) {
    recordComplete = entityRecordComplete && identityComplete;
    command.kind = kCommandNone;
    uint8_t namePresent = 0;
    recordComplete = recordComplete && readU8(s, namePresent);
    if (recordComplete && namePresent) {
        recordComplete = s.readString(name);
        hasName = recordComplete;
    }
    bool vehiclePresent = false, holdPresent = false;
    // Two bytes hold the six flags, the three bits of the level and seven unused bits.
    if (recordComplete && (recordComplete = s.loadBits(2))) {
        isSquad = uint8_t(s.readBits(1));
        holdFireFlag = uint8_t(s.readBits(1));
        ownDeployWeapon = uint8_t(s.readBits(1));
        ownVehicleFlag = uint8_t(s.readBits(1));
        vehiclePresent = s.readBits(1) != 0;
        holdPresent = s.readBits(1) != 0;
        ownConditionLevel = s.readBits(3);
        // The level is checked against the number of conditions, as three bits can hold more than
        // there may be.
        if (ownConditionLevel >= kUnitConditionCount) ownConditionLevel = 0;
    }
    uint16_t id16 = 0, formation16 = 0, firstFormation16 = 0, serial16 = 0;
    recordComplete = recordComplete && readValues(s, id16, formation16, firstFormation16, serial16) &&
                     readI32(s, ownStartDelay);
    if (recordComplete) {
        adopt(idFromWire(id16), this);
        // Formations and the vehicle are kept as ids here, because those objects need not exist
        // yet while a game is loading.
        storedFormationId = idFromWire(formation16);
        storedFirstFormationId = idFromWire(firstFormation16);
        serial = serial16;
    }
    if (recordComplete && vehiclePresent) {
        uint16_t vehicle16 = 0;
        recordComplete = readU16(s, vehicle16);
        storedVehicleId = idFromWire(vehicle16);
    }
    const uint32_t now = periodicTimerNow();
    if (recordComplete && holdPresent) {
        uint32_t remaining = 0, period = 0;
        recordComplete = readValues(s, remaining, period);
        holdTimer.periodMs = period;
        // The record holds the time left, not a clock value, so the timer is set up anew around
        // the present time. With 3000 left it falls due at now + 3000.
        holdTimer.startMs = now - period;
        holdTimer.dueMs = now + remaining;
    } else {
        // No hold timer was written: it is idle, due no later than now, so that
        // it is not written either when the unit is saved again.
        holdTimer.startMs = now - holdTimer.periodMs;
        holdTimer.dueMs = now;
    }
    uint8_t situationByte = 0;
    // Only a truncated command spoils the record; an invalid one has already become kind none.
    recordComplete = recordComplete && command.read(s, v) != OrderReadResult::Truncated && readU8(s, situationByte) &&
                     readWaypointList(s, v, waypoints);
    situation = UnitSituation::unpacked(situationByte);
    if (recordComplete && v >= kCasualtyTimeVersion) recordComplete = readU32(s, lastCasualtyTime);
    if (recordComplete && v >= kSavedValueVersion) recordComplete = readU32(s, savedValue) && readU8(s, savedFlag);
    // Covers a record that gave no id or broke off before it, so that the unit is registered in
    // any case.
    if (id == kNoId) issue(this);
    if (unitEnv().playMode() == kPlayModeSettingSlowTimer) slowTimer.setPeriodRandomPhase(60000);
    randomizeTimers();
}

void Unit::write(Stream& s) const {
    GameEntity::write(s);
    writeIdentity(s);
    writeU8(s, hasName ? 1 : 0);
    if (hasName) s.writeString(name);
    const uint32_t now = periodicTimerNow();
    // The signed difference tells future from past even across a clock wrap: due at 50 with now at
    // 4294967246 is 100 ms ahead. A timer with period 0 is written too, with 0 as its time left.
    const bool holdPresent = holdTimer.periodMs == 0 || int32_t(holdTimer.dueMs - now) > 0;
    s.writeBits(isSquad, 1);
    s.writeBits(holdFireFlag ? 1 : 0, 1);
    s.writeBits(ownDeployWeapon ? 1 : 0, 1);
    s.writeBits(ownVehicleFlag ? 1 : 0, 1);
    s.writeBits(vehicle ? 1 : 0, 1);
    s.writeBits(holdPresent ? 1 : 0, 1);
    s.writeBits(ownConditionLevel, 3);
    // Pads the nine bits above to the two bytes the constructor loads.
    s.writeBits(0, 7);
    s.flushBits();
    writeU16(s, idToWire(id));
    writeU16(s, idToWire(unitEnv().formationIdOf(formation)));
    writeU16(s, idToWire(unitEnv().formationIdOf(firstFormation)));
    writeU16(s, uint16_t(serial));
    writeI32(s, ownStartDelay);
    if (vehicle) writeU16(s, idToWire(unitEnv().vehicleIdOf(vehicle)));
    if (holdPresent) {
        const bool pending = holdTimer.periodMs != 0 && int32_t(holdTimer.dueMs - now) > 0;
        writeU32(s, pending ? holdTimer.dueMs - now : 0);
        writeU32(s, holdTimer.periodMs);
    }
    command.write(s);
    writeU8(s, situation.packed());
    writeWaypointList(s, waypoints);
    writeU32(s, lastCasualtyTime);
    writeU32(s, savedValue);
    writeU8(s, savedFlag);
}

// Outside network play only the start delay follows the common part; in network play the flags,
// vehicle and route follow as well. The record does not say which form it has, so writer and
// reader must be in the same kind of play mode.
void Unit::writeSync(Stream& s) const {
    GameEntity::writeSync(s);
    writeU8(s, uint8_t(ownConditionLevel));
    writeU16(s, idToWire(unitEnv().formationIdOf(formation)));
    command.write(s);
    writeU8(s, situation.packed());
    if (unitEnv().playMode() != kRecordsNetworkMode) {
        writeI32(s, ownStartDelay);
        return;
    }
    s.writeBits(holdFireFlag ? 1 : 0, 1);
    s.writeBits(ownDeployWeapon ? 1 : 0, 1);
    s.writeBits(ownVehicleFlag ? 1 : 0, 1);
    s.writeBits(vehicle ? 1 : 0, 1);
    s.flushBits();
    writeI32(s, ownStartDelay);
    if (vehicle) writeU16(s, idToWire(unitEnv().vehicleIdOf(vehicle)));
    writeWaypointList(s, waypoints);
}

// The common part is read whole before its values are assigned. The fields after it are assigned
// as they are read, so an answer of false can leave the unit partly updated.
bool Unit::readSync(Stream& s, uint32_t v) {
    if (!GameEntity::readSync(s, v)) return false;
    uint8_t level = 0, situationByte = 0;
    uint16_t formation16 = 0;
    UnitCommand c;
    if (!readU8(s, level) || !readU16(s, formation16) || c.read(s, v) == OrderReadResult::Truncated ||
        !readU8(s, situationByte))
        return false;
    ownConditionLevel = level < kUnitConditionCount ? level : 0;
    formation = formationRegistry.find(idFromWire(formation16));
    // Unlike in the constructor, ids are resolved at once, as the synchronised game already has
    // its objects.
    c.resolveIds();
    command = c;
    situation = UnitSituation::unpacked(situationByte);
    if (unitEnv().playMode() != kRecordsNetworkMode) {
        if (v >= kSyncStartDelayVersion && !readI32(s, ownStartDelay)) return false;
        return true;
    }
    if (!s.loadBits(1)) return false;
    holdFireFlag = uint8_t(s.readBits(1));
    ownDeployWeapon = uint8_t(s.readBits(1));
    ownVehicleFlag = uint8_t(s.readBits(1));
    const bool vehiclePresent = s.readBits(1) != 0;
    if (!readI32(s, ownStartDelay)) return false;
    // A record without a vehicle means that the unit is in none, so the old pointer must go first.
    vehicle = nullptr;
    if (vehiclePresent) {
        uint16_t vehicle16 = 0;
        if (!readU16(s, vehicle16)) return false;
        vehicle = vehicleRegistry.find(idFromWire(vehicle16));
    }
    // Read into a separate list so that a damaged one leaves the present route in place.
    std::vector<Waypoint> list;
    if (!readWaypointList(s, v, list)) return false;
    // Waypoints whose vehicle is gone or whose cell lies outside the map are dropped here.
    waypoints.clear();
    for (Waypoint& w : list)
        if (w.resolveIds()) waypoints.push_back(w);
    return true;
}

// Posts a record for each field that differs from the value last reported. For the local side's
// own units in a network game, command and start delay are not reported and the other intervals
// are longer.
void Unit::postChangeReports(uint32_t now, ReportPacing pacing) {
    UnitEnvironment& env = unitEnv();
    if (!env.journalRecording()) return;
    const bool networkOwn = env.playMode() == kRecordsNetworkMode && tag.side == env.localSide();
    const bool paced = pacing == ReportPacing::Paced;
    // Without pacing every change is due at once. With it a change waits: after a report at 4000
    // with an interval of 2000, one found at 5000 is posted by the first call from 6000 on.
    const auto due = [paced, now](uint32_t last, uint32_t interval) { return !paced || intervalPassed(now, last, interval); };
    if (ownConditionLevel != reportedCondition && due(conditionReportTime, networkOwn ? 10000 : 2000)) {
        MemoryStream p(4);
        writeU8(p, uint8_t(ownConditionLevel));
        env.postUnitRecord(2, *this, p);
        // The reported value moves only when a record is posted, so a change held back is still
        // seen next time. Only the latest value goes out, and none if the field has returned to
        // the reported one.
        reportedCondition = ownConditionLevel;
        conditionReportTime = now;
    }
    if (!networkOwn && !sameCommand(command, reportedCommand) && due(commandReportTime, 500)) {
        MemoryStream p(32);
        command.write(p);
        env.postUnitRecord(3, *this, p);
        reportedCommand = command;
        commandReportTime = now;
    }
    if (!(situation == reportedSituation) &&
        due(situationReportTime, networkOwn ? 20000 : 10000)) {
        MemoryStream p(4);
        writeU8(p, situation.packed());
        env.postUnitRecord(4, *this, p);
        reportedSituation = situation;
        situationReportTime = now;
    }
    // A change of formation is never held back by pacing.
    if (formation != reportedFormation) {
        MemoryStream p(4);
        writeU16(p, idToWire(env.formationIdOf(formation)));
        env.postUnitRecord(5, *this, p);
        reportedFormation = formation;
        formationReportTime = now;
    }
    if (!networkOwn && ownStartDelay != reportedStartDelay && due(startDelayReportTime, 1000)) {
        MemoryStream p(4);
        writeI32(p, ownStartDelay);
        env.postUnitRecord(6, *this, p);
        reportedStartDelay = ownStartDelay;
        startDelayReportTime = now;
    }
}
