/*
 * Fits spheres, axis-aligned boxes, capsules and oriented boxes around point sets, chooses among
 * three of them by weighted volume, and streams the result. BoundingVolumes::fit runs the four
 * fits on the same points. The capsule and the oriented box both build on principalAxes, which
 * takes directions from the covariance of the points and measures the extents along them, longest
 * first. The sphere is grown from an extreme pair and can then be refined by small moves of its
 * centre. write() and read() must keep the same field order.
 */
#include "core/math/bounding_volumes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math/matrix.h"
#include "core/io/stream.h"

// ---------------------------------------------------------------- spheres

namespace {

// The largest squared distance from c of the n points listed by coordinate (their
// arrays padded to a multiple of four). Each distance is the same float as
// (p - c).lengthSquared() gives, and the largest of them is the same whatever the
// order they are compared in.
float farthestListed(const float* xs, const float* ys, const float* zs, std::size_t n, const Vec3& c) {
    float far = 0.0f;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
    __m128 most = _mm_setzero_ps();
    for (; k < n; k += 4) {
        // The aligned load needs 16-byte aligned arrays, and a step reads four lanes even past n:
        // five points read eight entries, which is why the caller pads.
        const __m128 dx = _mm_sub_ps(_mm_load_ps(xs + k), cx);
        const __m128 dy = _mm_sub_ps(_mm_load_ps(ys + k), cy);
        const __m128 dz = _mm_sub_ps(_mm_load_ps(zs + k), cz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // The operand order matters for NaN: _mm_max_ps returns its second operand then, so a NaN
        // distance leaves most unchanged, just as std::max(far, d2) does in the scalar loop.
        most = _mm_max_ps(d2, most);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, most);
    far = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    // Does all the work without SSE2; after the vector loop k has already reached n and nothing is
    // left to do.
    for (; k < n; ++k) far = std::max(far, (Vec3(xs[k], ys[k], zs[k]) - c).lengthSquared());
    return far;
}

}  // namespace

// Starts from the two extreme points of the widest axis, grows the sphere over the points left
// outside, and with refine set then searches for a better centre. Both endings enlarge the radius
// by a millionth to absorb rounding.
void Sphere::enclosePoints(const Vec3* points, std::size_t count, bool refine) {
    if (count == 0) {
        centre.set(0.0f, 0.0f, 0.0f);
        radius = 0.0f;
        return;
    }
    if (count == 1) {
        centre = points[0];
        // A lone point still gets a small positive radius; only the empty set gives zero.
        radius = 1e-5f;
        return;
    }
    // Extreme points per axis; the first of equal points stays.
    std::size_t mnX = 0, mxX = 0, mnY = 0, mxY = 0, mnZ = 0, mxZ = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const Vec3& p = points[i];
        // The else is enough because both indices start at point 0: a point below the current
        // minimum cannot also be above the current maximum.
        if (p.x < points[mnX].x) mnX = i;
        else if (p.x > points[mxX].x) mxX = i;
        if (p.y < points[mnY].y) mnY = i;
        else if (p.y > points[mxY].y) mxY = i;
        if (p.z < points[mnZ].z) mnZ = i;
        else if (p.z > points[mxZ].z) mxZ = i;
    }
    const float sx = points[mxX].x - points[mnX].x;
    const float sy = points[mxY].y - points[mnY].y;
    const float sz = points[mxZ].z - points[mnZ].z;
    std::size_t lo, hi;
    float r;
    // x must beat both other axes to be chosen, so ties fall through to y or z; with three equal
    // spans the z pair is used.
    if (sx > sy && sx > sz) {
        lo = mnX;
        hi = mxX;
        r = sx * 0.5f;
    } else if (sy > sz) {
        lo = mnY;
        hi = mxY;
        r = sy * 0.5f;
    } else {
        lo = mnZ;
        hi = mxZ;
        r = sz * 0.5f;
    }
    Vec3 c = (points[lo] + points[hi]) * 0.5f;
    // Ritter growth.
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 d = points[i] - c;
        const float d2 = d.lengthSquared();
        if (d2 > r * r) {
            const float dist = std::sqrt(d2);
            // Moves the centre towards the outlier just far enough to keep the old far side
            // covered. With r = 1 and dist = 3, k is 1/3, the centre moves by 1 and r becomes 2,
            // so the sphere spans -1 to 3 along that line.
            const float k = static_cast<float>((1.0 - static_cast<double>(r) / dist) / 2.0);
            c += d * k;
            r = (dist + r) * 0.5f;
        }
    }
    if (!refine) {
        centre = c;
        radius = static_cast<float>(static_cast<double>(r) * 1.000001);
        return;
    }
    // Refinement: move the centre in steps of 1% of the radius while that
    // lowers the largest squared distance.
    const float step = static_cast<float>(0.01 * r);
    const Vec3 offsets[6] = {Vec3(step, 0, 0), Vec3(-step, 0, 0), Vec3(0, step, 0),
                             Vec3(0, -step, 0), Vec3(0, 0, step), Vec3(0, 0, -step)};
    // A negative score marks a direction that has been given up; squared distances themselves are
    // never negative.
    float score[6] = {0, 0, 0, 0, 0, 0};
    // Starts from the grown radius, so a move is accepted only when it beats that sphere, and the
    // search cannot end with a larger one.
    float best = r * r;
    // Only a point near the far side of the sphere can be the farthest from a
    // centre one step away. The points in a band below the largest distance are
    // listed and only they are tried, until the centre has moved so far (each
    // step moves it by one step and lowers the largest distance by at most one)
    // that the band might miss one; then the points are listed again. The band's
    // allowance lies far above any rounding, so the maxima are exactly those a
    // trial of every point gives.
    constexpr std::size_t kMaxNear = 64;
    constexpr float kSpareSteps = 12.0f;
    std::size_t near[kMaxNear];
    alignas(16) float nearX[kMaxNear], nearY[kMaxNear], nearZ[kMaxNear];
    constexpr std::size_t kKeptDistances = 512;
    float kept[kKeptDistances];
    std::size_t nearCount = 0;
    bool listed = false, all = false;
    float listedFloor = 0.0f;  // the list holds every point this far from the listing centre
    float moved = 0.0f;        // how far the centre may be from the listing centre
    for (;;) {
        const float magnitude = std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
        // Rounding allowance: one part scales with the distance, one with the size of the
        // coordinates, since subtracting large coordinates loses digits, and a small constant
        // covers values near zero.
        const auto slack = [&](float d) { return 1e-3f * d + 1e-5f * magnitude + 1e-6f; };
        const float reach = std::sqrt(best);
        // A trial centre lies one step from c, so its largest distance is at least reach - step,
        // and the point giving it is at least reach - 2 * step from c. Seen from the listing
        // centre that can shrink by moved as well. While the result stays at or above listedFloor,
        // that point must be in the list.
        if (!listed || reach - 2.0f * step - slack(reach) - moved < listedFloor) {
            // The distances are kept for the listing when the points are few.
            const bool keep = count <= kKeptDistances;
            float farHere = 0.0f;
            for (std::size_t i = 0; i < count; ++i) {
                const float d2 = (points[i] - c).lengthSquared();
                if (keep) kept[i] = d2;
                farHere = std::max(farHere, d2);
            }
            const float d = std::sqrt(farHere);
            // Two steps are what a trial needs at once; the twelve spare ones are used up at no
            // more than about two per move, one by the falling reach and one by moved, so a list
            // lasts about six moves or longer.
            listedFloor = d - (2.0f + kSpareSteps) * step - slack(d);
            // A floor at or below zero must not be squared as it is, or it would turn into a
            // positive limit and drop points; zero lists them all.
            const float floor2 = listedFloor > 0.0f ? listedFloor * listedFloor : 0.0f;
            nearCount = 0;
            // Stops at the 65th hit: nearCount above kMaxNear then tells that the list overflowed,
            // and the trials go through every point instead.
            for (std::size_t i = 0; i < count && nearCount <= kMaxNear; ++i)
                if (!((keep ? kept[i] : (points[i] - c).lengthSquared()) < floor2)) {
                    if (nearCount < kMaxNear) near[nearCount] = i;
                    ++nearCount;
                }
            all = nearCount > kMaxNear || std::isnan(listedFloor);
            listed = true;
            moved = 0.0f;
            if (!all) {
                // The listed points by coordinate, four to a step; the spare lanes
                // repeat the first point, which leaves every largest distance as it is.
                const std::size_t padded = (nearCount + 3) & ~std::size_t(3);
                // Five listed points are padded to eight entries, the last three being copies of
                // the first.
                for (std::size_t k = 0; k < padded; ++k) {
                    const Vec3& p = points[near[k < nearCount ? k : 0]];
                    nearX[k] = p.x;
                    nearY[k] = p.y;
                    nearZ[k] = p.z;
                }
            }
        }
        for (int j = 0; j < 6; ++j) {
            if (score[j] < 0.0f) continue;
            const Vec3 cc = c + offsets[j];
            float far = 0.0f;
            if (all)
                for (std::size_t i = 0; i < count; ++i) far = std::max(far, (points[i] - cc).lengthSquared());
            else
                far = farthestListed(nearX, nearY, nearZ, nearCount, cc);
            score[j] = far;
        }
        // The lowest score below best wins, and of equal scores the first in offsets order. Taking
        // only strict improvements makes best fall on each pass, so the loop ends.
        int chosen = -1;
        for (int j = 0; j < 6; ++j) {
            if (score[j] >= 0.0f && score[j] < best && (chosen < 0 || score[j] < score[chosen])) chosen = j;
        }
        if (chosen < 0) break;
        // Must run before best is lowered. A direction worse than the present centre is dropped
        // for the rest of the search; measured against the new best, directions that merely lost
        // to the chosen one would be dropped too.
        for (int j = 0; j < 6; ++j) {
            if (score[j] > best) score[j] = -1.0f;
        }
        c += offsets[chosen];
        // Rounded up on purpose: moved has to be an upper bound on the true drift, or the
        // relisting test above could come too late.
        moved += step * 1.001f + 1e-6f * magnitude;
        best = score[chosen];
    }
    centre = c;
    radius = static_cast<float>(std::sqrt(static_cast<double>(best)) * 1.000001);
}

void Sphere::encloseBox(const AlignedBox& b) {
    centre = b.centre();
    // The distance from the centre to one corner is half the diagonal, and by symmetry the other
    // corners lie equally far.
    radius = (centre - Vec3(b.minX, b.minY, b.minZ)).length();
}

void Sphere::encloseOrientedBox(const OrientedBox& o) {
    centre = o.centre();
    Vec3 c[8];
    o.corners(c);
    radius = (centre - c[0]).length();
}

// Enlarges this sphere to the smallest one that holds both itself and s, up to rounding.
void Sphere::growToSphere(const Sphere& s) {
    const Vec3 delta = s.centre - centre;
    const float dist2 = delta.lengthSquared();
    const float dr = s.radius - radius;
    // The radii differ by at least the distance between the centres, so one sphere contains the
    // other. With radii 1 and 3 and centres 1 apart, 4 >= 1 holds and the larger is kept. Past
    // this test dist2 is above zero, which the divisions below need.
    if (dr * dr >= dist2) {
        if (dr > 0.0f) *this = s;
        return;
    }
    const float dist = std::sqrt(dist2);
    // far1 and far2 are the outer ends along the line of centres. For two unit spheres 4 apart
    // they lie at -1 and 5, giving centre 2 and radius (1 + 4 + 1) / 2 = 3.
    const Vec3 far1 = centre - delta * (radius / dist);
    const Vec3 far2 = s.centre + delta * (s.radius / dist);
    centre = (far1 + far2) * 0.5f;
    radius = (radius + dist + s.radius) * 0.5f;
}

namespace {
// Stands in for a sphere by its six axis extremes, so that the point fit can find a good starting
// centre.
void addSphereExtremes(std::vector<Vec3>& pts, const Sphere& s) {
    const Vec3& c = s.centre;
    const float r = s.radius;
    pts.emplace_back(c.x + r, c.y, c.z);
    pts.emplace_back(c.x - r, c.y, c.z);
    pts.emplace_back(c.x, c.y + r, c.z);
    pts.emplace_back(c.x, c.y - r, c.z);
    pts.emplace_back(c.x, c.y, c.z + r);
    pts.emplace_back(c.x, c.y, c.z - r);
}
}  // namespace

void Sphere::encloseSpheres(const std::vector<const Sphere*>& spheres, bool refine) {
    std::vector<Vec3> pts;
    pts.reserve(spheres.size() * 6);
    for (const Sphere* s : spheres) addSphereExtremes(pts, *s);
    enclosePoints(pts, refine);
    // The six points do not represent the whole surface, so the fitted sphere may still cut a
    // corner off an input. Growing over each sphere in turn closes that gap, and growth never
    // uncovers what was covered before.
    for (const Sphere* s : spheres) growToSphere(*s);
}

void Sphere::encloseSpheres(const std::vector<Sphere>& spheres, bool refine) {
    std::vector<Vec3> pts;
    pts.reserve(spheres.size() * 6);
    for (const Sphere& s : spheres) addSphereExtremes(pts, s);
    // With no spheres the point list is empty, and the result is a zero sphere at the origin.
    enclosePoints(pts, refine);
    for (const Sphere& s : spheres) growToSphere(s);
}

// ---------------------------------------------------------------- boxes

void AlignedBox::enclosePoints(const Vec3* points, std::size_t count) {
    if (count == 0) {
        set(0, 0, 0, 0, 0, 0);
        return;
    }
    const Vec3& f = points[0];
    set(f.x, f.x, f.y, f.y, f.z, f.z);
    // Both bounds start at the first point, so the box is never inverted and a point can pass only
    // one bound per axis.
    for (std::size_t i = 1; i < count; ++i) {
        const Vec3& p = points[i];
        if (p.x < minX) minX = p.x;
        else if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        else if (p.y > maxY) maxY = p.y;
        if (p.z < minZ) minZ = p.z;
        else if (p.z > maxZ) maxZ = p.z;
    }
}

// ---------------------------------------------------------------- principal axes

bool eigenvectorFor(float lambda, float cxx, float cxy, float cxz, float cyy, float cyz, float czz,
                    Vec3& out) {
    // Solves (C - lambda * I) v = (-1, -1, -1), one step of inverse iteration. Near an eigenvalue
    // the matrix is almost singular, so the solution is dominated by the matching eigenvector
    // whatever the right side, unless that is perpendicular to it.
    float m[9] = {cxx - lambda, cxy, cxz, cxy, cyy - lambda, cyz, cxz, cyz, czz - lambda};
    int32_t perm[3];
    if (!luDecompose(3, m, perm)) return false;
    float b[3] = {-1.0f, -1.0f, -1.0f};
    luSubstitute(3, m, perm, b);
    const Vec3 v(b[0], b[1], b[2]);
    const float l = v.length();
    // Written as a negated comparison so that a NaN length fails too. out is left untouched on
    // failure.
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    out = v / l;
    return true;
}

namespace {

float zeroIfTiny(float v) { return std::fabs(v) < kGeomEpsilon ? 0.0f : v; }

// Eigenvalues of the largest and the next magnitude; false when they coincide.
bool dominantEigenvalues(float cxx, float cxy, float cxz, float cyy, float cyz, float czz,
                         float& la, float& lb) {
    // Coefficients of the characteristic polynomial x^3 + A x^2 + B x - det = 0 of the symmetric
    // matrix.
    const float A = -(cxx + cyy + czz);
    const float B = cxx * cyy + cxx * czz + cyy * czz - cxy * cxy - cxz * cxz - cyz * cyz;
    const float det = cxx * (cyy * czz - cyz * cyz) - cxy * (cxy * czz - cyz * cxz) +
                      cxz * (cxy * cyz - cyy * cxz);
    // Shifting by x = t - a removes the square term and leaves t^3 + 3 P t + 2 Q = 0. The sign of
    // D then tells three real roots (D <= 0) from one.
    const float a = A / 3.0f;
    const float P = (B - A * a) / 3.0f;
    const float Q = -(a * B + det) / 2.0f + a * a * a;
    float D = Q * Q + P * P * P;
    if (std::fabs(D) < kGeomEpsilon) D = 0.0f;
    if (D <= 0.0f) {
        // A triple root leaves no direction to prefer.
        if (!(P < 0.0f)) return false;
        double arg = -Q / std::sqrt(-static_cast<double>(P) * P * P);
        // Rounding, or a small positive D set to zero above, can push arg just past 1, where acos
        // would return NaN.
        arg = std::clamp(arg, -1.0, 1.0);
        const float phi = static_cast<float>(std::acos(arg) / 3.0);
        const float k = 2.0f * std::sqrt(-P);
        // The three roots lie a third of a turn apart. For a diagonal matrix with 3, 2 and 1, a is
        // -2, P is -1/3 and Q is 0, so phi is 30 degrees, k about 1.155, and the roots come out as
        // 1, 3 and 2; la becomes 3 and lb 2.
        float r[3] = {zeroIfTiny(k * std::cos(phi + 2.0943952f) - a), zeroIfTiny(k * std::cos(phi) - a),
                      zeroIfTiny(k * std::cos(phi - 2.0943952f) - a)};
        // Order by magnitude, largest first (stable).
        int idx[3] = {0, 1, 2};
        std::stable_sort(idx, idx + 3, [&r](int i, int j) { return std::fabs(r[i]) > std::fabs(r[j]); });
        la = r[idx[0]];
        lb = r[idx[1]];
    } else {
        // A symmetric matrix has only real eigenvalues, so a positive D comes from rounding. The
        // roots are taken as one single, 2u - a, and one double, -u - a.
        const float x = std::sqrt(D) - Q;
        // pow of a negative base with a fractional exponent is NaN, so the cube root is taken of
        // the magnitude and the sign put back.
        float u = std::pow(std::fabs(x), 0.33333334f);
        if (x < 0.0f) u = -u;
        const float r0 = zeroIfTiny(2.0f * u - a);
        const float r1 = zeroIfTiny(-u - a);
        la = std::max(r0, r1);
        lb = std::min(r0, r1);
    }
    return la != lb;
}

}  // namespace

// Returns three axes ordered by the extent of the points along them, longest first, together with
// the smallest and largest dot product on each. Callers rely on a0 being the long axis.
void principalAxes(const Vec3* points, std::size_t count, Vec3& a0, Vec3& a1, Vec3& a2, float& min0,
                   float& max0, float& min1, float& max1, float& min2, float& max2) {
    const Vec3 wx(1, 0, 0), wy(0, 1, 0), wz(0, 0, 1);
    if (count == 0) {
        a0 = wx;
        a1 = wy;
        a2 = wz;
        min0 = max0 = min1 = max1 = min2 = max2 = 0.0f;
        return;
    }
    const Vec3& f = points[0];
    bool spread = false;
    for (std::size_t i = 1; i < count && !spread; ++i) {
        const Vec3 d = points[i] - f;
        // Stops at the first point that differs noticeably from point 0. This also guarantees that
        // the two-point case below divides by a length above zero.
        spread = std::fabs(d.x) > 1e-5f || std::fabs(d.y) > 1e-5f || std::fabs(d.z) > 1e-5f;
    }
    if (count < 2 || !spread) {
        a0 = wx;
        a1 = wy;
        a2 = wz;
        // Coincident points get a thin extent of about 1e-5 on the world axes instead of a
        // direction computed from noise.
        min0 = f.x;
        max0 = f.x + 1e-5f;
        min1 = f.y;
        max1 = f.y + 1e-5f;
        min2 = f.z;
        max2 = f.z + 1e-5f;
        return;
    }
    if (count == 2) {
        const Vec3 d = points[1] - points[0];
        // Two points fix only the long axis; the other two are free, so any perpendicular and its
        // cross product will do.
        a0 = d / d.length();
        a1.setPerpendicular(a0);
        const Vec3 c = a1.cross(a0);
        a2 = c / c.length();
    } else {
        const float n = static_cast<float>(count);
        Vec3 mean;
        for (std::size_t i = 0; i < count; ++i) mean += points[i];
        mean /= n;
        float sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Vec3 d = points[i] - mean;
            sxx += d.x * d.x;
            syy += d.y * d.y;
            szz += d.z * d.z;
            sxy += d.x * d.y;
            sxz += d.x * d.z;
            syz += d.y * d.z;
        }
        // e / n works out at 0.0001 whatever the count: for n = 4, s is 0.02 and e is 0.0004.
        // Every covariance entry, diagonal or not, is raised by that amount.
        const float s = std::sqrt(n) * 0.01f;
        const float e = s * s;
        const float cxx = (sxx + e) / n, cyy = (syy + e) / n, czz = (szz + e) / n;
        const float cxy = (sxy + e) / n, cxz = (sxz + e) / n, cyz = (syz + e) / n;
        float la = 0, lb = 0;
        bool ok = dominantEigenvalues(cxx, cxy, cxz, cyy, cyz, czz, la, lb);
        Vec3 e0, e1;
        ok = ok && eigenvectorFor(la, cxx, cxy, cxz, cyy, cyz, czz, e0) &&
             eigenvectorFor(lb, cxx, cxy, cxz, cyy, cyz, czz, e1);
        // e1 serves only to fix the plane. a2 is taken perpendicular to both vectors and a1 is
        // rebuilt from a2 and a0, so the axes end up at right angles even if e0 and e1 are not
        // exactly so. Parallel vectors give zero length and count as failure.
        Vec3 c2 = e1.cross(e0);
        const float l2 = c2.length();
        ok = ok && l2 > 0.0f;
        if (ok) {
            a0 = e0;
            a2 = c2 / l2;
            const Vec3 c1 = a2.cross(a0);
            const float l1 = c1.length();
            ok = l1 > 0.0f;
            if (ok) a1 = c1 / l1;
        }
        if (!ok) {
            // No usable eigenvectors: fall back to the world axes.
            a0 = wx;
            a1 = wy;
            a2 = wz;
        }
    }
    // Extents along the axes.
    float mn[3], mx[3];
    const Vec3* ax[3] = {&a0, &a1, &a2};
    for (int k = 0; k < 3; ++k) mn[k] = mx[k] = ax[k]->dot(points[0]);
    for (std::size_t i = 1; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            const float v = ax[k]->dot(points[i]);
            if (v < mn[k]) mn[k] = v;
            else if (v > mx[k]) mx[k] = v;
        }
    }
    // The swaps work on copies because ax points at the outputs; each swap carries the extents
    // along with its axis.
    Vec3 axes[3] = {a0, a1, a2};
    auto swapAxes = [&](int i, int j) {
        std::swap(axes[i], axes[j]);
        std::swap(mn[i], mn[j]);
        std::swap(mx[i], mx[j]);
    };
    // Three comparisons sort the extents in descending order: 2, 5, 9 becomes 5, 2, 9, then 5, 9,
    // 2, then 9, 5, 2. An odd number of swaps reverses the handedness of the axes.
    if (mx[0] - mn[0] < mx[1] - mn[1]) swapAxes(0, 1);
    if (mx[2] - mn[2] > mx[1] - mn[1]) {
        swapAxes(1, 2);
        if (mx[1] - mn[1] > mx[0] - mn[0]) swapAxes(0, 1);
    }
    a0 = axes[0];
    a1 = axes[1];
    a2 = axes[2];
    min0 = mn[0];
    max0 = mx[0];
    min1 = mn[1];
    max1 = mx[1];
    min2 = mn[2];
    max2 = mx[2];
}

// ---------------------------------------------------------------- capsules and oriented boxes

void Capsule::enclosePoints(const Vec3* points, std::size_t count) {
    if (count == 0) {
        core = Line(Vec3(), Vec3());
        radius = 0.0f;
        return;
    }
    if (count < 2) {
        core = Line(points[0], Vec3(1e-5f, 0.0f, 0.0f));
        radius = 1e-5f;
        return;
    }
    Vec3 a0, a1, a2;
    float min0, max0, min1, max1, min2, max2;
    principalAxes(points, count, a0, a1, a2, min0, max0, min1, max1, min2, max2);
    // The core runs through the middle of the two cross extents, not through the mean of the
    // points.
    const float c1 = (min1 + max1) * 0.5f;
    const float c2 = (min2 + max2) * 0.5f;
    auto radial2 = [&](const Vec3& p) {
        const float u = a1.dot(p) - c1;
        const float v = a2.dot(p) - c2;
        return u * u + v * v;
    };
    float r = 0.0f;
    for (std::size_t i = 0; i < count; ++i) r = std::max(r, std::sqrt(radial2(points[i])));
    // Each cap centre starts almost a full radius inside its end, and the points near that end
    // then reduce the inset.
    float lowInset = static_cast<float>(0.999 * r);
    float highInset = lowInset;
    const float r2 = r * r;
    for (std::size_t i = 0; i < count; ++i) {
        // A cap centre set inset from the end covers a point if inset - (t - min0) <= rest. With r
        // = 5, a point right at the end and 4 off the axis has rest = 3, so the inset may be at
        // most 3; on the axis rest is 5 and sets no tighter limit.
        const float t = a0.dot(points[i]);
        // r^2 - q can round below 0 for the outermost point.
        const float rest = std::sqrt(std::max(0.0f, r2 - radial2(points[i])));
        // A point near both ends (a short set) limits both caps.
        if (t - min0 < r) lowInset = std::min(lowInset, (t - min0) + rest);
        if (max0 - t < r) highInset = std::min(highInset, (max0 - t) + rest);
    }
    core.origin = a0 * (min0 + lowInset) + a1 * c1 + a2 * c2;
    core.direction = a0 * ((max0 - highInset) - (min0 + lowInset));
    // Slightly enlarged so that rounding in the axes and insets does not leave a boundary point
    // outside.
    radius = static_cast<float>(static_cast<double>(r) * 1.0001);
}

void OrientedBox::enclosePoints(const Vec3* points, std::size_t count) {
    if (count == 0) {
        reset();
        return;
    }
    Vec3 ax[3];
    float mn[3], mx[3];
    principalAxes(points, count, ax[0], ax[1], ax[2], mn[0], mx[0], mn[1], mx[1], mn[2], mx[2]);
    // Each axis yields two facing planes with opposite normals, both pointing inwards: normal.p +
    // d is zero on the face and positive towards the inside. Dividing by l keeps normal and offset
    // in the same scale.
    for (int k = 0; k < 3; ++k) {
        const float l = ax[k].length();
        if (l > 0.0f) {
            planes[2 * k] = Plane(ax[k] / l, -mn[k] / l);
            planes[2 * k + 1] = Plane(-ax[k] / l, mx[k] / l);
        } else {
            planes[2 * k] = Plane(Vec3(1, 0, 0), 0.0f);
            planes[2 * k + 1] = Plane(Vec3(-1, 0, 0), 0.0f);
        }
    }
    // The offsets of a facing pair are -min and max, so their sum is the width: for 2 to 7, -2 + 7
    // = 5. This depends on the pair order set above.
    lengthX = planes[0].d + planes[1].d;
    lengthY = planes[2].d + planes[3].d;
    lengthZ = planes[4].d + planes[5].d;
}

// ---------------------------------------------------------------- BoundingVolumes

void BoundingVolumes::fit(const Vec3* points, std::size_t count) {
    if (count == 0) {
        sphere.radius = 0.0f;
        capsule.radius = 0.0f;
        capsule.core.direction.set(0.0f, 0.0f, 0.0f);
        box.reset();
        return;
    }
    sphere.enclosePoints(points, count, true);
    capsule.enclosePoints(points, count);
    box.enclosePoints(points, count);
    bounds.enclosePoints(points, count);
    const double r = sphere.radius;
    // Sphere volume, four thirds of pi times r cubed. The capsule below is a cylinder plus two
    // half spheres, factored as pi * r^2 * (length + 4/3 * r).
    const double vs = 4.188790321245378 * r * r * r;
    const double cr = capsule.radius;
    const double vc = (capsule.core.direction.length() + cr * 1.3333333333) * (3.1415927 * cr * cr);
    const double vb = static_cast<double>(box.lengthX) * box.lengthY * box.lengthZ;
    // The weights favour the sphere over the capsule and both over the box, so a volume must be
    // clearly smaller to win.
    const double wc = 1.1 * vc;
    const double wb = 1.25 * vb;
    // kind is 0 for the sphere, 1 for the capsule and 2 for the box. With volumes 10, 9.5 and 7
    // the weighted values are 10, 10.45 and 8.75, so the box is chosen; a tie with the box also
    // goes to the box.
    if (wc > vs) {
        kind = wb > vs ? 0 : 2;
    } else {
        kind = wb > wc ? 1 : 2;
    }
}

namespace {
// Passes the floats as they lie in memory, so the stored form follows the byte order of the
// machine unless the stream changes it.
void putFloats(Stream& s, const float* v, int n) { s.write(v, static_cast<uint32_t>(n * sizeof(float))); }
bool getFloats(Stream& s, float* v, int n) {
    const uint32_t len = static_cast<uint32_t>(n * sizeof(float));
    return s.read(v, len) == len;
}
}  // namespace

// Order: kind, sphere radius and centre, capsule radius, origin and direction, six planes, box
// lengths, bounds. Radii and plane offsets come before their vectors, and bounds go as min and max
// pairs per axis. A change here needs the same change in read().
void BoundingVolumes::write(Stream& s) const {
    const uint8_t k = static_cast<uint8_t>(kind);
    s.write(&k, 1);
    putFloats(s, &sphere.radius, 1);
    const float sc[3] = {sphere.centre.x, sphere.centre.y, sphere.centre.z};
    putFloats(s, sc, 3);
    putFloats(s, &capsule.radius, 1);
    const Vec3& o = capsule.core.origin;
    const Vec3& d = capsule.core.direction;
    const float co[3] = {o.x, o.y, o.z};
    const float cd[3] = {d.x, d.y, d.z};
    putFloats(s, co, 3);
    putFloats(s, cd, 3);
    for (const Plane& pl : box.planes) {
        const float f[4] = {pl.d, pl.normal.x, pl.normal.y, pl.normal.z};
        putFloats(s, f, 4);
    }
    const float lengths[3] = {box.lengthX, box.lengthY, box.lengthZ};
    putFloats(s, lengths, 3);
    const float b[6] = {bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, bounds.minZ, bounds.maxZ};
    putFloats(s, b, 6);
}

bool BoundingVolumes::read(Stream& s) {
    // Signed, so that a kind of -1, written as the byte 255, comes back as -1.
    int8_t k = 0;
    bool ok = s.read(&k, 1) == 1;
    kind = k;
    float f[4] = {};
    // The read stands to the left of && so that it still runs after an earlier failure. The fields
    // are assigned either way, so after a false result they may mix stored and leftover values.
    ok = getFloats(s, &sphere.radius, 1) && ok;
    ok = getFloats(s, f, 3) && ok;
    sphere.centre.set(f[0], f[1], f[2]);
    ok = getFloats(s, &capsule.radius, 1) && ok;
    ok = getFloats(s, f, 3) && ok;
    capsule.core.origin.set(f[0], f[1], f[2]);
    ok = getFloats(s, f, 3) && ok;
    capsule.core.direction.set(f[0], f[1], f[2]);
    for (Plane& pl : box.planes) {
        ok = getFloats(s, f, 4) && ok;
        pl.d = f[0];
        pl.normal.set(f[1], f[2], f[3]);
    }
    float lengths[3] = {};
    ok = getFloats(s, lengths, 3) && ok;
    box.lengthX = lengths[0];
    box.lengthY = lengths[1];
    box.lengthZ = lengths[2];
    float b[6] = {};
    ok = getFloats(s, b, 6) && ok;
    bounds.set(b[0], b[1], b[2], b[3], b[4], b[5]);
    return ok;
}
