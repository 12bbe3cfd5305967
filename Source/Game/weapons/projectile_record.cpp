// The saved-game record of a projectile in flight.
#include <cmath>

#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "weapons/projectile.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"

namespace {
// Used while no projectileWorld is set, so that saving and loading need no null test.
ProjectileWorld fallbackRecordWorld;
ProjectileWorld& recordWorld() { return projectileWorld ? *projectileWorld : fallbackRecordWorld; }

void writeVec3ForProjectile(Stream& s, const Vec3& v) {
    writeF32(s, v.x);
    writeF32(s, v.y);
    writeF32(s, v.z);
}
bool readVec3ForProjectile(Stream& s, Vec3& v) { return readF32(s, v.x) && readF32(s, v.y) && readF32(s, v.z); }

// Decides in both save and load whether the guidance fields are in the record, so a changed answer
// would shift all that follows.
bool warheadIsGuided(const AmmunitionRow* ammo) {
    return ammo && warheadClass(warheadRow(ammo->warhead).warheadClass).guided != 0;
}
}  // namespace

// The order of fields is the format: load must read them back in exactly this order. Optional
// fields are announced by the flag bits and newer ones by dataVersion.
void Projectile::save(Stream& s, uint32_t dataVersion) const {
    writeU32(s, idHandle.wide());
    WorldObject::save(s);
    // The beam is stored as an offset from the position, which WorldObject has already written;
    // load subtracts it again to find the tail.
    writeVec3ForProjectile(s, position - beamTail);
    s.writeBits(firer != nullptr, 1);
    s.writeBits(hasLaunchCell, 1);
    s.writeBits(hasTargetCell, 1);
    // A burst height of zero or less is not stored and comes back as 0.
    s.writeBits(burstHeight > 0.0f, 1);
    s.writeBits(guidedByFirer, 1);
    s.writeBits(firerGuided, 1);
    s.writeBits(freeFlight, 1);
    s.writeBits(warheadSpent, 1);
    s.flushBits(1);
    // The id is stored rather than the table index, so that load can look the row up again.
    writeU16(s, uint16_t(ammo ? ammo->ammunitionId : 0));
    writeF32(s, armingRange);
    writeF32(s, proximityRange);
    writeVec3ForProjectile(s, launchPoint);
    writeVec3ForProjectile(s, aimPoint);
    targetRef.write(s, dataVersion);
    if (firer) writeU32(s, recordWorld().soldierId(*firer));
    if (hasLaunchCell) writeU32(s, launchCell);
    if (hasTargetCell) writeU32(s, targetCell);
    if (burstHeight > 0.0f) writeF32(s, burstHeight);
    if (warheadIsGuided(ammo)) {
        writeU8(s, guidanceMode);
        writeU8(s, guidanceState);
        writeF32(s, guidanceAngle);
    }
    if (dataVersion >= kProjectileTimeFuseVersion) writeU32(s, timeFuse);
    if (dataVersion >= kProjectileIgnoredVehicleVersion) writeU32(s, ignoredVehicle);
}

// Returns false at the first failed read or bad value, with the fields read so far already
// overwritten, so the object must then be discarded.
bool Projectile::load(Stream& s, uint32_t dataVersion) {
    uint32_t id = 0;
    if (!readU32(s, id) || !WorldObject::load(s)) return false;
    Vec3 extent;
    if (!readVec3ForProjectile(s, extent) || !s.loadBits(1)) return false;
    const bool withFirer = s.readBits(1) != 0;
    hasLaunchCell = s.readBits(1) != 0;
    hasTargetCell = s.readBits(1) != 0;
    const bool withBurst = s.readBits(1) != 0;
    guidedByFirer = uint8_t(s.readBits(1));
    firerGuided = uint8_t(s.readBits(1));
    freeFlight = uint8_t(s.readBits(1));
    warheadSpent = uint8_t(s.readBits(1));
    uint16_t ammunitionId = 0;
    if (!readU16(s, ammunitionId) || !readF32(s, armingRange) || !readF32(s, proximityRange) ||
        !readVec3ForProjectile(s, launchPoint) || !readVec3ForProjectile(s, aimPoint))
        return false;
    if (targetRef.read(s, dataVersion, true) != TargetReadResult::Ok) return false;
    // The round must be a row that flies; an unknown id would otherwise become row 1.
    const uint32_t type = ammunitionIndexById(ammunitionId);
    const AmmunitionRow* row = launchableAmmunitionRow(type);
    if (!row || row->ammunitionId != ammunitionId) return false;
    ammunitionType = type;
    ammo = row;
    // Cleared first, because 0 tells resolveLinks that there is no firer.
    firerId = 0;
    burstHeight = 0.0f;
    if (withFirer && !readU32(s, firerId)) return false;
    if (hasLaunchCell && !readU32(s, launchCell)) return false;
    if (hasTargetCell && !readU32(s, targetCell)) return false;
    if (withBurst && !readF32(s, burstHeight)) return false;
    if (warheadIsGuided(ammo) && !(readU8(s, guidanceMode) && readU8(s, guidanceState) && readF32(s, guidanceAngle)))
        return false;
    // Records older than these fields load with 0 in both.
    timeFuse = ignoredVehicle = 0;
    if (dataVersion >= kProjectileTimeFuseVersion && !readU32(s, timeFuse)) return false;
    if (dataVersion >= kProjectileIgnoredVehicleVersion && !readU32(s, ignoredVehicle)) return false;

    // The id is adopted only after the last read that can fail, so a broken record does not enter
    // the registry.
    idHandle.adopt(projectileRegistry, this, id);
    beamTail = position - extent;
    const float v = velocity.length();
    beamHalfWidth = 0.5f * 0.02f * std::pow(std::max(ammo->calibreMm, 0.0f), 0.6763f);
    // Below 500 m/s the beam narrows towards a fifth of its width; at 250 m/s the factor is 0.6.
    if (v < 500.0f) beamHalfWidth *= 0.2f + 0.8f * v / 500.0f;
    model.reset();
    if (ammo->roundModel != 0) model = recordWorld().loadRoundModel(roundModelName(ammo->roundModel), nation);
    // The flame jet is drawn only for a round without a model, so the model must be settled first.
    flameJet = !model && projectileKindOf(*ammo).penetratorType == kPenetratorFlame;
    createFlameEmitter();
    hasTrail = ammo->warhead != 0 && warheadRow(ammo->warhead).hasTrail != 0;
    motorTimeMs = ammo->warhead ? warheadRow(ammo->warhead).motorTimeMs : 0;
    hit.clear();
    return true;
}

// Second stage of loading: turns the id kept by load into a pointer, so the soldiers must be
// findable by now. With no firer, or one that is not found, the nation becomes 13, and the tracer
// texture follows from it.
void Projectile::resolveLinks() {
    firer = firerId != 0 ? recordWorld().findSoldier(firerId) : nullptr;
    firerId = 0;
    nation = firer ? recordWorld().soldierNation(*firer) : 13;
    tracerTexture = tracerTextureName(nation);
}
