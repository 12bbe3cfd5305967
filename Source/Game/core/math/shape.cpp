/*
 * Decides whether two shapes touch and picks random points within shapes. shapesIntersect looks up
 * a pair test by the two type numbers, which casts both shapes and calls the matching intersects
 * overload. The overloads reduce their pair to a few shared calculations: distance to a line or
 * segment, closest points of two lines, a line against axis-aligned bounds, the gap from a point
 * to bounds, and separating axes for boxes. Lines, spheres and capsules meet an oriented box in
 * the box's own coordinates, so the aligned-box code serves both. Distances are mostly compared
 * squared, and plane tests expect unit normals.
 */
#include "core/math/shape.h"

#include <cmath>

#include "core/math/vec3.h"

namespace {

// Both ends count as inside, and NaN does not.
bool inUnit(float t) { return t >= 0.0f && t <= 1.0f; }

// Sum of squared per-axis gaps from a point to the bounds; 0 inside.
float boundsGapSquared(const Vec3& c, float minX, float maxX, float minY, float maxY, float minZ,
                       float maxZ) {
    // The distance outside an interval: 5 against [0, 3] gives 2, and a value inside gives 0. The
    // three gaps are the legs of the shortest way to the bounds.
    auto gap = [](float v, float lo, float hi) {
        return v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
    };
    const float gx = gap(c.x, minX, maxX);
    const float gy = gap(c.y, minY, maxY);
    const float gz = gap(c.z, minZ, maxZ);
    return gx * gx + gy * gy + gz * gz;
}

// Separating-axis test of two boxes given by centre, orthonormal axes and half extents.
bool boxesOverlap(const Vec3& cA, const Vec3 axA[3], const Vec3& halfA, const Vec3& cB,
                  const Vec3 axB[3], const Vec3& halfB) {
    float R[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // R[i][j] is the cosine between axis i of A and axis j of B, so column j is B's axis
            // expressed in A's frame.
            R[i][j] = axA[i].dot(axB[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    const Vec3 d = cB - cA;
    // The offset between centres in A's frame, where A's own half extents can be used directly.
    const Vec3 T(axA[0].dot(d), axA[1].dot(d), axA[2].dot(d));
    const float a[3] = {halfA.x, halfA.y, halfA.z};
    const float b[3] = {halfB.x, halfB.y, halfB.z};
    const float t[3] = {T.x, T.y, T.z};
    // Only A's first two face axes are tested here; obbSeparatingAxes starts with the third.
    for (int i = 0; i < 2; ++i) {
        // rb is how far B reaches from its centre along this axis of A. The boxes are apart when
        // the centre distance exceeds both reaches; equality counts as touching.
        const float rb = b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
        if (std::fabs(t[i]) > a[i] + rb) return false;
    }
    return !obbSeparatingAxes(R, absR, T, halfA, halfB);
}

}  // namespace

// ---------------------------------------------------------------- shared algorithms

float Line::distanceSquared(const Vec3& p) const {
    const Vec3 w = p - origin;
    const float dd = direction.lengthSquared();
    // A direction this short cannot be divided by, so the line is treated as the point at its
    // origin.
    if (dd < kGeomEpsilon) return w.lengthSquared();
    // The perpendicular part of w, squared: unlike |w|^2 - (w.d)^2/|d|^2 it keeps
    // its precision for points far along the line.
    return (w - direction * (w.dot(direction) / dd)).lengthSquared();
}

float Line::segmentDistanceSquared(const Vec3& p) const {
    const Vec3 w = p - origin;
    const float dd = direction.lengthSquared();
    if (dd < kGeomEpsilon) return w.lengthSquared();
    const float wd = w.dot(direction);
    // t is 0 at the origin and 1 at origin + direction. For direction (4, 0, 0) and p at 6 on the
    // same axis from the origin, t = 24 / 16 = 1.5, so the far end is nearest and the result is 4.
    const float t = wd / dd;
    if (t < 0.0f) return w.lengthSquared();
    if (t > 1.0f) return (origin + direction - p).lengthSquared();
    return (w - direction * t).lengthSquared();
}

// Finds the nearest points and returns their squared distance. Mode 0 treats both lines as
// segments, mode 1 only the other one, and any other mode neither. Mode 1 is therefore not
// symmetric: the unbounded line must be the object the method is called on.
float Line::closestPoints(const Line& other, int32_t mode, Vec3& onThis, Vec3& onOther) const {
    const Vec3& a0 = origin;
    const Vec3& u = direction;
    const Vec3& b0 = other.origin;
    const Vec3& v = other.direction;
    const float uu = u.lengthSquared();
    const float vv = v.lengthSquared();
    // The parameter of the foot of the perpendicular from q. Each lambda divides by a squared
    // length, so it is called only where that line has passed the length check.
    auto projThis = [&](const Vec3& q) { return (q - a0).dot(u) / uu; };
    auto projOther = [&](const Vec3& q) { return (q - b0).dot(v) / vv; };

    // A line shorter than the tolerance is a point; the other is then projected onto, and clamped
    // only if the mode makes it a segment.
    if (uu < kGeomEpsilon) {
        onThis = a0;
        if (vv < kGeomEpsilon) {
            onOther = b0;
        } else {
            float s = projOther(a0);
            if (mode == 0 || mode == 1) s = clamp01(s);
            onOther = b0 + v * s;
        }
    } else if (vv < kGeomEpsilon) {
        onOther = b0;
        float t = projThis(b0);
        if (mode == 0) t = clamp01(t);
        onThis = a0 + u * t;
    } else {
        const Vec3 w = b0 - a0;
        const float uv = u.dot(v);
        const float uw = u.dot(w);
        // Equals |u|^2 |v|^2 sin^2 of the angle between the lines, so it vanishes for parallel
        // ones, where the general solution would divide by zero.
        const float den = uu * vv - uv * uv;
        if (std::fabs(den) < kGeomEpsilon) {
            // Parallel.
            float t0 = uw / uu;
            onThis = a0 + u * t0;
            // Parallel lines are equally far apart everywhere, so any point of the other line
            // serves, and b0 lies on it even when it is a segment.
            if (mode != 0) {
                onOther = b0;
            } else {
                // t0 and t1 place both ends of the other segment along this one. If both lie
                // before its start or both beyond its end, the nearest points are two end points.
                float t1 = projThis(b0 + v);
                if (t0 < 0.0f && t1 < 0.0f) {
                    onThis = a0;
                    onOther = t1 > t0 ? b0 + v : b0;
                } else if (t0 > 1.0f && t1 > 1.0f) {
                    onThis = a0 + u;
                    onOther = t1 <= t0 ? b0 + v : b0;
                } else {
                    t0 = clamp01(t0);
                    t1 = clamp01(t1);
                    // The segments overlap lengthwise, so the middle of the shared stretch is
                    // used: t0 = 0.5 and t1 = 2 clamp to 0.5 and 1, giving 0.75.
                    const float tm = (t0 + t1) * 0.5f;
                    onThis = a0 + u * tm;
                    onOther = b0 + v * clamp01(projOther(onThis));
                }
            }
        } else {
            const float vw = v.dot(w);
            // Solves for the connecting line perpendicular to both directions. With u along x from
            // the origin and v along y from (2, 3, 1), s = -3 and t = 2, giving (2, 0, 0) and (2,
            // 0, 1).
            float s = (uv * uw - uu * vw) / den;
            float t = (uv * s + uw) / uu;
            onThis = a0 + u * t;
            onOther = b0 + v * s;
            if (mode == 1) {
                // Moving s to an end of the segment shifts the nearest point on the unbounded
                // line, so that one is projected again.
                if (!inUnit(s)) {
                    s = s < 0.0f ? 0.0f : 1.0f;
                    onOther = b0 + v * s;
                    onThis = a0 + u * projThis(onOther);
                }
            } else if (mode == 0) {
                if (inUnit(s) && inUnit(t)) {
                    // Both inside: done.
                } else if (inUnit(t)) {
                    // Only s is out of range, so the answer lies at that end of the other segment.
                    // Projecting that end back and clamping finishes it.
                    s = s < 0.0f ? 0.0f : 1.0f;
                    onOther = b0 + v * s;
                    onThis = a0 + u * clamp01(projThis(onOther));
                } else {
                    // Remembers whether s was in range before t is clamped, because the two cases
                    // need different follow-up.
                    const bool sInside = inUnit(s);
                    t = t < 0.0f ? 0.0f : 1.0f;
                    onThis = a0 + u * t;
                    if (sInside) {
                        // With only t out of range the answer lies at this end of the first
                        // segment, and one clamped projection is enough.
                        onOther = b0 + v * clamp01(projOther(onThis));
                    } else {
                        // With both out of range either end may hold the answer. The end for t is
                        // tried first; if its projection misses the other segment, s is moved to
                        // its end and t is computed again.
                        float s2 = projOther(onThis);
                        onOther = b0 + v * s2;
                        if (!inUnit(s2)) {
                            s2 = s2 < 0.0f ? 0.0f : 1.0f;
                            onOther = b0 + v * s2;
                            onThis = a0 + u * clamp01(projThis(onOther));
                        }
                    }
                }
            }
        }
    }
    const float d2 = (onThis - onOther).lengthSquared();
    // The result never falls below kGeomEpsilon, even for lines that meet. Callers must compare
    // with <=, and it cannot be used as an exact zero test.
    return d2 > kGeomEpsilon ? d2 : kGeomEpsilon;
}

// Finds where the line enters the bounds. An origin already inside is its own hit. With segment
// set, hits are limited to origin through origin + direction; otherwise the line runs both ways.
// out is written only on a hit and only when testOnly is false.
bool boxLineHit(bool segment, bool testOnly, const Line& line, Vec3& out, float minX, float maxX,
                float minY, float maxY, float minZ, float maxZ) {
    const Vec3& o = line.origin;
    const Vec3& v = line.direction;
    if (o.x >= minX && o.x <= maxX && o.y >= minY && o.y <= maxY && o.z >= minZ && o.z <= maxZ) {
        if (!testOnly) out = o;
        return true;
    }
    const float lo[3] = {minX, minY, minZ};
    const float hi[3] = {maxX, maxY, maxZ};
    const float oc[3] = {o.x, o.y, o.z};
    const float vc[3] = {v.x, v.y, v.z};
    bool found = false;
    float bestD = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // A line parallel to this pair of faces cannot enter through them, and the division below
        // would fail.
        if (vc[k] == 0.0f) continue;
        // Only the face turned towards the line can be an entry. In the unit box, an origin of
        // (-1, 0.5, 0.5) with direction (4, 0, 0) uses the low x face: t = 1 / 4 and p = (0, 0.5,
        // 0.5).
        const float face = vc[k] > 0.0f ? lo[k] : hi[k];
        const float t = (face - oc[k]) / vc[k];
        if (segment && !(t >= 0.0f && t <= 1.0f)) continue;
        const Vec3 p = o + v * t;
        const float pc[3] = {p.x, p.y, p.z};
        const int k1 = (k + 1) % 3;
        const int k2 = (k + 2) % 3;
        // The crossing lies on the face's plane by construction, so only the other two coordinates
        // are checked; face borders count as hits.
        if (pc[k1] < lo[k1] || pc[k1] > hi[k1] || pc[k2] < lo[k2] || pc[k2] > hi[k2]) continue;
        if (testOnly) return true;
        const float dd = (p - o).lengthSquared();
        // Passing through an edge or corner can satisfy more than one face, so the candidate
        // nearest the origin is kept.
        if (!found || dd < bestD) {
            found = true;
            bestD = dd;
            out = p;
        }
    }
    return found;
}

PlaneSide Plane::classifyBox(float minX, float maxX, float minY, float maxY, float minZ,
                           float maxZ) const {
    // The corner farthest along the normal, chosen per axis by the sign of the normal; loC is the
    // opposite corner. These two bound the signed distances of the whole box, so the other six
    // need no test.
    const Vec3 hiC(normal.x >= 0.0f ? maxX : minX, normal.y >= 0.0f ? maxY : minY,
                   normal.z >= 0.0f ? maxZ : minZ);
    const Vec3 loC(normal.x >= 0.0f ? minX : maxX, normal.y >= 0.0f ? minY : maxY,
                   normal.z >= 0.0f ? minZ : maxZ);
    const float hi = normal.dot(hiC) + d;
    // For normal (0, 0, 1), d = -5 and z from 0 to 4, hi is -1 and the box is behind. A lo of
    // exactly 0 counts as in front, not crossing.
    if (hi < 0.0f) return PlaneSide::Behind;
    const float lo = normal.dot(loC) + d;
    return lo < 0.0f ? PlaneSide::Crossing : PlaneSide::InFront;
}

PlaneSide OrientedBox::classifyPlane(const Plane& pl) const {
    float hi = pl.d;
    float lo = pl.d;
    for (int k = 0; k < 3; ++k) {
        // Projects the plane's normal onto a box axis, then adds that axis's larger or smaller
        // contribution, the same extreme-corner choice as classifyBox without building corners.
        const float n = pl.normal.dot(axis(k));
        const float mn = minCoord(k);
        const float mx = maxCoord(k);
        hi += n * (n >= 0.0f ? mx : mn);
        lo += n * (n >= 0.0f ? mn : mx);
    }
    if (hi < 0.0f) return PlaneSide::Behind;
    return lo < 0.0f ? PlaneSide::Crossing : PlaneSide::InFront;
}

bool capsuleBoxTest(const Capsule& c, float minX, float maxX, float minY, float maxY, float minZ,
                    float maxZ) {
    const Vec3 a = c.core.origin;
    const Vec3 b = c.core.origin + c.core.direction;
    const float r = c.radius;
    const float lo[3] = {minX, minY, minZ};
    const float hi[3] = {maxX, maxY, maxZ};
    const float ac[3] = {a.x, a.y, a.z};
    const float bc[3] = {b.x, b.y, b.z};
    // Quick rejection: both ends beyond one face by more than the radius.
    for (int k = 0; k < 3; ++k) {
        // This only discards clear misses; a capsule passing diagonally by a corner goes on to the
        // exact tests.
        if (ac[k] > hi[k] && bc[k] > hi[k]) {
            if (hi[k] < std::fmin(ac[k], bc[k]) - r) return false;
        } else if (ac[k] <= lo[k] && bc[k] <= lo[k]) {
            if (std::fmax(ac[k], bc[k]) + r < lo[k]) return false;
        }
    }
    const float r2 = r * r;
    // The capsule's round ends are spheres, so an end within one radius of the box settles it,
    // including an end inside the box.
    if (boundsGapSquared(a, minX, maxX, minY, maxY, minZ, maxZ) <= r2) return true;
    if (boundsGapSquared(b, minX, maxX, minY, maxY, minZ, maxZ) <= r2) return true;
    Vec3 hit;
    // Catches a core that passes right through while both ends are far outside. The hit point is
    // not needed.
    if (boxLineHit(true, true, c.core, hit, minX, maxX, minY, maxY, minZ, maxZ)) return true;
    // Neither end is within reach and the core misses the box: the nearest
    // approach is then to one of the twelve edges.
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        const int k2 = (k + 2) % 3;
        // The bits of e choose the low or high side on the other two axes: for k = 0, e = 2 is the
        // edge along x at low y and high z.
        for (int e = 0; e < 4; ++e) {
            float start[3];
            start[k] = lo[k];
            start[k1] = (e & 1) ? hi[k1] : lo[k1];
            start[k2] = (e & 2) ? hi[k2] : lo[k2];
            float dir[3] = {0.0f, 0.0f, 0.0f};
            dir[k] = hi[k] - lo[k];
            const Line edge(Vec3(start[0], start[1], start[2]), Vec3(dir[0], dir[1], dir[2]));
            Vec3 p, q;
            // Segment against segment. A flat box gives edges of zero length, which closestPoints
            // treats as points.
            if (c.core.closestPoints(edge, 0, p, q) <= r2) return true;
        }
    }
    return false;
}

// Returns true when a gap is found, the opposite sense of boxesOverlap. It covers 13 of the 15
// candidate axes; the caller must already have tested A's first two face axes, or separated boxes
// can be reported as overlapping.
bool obbSeparatingAxes(const float R[3][3], const float absR[3][3], const Vec3& T, const Vec3& halfA,
                       const Vec3& halfB) {
    const float a0 = halfA.x, a1 = halfA.y, a2 = halfA.z;
    const float b0 = halfB.x, b1 = halfB.y, b2 = halfB.z;
    const float t[3] = {T.x, T.y, T.z};
    float ra, rb;
    // Face axis A2.
    rb = b0 * absR[2][0] + b1 * absR[2][1] + b2 * absR[2][2];
    if (std::fabs(t[2]) > a2 + rb) return true;
    // Face axes of B.
    const float b[3] = {b0, b1, b2};
    // Here the roles swap: A's reach is summed down column j, and T is projected onto B's axis
    // using its coordinates in A's frame.
    for (int j = 0; j < 3; ++j) {
        ra = a0 * absR[0][j] + a1 * absR[1][j] + a2 * absR[2][j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + b[j]) return true;
    }
    // A0 x B0, B1, B2.
    ra = a1 * absR[2][0] + a2 * absR[1][0];
    // On a cross-product axis the two edges that form it contribute nothing, so each radius has
    // only two terms. The axis is not normalised, which is harmless to the comparison because
    // distance and radii carry the same scale.
    rb = b1 * absR[0][2] + b2 * absR[0][1];
    if (std::fabs(t[2] * R[1][0] - t[1] * R[2][0]) > ra + rb) return true;
    ra = a1 * absR[2][1] + a2 * absR[1][1];
    rb = b0 * absR[0][2] + b2 * absR[0][0];
    if (std::fabs(t[2] * R[1][1] - t[1] * R[2][1]) > ra + rb) return true;
    ra = a1 * absR[2][2] + a2 * absR[1][2];
    rb = b0 * absR[0][1] + b1 * absR[0][0];
    if (std::fabs(t[2] * R[1][2] - t[1] * R[2][2]) > ra + rb) return true;
    // A1 x B0, B1, B2.
    ra = a0 * absR[2][0] + a2 * absR[0][0];
    rb = b1 * absR[1][2] + b2 * absR[1][1];
    // The index pattern rotates with the A axis: A1's own extent drops out of ra, leaving a0 and
    // a2.
    if (std::fabs(t[0] * R[2][0] - t[2] * R[0][0]) > ra + rb) return true;
    ra = a0 * absR[2][1] + a2 * absR[0][1];
    rb = b0 * absR[1][2] + b2 * absR[1][0];
    if (std::fabs(t[0] * R[2][1] - t[2] * R[0][1]) > ra + rb) return true;
    ra = a0 * absR[2][2] + a2 * absR[0][2];
    rb = b0 * absR[1][1] + b1 * absR[1][0];
    if (std::fabs(t[0] * R[2][2] - t[2] * R[0][2]) > ra + rb) return true;
    // A2 x B0, B1, B2.
    ra = a0 * absR[1][0] + a1 * absR[0][0];
    rb = b1 * absR[2][2] + b2 * absR[2][1];
    // For the A2 group the offset uses only t[0] and t[1], since A2 is perpendicular to the axis.
    if (std::fabs(t[1] * R[0][0] - t[0] * R[1][0]) > ra + rb) return true;
    ra = a0 * absR[1][1] + a1 * absR[0][1];
    rb = b0 * absR[2][2] + b2 * absR[2][0];
    if (std::fabs(t[1] * R[0][1] - t[0] * R[1][1]) > ra + rb) return true;
    ra = a0 * absR[1][2] + a1 * absR[0][2];
    rb = b0 * absR[2][1] + b1 * absR[2][0];
    if (std::fabs(t[1] * R[0][2] - t[0] * R[1][2]) > ra + rb) return true;
    return false;
}

// ---------------------------------------------------------------- members

void Line::randomPoint(Vec3& out) const { out = origin + direction * mathrand::unit(); }

// Dividing d by the same length keeps the plane in place: normal (0, 0, 2) with d = -6 becomes (0,
// 0, 1) with -3, still z = 3. A zero normal gives the plane x = 0.
void Plane::setFromNormal(const Vec3& n, float d_) {
    const float l = n.length();
    if (!(l > 0.0f)) {
        normal.set(1.0f, 0.0f, 0.0f);
        d = 0.0f;
        return;
    }
    normal = n / l;
    d = d_ / l;
}

void Plane::randomPoint(Vec3& out) const {
    // Where rand() reaches 2^31 - 1, the product spans about 0 to 2e6, so both plane coordinates
    // fall between about -1e6 and 1e6.
    const float u = static_cast<float>(std::rand()) * 0.0009313226f - 1e6f;
    const float v = static_cast<float>(std::rand()) * 0.0009313226f - 1e6f;
    out = pointAt(u, v);
}

void Sphere::randomPoint(Vec3& out) const {
    // Three draws make the axis, one the angle and a last one the distance from the centre;
    // changing their order changes the points a given sequence yields.
    const float a1 = mathrand::unit();
    const float a2 = mathrand::unit();
    const float a3 = mathrand::unit();
    Vec3 axis(a1, a2, a3);
    const float l = axis.length();
    axis = l > 0.0f ? axis / l : Vec3(1.0f, 0.0f, 0.0f);
    const float theta = mathrand::angle();
    const float s = std::sin(theta * 0.5f);
    const Quaternion q(std::cos(theta * 0.5f), axis.x * s, axis.y * s, axis.z * s);
    // Starts on the x axis and is then turned; a rotation keeps its length, so the last draw alone
    // decides the distance from the centre.
    Vec3 p(radius * mathrand::unit(), 0.0f, 0.0f);
    p.rotateByQuaternion(q);
    out = centre + p;
}

void Capsule::randomPoint(Vec3& out) const {
    // A point within one radius of some point on the core lies in the capsule, so the sphere's
    // method does the rest.
    const Vec3 p = core.origin + core.direction * mathrand::unit();
    Sphere(p, radius).randomPoint(out);
}

void AlignedBox::randomPoint(Vec3& out) const {
    // Named draws fix the x, y, z order, which function arguments would leave unspecified.
    const float ux = mathrand::unit();
    const float uy = mathrand::unit();
    const float uz = mathrand::unit();
    out.set(minX + ux * (maxX - minX), minY + uy * (maxY - minY), minZ + uz * (maxZ - minZ));
}

void OrientedBox::reset() {
    // Opposite normals with zero offsets leave only the world origin inside, a box of no size.
    planes[0] = Plane(Vec3(1, 0, 0), 0.0f);
    planes[1] = Plane(Vec3(-1, 0, 0), 0.0f);
    planes[2] = Plane(Vec3(0, 1, 0), 0.0f);
    planes[3] = Plane(Vec3(0, -1, 0), 0.0f);
    planes[4] = Plane(Vec3(0, 0, 1), 0.0f);
    planes[5] = Plane(Vec3(0, 0, -1), 0.0f);
    lengthX = lengthY = lengthZ = 0.0f;
}

void OrientedBox::set(const Vec3& centre, const Vec3& axisX, const Vec3& axisY, const Vec3& axisZ,
                      float lengthX_, float lengthY_, float lengthZ_) {
    const Vec3* axes[3] = {&axisX, &axisY, &axisZ};
    const float lengths[3] = {lengthX_, lengthY_, lengthZ_};
    for (int k = 0; k < 3; ++k) {
        // c is the centre's coordinate along this axis, so the axes must be orthonormal. The two
        // planes face inwards: with c = 10 and length 4, the offsets are -8 and 12, which admit
        // coordinates from 8 to 12.
        const float c = axes[k]->dot(centre);
        const float h = lengths[k] * 0.5f;
        planes[2 * k] = Plane(*axes[k], h - c);
        planes[2 * k + 1] = Plane(-*axes[k], h + c);
    }
    lengthX = lengthX_;
    lengthY = lengthY_;
    lengthZ = lengthZ_;
}

Vec3 OrientedBox::centre() const {
    Vec3 c;
    // Half the difference of the offsets recovers the coordinate set() started from: (12 + 8) / 2
    // = 10.
    for (int k = 0; k < 3; ++k) c += axis(k) * ((planes[2 * k + 1].d - planes[2 * k].d) * 0.5f);
    return c;
}

void OrientedBox::randomPoint(Vec3& out) const {
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const float len = length(k);
        // -planes[2 * k].d is the low side along the axis. A side of zero length takes no draw, so
        // the number of draws depends on the box.
        c[k] = len == 0.0f ? -planes[2 * k].d : len * mathrand::unit() - planes[2 * k].d;
    }
    out = fromBox(Vec3(c[0], c[1], c[2]));
}

// ---------------------------------------------------------------- shape pairs

bool intersects(const Vec3& a, const Vec3& b) {
    // The tolerance applies to each axis separately, not to the distance.
    return std::fabs(a.x - b.x) <= kGeomEpsilon && std::fabs(a.y - b.y) <= kGeomEpsilon &&
           std::fabs(a.z - b.z) <= kGeomEpsilon;
}
bool intersects(const Vec3& p, const Line& l) { return l.distanceSquared(p) <= kGeomEpsilon; }
bool intersects(const Vec3& p, const Plane& pl) {
    // With a unit normal this is the distance to the plane.
    return std::fabs(pl.normal.dot(p) + pl.d) < kGeomEpsilon;
}
bool intersects(const Vec3& p, const Sphere& s) {
    return s.radius * s.radius >= (p - s.centre).lengthSquared();
}
bool intersects(const Vec3& p, const Capsule& c) {
    return c.core.segmentDistanceSquared(p) <= c.radius * c.radius;
}
bool intersects(const Vec3& p, const AlignedBox& b) {
    return b.minX <= p.x && p.x <= b.maxX && b.minY <= p.y && p.y <= b.maxY && b.minZ <= p.z &&
           p.z <= b.maxZ;
}
bool intersects(const Vec3& p, const OrientedBox& o) {
    for (const Plane& pl : o.planes) {
        // The face normals point inwards, so one negative side is enough to be outside, and a
        // point on a face is inside.
        if (pl.normal.dot(p) + pl.d < 0.0f) return false;
    }
    return true;
}

bool intersects(const Line& a, const Line& b) {
    Vec3 pa, pb;
    // The comparison must include equality: closestPoints returns kGeomEpsilon itself for lines
    // that meet.
    return a.closestPoints(b, 2, pa, pb) <= kGeomEpsilon;
}
bool intersects(const Line& l, const Plane& pl) {
    // An unbounded line not parallel to the plane must cross it somewhere; a parallel one meets it
    // only if its origin lies on it.
    if (std::fabs(pl.normal.dot(l.direction)) >= kGeomEpsilon) return true;
    return std::fabs(pl.d + pl.normal.dot(l.origin)) < kGeomEpsilon;
}
bool intersects(const Line& l, const Sphere& s) {
    return s.radius * s.radius >= l.distanceSquared(s.centre);
}
bool intersects(const Line& l, const Capsule& c) {
    Vec3 a, b;
    // The line is unbounded and the capsule's core is a segment, hence mode 1 called on the line.
    return l.closestPoints(c.core, 1, a, b) <= c.radius * c.radius;
}
bool intersects(const Line& l, const AlignedBox& b) {
    Vec3 out;
    return boxLineHit(false, true, l, out, b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ);
}
bool intersects(const Line& l, const OrientedBox& o) {
    // Point and direction go through the same conversion, which works because it projects onto the
    // box's axes; the box's position is held in its coordinate bounds.
    const Line local(o.toBox(l.origin), o.toBox(l.direction));
    Vec3 out;
    return boxLineHit(false, true, local, out, o.minCoord(0), o.maxCoord(0), o.minCoord(1),
                      o.maxCoord(1), o.minCoord(2), o.maxCoord(2));
}

bool intersects(const Plane& a, const Plane& b) {
    Line scratch;
    return a.intersectPlane(b, scratch);
}
bool intersects(const Plane& pl, const Sphere& s) {
    return s.radius >= std::fabs(pl.normal.dot(s.centre) + pl.d);
}
bool intersects(const Plane& pl, const Capsule& c) {
    const float s0 = pl.normal.dot(c.core.origin) + pl.d;
    const float s1 = pl.normal.dot(c.core.origin + c.core.direction) + pl.d;
    // The core's nearest point to the plane is one of its ends unless it crosses. With ends at 5
    // and -3 and radius 1, only the opposite signs reveal the contact.
    return std::fabs(s0) <= c.radius || std::fabs(s1) <= c.radius || (s0 > 0.0f && s1 < 0.0f) ||
           (s0 < 0.0f && s1 > 0.0f);
}
bool intersects(const Plane& pl, const AlignedBox& b) {
    // Any other class means the whole box lies on one side.
    return pl.classifyBox(b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ) == PlaneSide::Crossing;
}
bool intersects(const Plane& pl, const OrientedBox& o) {
    return o.classifyPlane(pl) == PlaneSide::Crossing;
}

bool intersects(const Sphere& a, const Sphere& b) {
    const float r = a.radius + b.radius;
    return r * r >= (a.centre - b.centre).lengthSquared();
}
bool intersects(const Sphere& s, const Capsule& c) {
    // Growing the capsule by the sphere's radius reduces the sphere to its centre.
    const float r = c.radius + s.radius;
    return c.core.segmentDistanceSquared(s.centre) <= r * r;
}
bool intersects(const Sphere& s, const AlignedBox& b) {
    // A centre inside the box has gap 0, so it passes for any radius.
    return boundsGapSquared(s.centre, b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ) <=
           s.radius * s.radius;
}
bool intersects(const Sphere& s, const OrientedBox& o) {
    return boundsGapSquared(o.toBox(s.centre), o.minCoord(0), o.maxCoord(0), o.minCoord(1),
                            o.maxCoord(1), o.minCoord(2), o.maxCoord(2)) <= s.radius * s.radius;
}

bool intersects(const Capsule& a, const Capsule& b) {
    Vec3 pa, pb;
    const float r = a.radius + b.radius;
    // Both cores are segments, hence mode 0; the two radii combine into one reach.
    return a.core.closestPoints(b.core, 0, pa, pb) <= r * r;
}
bool intersects(const Capsule& c, const AlignedBox& b) {
    return capsuleBoxTest(c, b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ);
}
bool intersects(const Capsule& c, const OrientedBox& o) {
    // The conversion keeps lengths, so the radius carries over unchanged.
    const Capsule local(o.toBox(c.core.origin), o.toBox(c.core.direction), c.radius);
    return capsuleBoxTest(local, o.minCoord(0), o.maxCoord(0), o.minCoord(1), o.maxCoord(1),
                          o.minCoord(2), o.maxCoord(2));
}

bool intersects(const AlignedBox& a, const AlignedBox& b) {
    // The boxes must overlap on each axis; shared faces count.
    return b.maxX >= a.minX && a.maxX >= b.minX && b.maxY >= a.minY && a.maxY >= b.minY &&
           b.maxZ >= a.minZ && a.maxZ >= b.minZ;
}
bool intersects(const AlignedBox& b, const OrientedBox& o) {
    // An aligned box is an oriented one whose axes are the world's, so the general box test
    // applies.
    const Vec3 axA[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    const Vec3 halfA((b.maxX - b.minX) * 0.5f, (b.maxY - b.minY) * 0.5f, (b.maxZ - b.minZ) * 0.5f);
    const Vec3 axB[3] = {o.axis(0), o.axis(1), o.axis(2)};
    const Vec3 halfB(o.lengthX * 0.5f, o.lengthY * 0.5f, o.lengthZ * 0.5f);
    return boxesOverlap(b.centre(), axA, halfA, o.centre(), axB, halfB);
}

bool intersects(const OrientedBox& a, const OrientedBox& b) {
    const Vec3 axA[3] = {a.axis(0), a.axis(1), a.axis(2)};
    // The stored lengths are full side lengths, while the separating-axis test wants half extents.
    const Vec3 halfA(a.lengthX * 0.5f, a.lengthY * 0.5f, a.lengthZ * 0.5f);
    const Vec3 axB[3] = {b.axis(0), b.axis(1), b.axis(2)};
    const Vec3 halfB(b.lengthX * 0.5f, b.lengthY * 0.5f, b.lengthZ * 0.5f);
    return boxesOverlap(a.centre(), axA, halfA, b.centre(), axB, halfB);
}

namespace {

// The concrete shape behind a Shape whose type is known; a point is its Vec3.
template <class T>
const T& shapeAs(const Shape& s) {
    // An unchecked downcast: it is valid only because the table is indexed by the shapes' own type
    // numbers.
    return static_cast<const T&>(s);
}
// A bare Vec3 is not a Shape, so the point is taken out of its PointShape wrapper.
template <>
const Vec3& shapeAs<Vec3>(const Shape& s) {
    return static_cast<const PointShape&>(s).point;
}

using PairTest = bool (*)(const Shape&, const Shape&);

template <class A, class B>
bool pairTest(const Shape& a, const Shape& b) {
    // A table cell with its types in the wrong order fails to compile instead of casting shapes to
    // the wrong type at run time.
    static_assert(ShapeTypeOf<A>::value <= ShapeTypeOf<B>::value);
    return intersects(shapeAs<A>(a), shapeAs<B>(b));
}

// Row: the lower type number of the pair; column: the higher. The cells below
// the diagonal stay empty: shapesIntersect puts the lower type first.
constexpr PairTest kPairTests[kShapeTypeCount][kShapeTypeCount] = {
    {pairTest<Vec3, Vec3>, pairTest<Vec3, Line>, pairTest<Vec3, Plane>, pairTest<Vec3, Sphere>,
     pairTest<Vec3, Capsule>, pairTest<Vec3, AlignedBox>, pairTest<Vec3, OrientedBox>},
    {nullptr, pairTest<Line, Line>, pairTest<Line, Plane>, pairTest<Line, Sphere>,
     pairTest<Line, Capsule>, pairTest<Line, AlignedBox>, pairTest<Line, OrientedBox>},
    {nullptr, nullptr, pairTest<Plane, Plane>, pairTest<Plane, Sphere>, pairTest<Plane, Capsule>,
     pairTest<Plane, AlignedBox>, pairTest<Plane, OrientedBox>},
    {nullptr, nullptr, nullptr, pairTest<Sphere, Sphere>, pairTest<Sphere, Capsule>,
     pairTest<Sphere, AlignedBox>, pairTest<Sphere, OrientedBox>},
    {nullptr, nullptr, nullptr, nullptr, pairTest<Capsule, Capsule>,
     pairTest<Capsule, AlignedBox>, pairTest<Capsule, OrientedBox>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, pairTest<AlignedBox, AlignedBox>,
     pairTest<AlignedBox, OrientedBox>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pairTest<OrientedBox, OrientedBox>},
};

}  // namespace

bool shapesIntersect(const Shape& a, const Shape& b) {
    const auto ta = static_cast<int32_t>(a.shapeType());
    const auto tb = static_cast<int32_t>(b.shapeType());
    // Swaps the arguments along with the indices, so the order of the call does not matter: a
    // sphere (3) against a line (1) runs cell [1][3] with the line first. The type numbers must
    // match the table's row order.
    return ta <= tb ? kPairTests[ta][tb](a, b) : kPairTests[tb][ta](b, a);
}
