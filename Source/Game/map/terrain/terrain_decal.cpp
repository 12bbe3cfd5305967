/*
 * Serialises a ground decal record, checks its values and compares two records. The writer always
 * produces the newest layout, while the reader also takes older ones, chosen by the data version
 * passed in. Reading only reports whether the stream held enough bytes; the ranges are tested
 * separately by isValid, so a caller needs both before using a loaded record.
 */
#include "map/terrain/terrain_decal.h"

#include <cmath>
#include <cstring>

#include "core/io/stream.h"
#include "core/io/resource_name.h"

namespace {
// Decal records of data version 30 or lower carry one more byte and no times.
constexpr int32_t kDecalTimesVersion = 31;
}  // namespace

// The field order is the file format and must match read step for step. kMinFileBytes adds up the
// same layout, for example 96 for six planes of four floats, so a new field changes all three.
void TerrainDecal::write(Stream& s) const {
    writeU8(s, static_cast<uint8_t>(textureMode));
    writeU8(s, static_cast<uint8_t>(meshFlag));
    for (float v : texRect) writeF32(s, v);
    s.writeString(textureName);
    for (const Plane& p : box.planes) writeValues(s, p.d, p.normal);
    writeValues(s, box.lengthX, box.lengthY, box.lengthZ);
    const float b[6] = {bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, bounds.minZ, bounds.maxZ};
    for (float v : b) writeF32(s, v);
    writeU32(s, startTime);
    writeU32(s, endTime);
}

// Everything is read into locals and assigned only at the end, so a failed read leaves the record
// as it was, though the stream has already advanced.
bool TerrainDecal::read(Stream& s, int32_t dataVersion) {
    uint8_t mode = 0, flag = 0, obsolete = 0;
    if (!readU8(s, mode) || !readU8(s, flag)) return false;
    if (dataVersion < kDecalTimesVersion && !readU8(s, obsolete)) return false;
    float rect[4];
    for (float& v : rect)
        if (!readF32(s, v)) return false;
    std::string name;
    if (!s.readString(name)) return false;
    OrientedBox b;
    for (Plane& p : b.planes)
        if (!readValues(s, p.d, p.normal)) return false;
    if (!readValues(s, b.lengthX, b.lengthY, b.lengthZ)) return false;
    float e[6];
    for (float& v : e)
        if (!readF32(s, v)) return false;
    uint32_t start = 0, end = 0;
    // Older records keep both times at 0, and an endTime of 0 means the decal lasts.
    if (dataVersion >= kDecalTimesVersion && (!readU32(s, start) || !readU32(s, end))) return false;
    // Through int8_t a stored 255 comes back as -1; meshFlag below stays unsigned, so 255 remains
    // 255.
    textureMode = static_cast<int8_t>(mode);
    meshFlag = flag;
    std::memcpy(texRect, rect, sizeof(texRect));
    textureName.swap(name);
    box = b;
    bounds.set(e[0], e[1], e[2], e[3], e[4], e[5]);
    startTime = start;
    endTime = end;
    return true;
}

bool TerrainDecal::isValid() const {
    // Far beyond the largest map; keeps every coordinate convertible to a sample index.
    constexpr float kLimit = 1.0e6f;
    // The finite test comes first because infinities and NaN must not reach the ordering checks
    // below.
    auto ok = [](float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
    for (const Plane& p : box.planes)
        if (!ok(p.d, kLimit * 2.0f) || !ok(p.normal.x, 2.0f) || !ok(p.normal.y, 2.0f) || !ok(p.normal.z, 2.0f))
            return false;
    for (float v : {box.lengthX, box.lengthY, box.lengthZ})
        if (!ok(v, kLimit * 2.0f) || v < 0.0f) return false;
    for (float v : texRect)
        if (!ok(v, kLimit)) return false;
    const float b[6] = {bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, bounds.minZ, bounds.maxZ};
    for (float v : b)
        if (!ok(v, kLimit)) return false;
    // Equal edges pass, so a box of no thickness is still valid.
    if (bounds.minX > bounds.maxX || bounds.minY > bounds.maxY || bounds.minZ > bounds.maxZ) return false;
    // The name is looked up among the game's resources: no folders, no control bytes.
    return textureName.size() <= kMaxNameLength && isPlainResourceNamePart(textureName);
}

bool operator==(const TerrainDecal& a, const TerrainDecal& b) {
    // Compares bits, not values: 0.0 and -0.0 differ, while a NaN equals an identical NaN. The
    // plane normals use their own operator instead.
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    for (int k = 0; k < 6; ++k)
        if (!same(a.box.planes[k].d, b.box.planes[k].d) || !(a.box.planes[k].normal == b.box.planes[k].normal))
            return false;
    for (int k = 0; k < 4; ++k)
        if (!same(a.texRect[k], b.texRect[k])) return false;
    return same(a.box.lengthX, b.box.lengthX) && same(a.box.lengthY, b.box.lengthY) &&
           same(a.box.lengthZ, b.box.lengthZ) && same(a.bounds.minX, b.bounds.minX) &&
           same(a.bounds.maxX, b.bounds.maxX) && same(a.bounds.minY, b.bounds.minY) &&
           same(a.bounds.maxY, b.bounds.maxY) && same(a.bounds.minZ, b.bounds.minZ) &&
           same(a.bounds.maxZ, b.bounds.maxZ) && a.textureName == b.textureName &&
           a.textureMode == b.textureMode && a.meshFlag == b.meshFlag && a.startTime == b.startTime &&
           a.endTime == b.endTime;
}
