/*
 * Serialises the journal bodies, keeps the pointer to the installed host and gives the answers of
 * a host that overrides nothing. Callers reach the battle through fieldWorksHost(), which returns
 * the installed host or else one static plain host, so a call finds an object either way. The
 * record readers expect the fields in exactly the order their writers use, since nothing in the
 * stream marks them. The two functions at the end serve objects lying on the ground; drawing asks
 * the host's visibility rule first, then the camera, and only then moves the model.
 */
#include "structures/fieldworks/field_works_host.h"

#include <algorithm>
#include <cmath>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"

namespace {

// Not owned: nothing here deletes it, so whoever installs a host must take it out again before
// destroying it.
FieldWorksHost* installedFieldWorksHost = nullptr;

void writeFieldVec3(Stream& s, const Vec3& v) {
    writeF32(s, v.x);
    writeF32(s, v.y);
    writeF32(s, v.z);
}
bool readFieldVec3(Stream& s, Vec3& v) { return readF32(s, v.x) && readF32(s, v.y) && readF32(s, v.z); }

}  // namespace

// ---- Journal bodies ----

void TrenchSpottedRecord::write(Stream& s) const {
    writeU32(s, time);
    writeFieldVec3(s, position);
    // The signed time travels as its bit pattern: -1 goes out as 0xFFFFFFFF and the cast in read()
    // brings back -1.
    writeU32(s, uint32_t(spottedTime));
}
bool TrenchSpottedRecord::read(Stream& s) {
    uint32_t spotted = 0;
    if (!readU32(s, time) || !readFieldVec3(s, position) || !readU32(s, spotted)) return false;
    spottedTime = int32_t(spotted);
    return true;
}

void FlavorPoseRecord::write(Stream& s) const {
    writeU32(s, time);
    writeFieldVec3(s, position);
    writeF32(s, orientation.w);
    writeF32(s, orientation.x);
    writeF32(s, orientation.y);
    writeF32(s, orientation.z);
}
bool FlavorPoseRecord::read(Stream& s) {
    if (!readU32(s, time) || !readFieldVec3(s, position) || !readF32(s, orientation.w) ||
        !readF32(s, orientation.x) || !readF32(s, orientation.y) || !readF32(s, orientation.z))
        return false;
    // On a refusal the members already hold the rejected values, so the record may be used only
    // after read() returned true.
    if (!isWorldPosition(position)) return refuseRecord("a field object's position lies outside the world");
    if (!isUnitQuaternion(orientation)) return refuseRecord("a field object's orientation is no rotation");
    return true;
}

void FlavorRevealedRecord::write(Stream& s) const {
    writeU32(s, time);
    writeFieldVec3(s, position);
    writeI32(s, revealedAt);
}
bool FlavorRevealedRecord::read(Stream& s) {
    return readU32(s, time) && readFieldVec3(s, position) && readI32(s, revealedAt);
}

void MinefieldStateRecord::write(Stream& s) const {
    writeU32(s, time);
    writeU16(s, id);
    writeU8(s, known);
    writeU8(s, state);
}
bool MinefieldStateRecord::read(Stream& s) {
    return readU32(s, time) && readU16(s, id) && readU8(s, known) && readU8(s, state);
}

// ---- The plain host ----

FieldWorksHost::FieldWorksHost() = default;
FieldWorksHost::~FieldWorksHost() = default;

uint32_t FieldWorksHost::gameTime() const { return periodicTimerNow(); }

float FieldWorksHost::random01() {
    // A host without a battle draws from a generator of its own, never from the
    // system's, so that nothing here disturbs the battle's sequence.
    static uint32_t state = 0x2545F491u;
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1.0
    // cannot come out.
    return float(state >> 8) * (1.0f / 16777216.0f);
}

void FieldWorksHost::adoptTrench(std::unique_ptr<Trench> trench) { keptTrenches.push_back(std::move(trench)); }

Fortification* FieldWorksHost::fortificationAtCell(const MapCell& cell, bool any) const {
    for (Fortification* f : fortifications())
        if (f->cellNumber() == int64_t(cell.number) && (any || f->kind != kFortTargetMarker)) return f;
    return nullptr;
}

float FieldWorksHost::blastPressureAtDistance(float chargeKg, float distance, float minimumDistance) const {
    // Scaled-distance overpressure of a free-air burst in psi; the battle installs
    // the weapons' own curve.
    const float m = std::max(chargeKg, 1e-5f);
    // The distance may arrive negative, as applyBlast() subtracts 4 for placed charges; the floor
    // keeps z above zero. With the plain curve, 1 kg at 1.5 m gives z = 1.5 and about 59 psi.
    const float d = std::max(std::max(0.001f, minimumDistance), distance);
    const double z = double(d) / std::cbrt(double(m));
    const double a = 1.0 + (z / 4.5) * (z / 4.5);
    const double b = std::sqrt((1.0 + (z / 0.048) * (z / 0.048)) * (1.0 + (z / 0.32) * (z / 0.32)) *
                               (1.0 + (z / 1.35) * (z / 1.35)));
    return float(14.7 * 808.0 * a / b);
}

bool FieldWorksHost::showsHiddenOf(uint32_t side, bool detected) const {
    return phase() == FieldPhase::Setup || revealAll() || side == localSide() || detected;
}

FieldWorksHost& fieldWorksHost() {
    // Made at the first call and kept until the program ends, so trenches it adopted stay with it
    // when a battle's host is installed later.
    static FieldWorksHost plain;
    return installedFieldWorksHost != nullptr ? *installedFieldWorksHost : plain;
}

void setFieldWorksHost(FieldWorksHost* host) { installedFieldWorksHost = host; }

// ---- Hidden objects on the ground ----

void drawGroundLyingModel(WorldObject& object, MeshInstance* model, uint32_t side, bool detected) {
    // Cleared before the early returns, or a hidden object would keep the mark of an earlier pass.
    object.wasDrawn = 0;
    if (!fieldWorksHost().showsHiddenOf(side, detected) || model == nullptr || !model->base()) return;
    if (Camera* camera = currentPassCamera())
        if (!object.isVisibleTo(*camera)) return;
    object.wasDrawn = 1;
    if (currentMap != nullptr) object.position.z = currentMap->groundHeightAt(object.position.x, object.position.y);
    model->transform.setRotationTranslation(object.orientation, object.position);
    model->hasTransform = 1;
    model->draw(object.position, 1.0f);
}

bool answerSideOwnedPick(PickKey key, uint32_t side, uint32_t& out) {
    // Here out stays untouched; it carries an answer only for FormationTag.
    if (key == PickKey::CanPick) return true;
    if (key == PickKey::FormationTag) {
        out = side;
        return true;
    }
    return false;
}
