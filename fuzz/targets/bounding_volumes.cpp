// Reads the 177-byte bounding-volume record of a model node, packed rotations
// and directions from arbitrary bytes, then puts the values through the shape
// tests, hit routines and clipping. Any float (NaN, infinities, huge values)
// must be handled without a crash or a write past a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/bounding_volumes.h"
#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/io/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();

    // A record cut short is rejected, as the model loader rejects it.
    BoundingVolumes bv;
    Quaternion q;
    Vec3 dir;
    Matrix4x3 m;
    if (!bv.read(s) || !q.read(s) || !dir.readPackedDirection(s) || !m.read(s)) return 0;

    const PointShape point(dir);
    const Shape* shapes[] = {&point, &bv.capsule.core, &bv.box.planes[0], &bv.sphere, &bv.capsule, &bv.bounds,
                             &bv.box};
    const Shape* others[] = {&point, &bv.capsule.core, &bv.box.planes[1], &bv.sphere, &bv.capsule, &bv.bounds,
                             &bv.box};
    volatile bool sink = false;
    for (const Shape* a : shapes) {
        for (const Shape* b : others) sink = sink ^ shapesIntersect(*a, *b);
    }

    const Line seg(bv.sphere.centre, dir.rotatedBy(q) * bv.capsule.radius);
    Vec3 out;
    int32_t axis = 0;
    bool maxSide = false;
    sink = sink ^ bv.bounds.intersectSegmentFace(seg, out, axis, maxSide);
    sink = sink ^ bv.box.intersectSegment(seg, out);
    sink = sink ^ bv.capsule.intersectSegment(seg, out);
    sink = sink ^ bv.sphere.intersectRay(seg, out);

    ClipPolygon poly;
    poly.inputPositions[0][0] = bv.capsule.core.origin.x;
    poly.inputPositions[0][1] = bv.capsule.core.origin.y;
    poly.inputPositions[0][2] = bv.capsule.core.origin.z;
    poly.inputPositions[1][0] = bv.capsule.core.direction.x;
    poly.inputPositions[1][1] = bv.capsule.core.direction.y;
    poly.inputPositions[1][2] = bv.capsule.core.direction.z;
    poly.inputPositions[2][0] = bv.sphere.centre.x;
    poly.inputPositions[2][1] = bv.sphere.centre.y;
    poly.inputPositions[2][2] = bv.sphere.centre.z;
    if (bv.bounds.clipTriangle(poly) && (poly.count < 3 || poly.count > ClipPolygon::kRoom)) __builtin_trap();
    if (bv.box.clipTriangle(poly) && (poly.count < 3 || poly.count > ClipPolygon::kRoom)) __builtin_trap();

    OrientedBox moved = bv.box;
    moved.transform(m);
    Matrix4x3 inv;
    Matrix4x3::inverse(inv, m);

    std::vector<Vec3> pts = {bv.sphere.centre, bv.capsule.core.origin, bv.capsule.core.direction, dir,
                             Vec3(m.m[0], m.m[1], m.m[2]), Vec3(m.m[9], m.m[10], m.m[11])};
    BoundingVolumes fitted;
    fitted.fit(pts);
    return 0;
}
