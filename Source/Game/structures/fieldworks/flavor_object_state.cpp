// Flavor objects in saved games, under blasts and vehicles, and after the ground
// changed under them.
#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/saved_orientation.h"
#include "structures/flavor_object.h"
#include "units/id_registry.h"

namespace {

// Overpressure that flattens an object of obstacle classes 1..7.
constexpr float kFlavorFlattenPressure[8] = {0.0f, 15.0f, 25.0f, 70.0f, 80.0f, 75.0f, 200.0f, 50.0f};

// Copies what the saved world-object part holds.
void copyWorldState(const WorldObject& from, WorldObject& to) {
    to.velocity = from.velocity;
    to.spin = from.spin;
    to.position = from.position;
    to.previousPosition = from.previousPosition;
    to.orientation = from.orientation;
    to.localCentre = from.localCentre;
    to.timeStamp = from.timeStamp;
    to.finished = from.finished;
    to.forceBoundsUpdate = from.forceBoundsUpdate;
}

// A heading beyond a few turns is no heading this program writes.
constexpr float kMaxSavedHeading = 64.0f;

bool finiteFlavorPoint(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

uint32_t flavorTypeOfStoredCode(uint32_t code, uint32_t dataVersion) {
    // The shift must come first: code 36 in a version 50 file becomes 37 here and then 3 on the
    // next line.
    if (dataVersion < 55) code += 1;
    if (dataVersion < 94 && code == 37) code = 3;
    return flavorTypeOfMapCode(code);
}

float flavorFlattenPressure(uint32_t obstacleClass) {
    // Class 0 and classes beyond the table answer 0, which applyBlast() takes as never flattened
    // by a blast.
    return obstacleClass < 8 ? kFlavorFlattenPressure[obstacleClass] : 0.0f;
}

// ---- Saved games ----

void FlavorObject::save(Stream& s, uint32_t dataVersion) const {
    WorldObject::save(s);
    writeU16(s, idToWire(idHandle.id()));
    writeU8(s, uint8_t(flavorMapCode(type)));
    // The variant is squeezed into a byte: -1 is stored as 0 and 300 as 255.
    writeU8(s, uint8_t(std::clamp(variant, 0, 255)));
    writeI32(s, flattenedAt);
    writeU8(s, flattenApplied);
    // read() decides from the type code alone whether these two fields follow, so this test must
    // agree with isFlavorFieldWork(type) or the rest of the stream shifts.
    if (isFieldWork()) {
        writeU8(s, uint8_t(side));
        writeI32(s, revealedAt);
    }
    if (dataVersion >= kFlavorHeadingSavedVersion) writeF32(s, heading);
}

// Reads the whole record into locals before an object is made, so a Refused answer leaves the
// stream at the record's end and the next one can be read. After Truncated the stream may stand
// anywhere inside the record. The result is null except with Made.
std::unique_ptr<FlavorObject> FlavorObject::read(BattleMap& map, Stream& s, uint32_t dataVersion, ReadResult* why) {
    auto answer = [&](ReadResult r) {
        if (why) *why = r;
        return std::unique_ptr<FlavorObject>();
    };
    WorldObject stored;
    uint16_t id = 0;
    uint8_t code = 0, variantByte = 0, applied = 0, owner = 2;
    int32_t flattened = -1, revealed = 0;
    if (!stored.load(s) || !readU16(s, id) || !readU8(s, code) || !readU8(s, variantByte))
        return answer(ReadResult::Truncated);
    // Files below 52 hold a single destroyed byte; a set one becomes time 0 with the flattening
    // already applied, a clear one becomes -1, still standing.
    if (dataVersion < 52) {
        uint8_t destroyed = 0;
        if (!readU8(s, destroyed)) return answer(ReadResult::Truncated);
        flattened = destroyed ? 0 : -1;
        applied = destroyed ? 1 : 0;
    } else if (!readI32(s, flattened) || !readU8(s, applied)) {
        return answer(ReadResult::Truncated);
    }
    const uint32_t t = flavorTypeOfStoredCode(code, dataVersion);
    if (isFlavorFieldWork(t) && (!readU8(s, owner) || !readI32(s, revealed))) return answer(ReadResult::Truncated);
    float savedHeading = 0.0f;
    const bool headingSaved = dataVersion >= kFlavorHeadingSavedVersion;
    if (headingSaved && !readF32(s, savedHeading)) return answer(ReadResult::Truncated);
    // A disabled type is refused here, before an object exists: nothing registers
    // itself only to be taken down again.
    if (!isFlavorTypeEnabled(t)) return answer(ReadResult::Refused);
    if (!finiteFlavorPoint(stored.position)) return answer(ReadResult::Truncated);
    float px = stored.position.x, py = stored.position.y;
    map.clampInside(px, py);

    FlavorObjectRecord record;
    record.type = int32_t(t);
    record.modelVariant = variantByte;
    auto object = std::make_unique<FlavorObject>(map, record, owner > 2 ? 2u : uint32_t(owner), true, px, py);
    copyWorldState(stored, *object);
    // copyWorldState() has just brought back the unclamped position, so the clamped x and y are
    // set again.
    object->position.x = px;
    object->position.y = py;
    keepSavedOrientation(object->orientation);
    // The heading is the object's own (an object leaning with the ground keeps
    // the heading it was placed with); older files leave it to the orientation.
    object->heading = headingSaved && std::isfinite(savedHeading) && std::fabs(savedHeading) <= kMaxSavedHeading
                          ? savedHeading
                          : object->WorldObject::heading();
    // Negative times all mean standing and are folded into -1; 0 or more counts as flattened.
    object->flattenedAt = flattened < -1 ? -1 : flattened;
    object->flattenApplied = applied ? 1 : 0;
    // Types that are no field works get 0, so reveal() finds them already revealed and posts
    // nothing.
    object->revealedAt = isFlavorFieldWork(t) ? std::max(revealed, -1) : 0;
    object->idHandle.reregister(object.get(), idFromWire(id));
    object->placeModel();
    if (why) *why = ReadResult::Made;
    return object;
}

// ---- Blasts and vehicles ----

void FlavorObject::applyBlast(const FieldWorkBlast& blast) {
    // The first flattening stands; this also covers an object run over whose time is still to
    // come.
    if (flattenedAt >= 0) return;
    float d = (position - blast.position).length();
    // Placed charges count as 4 nearer: one at 5 is taken as 1, which the minimum of 1.5 passed
    // below then raises to 1.5.
    if (blast.mode != 0) d -= 4.0f;
    const float p = fieldWorksHost().blastPressureAtDistance(blast.chargeKg, d, 1.5f);
    const float threshold = flavorFlattenPressure(obstacleClass());
    if (threshold <= 0.0f || p < threshold) return;
    // Outside execution the time is 0, which still satisfies the flattened test of 0 or more.
    flattenedAt = clock.executing ? int32_t(clock.gameTime) : 0;
    applyFlattening();
}

void FlavorObject::runOver(const void* vehicle) {
    if (flattenedAt >= 0 || !flavorTypeRow(type).crushable) return;
    // The collapse is dated 750 units of game time ahead and only marked pending, whereas
    // applyBlast() applies it at once. As the time is already set, a second vehicle in between
    // changes nothing.
    flattenedAt = clock.executing ? int32_t(clock.gameTime) + 750 : 0;
    clock.flatteningPending = true;
    const uint32_t c = obstacleClass();
    if (c == 3 || c == 4 || c == 6 || c == 7) {
        FieldWorksHost& host = fieldWorksHost();
        // Taking the smaller of two draws favours small losses: draws of 0.8 and 0.4 become 0.2
        // and 0.1, so 0.1 is lost, or 0.05 at toughness 2. The toughness is held above zero
        // because it divides.
        const float u1 = host.random01() * 0.25f, u2 = host.random01() * 0.25f;
        const float toughness = std::max(host.obstacleToughness(vehicle), 1e-3f);
        host.reduceVehicleSpeed(vehicle, std::min(u1, u2) / toughness);
    }
}

// ---- The ground and the replay ----

bool FlavorObject::resettle(uint32_t turnStart, std::set<const FlavorObject*>& resettledThisTurn) {
    if (isFlattened()) return false;
    const Vec3 oldPosition = position;
    const Quaternion oldOrientation = orientation;
    // Two separate statements, because joining the calls with || would skip the alignment whenever
    // the drop had changed something.
    const bool dropped = dropToGround();
    const bool aligned = alignToGround();
    if (!dropped && !aligned) return false;
    FieldWorksHost& host = fieldWorksHost();
    if (host.mayPost()) {
        host.postFlavorPose({clock.gameTime, position, orientation});
        // A replay from the turn's start must first show the old pose.
        if (host.playMode() != 4 && resettledThisTurn.insert(this).second)
            host.postFlavorPose({turnStart, oldPosition, oldOrientation});
    }
    return true;
}

void FlavorObject::reveal() {
    // Only the first reveal sets the time and posts a record.
    if (revealedAt >= 0) return;
    revealedAt = int32_t(clock.gameTime);
    FieldWorksHost& host = fieldWorksHost();
    if (host.mayPost()) host.postFlavorRevealed({clock.gameTime, position, revealedAt}, *this);
}

void FlavorObject::applyPose(const FlavorPoseRecord& record) {
    // Applying a record posts nothing, so a replay does not write new records. The heading member
    // keeps its value; only position and orientation change.
    if (!finiteFlavorPoint(record.position)) return;
    position = record.position;
    orientation = record.orientation;
    orientation.normalize();
    placeModel();
}

// A negative time becomes -1, which makes the object unrevealed again, so a replay can also step
// back.
void FlavorObject::applyRevealed(const FlavorRevealedRecord& record) { revealedAt = std::max(record.revealedAt, -1); }
