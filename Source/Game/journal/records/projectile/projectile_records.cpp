/*
 * Stores projectile launches, flights and removals in the journal and replays them through
 * projectileReplayLinks. Packed flights are written in the newest layout only, while reading picks
 * the layout by the loaded data version, which must therefore be set before records are read.
 * Newer packed heights count from the terrain of currentMap, so the same map has to be in place
 * for writing and reading. A flight out of range makes the read fail. On apply, a record with
 * subject 0 or without its link does nothing.
 */
#include "journal/records/projectile/projectile_records.h"

#include <algorithm>
#include <cmath>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "weapons/ammunition_table.h"

ProjectileReplayLinks projectileReplayLinks;

namespace {
// Root and Linear tell how a speed is stored, HeightRoot and AbsoluteHeight how a height is.
enum class FlightScale : uint8_t { Root, Linear, HeightRoot, AbsoluteHeight };

// What each data version gave the packed flight state.
struct FlightLayout {
    // The field widths must fill this many bytes: the newest layout has 16 + 16 + 11 + 11 + 11 + 7
    // = 72 bits, which is 9 bytes.
    uint32_t bytes;
    uint32_t mapBits;
    float mapMin, mapMax;
    FlightScale heightScale;
    uint32_t heightBits;
    // A fifth root for HeightRoot, plain metres for AbsoluteHeight.
    float heightMax;
    FlightScale speedScale;
    uint32_t horizontalBits;
    float horizontalLimit;
    uint32_t verticalBits;
    float verticalLimit;
};

// Tracks are packed from version 9 on but launches only from 92, so at version 50 a launch is raw
// and a track is packed.
constexpr uint32_t kRawFlightBeforeVersion = 9;
constexpr uint32_t kRawLaunchBeforeVersion = 92;
constexpr float kFlightRootLimitHorizontal = 44.72136f;  // speeds up to 2000 m/s
constexpr float kFlightRootLimitVertical = 31.622776f;   // up to 1000 m/s
constexpr float kFlightHeightRootMax = 4.057687f;        // 1100 m above the terrain
constexpr FlightLayout kNewestFlightLayout{9, 16, -500.0f, 8501.0f, FlightScale::HeightRoot, 11, kFlightHeightRootMax,
                                           FlightScale::Root, 11, kFlightRootLimitHorizontal, 7, kFlightRootLimitVertical};

// Starts from the newest layout and undoes one change a step, latest change first, because older
// steps overwrite newer ones. Version 20 returns at the test for 17 with 16 + 16 + 12 + 7 + 7 + 6
// = 64 bits in 8 bytes. A further layout needs its own step at the top.
FlightLayout flightLayoutOf(uint32_t version) {
    FlightLayout l = kNewestFlightLayout;
    if (version >= 131) return l;
    l.mapMax = 4500.0f;
    if (version >= 78) return l;
    l.mapMin = -1.0f;
    l.mapMax = 4000.0f;
    if (version >= 32) return l;
    l.heightScale = FlightScale::AbsoluteHeight;
    l.heightMax = 200.0f;
    if (version >= 31) return l;
    l.bytes = 8;
    l.heightBits = 12;
    l.horizontalBits = 7;
    l.horizontalLimit = 50.0f;
    l.verticalBits = 6;
    if (version >= 17) return l;
    // Still 64 bits: 15 + 15 + 11 + 8 + 8 + 7. The limits here are speeds, no longer roots of
    // speeds.
    l.mapBits = 15;
    l.heightBits = 11;
    l.speedScale = FlightScale::Linear;
    l.horizontalBits = 8;
    l.horizontalLimit = 2500.0f;
    l.verticalBits = 7;
    l.verticalLimit = 1000.0f;
    return l;
}

float flightTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

// Gives slow speeds finer steps than fast ones: -100 is stored as -10, and readSpeed restores it
// as -10 * 10.
float signedRootOf(float v) { return std::copysign(std::sqrt(std::fabs(v)), v); }

// Must run before a clamp, which lets NaN through because its comparisons all fail. Infinity
// becomes 0 too, not the limit.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The limit is a root, so the speed is clamped to its square: 44.72136 allows 2000 m/s either way.
void writeSpeed(Stream& s, uint32_t bits, float v, float limit) {
    s.writeQuantized(bits, signedRootOf(std::clamp(finiteOrZero(v), -limit * limit, limit * limit)), -limit, limit);
}

float readSpeed(Stream& s, const FlightLayout& l, uint32_t bits, float limit) {
    const float q = s.readQuantized(bits, -limit, limit);
    return l.speedScale == FlightScale::Root ? q * std::fabs(q) : q;
}

// A position in the world and a speed anything can fly at.
bool isPlausibleFlight(const Vec3& p, const Vec3& v) { return isWorldPosition(p) && isBoundedVector(v, kSpeedLimit); }

// An identifier that does not fit its field travels as 0, never cut.
uint32_t fittedId(uint32_t id, uint32_t bits) { return id < (1u << bits) ? id : 0; }
}  // namespace

// ---- Packed flight state ----

void PackedFlightState::write(Stream& s) const {
    const FlightLayout& l = kNewestFlightLayout;
    const float x = std::clamp(finiteOrZero(position.x), l.mapMin, l.mapMax);
    const float y = std::clamp(finiteOrZero(position.y), l.mapMin, l.mapMax);
    // Anything below the ground is stored at ground level, as the fractional power of a negative
    // height would be NaN.
    const float above = std::max(finiteOrZero(position.z) - flightTerrainHeight(x, y), 0.0f);
    s.writeQuantized(l.mapBits, x, l.mapMin, l.mapMax);
    s.writeQuantized(l.mapBits, y, l.mapMin, l.mapMax);
    // The fifth root spends most steps near the ground: 32 m is stored as 2, 1100 m as about 4.06.
    s.writeQuantized(l.heightBits, std::pow(above, 0.2f), 0.0f, l.heightMax);
    writeSpeed(s, l.horizontalBits, velocity.x, l.horizontalLimit);
    writeSpeed(s, l.horizontalBits, velocity.y, l.horizontalLimit);
    writeSpeed(s, l.verticalBits, velocity.z, l.verticalLimit);
    s.flushBits(l.bytes);
}

bool PackedFlightState::read(Stream& s, uint32_t dataVersion) {
    if (dataVersion < kRawFlightBeforeVersion) {
        // Read into locals, so refused raw values leave the state as it was.
        Vec3 p, v;
        if (!readValues(s, p.x, p.y, p.z, v.x, v.y, v.z)) return false;
        if (!isPlausibleFlight(p, v)) return refuseRecord("a projectile's flight is out of range");
        position = p;
        velocity = v;
        return true;
    }
    const FlightLayout l = flightLayoutOf(dataVersion);
    if (!s.loadBits(l.bytes)) return false;
    position.x = s.readQuantized(l.mapBits, l.mapMin, l.mapMax);
    position.y = s.readQuantized(l.mapBits, l.mapMin, l.mapMax);
    const float h = s.readQuantized(l.heightBits, 0.0f, l.heightMax);
    // Needs x and y already read, since the terrain is looked up there. A stored 2 gives 32 m
    // above it.
    position.z = l.heightScale == FlightScale::HeightRoot
                     ? flightTerrainHeight(position.x, position.y) + std::pow(h, 5.0f)
                     : h;
    velocity.x = readSpeed(s, l, l.horizontalBits, l.horizontalLimit);
    velocity.y = readSpeed(s, l, l.horizontalBits, l.horizontalLimit);
    velocity.z = readSpeed(s, l, l.verticalBits, l.verticalLimit);
    // The packed fields are bounded; the terrain under a point may not be.
    if (!isPlausibleFlight(position, velocity)) return refuseRecord("a projectile's flight is out of range");
    return true;
}

// ---- 51 ----

void ProjectileLaunchJournalRecord::writeFields(Stream& s) const {
    ProjectileEventRecord::writeFields(s);
    // The stream holds the ammunition's id, the record its table index; readFields converts back.
    s.writeBits(fittedId(ammunitionIdByIndex(ammunitionType), kAmmunitionBits), kAmmunitionBits);
    s.writeBits(fittedId(firerId, kFirerBits), kFirerBits);
    s.writeBits(freeFlight ? 1 : 0, 1);
    s.writeBits(fittedId(targetSoldierId, kTargetSoldierBits), kTargetSoldierBits);
    s.writeBits(fittedId(targetVehicleId, kTargetVehicleBits), kTargetVehicleBits);
    // Must match the 6 bytes that readFields loads before the flight's own block.
    s.flushBits(6);
    flight.write(s);
}

bool ProjectileLaunchJournalRecord::readFields(Stream& s) {
    if (!ProjectileEventRecord::readFields(s)) return false;
    const uint32_t version = battleEnv().loadedDataVersion();
    uint32_t ammunitionId = 0;
    if (version < kRawLaunchBeforeVersion) {
        uint16_t id = 0;
        if (!readValues(s, id, firerId, targetSoldierId, targetVehicleId)) return false;
        ammunitionId = id;
        freeFlight = 0;
        if (!readValues(s, flight.position.x, flight.position.y, flight.position.z, flight.velocity.x,
                        flight.velocity.y, flight.velocity.z))
            return false;
    } else {
        if (!s.loadBits(6)) return false;
        ammunitionId = s.readBits(kAmmunitionBits);
        firerId = uint16_t(s.readBits(kFirerBits));
        freeFlight = uint8_t(s.readBits(1));
        targetSoldierId = uint16_t(s.readBits(kTargetSoldierBits));
        targetVehicleId = uint16_t(s.readBits(kTargetVehicleBits));
        if (!flight.read(s, version)) return false;
    }
    ammunitionType = ammunitionIndexById(ammunitionId);
    // Raw values from a file may be no numbers; the replica must not fly on them.
    if (!isPlausibleFlight(flight.position, flight.velocity))
        return refuseRecord("a projectile's launch is out of range");
    return true;
}

void ProjectileLaunchJournalRecord::apply(uint32_t, uint32_t) {
    // The parameters are unnamed, so time is the record's own stamp.
    if (subjectId != 0 && projectileReplayLinks.launch) projectileReplayLinks.launch(subjectId, time, *this);
}

// ---- 52, 53 ----

void ProjectileTrackJournalRecord::writeFields(Stream& s) const {
    ProjectileEventRecord::writeFields(s);
    flight.write(s);
}

bool ProjectileTrackJournalRecord::readFields(Stream& s) {
    return ProjectileEventRecord::readFields(s) && flight.read(s, battleEnv().loadedDataVersion());
}

void ProjectileTrackJournalRecord::apply(uint32_t, uint32_t) {
    if (subjectId != 0 && projectileReplayLinks.track)
        projectileReplayLinks.track(subjectId, time, flight.position, flight.velocity, nullptr);
}

void ProjectileFlightJournalRecord::writeFields(Stream& s) const {
    ProjectileEventRecord::writeFields(s);
    writeValues(s, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z);
    writeValues(s, orientation.w, orientation.x, orientation.y, orientation.z);
}

bool ProjectileFlightJournalRecord::readFields(Stream& s) {
    if (!ProjectileEventRecord::readFields(s) ||
        !readValues(s, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z) ||
        !readValues(s, orientation.w, orientation.x, orientation.y, orientation.z))
        return false;
    if (!isPlausibleFlight(position, velocity)) return refuseRecord("a projectile's flight is out of range");
    if (!isUnitQuaternion(orientation)) return refuseRecord("a projectile's orientation is no rotation");
    return true;
}

void ProjectileFlightJournalRecord::apply(uint32_t, uint32_t) {
    // The orientation pointer leads into this record, so a link that keeps the value beyond the
    // record's life has to copy it.
    if (subjectId != 0 && projectileReplayLinks.track)
        projectileReplayLinks.track(subjectId, time, position, velocity, &orientation);
}

// ---- 54 ----

void ProjectileRemovedJournalRecord::apply(uint32_t, uint32_t) {
    if (subjectId != 0 && projectileReplayLinks.remove) projectileReplayLinks.remove(subjectId);
}

void registerProjectileRecords() {
    EventJournal::registerRecordType(ProjectileLaunchJournalRecord::kType, readRecordOf<ProjectileLaunchJournalRecord>,
                                     sizeof(ProjectileLaunchJournalRecord));
    EventJournal::registerRecordType(ProjectileTrackJournalRecord::kType, readRecordOf<ProjectileTrackJournalRecord>,
                                     sizeof(ProjectileTrackJournalRecord));
    EventJournal::registerRecordType(ProjectileFlightJournalRecord::kType, readRecordOf<ProjectileFlightJournalRecord>);
    EventJournal::registerRecordType(ProjectileRemovedJournalRecord::kType,
                                     readRecordOf<ProjectileRemovedJournalRecord>, sizeof(ProjectileRemovedJournalRecord));
}
