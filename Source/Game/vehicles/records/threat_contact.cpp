/*
 * Writes and reads the saved form of a threat contact, and turns the source's stored identifier
 * back into a live object. Writing swaps the source object for its identifier. Reading leaves that
 * identifier in the target, so resolveTarget has to run after the saved objects exist and before
 * the target is used as a pointer. The reader skips fields that older data versions lack and
 * rejects a source kind byte it cannot map.
 */
#include "vehicles/records/threat_contact.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"

namespace {

// The saved kind byte of a source: its kind + 1, 0 for no source.
uint8_t savedSourceByte(uint32_t kind) {
    switch (kind) {
    case kTargetSoldier: return uint8_t(ThreatSourceKind::Soldier) + 1;
    case kTargetVehicle: return uint8_t(ThreatSourceKind::Vehicle) + 1;
    case kTargetCrewWeapon: return uint8_t(ThreatSourceKind::CrewWeapon) + 1;
    default: return 0;
    }
}

constexpr uint32_t kTargetKindOfSource[3] = {kTargetSoldier, kTargetVehicle, kTargetCrewWeapon};

// Clamps before narrowing, so 300 is kept as 127 and -200 as -128 instead of wrapping.
int8_t savedByte(int32_t v) { return int8_t(std::clamp<int32_t>(v, INT8_MIN, INT8_MAX)); }

}  // namespace

void ThreatContact::write(Stream& s) const {
    writeF32(s, bearing);
    writeU8(s, uint8_t(savedByte(level)));
    writeU8(s, uint8_t(savedByte(answer)));
    writeU8(s, seen ? 1 : 0);
    if (seen) writeValue(s, position);
    const uint8_t kindByte = savedSourceByte(target.kind);
    writeU8(s, kindByte);
    if (kindByte == 0) return;
    uint32_t id = kNoObjectId;
    TargetObjects* objects = targetObjects();
    // Without an object table or a set target the identifier stays kNoObjectId and goes out as 0,
    // which resolveSavedTarget turns into no target.
    if (objects && target.target != 0)
        id = objects->idOf(target.kind, reinterpret_cast<const void*>(target.target));
    writeU32(s, id == kNoObjectId ? 0u : id);
}

ThreatContact::ReadResult ThreatContact::read(Stream& s, uint32_t dataVersion) {
    seen = false;
    position = Vec3();
    target = TargetRef{};
    uint8_t levelByte = 0, answerByte = 0;
    if (!readF32(s, bearing) || !readU8(s, levelByte) || !readU8(s, answerByte)) return ReadResult::Truncated;
    if (!std::isfinite(bearing)) bearing = 0.0f;
    level = int8_t(levelByte);
    answer = int8_t(answerByte);
    if (dataVersion >= kSeenVersion) {
        uint8_t seenByte = 0;
        if (!readU8(s, seenByte)) return ReadResult::Truncated;
        seen = seenByte != 0;
        if (seen) {
            if (!readValue(s, position)) return ReadResult::Truncated;
            if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
                seen = false;
                position = Vec3();
            }
        }
    }
    if (dataVersion >= kSourceVersion) {
        uint8_t kindByte = 0;
        if (!readU8(s, kindByte)) return ReadResult::Truncated;
        if (kindByte > 0) {
            // Bounds the index into the three-entry kind table; byte 2 gives index 1, the vehicle
            // kind.
            if (kindByte > 3) return ReadResult::UnknownSourceKind;
            uint32_t id = 0;
            if (!readU32(s, id)) return ReadResult::Truncated;
            target.kind = kTargetKindOfSource[kindByte - 1];
            target.target = id;
        }
    }
    return ReadResult::Ok;
}

void ThreatContact::resolveTarget() { resolveSavedTarget(target); }

void resolveSavedTarget(TargetRef& t) {
    if (!TargetRef::isObjectKind(t.kind)) return;
    const uint32_t id = uint32_t(t.target);
    void* object = nullptr;
    if (id != 0 && id != kNoObjectId && targetObjects()) object = targetObjects()->objectById(t.kind, id);
    if (!object) {
        t.kind = kTargetNothing;
        t.target = 0;
        return;
    }
    // From here the field holds an address, so a second call would take that address for an
    // identifier.
    t.target = reinterpret_cast<uintptr_t>(object);
}
