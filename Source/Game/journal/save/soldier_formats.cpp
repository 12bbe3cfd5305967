#include "journal/save/soldier_formats.h"

#include <bit>
#include <cmath>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "weapons/ammunition_table.h"

SaveLinks* saveLinks = nullptr;

namespace {
constexpr float kAnimationPi = 3.14159265f;
// Versions at which the animation request's layout changed.
constexpr uint32_t kAnimationBitsVersion = 92;
constexpr uint32_t kAnimationRelativeHeightVersion = 93;
constexpr uint32_t kAnimationFineTurnVersion = 155;
// The packed target point: map coordinates and the height above the terrain.
constexpr float kAnimationPointMin = -5.0f, kAnimationPointMax = 8192.0f;
constexpr float kAnimationHeightMax = 22.0f;
constexpr float kAnimationOldHeightMax = 999.0f;
constexpr uint16_t kRouteNoIndex = 0xFFFF;

float animationTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

uint32_t floatBitsOf(float v) { return std::bit_cast<uint32_t>(v); }
float floatOfBits(uint32_t v) { return std::bit_cast<float>(v); }

bool animationCarriesPoint(uint32_t category) { return category == 0 || category == 3 || category == 4; }

void writeAnimationPoint(Stream& s, const Vec3& p) {
    s.writeQuantized(18, p.x, kAnimationPointMin, kAnimationPointMax);
    s.writeQuantized(18, p.y, kAnimationPointMin, kAnimationPointMax);
    s.writeQuantized(12, p.z - animationTerrainHeight(p.x, p.y), 0.0f, kAnimationHeightMax);
    s.flushBits(6);
}

bool readAnimationPoint(Stream& s, uint32_t version, Vec3& p) {
    if (version < kAnimationBitsVersion)
        return readValue(s, p) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    const bool relative = version >= kAnimationRelativeHeightVersion;
    if (!s.loadBits(relative ? 6 : 7)) return false;
    p.x = s.readQuantized(18, kAnimationPointMin, kAnimationPointMax);
    p.y = s.readQuantized(18, kAnimationPointMin, kAnimationPointMax);
    if (relative) p.z = animationTerrainHeight(p.x, p.y) + s.readQuantized(12, 0.0f, kAnimationHeightMax);
    else p.z = s.readQuantized(20, kAnimationPointMin, kAnimationOldHeightMax);
    return true;
}

bool readByteInto(Stream& s, uint32_t& field) {
    uint8_t b = 0;
    if (!readU8(s, b)) return false;
    field = b;
    return true;
}
}  // namespace

float AnimationRequest::angle(int i) const { return floatOfBits(p[i]); }
void AnimationRequest::setAngle(int i, float value) { p[i] = floatBitsOf(value); }

void AnimationRequest::write(Stream& s) const {
    writeU8(s, uint8_t(category));
    switch (category) {
    case 0:
        s.writeBits(p[2], 2);
        s.writeBits(flagA() ? 1 : 0, 1);
        s.writeQuantized(6, angle(0), -kAnimationPi, kAnimationPi);
        s.writeBits(flagB() ? 1 : 0, 1);
        s.writeBits(flagB() ? p[3] : 0, 6);
        s.flushBits(2);
        break;
    case 1:
    case 6:
        s.writeBits(p[1], 3);
        s.writeQuantized(13, angle(2), -kAnimationPi, kAnimationPi);
        s.flushBits(2);
        break;
    case 2:
    case 5: writeU8(s, uint8_t(p[0])); break;
    case 3:
        s.writeBits(p[0], 6);
        s.writeQuantized(10, angle(1), -kAnimationPi, kAnimationPi);
        s.writeQuantized(8, angle(2), 0.0f, 1.0f);
        s.flushBits(3);
        break;
    case 4:
        s.writeBits(p[0] ? 1 : 0, 1);
        s.writeBits(p[3], 3);
        s.writeBits(p[4], 9);
        s.writeBits(p[0] ? p[2] : p[1], 3);
        s.flushBits(2);
        break;
    case 7:
    case 8:
        s.writeBits(p[0], 6);
        s.writeBits(p[1], 3);
        s.writeBits(p[2] / 8, 7);
        s.flushBits(2);
        break;
    default: return;
    }
    if (animationCarriesPoint(category)) writeAnimationPoint(s, target);
}

bool AnimationRequest::read(Stream& s, uint32_t version) {
    *this = AnimationRequest();
    uint8_t byte = 0;
    if (!readU8(s, byte)) return false;
    const int32_t signedCategory = int8_t(byte);
    category = uint32_t(signedCategory);
    if (signedCategory < 0 || signedCategory >= int32_t(kAnimationCategoryCount)) return true;
    const bool packed = version >= kAnimationBitsVersion;
    switch (category) {
    case 0:
        if (packed) {
            if (!s.loadBits(2)) return false;
            p[2] = s.readBits(2);
            const uint32_t a = s.readBits(1);
            setAngle(0, s.readQuantized(6, -kAnimationPi, kAnimationPi));
            const uint32_t b = s.readBits(1);
            p[1] = a | (b << 8);
            p[3] = s.readBits(6);
        } else {
            if (!s.loadBits(1)) return false;
            const uint32_t a = s.readBits(1), b = s.readBits(1);
            p[1] = a | (b << 8);
            if (!readU32(s, p[0]) || !readByteInto(s, p[2])) return false;
            if (b && !readByteInto(s, p[3])) return false;
        }
        break;
    case 1:
    case 6:
        if (packed) {
            if (!s.loadBits(2)) return false;
            p[1] = s.readBits(3);
            setAngle(2, s.readQuantized(13, -kAnimationPi, kAnimationPi));
        } else if (!readByteInto(s, p[0]) || !readByteInto(s, p[1]) || !readU32(s, p[2])) {
            return false;
        }
        break;
    case 2:
    case 5:
        if (!readByteInto(s, p[0])) return false;
        break;
    case 3:
        if (version >= kAnimationFineTurnVersion) {
            if (!s.loadBits(3)) return false;
            p[0] = s.readBits(6);
            setAngle(1, s.readQuantized(10, -kAnimationPi, kAnimationPi));
            setAngle(2, s.readQuantized(8, 0.0f, 1.0f));
        } else if (packed) {
            if (!s.loadBits(2)) return false;
            p[0] = s.readBits(5);
            setAngle(1, s.readQuantized(6, -kAnimationPi, kAnimationPi));
            setAngle(2, s.readQuantized(5, 0.0f, 1.0f));
        } else if (!readByteInto(s, p[0]) || !readU32(s, p[1]) || !readU32(s, p[2])) {
            return false;
        }
        break;
    case 4: {
        if (!s.loadBits(packed ? 2 : 1)) return false;
        const uint32_t flag = s.readBits(1);
        p[0] = flag;
        p[3] = s.readBits(packed ? 3 : 7);
        uint32_t& chosen = flag ? p[2] : p[1];
        if (packed) {
            p[4] = s.readBits(9);
            chosen = s.readBits(3);
        } else if (!readU32(s, p[4]) || !readByteInto(s, chosen)) {
            return false;
        }
        break;
    }
    default:  // 7 and 8
        if (packed) {
            if (!s.loadBits(2)) return false;
            p[0] = s.readBits(6);
            p[1] = s.readBits(3);
            p[2] = s.readBits(7) * 8;
        } else if (!readByteInto(s, p[0]) || !readByteInto(s, p[1]) || !readU32(s, p[2])) {
            return false;
        }
        break;
    }
    return !animationCarriesPoint(category) || readAnimationPoint(s, version, target);
}

void RouteLocation::write(Stream& s) const {
    writeValue(s, at);
    int32_t b = building && saveLinks ? saveLinks->buildingIndex(building) : kNoLink;
    int32_t r = bridge && saveLinks ? saveLinks->bridgeIndex(bridge) : kNoLink;
    if (!building) b = buildingIndex;
    if (!bridge) r = bridgeIndex;
    writeU16(s, b < 0 || b >= kRouteNoIndex ? kRouteNoIndex : uint16_t(b));
    writeU16(s, r < 0 || r >= kRouteNoIndex ? kRouteNoIndex : uint16_t(r));
}

bool RouteLocation::read(Stream& s) {
    uint16_t b = 0, r = 0;
    if (!readValues(s, at, b, r)) return false;
    building = nullptr;
    bridge = nullptr;
    buildingIndex = int16_t(b);
    bridgeIndex = int16_t(r);
    return true;
}

void RouteLocation::resolveIds() {
    building = buildingIndex >= 0 && saveLinks ? saveLinks->buildingAt(uint32_t(buildingIndex)) : nullptr;
    bridge = bridgeIndex >= 0 && saveLinks ? saveLinks->bridgeAt(uint32_t(bridgeIndex)) : nullptr;
}

Vec3 RouteLocation::point(const BattleMap* map) const {
    Vec3 p = at;
    if (!building && !bridge) p.z = map ? map->groundHeightAt(p.x, p.y) : 0.0f;
    return p;
}

void decodeRouteNodeId(RouteLocation& out, uint32_t key) {
    out = RouteLocation();
    switch (unpackRouteKey(key, out.at)) {
    case RouteKeyKind::BuildingInterior:
        out.buildingIndex = int32_t((key >> 18) & 0xFFFu);
        out.building = saveLinks ? saveLinks->buildingAt(uint32_t(out.buildingIndex)) : nullptr;
        break;
    case RouteKeyKind::Bridge:
        out.bridgeIndex = int32_t((key >> 20) & 0x3FFu);
        out.bridge = saveLinks ? saveLinks->bridgeAt(uint32_t(out.bridgeIndex)) : nullptr;
        break;
    default: out.at.z = 0.0f; break;
    }
}

void PointPairEntry::write(Stream& s) const { writeValues(s, first, second, value); }

bool PointPairEntry::read(Stream& s) { return readValues(s, first, second, value); }

void FireTarget::write(Stream& s, uint32_t dataVersion) const {
    ref.write(s, dataVersion);
    if (ref.kind >= kKindsWithAmmunition) return;
    writeU16(s, uint16_t(ammunitionIdByIndex(ammunitionType)));
    writeF32(s, value);
}

bool FireTarget::read(Stream& s, uint32_t dataVersion) {
    if (ref.read(s, dataVersion, false) != TargetReadResult::Ok) return false;
    ammunitionType = 1;
    value = 0.0f;
    if (ref.kind >= kKindsWithAmmunition) return true;
    uint16_t id = 0;
    if (!readValues(s, id, value)) return false;
    ammunitionType = ammunitionIndexById(id);
    return true;
}
