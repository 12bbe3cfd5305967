/*
 * Intersection, distance, clipping and sampling for lines, triangles, planes, spheres, capsules
 * and boxes. A Line carries an origin and an unnormalised direction, so a parameter t from 0 to 1
 * spans the segment, and a plane holds the points where normal.dot(p) + d is 0. Line tests solve
 * for t, reject it by the kind of line and then build the point. Oriented boxes convert into their
 * own axes, reuse the axis-aligned routines and convert back. Polygon clipping runs one box side
 * at a time, swapping between the record and a scratch buffer.
 */
#include "core/math/geometry.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math/matrix.h"
#include "core/math/vec3.h"

namespace {


// Grown-box retries of AlignedBox::intersectSegmentFace for hits near an edge.
constexpr int kMaxFaceRetries = 8;

// The plane of a triangle: the normal of (a - b) x (b - c), (1, 0, 0) and d 0 when degenerate.
void trianglePlane(const Vec3& a, const Vec3& b, const Vec3& c, Vec3& n, float& d) {
    n = (a - b).cross(b - c);
    const float l = n.length();
    // The negated test also catches a NaN length, so the division below is reached only with a
    // positive one.
    if (!(l > 0.0f)) {
        n.set(1.0f, 0.0f, 0.0f);
        d = 0.0f;
        return;
    }
    n /= l;
    d = -n.dot(a);
}

// kind 0 line, 1 ray, 2 segment.
bool intersectTriangle(int kind, const Line& l, const Vec3& a, const Vec3& b, const Vec3& c,
                       Vec3& out) {
    Vec3 n;
    float d;
    trianglePlane(a, b, c, n, d);
    const float num = -d - n.dot(l.origin);
    const float den = n.dot(l.direction);
    // A line parallel to the plane has no single crossing. If it lies in the plane, its origin
    // becomes the candidate point; otherwise it misses.
    if (std::fabs(den) < kGeomEpsilon) {
        if (std::fabs(num) >= kGeomEpsilon) return false;
        out = l.origin;
    } else {
        const float t = num / den;
        if (kind >= 1 && t < 0.0f) return false;
        if (kind == 2 && t > 1.0f) return false;
        out = l.origin + l.direction * t;
    }
    // This test also turns down degenerate triangles, for which trianglePlane supplied only a
    // placeholder plane. By now out has been written, so callers must not read it after a false
    // result.
    return pointInTriangle(out, a, b, c);
}

// The first root of the line with a sphere; false when it misses or the line has no length.
// Both parameters t (t0 <= t1) where origin + t * direction lies on the sphere;
// false for a line without direction or one that misses.
bool sphereRoots(const Vec3& centre, float radius, const Line& l, float& t0, float& t1) {
    const Vec3 oc = l.origin - centre;
    // Solves A t^2 + 2 B t + C = 0, the halved B removing the factors 2 and 4. From (-5, 0, 0)
    // along (10, 0, 0) to a unit sphere at 0: A = 100, B = -50, C = 24, disc = 100, so t0 = 0.4
    // and t1 = 0.6.
    const float A = l.direction.lengthSquared();
    if (!(A > 0.0f)) return false;
    const float B = l.direction.dot(oc);
    const float C = oc.lengthSquared() - radius * radius;
    const float disc = B * B - A * C;
    if (disc < 0.0f) return false;
    const float sq = std::sqrt(disc);
    t0 = (-B - sq) / A;
    t1 = (sq - B) / A;
    return true;
}

// Gives the smaller root even when it is negative or above 1; callers apply their own range.
bool sphereFirstRoot(const Vec3& centre, float radius, const Line& l, float& t) {
    float t1;
    return sphereRoots(centre, radius, l, t, t1);
}

// Where a ray (or, with endAtOne, the segment t in [0, 1]) first meets the
// sphere: the entry point, or the origin when it starts inside.
bool sphereEntry(const Vec3& centre, float radius, const Line& l, bool endAtOne, Vec3& out) {
    float t0, t1;
    if (!sphereRoots(centre, radius, l, t0, t1)) return false;
    if (endAtOne && t0 > 1.0f) return false;
    if (t0 >= 0.0f) {
        out = l.origin + l.direction * t0;
        return true;
    }
    // Here t0 is negative. A negative t1 puts the whole sphere behind the origin; otherwise the
    // origin lies between the roots, hence inside.
    if (t1 < 0.0f) return false;
    out = l.origin;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- lines

void Line::closestPoint(const Vec3& p, bool clampToSegment, Vec3& out) const {
    const float dd = direction.lengthSquared();
    // Guards the division below: a line this short is treated as its origin.
    if (dd < kGeomEpsilon) {
        out = origin;
        return;
    }
    float t = (p - origin).dot(direction) / dd;
    if (clampToSegment) t = clamp01(t);
    out = origin + direction * t;
}

float Line::segmentToSegmentDistanceSquared(const Line& other, Vec3* onThis) const {
    Vec3 a, b;
    const float d = closestPoints(other, 0, a, b);
    if (onThis) *onThis = a;
    return d;
}

float Line::lineDistanceSquared(const Line& other) const {
    Vec3 a, b;
    return closestPoints(other, 2, a, b);
}

// ---------------------------------------------------------------- triangles

bool pointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    // Tests p against each edge through the foot of the altitude from the opposite corner: p must
    // lie on that corner's side. With a (0,0,0), b (4,0,0), c (1,2,0), the foot F is (1,0,0), and
    // p (1,1,0) gives (0,1,0).(0,2,0) = 2, so it passes edge ab. Points on an edge give 0 and
    // count as inside. Height above the triangle's plane does not affect the result, so callers
    // must put p on the plane first.
    const Vec3 e = b - a;
    const float L = e.lengthSquared();
    if (L == 0.0f) return false;
    const Vec3 f = c - a;
    const float ef = e.dot(f);
    const Vec3 F = a + e * (ef / L);
    if ((p - F).dot(c - F) < 0.0f) return false;
    const float M = f.lengthSquared();
    if (M == 0.0f) return false;
    // Foot of the altitude from b on the line through a and c.
    const Vec3 G = a + f * (ef / M);
    if ((p - G).dot(b - G) < 0.0f) return false;
    const Vec3 g = c - b;
    const float N = g.lengthSquared();
    if (N == 0.0f) return false;
    if (M < kGeomEpsilon) return false;
    // Foot of the altitude from a on the line through b and c.
    const Vec3 H = b + g * ((a - b).dot(g) / N);
    if ((p - H).dot(a - H) < 0.0f) return false;
    // The squared height of b over the side ac, which rejects slivers whose corners are almost in
    // one line. In the example above it is 16 - 16/5 = 12.8.
    return L - ef * ef / M >= kGeomEpsilon;
}

bool intersectLineTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c, Vec3& out) {
    return intersectTriangle(0, l, a, b, c, out);
}
bool intersectRayTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c, Vec3& out) {
    return intersectTriangle(1, l, a, b, c, out);
}
bool intersectSegmentTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c,
                              Vec3& out) {
    return intersectTriangle(2, l, a, b, c, out);
}

// ---------------------------------------------------------------- planes

bool Plane::setFromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Both checks run before the plane is touched, so false leaves it unchanged. The first needs a
    // and c apart, the second needs b away from the line through them; without them trianglePlane
    // could store its placeholder.
    const Vec3 ca = c - a;
    const float cc = ca.lengthSquared();
    if (cc < kGeomEpsilon) return false;
    const Vec3 ba = b - a;
    const float cb = ca.dot(ba);
    if (ba.lengthSquared() - cb * cb / cc < kGeomEpsilon) return false;
    trianglePlane(a, b, c, normal, d);
    return true;
}

bool Plane::intersectLine(const Line& l, Vec3& out, float* t) const {
    const float num = -d - normal.dot(l.origin);
    const float den = normal.dot(l.direction);
    if (std::fabs(den) < kGeomEpsilon) {
        // In the parallel case t receives the negated plane equation at the origin, not a position
        // along the line.
        if (t) *t = num;
        if (std::fabs(num) < kGeomEpsilon) {
            out = l.origin;
            return true;
        }
        return false;
    }
    const float tt = num / den;
    out = l.origin + l.direction * tt;
    if (t) *t = tt;
    return true;
}

bool Plane::intersectRay(const Line& l, Vec3& out, float* t) const {
    const float num = -d - normal.dot(l.origin);
    const float den = normal.dot(l.direction);
    // Only the parallel case is delegated, where no position along the line exists to test against
    // the ray's start.
    if (std::fabs(den) < kGeomEpsilon) return intersectLine(l, out, t);
    const float tt = num / den;
    // Stored before the range test, so t is valid for a crossing behind the origin too, while out
    // stays untouched.
    if (t) *t = tt;
    if (tt < 0.0f) return false;
    out = l.origin + l.direction * tt;
    return true;
}

bool Plane::intersectSegment(const Line& l, Vec3& out, float* t) const {
    const float num = -d - normal.dot(l.origin);
    const float den = normal.dot(l.direction);
    if (std::fabs(den) < kGeomEpsilon) return intersectLine(l, out, t);
    const float tt = num / den;
    if (t) *t = tt;
    // Both ends count as hits. As in intersectRay, t has already been stored when the crossing is
    // out of range.
    if (tt < 0.0f || tt > 1.0f) return false;
    out = l.origin + l.direction * tt;
    return true;
}

bool Plane::intersectLineFromFront(const Line& l, Vec3& out, float* t) const {
    const float den = normal.dot(l.direction);
    // A line running along the normal comes from behind and is refused before t or out is written.
    // The crossing itself may still lie behind the origin, since tt is not limited.
    if (den > 0.0f) return false;
    const float num = -d - normal.dot(l.origin);
    if (std::fabs(den) < kGeomEpsilon) {
        if (std::fabs(num) < kGeomEpsilon) {
            out = l.origin;
            // Unlike intersectLine, which stores num, a line within the plane reports exactly 0
            // here.
            if (t) *t = 0.0f;
            return true;
        }
        if (t) *t = num;
        return false;
    }
    const float tt = num / den;
    out = l.origin + l.direction * tt;
    if (t) *t = tt;
    return true;
}

bool Plane::intersectPlane(const Plane& other, Line& out) const {
    // The direction of the common line is perpendicular to both normals; near zero in each
    // component means the planes are parallel.
    const Vec3 dir = other.normal.cross(normal);
    if (std::fabs(dir.x) < kGeomEpsilon && std::fabs(dir.y) < kGeomEpsilon &&
        std::fabs(dir.z) < kGeomEpsilon) {
        if (std::fabs(d - other.d) >= kGeomEpsilon) return false;
        anyLine(out);
        return true;
    }
    // Three equations fix one point: it lies on both planes, and dir.p = 0 picks the point of the
    // line nearest the world origin. For x = 2 and y = 3 as the planes, b is (2, 3, 0), which is
    // also the resulting origin.
    float a[9] = {normal.x,       normal.y,       normal.z,  //
                  other.normal.x, other.normal.y, other.normal.z,  //
                  dir.x,          dir.y,          dir.z};
    int32_t perm[3];
    if (!luDecompose(3, a, perm)) return false;
    float b[3] = {-d, -other.d, 0.0f};
    luSubstitute(3, a, perm, b);
    out.origin.set(b[0], b[1], b[2]);
    out.direction = dir;
    return true;
}

void Plane::anyLine(Line& out) const {
    // Divides by the first non-zero normal component. The direction is built so that its dot
    // product with the normal cancels: normal (2, 1, 3) with d = -4 gives origin (2, 0, 0) and
    // direction (2, -1, -1), and 4 - 1 - 3 = 0.
    const float nx = normal.x, ny = normal.y, nz = normal.z;
    if (nx != 0.0f) {
        out.origin.set(-d / nx, 0.0f, 0.0f);
        out.direction.set((ny + nz) / nx, -1.0f, -1.0f);
    } else if (ny != 0.0f) {
        out.origin.set(0.0f, -d / ny, 0.0f);
        out.direction.set(-1.0f, (nx + nz) / ny, -1.0f);
    } else if (nz != 0.0f) {
        out.origin.set(0.0f, 0.0f, -d / nz);
        out.direction.set(-1.0f, -1.0f, (nx + ny) / nz);
    } else {
        // A zero normal describes no plane; give a finite line rather than NaN.
        out.origin.set(0.0f, 0.0f, 0.0f);
        out.direction.set(1.0f, 0.0f, 0.0f);
    }
}

bool intersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vec3& out) {
    const Vec3 bc = b.normal.cross(c.normal);
    // The determinant of the three normals; near 0, at least two planes are parallel or all three
    // share a direction, and no single point exists.
    const float den = a.normal.dot(bc);
    if (std::fabs(den) < kGeomEpsilon) {
        out.set(0.0f, 0.0f, 0.0f);
        return false;
    }
    // For unit normals the squared length is 1 and this is just -d. The planes x = 1, y = 2 and z
    // = 3 then give den = 1 and the point (1, 2, 3).
    const float da = -a.d * a.normal.lengthSquared();
    const float db = -b.d * b.normal.lengthSquared();
    const float dc = -c.d * c.normal.lengthSquared();
    out = (bc * da + c.normal.cross(a.normal) * db + a.normal.cross(b.normal) * dc) / den;
    return true;
}

// u and v are the two coordinates left over, in x, y, z order, after solving for the first one
// with a non-zero normal component. Normal (0, 0, 1) with d = -5 maps (2, 3) to (2, 3, 5).
Vec3 Plane::pointAt(float u, float v) const {
    const float nx = normal.x, ny = normal.y, nz = normal.z;
    if (nx != 0.0f) return Vec3((-d - ny * u - nz * v) / nx, u, v);
    if (ny != 0.0f) return Vec3(u, (-d - nx * u - nz * v) / ny, v);
    if (nz != 0.0f) return Vec3(u, v, (-d - nx * u - ny * v) / nz);
    return Vec3(u, v, 0.0f);  // zero normal: no plane to solve for
}

// Cuts a crossing segment down to its part in front of the plane. False means that it does not
// reach the plane, whichever side it is on, and leaves it unchanged.
bool Plane::clipSegment(Line& segment) const {
    const Vec3 o = segment.origin;
    const Vec3 w = segment.direction;
    const float num = -d - normal.dot(o);
    const float den = normal.dot(w);
    Vec3 h;
    if (std::fabs(den) < kGeomEpsilon) {
        if (std::fabs(num) >= kGeomEpsilon) return false;
        h = o;
    } else {
        const float t = num / den;
        if (t < 0.0f || t > 1.0f) return false;
        h = o + w * t;
    }
    // An origin in front stays and the end moves to the crossing: from (0,0,2) along (0,0,-4)
    // against z = 0, t is 0.5 and the direction becomes (0,0,-2). An origin behind moves to the
    // crossing, while the old end o + w is kept.
    if (normal.dot(o) + d >= 0.0f) {
        segment.direction = h - o;
    } else {
        segment.origin = h;
        segment.direction = o + w - h;
    }
    return true;
}

void Plane::transform(const Matrix4x3& m) {
    const Vec3 n2 = m.transformDirection(normal);
    // normal * -d is a point of the plane when the normal has unit length. It must be taken before
    // normal is overwritten, and d is then derived again from its image.
    const Vec3 p2 = m.transformPoint(normal * -d);
    normal = n2;
    d = -n2.dot(p2);
}

// ---------------------------------------------------------------- spheres and capsules

bool Sphere::intersectLine(const Line& l, Vec3& out) const {
    float t;
    if (!(l.direction.lengthSquared() > 0.0f)) {
        // A line without direction is its origin.
        if (!intersects(l.origin, *this)) return false;
        out = l.origin;
        return true;
    }
    // A line has no start, so the nearer root is used even when it is negative.
    if (!sphereFirstRoot(centre, radius, l, t)) return false;
    out = l.origin + l.direction * t;
    return true;
}

bool Sphere::intersectRay(const Line& l, Vec3& out) const {
    // Without a direction the question becomes whether the origin lies in the sphere, which
    // intersectLine already answers.
    if (!(l.direction.lengthSquared() > 0.0f)) return intersectLine(l, out);
    return sphereEntry(centre, radius, l, false, out);
}

bool Sphere::intersectSegment(const Line& l, Vec3& out) const {
    if (!(l.direction.lengthSquared() > 0.0f)) return intersectLine(l, out);
    return sphereEntry(centre, radius, l, true, out);
}

float Capsule::distanceTo(const Vec3& p) const {
    const float len = core.direction.length();
    // For a core without length the axis is arbitrary: each branch below then gives the distance
    // to the core origin, and no division by 0 occurs.
    const Vec3 u = len > 0.0f ? core.direction / len : Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 w = p - core.origin;
    const float along = u.dot(w);
    float dist;
    if (along < 0.0f) {
        dist = w.length();
    } else if (along > len) {
        dist = (p - core.origin - core.direction).length();
    } else {
        dist = (w - u * along).length();
    }
    // Up to here dist is measured to the core; points within the radius of it are inside and give
    // 0.
    dist -= radius;
    return dist > 0.0f ? dist : 0.0f;
}

bool Capsule::intersectsSegment(const Line& segment) const {
    Vec3 a, b;
    // Compares squares, so the squared distance needs no root.
    return segment.closestPoints(core, 0, a, b) <= radius * radius;
}

bool Capsule::intersectSegment(const Line& l, Vec3& out) const {
    const Vec3& o = l.origin;
    const Vec3& w = l.direction;
    if (intersects(o, *this)) {
        out = o;
        return true;
    }
    const Vec3 a0 = core.origin;
    const Vec3 v = core.direction;
    const float vlen = v.length();
    // A capsule without core length is a sphere.
    if (!(vlen > 0.0f)) return Sphere(a0, radius).intersectSegment(l, out);
    const Vec3 b0 = a0 + v;

    // The origin lies outside, so the segment enters the capsule at most once:
    // the entry is the smallest parameter in [0, 1] found on a cap or the side.
    float best = std::numeric_limits<float>::infinity();
    auto consider = [&best](float t) {
        if (t >= 0.0f && t <= 1.0f && t < best) best = t;
    };
    float t;
    // A cap sphere counts only on its outer side, behind the plane through a0 or beyond the one
    // through b0. The inner half lies within the capsule, and a root there is not on its surface.
    if (sphereFirstRoot(a0, radius, l, t) && v.dot(o + w * t - a0) <= 0.0f) consider(t);
    if (sphereFirstRoot(b0, radius, l, t) && v.dot(o + w * t - b0) >= 0.0f) consider(t);

    const Vec3 u = v / vlen;
    Vec3 e1;
    // Builds a vector perpendicular to u by dividing by a non-zero component. The last branch may
    // divide by u.z because u has unit length and its other two components are 0.
    if (u.x != 0.0f) {
        e1.set((u.y + u.z) / u.x, -1.0f, -1.0f);
    } else if (u.y != 0.0f) {
        e1.set(-1.0f, (u.x + u.z) / u.y, -1.0f);
    } else {
        e1.set(-1.0f, -1.0f, (u.x + u.y) / u.z);
    }
    e1 /= e1.length();
    const Vec3 e2 = u.cross(e1);
    // Seen along the axis the side is a circle, so the problem reduces to two dimensions in the
    // e1, e2 plane. Core (0,0,0) to (0,0,4), radius 1, and a segment from (3,0,2) along (-4,0,0)
    // give A = 16, B = -12, C = 8 and t = 8/16 = 0.5.
    const Vec3 rel = o - a0;
    const float px = e2.dot(rel), py = e1.dot(rel);
    const float dx = e2.dot(w), dy = e1.dot(w);
    const float A = dx * dx + dy * dy;
    // A segment parallel to the core has A = 0 and can enter only through a cap.
    if (A > 0.0f) {
        const float B = dx * px + dy * py;
        const float C = px * px + py * py - radius * radius;
        const float disc = B * B - A * C;
        if (disc >= 0.0f) {
            const float sq = std::sqrt(disc);
            // Still multiplied by A; since A is positive the sign can be tested before dividing.
            float tc = -B - sq;
            if (tc < 0.0f) tc = sq - B;
            if (tc >= 0.0f) {
                tc /= A;
                const float s = u.dot(o + w * tc - a0);
                // Beyond the ends of the core the infinite cylinder is not part of the capsule;
                // those stretches belong to the caps.
                if (s >= 0.0f && s < vlen) consider(tc);
            }
        }
    }
    // best is still infinite when neither the caps nor the side gave an entry.
    if (!(best <= 1.0f)) return false;
    out = o + w * best;
    return true;
}

// ---------------------------------------------------------------- aligned boxes

bool AlignedBox::intersectSegment(const Line& segment, Vec3& out) const {
    return boxLineHit(true, false, segment, out, minX, maxX, minY, maxY, minZ, maxZ);
}

bool AlignedBox::intersectSegmentFace(const Line& segment, Vec3& out, int32_t& axis,
                                      bool& maxSide) const {
    AlignedBox box = *this;
    for (int attempt = 0;; ++attempt) {
        Vec3 hit;
        // A miss on the first attempt is a real miss. A miss on a grown box keeps the out, axis
        // and maxSide already stored by the attempt before.
        if (!box.intersectSegment(segment, hit)) return attempt > 0;
        const float dist[6] = {std::fabs(hit.x - box.minX), std::fabs(hit.x - box.maxX),
                               std::fabs(hit.y - box.minY), std::fabs(hit.y - box.maxY),
                               std::fabs(hit.z - box.minZ), std::fabs(hit.z - box.maxZ)};
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (dist[i] < dist[best]) best = i;
        }
        // The second smallest distance tells how near the hit is to another face; a small value
        // means an edge or corner, where the face choice is ambiguous.
        float second = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 6; ++i) {
            if (i != best && dist[i] < second) second = dist[i];
        }
        // Overwritten on each retry, so the point may lie on a grown box, up to 8 x 0.1 = 0.8
        // outside the original faces.
        out = hit;
        // The distances are stored as min and max pairs: best = 3 means axis 1, max side.
        axis = best / 2;
        maxSide = (best & 1) != 0;
        // Near an edge the face is decided on a box grown by 0.1, a bounded
        // number of times; the last answer stands when the bound is reached.
        if (!(second < 0.05f) || attempt >= kMaxFaceRetries) return true;
        box.set(box.minX - 0.1f, box.maxX + 0.1f, box.minY - 0.1f, box.maxY + 0.1f,
                box.minZ - 0.1f, box.maxZ + 0.1f);
    }
}

void AlignedBox::translate(const Vec3& offset) {
    minX += offset.x;
    maxX += offset.x;
    minY += offset.y;
    maxY += offset.y;
    minZ += offset.z;
    maxZ += offset.z;
}

void AlignedBox::clampPoint(const Vec3& p, Vec3& out) const {
    auto cl = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    out.set(cl(p.x, minX, maxX), cl(p.y, minY, maxY), cl(p.z, minZ, maxZ));
}

float AlignedBox::distanceTo(const Vec3& p) const {
    if (intersects(p, *this)) return 0.0f;
    Vec3 c;
    clampPoint(p, c);
    return (p - c).length();
}

namespace {
// A coordinate spread around the middle of lo..hi, kept margin away from both ends. For 0..10 and
// margin 2, h is 3 and the draw covers 2 to 8 as unit() goes from 0 to 1. A span too narrow for
// the margins gives the middle and consumes no random number.
float insetCoord(float lo, float hi, float margin) {
    double c = (static_cast<double>(hi) - lo) * 0.5 + lo;
    const float width = hi - lo;
    if (width > 2.0f * margin) {
        const double h = (static_cast<double>(width) - 2.0 * margin) / 2.0;
        c += 2.0 * h * mathrand::unit() - h;
    }
    return static_cast<float>(c);
}
}  // namespace

void AlignedBox::randomPointInset(Vec3& out, float margin) const {
    // Separate statements fix the draw order as x, y, z; as arguments of one call the order would
    // be unspecified.
    const float x = insetCoord(minX, maxX, margin);
    const float y = insetCoord(minY, maxY, margin);
    const float z = insetCoord(minZ, maxZ, margin);
    out.set(x, y, z);
}

void AlignedBox::corners(Vec3 out[8]) const {
    for (int i = 0; i < 8; ++i) {
        // The index bits choose the sides: i = 5 gives maxX, minY, maxZ.
        out[i].set((i & 1) ? maxX : minX, (i & 2) ? maxY : minY, (i & 4) ? maxZ : minZ);
    }
}

bool AlignedBox::clipTriangle(ClipPolygon& poly) const {
    return clipTriangleToBox(poly, minX, maxX, minY, maxY, minZ, maxZ);
}

bool AlignedBox::clipQuad(ClipQuad& quad) const {
    float scratch[ClipQuad::kRoom][3];
    float* bufs[2] = {&quad.positions[0][0], &scratch[0][0]};
    std::memcpy(quad.positions, quad.inputPositions, sizeof quad.inputPositions);
    quad.count = 4;
    const float bounds[6] = {minX, maxX, minY, maxY, minZ, maxZ};
    for (int step = 0; step < 6; ++step) {
        const float* in = bufs[step & 1];
        float* out = bufs[(step + 1) & 1];
        // Alternate positions -> scratch -> positions ...; the sixth step lands in positions.
        if (!clipPolygonAxisPositions(quad.count, in, step / 2, (step & 1) == 0, out, bounds[step],
                                      ClipQuad::kRoom)) {
            return false;
        }
    }
    return true;
}

// m may be null, which leaves the corners where they are. Transforming the corners rather than the
// extents lets the enclosing box follow a rotation.
void AlignedBox::encloseOrientedBox(const OrientedBox& o, const Matrix4x3* m) {
    Vec3 c[8];
    o.corners(c);
    if (m) {
        for (Vec3& p : c) p = m->transformPoint(p);
    }
    enclosePoints(c, 8);
}

// ---------------------------------------------------------------- oriented boxes

bool OrientedBox::intersectSegment(const Line& segment, Vec3& out) const {
    // Box coordinates are measured along the axes from the world origin, so the same conversion
    // serves both the point and the direction.
    const Line local(toBox(segment.origin), toBox(segment.direction));
    Vec3 hit;
    if (!boxLineHit(true, false, local, hit, minCoord(0), maxCoord(0), minCoord(1), maxCoord(1),
                    minCoord(2), maxCoord(2))) {
        return false;
    }
    out = fromBox(hit);
    return true;
}

void OrientedBox::clampPoint(const Vec3& p, Vec3& out) const {
    const Vec3 c = toBox(p);
    float cc[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) {
        if (cc[k] < minCoord(k)) cc[k] = minCoord(k);
        else if (cc[k] > maxCoord(k)) cc[k] = maxCoord(k);
    }
    out = fromBox(Vec3(cc[0], cc[1], cc[2]));
}

float OrientedBox::distanceTo(const Vec3& p) const {
    if (intersects(p, *this)) return 0.0f;
    Vec3 c;
    clampPoint(p, c);
    return (p - c).length();
}

void OrientedBox::randomPointInset(Vec3& out, float margin) const {
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const float len = length(k);
        // The lower plane lies at coordinate -d along its axis, so this is the middle: d = -3 and
        // length 4 give 2 + 3 = 5.
        double v = static_cast<double>(len) * 0.5 - planes[2 * k].d;
        if (len > 2.0f * margin) {
            const double h = (static_cast<double>(len) - 2.0 * margin) / 2.0;
            v += 2.0 * h * mathrand::unit() - h;
        }
        c[k] = static_cast<float>(v);
    }
    out = fromBox(Vec3(c[0], c[1], c[2]));
}

void OrientedBox::corners(Vec3 out[8]) const {
    // The corner where the three lower planes meet; the edge vectors below lead from it to the
    // other seven.
    const Vec3 base = -(axis(0) * planes[0].d + axis(1) * planes[2].d + axis(2) * planes[4].d);
    const Vec3 ex = axis(0) * lengthX, ey = axis(1) * lengthY, ez = axis(2) * lengthZ;
    for (int i = 0; i < 8; ++i) {
        Vec3 p = base;
        if (i & 1) p += ex;
        if (i & 2) p += ey;
        if (i & 4) p += ez;
        out[i] = p;
    }
}

void OrientedBox::transform(const Matrix4x3& m) {
    for (int k = 0; k < 3; ++k) {
        Plane& lo = planes[2 * k];
        lo.transform(m);
        const float l = lo.normal.length();
        if (l > 0.0f) {
            // The upper plane is rebuilt from the lower one, facing the other way at the stored
            // length. For a unit normal, d = -3 and length 4 give 7, which puts the plane at
            // coordinate 7 = 3 + 4.
            planes[2 * k + 1] = Plane(-lo.normal / l, (length(k) - lo.d) / l);
        } else {
            planes[2 * k + 1] = Plane(Vec3(-1.0f, 0.0f, 0.0f), 0.0f);
        }
    }
}

bool OrientedBox::clipTriangle(ClipPolygon& poly) const {
    // Rewrites the caller's input positions in box coordinates and does not restore them, so a
    // record must be refilled before it is clipped again.
    for (auto& p : poly.inputPositions) {
        const Vec3 c = toBox(Vec3(p[0], p[1], p[2]));
        p[0] = c.x;
        p[1] = c.y;
        p[2] = c.z;
    }
    if (!clipTriangleToBox(poly, minCoord(0), maxCoord(0), minCoord(1), maxCoord(1), minCoord(2),
                           maxCoord(2))) {
        return false;
    }
    // Only the positions return to world space. The uv values were computed from box coordinates
    // and so follow the box's own axes.
    for (int i = 0; i < poly.count; ++i) {
        float* p = poly.positions[i];
        const Vec3 w = fromBox(Vec3(p[0], p[1], p[2]));
        p[0] = w.x;
        p[1] = w.y;
        p[2] = w.z;
    }
    return true;
}

bool shapeContainsBox(const Shape& s, const AlignedBox& b) {
    Vec3 c[8];
    b.corners(c);
    // For a convex shape, holding the eight corners means holding the whole box.
    for (const Vec3& p : c) {
        if (!shapesIntersect(s, PointShape(p))) return false;
    }
    return true;
}

bool shapeContainsOrientedBox(const Shape& s, const OrientedBox& o) {
    Vec3 c[8];
    o.corners(c);
    for (const Vec3& p : c) {
        if (!shapesIntersect(s, PointShape(p))) return false;
    }
    return true;
}

// ---------------------------------------------------------------- clipping

bool clipPolygonAxis(int32_t& count, const float* inPositions, const float* inAttributes,
                     int32_t axis, bool keepAbove, float* outPositions, float* outAttributes,
                     float bound, int32_t outCapacity) {
    // count is the input size on entry and the output size on return, so the old value is saved
    // before it is cleared. The output buffers must differ from the input, since vertices are
    // written while later ones are still to be read.
    const int32_t n = count;
    count = 0;
    if (n <= 0 || axis < 0 || axis > 2) return false;
    auto inside = [&](int32_t i) {
        const float c = inPositions[3 * i + axis];
        return keepAbove ? c >= bound : c <= bound;
    };
    // Vertices beyond the room are dropped (only a numerically non-convex input
    // can produce more than one extra vertex per step).
    auto append = [&](const float* p, const float* a) {
        if (count >= outCapacity) return;
        std::memcpy(outPositions + 3 * count, p, 3 * sizeof(float));
        if (outAttributes) std::memcpy(outAttributes + 3 * count, a, 3 * sizeof(float));
        ++count;
    };
    for (int32_t i = 0; i < n; ++i) {
        // The edge from the last vertex closes the polygon back to vertex 0.
        const int32_t j = i + 1 < n ? i + 1 : 0;
        const float* pi = inPositions + 3 * i;
        const float* pj = inPositions + 3 * j;
        const float* ai = inAttributes ? inAttributes + 3 * i : nullptr;
        const float* aj = inAttributes ? inAttributes + 3 * j : nullptr;
        const bool inI = inside(i);
        const bool inJ = inside(j);
        if (inI) append(pi, ai);
        // Exactly one end is inside from here on, so the two coordinates differ and the division
        // below is not by 0.
        if (inI == inJ) continue;
        const float t = (bound - pi[axis]) / (pj[axis] - pi[axis]);
        // A crossing this close to a kept vertex would duplicate it: pi has just been appended,
        // and in the next test pj is added on its own turn.
        if (inI && t <= 0.0001f) continue;
        if (inJ && t >= 0.9999f) continue;
        float p[3];
        float a[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            p[k] = pi[k] + (pj[k] - pi[k]) * t;
            if (ai) a[k] = ai[k] + (aj[k] - ai[k]) * t;
        }
        // Set exactly, so that rounding in the interpolation cannot leave the new vertex on the
        // wrong side of the bound.
        p[axis] = bound;
        append(p, a);
    }
    // Fewer than three vertices enclose no area, and callers stop clipping at once.
    return count > 2;
}

bool clipPolygonAxisPositions(int32_t& count, const float* inPositions, int32_t axis,
                              bool keepAbove, float* outPositions, float bound,
                              int32_t outCapacity) {
    return clipPolygonAxis(count, inPositions, nullptr, axis, keepAbove, outPositions, nullptr,
                           bound, outCapacity);
}

bool clipTriangleToBox(ClipPolygon& poly, float minX, float maxX, float minY, float maxY,
                       float minZ, float maxZ) {
    std::memcpy(poly.positions, poly.inputPositions, sizeof poly.inputPositions);
    std::memcpy(poly.attributes, poly.inputAttributes, sizeof poly.inputAttributes);
    poly.count = 3;
    float scratchPos[ClipPolygon::kRoom][3];
    float scratchAttr[ClipPolygon::kRoom][3];
    float* pos[2] = {&poly.positions[0][0], &scratchPos[0][0]};
    float* attr[2] = {&poly.attributes[0][0], &scratchAttr[0][0]};
    const float bounds[6] = {minX, maxX, minY, maxY, minZ, maxZ};
    // Alternate record -> scratch -> record ...; the sixth step lands in the record.
    for (int step = 0; step < 6; ++step) {
        const int from = step & 1;
        const int to = from ^ 1;
        if (!clipPolygonAxis(poly.count, pos[from], attr[from], step / 2, (step & 1) == 0, pos[to],
                             attr[to], bounds[step], ClipPolygon::kRoom)) {
            return false;
        }
    }
    const float sx = maxX - minX;
    const float sy = maxY - minY;
    for (int i = 0; i < poly.count; ++i) {
        // A flat box has no extent to spread the texture over: u or v is 0.
        poly.uv[i][0] = sx != 0.0f ? (poly.positions[i][0] - minX) / sx : 0.0f;
        poly.uv[i][1] = sy != 0.0f ? (poly.positions[i][1] - minY) / sy : 0.0f;
    }
    return true;
}
