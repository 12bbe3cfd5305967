/*
 * Keeps a viewing position with a forward and up frame, loads them into GL as projection and view,
 * and derives the frustum planes, corners and bounding sphere used for culling, picking and window
 * coordinates. Moves save the old position and then call revalidate, which applies the ground
 * clamp and the box. Changes to lens or direction clear frustumValid, and the frustum is rebuilt
 * from the GL matrices when the view is next applied or a point is mapped to the window. The shake
 * displaces a camera for drawing and must be followed by its restore.
 */
#include "engine/world/camera.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/math/small_math.h"
#include "core/io/stream.h"
#include "core/math/vec3.h"
#include "engine/world/ground_height.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

namespace {


// v mapped by the 3x3 part of a row-vector transform.
Vec3 rotateVector(const float m[12], const Vec3& v) {
    return Vec3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]);
}


// The faces count as inside, so a position clamped onto the box passes this test. A NaN coordinate
// counts as outside.
bool inside(const AlignedBox& b, const Vec3& p) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY && p.z >= b.minZ && p.z <= b.maxZ;
}

// Distance from p to the infinite line through origin along direction.
float distanceToLine(const Vec3& p, const Vec3& origin, const Vec3& direction) {
    // The floor at zero keeps a squared distance that rounding made slightly negative from
    // becoming NaN in the root.
    return std::sqrt(std::max(0.0f, Line(origin, direction).distanceSquared(p)));
}

}  // namespace

float clampFieldOfView(float degrees) {
    if (!(degrees >= 1.0f)) return 1.0f;  // also a value that is no number
    if (degrees > 179.0f) return 179.0f;
    return degrees;
}

Camera::Camera() { renewTanHalfFovY(); }

// Clears both global pointers if they name this camera, so neither is left dangling.
Camera::~Camera() {
    if (viewState.appliedCamera == this) viewState.appliedCamera = nullptr;
    if (viewState.camera == this) viewState.camera = nullptr;
}

void Camera::fitToRegion(bool, int32_t, int32_t, float, float) {}

void Camera::renewTanHalfFovY() {
    // Must be renewed after each change of fovY. For 90 degrees the half angle is 45, its tangent
    // 1 and the stored square 1.
    const float t = static_cast<float>(std::tan(static_cast<double>(fovY) * kDegToRad * 0.5));
    tanHalfFovYSquared = t * t;
}

// With pullBack set, the eye steps back by the near distance, so the near plane passes through
// position. Dividing by the length allows a forward that is not unit: length 2 and near distance
// 0.5 scale it by 0.25, a step of 0.5. A zero forward leaves the eye at position.
Vec3 Camera::eye() const {
    if (!pullBack) return position;
    const float l = forward.length();
    if (!(l > 0.0f)) return position;
    return position - forward * (nearDistance / l);
}

// Also refreshes fovX as a side effect, in proportion to the angle: aspect 2 with fovY 40 gives
// 80. While the building light camera is drawn the aspect is 1 and fovX is left alone. A viewport
// without a usable aspect is treated as square.
float Camera::projectionAspect() {
    if (viewState.buildingLightCamera) return 1.0f;
    float aspect = viewportAspect();
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
    fovX = aspect * fovY;
    return aspect;
}

// Leaves the projection matrix current, holding either identity or the pick transform. The caller
// multiplies its own projection on afterwards, so this has to run first.
void Camera::loadPickMatrix() {
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.loadIdentity();
    if (viewState.selectionPicking) {
        GLint vp[4];
        glCalls.getIntegerv(GL_VIEWPORT, vp);
        // The pick region of one pixel around (pickX, pickY) fills the view.
        if (vp[2] > 0 && vp[3] > 0) {
            // Scaling by the viewport size makes one pixel two units wide, the whole clip range,
            // and the shift centres it. In a viewport 800 wide starting at 0, pickX 600 lies at
            // 0.5, which scales to 400, and the shift of 800 - 1200 = -400 brings it to 0.
            glCalls.translatef(static_cast<float>(vp[2] - 2.0 * (pickX - vp[0])),
                               static_cast<float>(vp[3] - 2.0 * (pickY - vp[1])), 0.0f);
            glCalls.scalef(static_cast<float>(vp[2]), static_cast<float>(vp[3]), 1.0f);
        }
    }
}

void PerspectiveCamera::applyProjection(bool force) {
    // The moves and turns do not clear appliedCamera, so a camera that changed while applied needs
    // force for GL to receive its new matrices.
    if (viewState.appliedCamera == this && !force) return;
    const float aspect = projectionAspect();
    loadPickMatrix();
    float projection[16];
    perspectiveMatrix(projection, fovY, aspect, nearDistance, farDistance);
    glCalls.multMatrixf(projection);
    applyView();
}

void OrthoCamera::applyProjection(bool force) {
    if (viewState.appliedCamera == this && !force) return;
    const float aspect = projectionAspect();
    loadPickMatrix();
    // Half the height of the near rectangle a perspective camera with the same fovY would have;
    // dividing by 360 halves the angle while converting it to radians. Near distance 10 and fovY
    // 90 give 10, and aspect 2 then gives a half width of 20.
    const double h = nearDistance * std::tan(fovY * 3.14159265358979323846 / 360.0);
    const double w = aspect * h;
    glCalls.ortho(-w, w, -h, h, nearDistance, farDistance);
    applyView();
}

void OrthoCamera::fitToRegion(bool fitHeight, int32_t rectWidth, int32_t rectHeight, float width, float height) {
    // With fitHeight true, the side of the region that is longer relative to the rectangle sets
    // the field of view; with false, the shorter one does. A 400 by 100 region in a 200 by 100
    // rectangle is wider (4 > 2), so true uses the width: at near distance 200, fovX is 90 and
    // fovY becomes 100 * 90 / 200 = 45.
    const bool wider = width / height > static_cast<float>(rectWidth) / static_cast<float>(rectHeight);
    if (wider != fitHeight) {
        const float old = fovY;
        fovY = clampFieldOfView(static_cast<float>(2.0 * std::atan2(height * 0.5, nearDistance) / kDegToRad));
        if (old > 0.0f && std::isfinite(old)) fovX *= fovY / old;
    } else {
        fovX = clampFieldOfView(static_cast<float>(2.0 * std::atan2(width * 0.5, nearDistance) / kDegToRad));
        fovY = rectWidth != 0 ? clampFieldOfView(static_cast<float>(rectHeight) * fovX / static_cast<float>(rectWidth))
                              : fovX;
    }
    renewTanHalfFovY();
    frustumValid = 0;
}

void Camera::viewMatrix(float out[16]) const {
    const Vec3 e = eye();
    lookAtMatrix(out, e, e + forward, up);
}

void Camera::applyView() {
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.loadIdentity();
    float view[16];
    viewMatrix(view);
    glCalls.multMatrixf(view);
    // The frustum is read back from GL, so both matrices must already be loaded. While picking,
    // the projection contains the pick transform and the frustum narrows to the picked pixel.
    if (!frustumValid) updateFrustum();
    viewState.appliedCamera = this;
    viewState.camera = this;
}

void Camera::updateFrustum() {
    float projection[16], modelview[16];
    glCalls.getFloatv(GL_PROJECTION_MATRIX, projection);
    glCalls.getFloatv(GL_MODELVIEW_MATRIX, modelview);
    updateFrustumFrom(projection, modelview);
}

void Camera::updateFrustumFrom(const float projection[16], const float modelview[16]) {
    float c[16];
    multiplyMatrix4(c, projection, modelview);
    // Row i of C is (c[i], c[4 + i], c[8 + i], c[12 + i]).
    auto row = [&](int i) { return std::array<float, 4>{c[i], c[4 + i], c[8 + i], c[12 + i]}; };
    const auto r1 = row(0), r2 = row(1), r3 = row(2), r4 = row(3);
    // A point is inside the left side when its clip x is at least -w, which means row 4 plus row 1
    // gives a value of zero or more. The sum therefore yields the lower plane of an axis and the
    // difference the upper one, with the inside on the positive side of each.
    auto setPlane = [&](Plane& p, const std::array<float, 4>& a, const std::array<float, 4>& b, float sign) {
        p.setFromNormal(Vec3(a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2]), a[3] + sign * b[3]);
    };
    setPlane(planes[LeftPlane], r4, r1, 1.0f);
    setPlane(planes[RightPlane], r4, r1, -1.0f);
    setPlane(planes[NearPlane], r4, r3, 1.0f);
    setPlane(planes[FarPlane], r4, r3, -1.0f);
    setPlane(planes[BottomPlane], r4, r2, 1.0f);
    setPlane(planes[TopPlane], r4, r2, -1.0f);
    // The bits of the index choose the planes: 4 is far rather than near, 2 top rather than
    // bottom, 1 right rather than left. Index 5 is thus the far bottom right corner.
    for (int i = 0; i < 8; ++i) {
        const Plane& depth = planes[(i & 4) ? FarPlane : NearPlane];
        const Plane& vertical = planes[(i & 2) ? TopPlane : BottomPlane];
        const Plane& side = planes[(i & 1) ? RightPlane : LeftPlane];
        intersectThreePlanes(depth, vertical, side, corners[i]);
    }
    // The midpoint of the near rectangle's diagonal. It must be set before the sphere is updated,
    // which reads it.
    nearCentre = (corners[NearBottomRight] + corners[NearTopLeft]) * 0.5f;
    updateFrustumSphere();
    frustumValid = 1;
}

void Camera::updateFrustumSphere() {
    const Vec3 farCentre = (corners[FarBottomLeft] + corners[FarTopRight]) * 0.5f;
    const Vec3& e = position;
    const float rF2 = (farCentre - corners[FarTopRight]).lengthSquared();
    const float rN2 = (nearCentre - corners[NearTopLeft]).lengthSquared();
    const float dN = (e - nearCentre).length();
    const float dF = (e - farCentre).length();
    // Finds the point on the line from the far centre to the camera that is equally far from the
    // near and far corners. With dN 1, dF 10, rN2 0.25 and rF2 25, t is -28.125 / -90 = 0.3125:
    // the centre lies 3.125 from the far centre, and both squared corner distances are about
    // 34.77.
    float t = (dN * dF + (rF2 - rN2 - dN * dN - dF * dF) * 0.5f) / ((dN - dF) * dF);
    if (std::isnan(t)) t = 1.0f;
    // A very wide view gives a negative t; holding it to 0 centres the sphere on the far
    // rectangle. The radius is widened slightly below so that rounding does not leave a corner
    // outside.
    t = std::clamp(t, 0.0f, 1.0f);
    boundingSphere.centre = farCentre + (e - farCentre) * t;
    boundingSphere.radius = (boundingSphere.centre - corners[FarTopRight]).length() * 1.00001f;
}

bool Camera::sphereInFrustum(const Sphere& s) const {
    // Every plane is measured and the nearest miss kept, without a branch per
    // plane: culling thousands of spheres is bound by mispredicted branches.
    const int32_t n = std::clamp(planeCount, 0, kMaxPlanes);
    // Starting from the radius makes a negative radius fail even without planes. A centre 3 behind
    // a plane is rejected with radius 2 (-1) but kept with radius 3 (0). The test is conservative:
    // a sphere outside near a frustum edge can still pass.
    float nearest = s.radius;
    for (int32_t i = 0; i < n; ++i) nearest = std::min(nearest, planes[i].signedDistance(s.centre) + s.radius);
    return nearest >= 0.0f;
}

namespace {

// The planes as four arrays, and the culling loop for a plane count known at
// compile time, so that the loop over the planes is unrolled.
struct PlaneArrays {
    float x[Camera::kMaxPlanes], y[Camera::kMaxPlanes], z[Camera::kMaxPlanes], d[Camera::kMaxPlanes];
};

// N may exceed the planes in use, as long as the spare entries are zero. The caller provides count
// bytes in visible; each is set to 0 or 1, and the return value is their sum.
template <int32_t N>
int32_t cullFixed(const PlaneArrays& p, const Sphere* spheres, size_t count, uint8_t* visible) {
    int32_t shown = 0;
    for (size_t k = 0; k < count; ++k) {
        const float cx = spheres[k].centre.x, cy = spheres[k].centre.y, cz = spheres[k].centre.z;
        const float r = spheres[k].radius;
        // Inside when no plane puts the sphere wholly behind it. The planes' tests
        // are independent of one another, so they are and-ed rather than chained
        // through a running minimum (a NaN distance rejects nothing, as before).
        uint32_t inside = r >= 0.0f ? 1u : 0u;
        for (int32_t i = 0; i < N; ++i) inside &= (p.x[i] * cx + p.y[i] * cy + p.z[i] * cz + p.d[i] + r) < 0.0f ? 0u : 1u;
        const uint8_t in = static_cast<uint8_t>(inside);
        visible[k] = in;
        shown += in;
    }
    return shown;
}

}  // namespace

int32_t Camera::cullSpheres(const Sphere* spheres, size_t count, uint8_t* visible) const {
    const int32_t n = std::clamp(planeCount, 0, kMaxPlanes);
    PlaneArrays p;
    for (int32_t i = 0; i < kMaxPlanes; ++i) {
        // Unused planes accept everything.
        const bool used = i < n;
        p.x[i] = used ? planes[i].normal.x : 0.0f;
        p.y[i] = used ? planes[i].normal.y : 0.0f;
        p.z[i] = used ? planes[i].normal.z : 0.0f;
        p.d[i] = used ? planes[i].d : 0.0f;
    }
    // The plane count is rounded up to a compiled loop size. Seven planes run the loop of 12,
    // where the five zero planes reduce to testing the radius alone, which has already been found
    // not negative.
    if (n <= 6) return cullFixed<6>(p, spheres, count, visible);
    if (n <= 12) return cullFixed<12>(p, spheres, count, visible);
    return cullFixed<kMaxPlanes>(p, spheres, count, visible);
}

// Projects the point onto the near plane along the line from position, then measures where it
// lands in the near rectangle, counting from the bottom left corner. A false result leaves x and y
// untouched, except while picking, when both become 0.
bool Camera::worldToWindow(int32_t rectWidth, int32_t rectHeight, const Vec3& point, int32_t& x, int32_t& y,
                           bool allowOutside) {
    if (viewState.selectionPicking) {
        x = y = 0;
        return false;
    }
    // This reads the matrices GL holds at the moment, so this camera's own must be loaded.
    if (!frustumValid) updateFrustum();
    Plane nearPlane;
    nearPlane.setFromNormal(forward, 0.0f);
    nearPlane.d = -nearPlane.normal.dot(nearCentre);
    if (nearPlane.signedDistance(point) < 0.0f) return false;
    Vec3 hit;
    if (!nearPlane.intersectLine(Line::fromPoints(position, point), hit, nullptr)) return false;

    const Vec3& c0 = corners[NearBottomLeft];
    const Vec3& c1 = corners[NearBottomRight];
    const Vec3& c2 = corners[NearTopLeft];
    const float lx = (c1 - c0).length();
    const float ly = (c2 - c0).length();
    const float a = distanceToLine(hit, c0, c2 - c0);
    const float b = distanceToLine(hit, c1, c2 - c0);
    float fx = a / lx;
    // The distances to the edges carry no sign, so the far edge tells the side. With width 4, a
    // hit 1 inside the left edge has a = 1, b = 3 and gives 0.25; a hit 1 outside it has a = 1, b
    // = 5, and since 5 > 4 the fraction becomes -0.25.
    if (a < b && b > lx) fx = -fx;
    const float a2 = distanceToLine(hit, c0, c1 - c0);
    const float b2 = distanceToLine(hit, c2, c1 - c0);
    float fy = a2 / ly;
    if (a2 < b2 && b2 > ly) fy = -fy;
    // Written as a negated range test so that NaN fractions are refused too. With allowOutside the
    // results may be negative or exceed the rectangle; even without it, a fraction of 1 gives
    // rectWidth itself, one past the last pixel column.
    if (!allowOutside && !(fx >= 0.0f && fx <= 1.0f && fy >= 0.0f && fy <= 1.0f)) return false;
    x = static_cast<int32_t>(fx * static_cast<float>(rectWidth) + 0.5f);
    y = static_cast<int32_t>(fy * static_cast<float>(rectHeight) + 0.5f);
    return true;
}

void Camera::pickRay(Line& out, float u, float v) const {
    const Vec3& c0 = corners[NearBottomLeft];
    const Vec3 p = c0 + (corners[NearBottomRight] - c0) * u + (corners[NearTopLeft] - c0) * v;
    out.origin = p;
    // The direction reaches from the near plane point to the far plane and is not unit length:
    // with near 1 and far 100 it is 99 times the step from position to p. The corners are used as
    // they stand, so the frustum must be up to date.
    out.direction = (p - position) * (farDistance / nearDistance) + position - p;
}

void Camera::setPickPoint(int32_t x, int32_t y) {
    pickX = x;
    pickY = y;
    // Forgetting the applied camera makes the unforced applyProjection below rebuild the
    // projection around the new pixel.
    viewState.appliedCamera = nullptr;
    applyProjection(false);
    frustumValid = 0;
}

void Camera::setFovY(float degrees) {
    const float old = fovY;
    fovY = clampFieldOfView(degrees);
    // Keeps the ratio of the two fields: going from 40 to 20 takes an fovX of 80 to 40. An old
    // value that is not positive and finite gives no usable ratio, so fovX then stays.
    if (old > 0.0f && std::isfinite(old)) fovX *= fovY / old;
    renewTanHalfFovY();
    frustumValid = 0;
}

void Camera::setFov(float degrees) {
    fovY = clampFieldOfView(degrees);
    fovX = fovY;
    renewTanHalfFovY();
    frustumValid = 0;
}

void Camera::assign(const Camera& other) {
    if (&other != this) Camera::operator=(other);
}

// The order and widths must match readState: a byte, 2 and 6 floats, a byte, then 4 and 9 floats.
// The terrain pointer and the frustum are not saved.
void Camera::writeState(Stream& s) const {
    writeU8(s, static_cast<uint8_t>(boundMode));
    writeF32(s, heightAboveGround);
    writeF32(s, lookAhead);
    for (float f : {bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, bounds.minZ, bounds.maxZ}) writeF32(s, f);
    writeU8(s, pullBack ? 1 : 0);
    for (float f : {fovY, fovX, nearDistance, farDistance}) writeF32(s, f);
    writeValues(s, position, forward, up);
}

bool Camera::readState(Stream& s) {
    uint8_t mode = 0, pulled = 0;
    float head[2];
    float box[6];
    float fovs[4];
    float vectors[9];
    if (!readU8(s, mode)) return false;
    for (float& f : head)
        if (!readF32(s, f)) return false;
    for (float& f : box)
        if (!readF32(s, f)) return false;
    if (!readU8(s, pulled)) return false;
    for (float& f : fovs)
        if (!readF32(s, f)) return false;
    for (float& f : vectors)
        if (!readF32(s, f)) return false;

    // Fields are assigned only once everything has been read, so a short stream returns false with
    // the camera unchanged.
    boundMode = mode;
    heightAboveGround = head[0];
    lookAhead = head[1];
    bounds.set(box[0], box[1], box[2], box[3], box[4], box[5]);
    pullBack = pulled != 0 ? 1 : 0;
    fovY = fovs[0];
    fovX = fovs[1];
    nearDistance = fovs[2];
    farDistance = fovs[3];
    position.set(vectors[0], vectors[1], vectors[2]);
    forward.set(vectors[3], vectors[4], vectors[5]);
    up.set(vectors[6], vectors[7], vectors[8]);
    // A saved field of view outside [1, 179] is held to it, the horizontal one
    // scaled along; a saved vertical field that is no positive number gives no
    // ratio to scale by, so the horizontal one is only held to the range.
    const float read = fovY;
    // For example, a saved fovY of 358 with fovX 200 becomes 179 with fovX 100.
    fovY = clampFieldOfView(read);
    if (read > 0.0f && std::isfinite(read))
        fovX *= fovY / read;
    else
        fovX = clampFieldOfView(fovX);
    renewTanHalfFovY();
    frustumValid = 0;
    return true;
}

// ---- Turns -----------------------------------------------------------------

void Camera::rotateAboutZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0). Forward and
    // up turn together so the frame stays square, and revalidate follows because the ground
    // samples depend on the heading.
    const float m[12] = {c, s, 0, -s, c, 0, 0, 0, 1, 0, 0, 0};
    forward = rotateVector(m, forward);
    up = rotateVector(m, up);
    frustumValid = 0;
    revalidate();
}

float Camera::heading() const {
    // A view straight up or down has no heading, so 0 stands in for it.
    if (forward.x == 0.0f && forward.y == 0.0f) return 0.0f;
    float h = std::atan2(forward.y, forward.x);
    wrapAngle(h);
    return h;
}

void Camera::setHeading(float angle) {
    float d = angle - heading();
    wrapAngleSigned(d);
    rotateAboutZ(d);
}

void Camera::pitchBy(float angle, float minElevation, float maxElevation) {
    const float horizontal = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    const float e = std::atan2(forward.z, horizontal);
    // A limit of 0 means no limit, and each limit is checked only for turns towards it. At
    // elevation 0.5 with a maximum of 0.7, a turn of 0.4 is cut to 0.2. A view already beyond the
    // limit is brought back to it.
    if (angle < 0.0f && minElevation != 0.0f) angle = std::max(angle, minElevation - e);
    if (angle > 0.0f && maxElevation != 0.0f) angle = std::min(angle, maxElevation - e);
    const Quaternion frame = Quaternion::fromTwoFrames(Vec3(1, 0, 0), Vec3(0, 0, 1), forward, up);
    // The pitch is composed with the current frame, so it turns about the camera's own side axis
    // rather than a world axis.
    const Quaternion q = Quaternion::fromEulerAngles(0.0f, -angle, 0.0f) * frame;
    forward = Vec3(1, 0, 0).rotatedBy(q);
    up = Vec3(0, 0, 1).rotatedBy(q);
    frustumValid = 0;
}

// The new forward need not be unit length, as lookAt passes a plain difference of points. Without
// an up vector, world z is used before the frame is orthonormalized.
void Camera::setDirection(const Vec3& newForward, const Vec3* newUp) {
    forward = newForward;
    up = newUp ? *newUp : Vec3(0, 0, 1);
    orthonormalizeFrameClamped(forward, up, nullptr);
    frustumValid = 0;
}

void Camera::setDirection(float fx, float fy, float fz, float ux, float uy, float uz) {
    const Vec3 u(ux, uy, uz);
    setDirection(Vec3(fx, fy, fz), &u);
}

void Camera::lookAt(const Vec3& point, const Vec3* newUp) { setDirection(point - position, newUp); }

void Camera::resetUp() {
    up = Vec3(0, 0, 1);
    orthonormalizeFrameClamped(forward, up, nullptr);
    frustumValid = 0;
}

// ---- Moves -----------------------------------------------------------------

void Camera::translate(float dx, float dy, float dz) {
    // Saved before the move because revalidate uses it as the way back into the box and to detect
    // whether the position changed.
    previousPosition = position;
    position += Vec3(dx, dy, dz);
    revalidate();
}

void Camera::setPosition(float x, float y, float z) {
    previousPosition = position;
    position.set(x, y, z);
    revalidate();
}

void Camera::moveForward(bool horizontalOnly, float distance) {
    previousPosition = position;
    const float l = forward.length();
    const Vec3 step = l > 0.0f ? forward * (distance / l) : Vec3();
    if (!horizontalOnly) {
        position += step;
    } else {
        const float h2 = step.x * step.x + step.y * step.y;
        if (h2 > 0.0f) {
            // Stretches the horizontal part to the full distance, so looking up or down does not
            // slow the move. A step of (3, 0, 4) has length 5 and horizontal length 3, so x moves
            // 3 * 5 / 3 = 5. A vertical view does not move at all.
            const float stretch = std::sqrt(step.lengthSquared() / h2);
            position.x += step.x * stretch;
            position.y += step.y * stretch;
        }
    }
    revalidate();
}

// ---- Ground clamp and box ----------------------------------------------------

void Camera::setGroundClamp(const GroundHeightField* terrain, float height, float ahead) {
    groundTerrain = terrain;
    heightAboveGround = height;
    lookAhead = ahead;
    if (groundTerrain) {
        // Starting from equal positions, a height change made by the clamp shows as a difference
        // and clears frustumValid. A null terrain ends the clamping and leaves the camera where it
        // is.
        previousPosition = position;
        revalidate();
    }
}

void Camera::setMinHeight(float height) {
    heightAboveGround = height;
    if (groundTerrain) {
        previousPosition = position;
        revalidate();
    }
}

void Camera::setBounds(bool clampEachAxis, float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    boundMode = clampEachAxis ? 2 : 1;
    bounds.set(minX, maxX, minY, maxY, minZ, maxZ);
    if (!inside(bounds, position)) {
        // The old position may lie outside the new box, so the centre serves as the point from
        // which revalidate looks for a way in.
        previousPosition = bounds.centre();
        frustumValid = 0;
        revalidate();
    }
}

void Camera::revalidate() {
    // The ground sets z outright, lifting or lowering the camera. The box is applied afterwards
    // and so has the last word.
    if (groundTerrain) position.z = groundHeightUnderView() + heightAboveGround;
    if ((boundMode == 1 || boundMode == 2) && !inside(bounds, position)) {
        Vec3 clamped;
        bounds.clampPoint(position, clamped);
        if (boundMode == 2) {
            position = clamped;
        } else if (clamped.x == position.x && clamped.y == position.y) {
            position.z = clamped.z;
        } else {
            // Mode 1 stops a sideways exit where the path crosses the box instead of clamping each
            // axis. With x limited to 10, a move from (8, 0) to (12, 4) ends at (10, 2), while
            // mode 2 would give (10, 4). If no crossing is found, the move is undone.
            Vec3 entry;
            if (bounds.intersectSegment(Line::fromPoints(position, previousPosition), entry))
                position = entry;
            else
                position = previousPosition;
        }
    }
    if (frustumValid && position != previousPosition) frustumValid = 0;
}

// Returns the highest ground under the camera and in a fan ahead of it, as wide as fovX, so the
// camera rises before it reaches a ridge.
float Camera::groundHeightUnderView() const {
    if (!groundTerrain) return 0.0f;
    // The fan's sample counts follow the terrain's spacing; a spacing that is
    // not a positive number is taken as one metre, and the counts are capped,
    // so that no terrain can make the fan endless.
    constexpr int32_t kMaxSamples = 1024;
    const float radius = lookAhead + 0.5f;
    float s = groundTerrain->sampleSpacing() * 0.5f;
    if (!(s > 0.0f) || !std::isfinite(s)) s = 0.5f;
    const float fov = static_cast<float>(fovX * kDegToRad);
    const float h0 = heading();
    auto count = [&](float v) {
        // The negated test also sends NaN to the minimum of 2, and the cap is checked before the
        // cast so that a huge value cannot overflow the integer.
        if (!(v > 2.0f)) return 2;
        return v >= static_cast<float>(kMaxSamples) ? kMaxSamples : static_cast<int32_t>(v);
    };
    const int32_t nA = count(radius * fov / s + 0.99f);
    const int32_t nR = count(lookAhead / s + 0.99f);
    const float da = fov / static_cast<float>(nA);
    // The small reduction keeps the last ring within the radius despite rounding. With lookAhead 4
    // and s 0.5 there are 8 steps of 0.499, so the rings run from 0.5 to 4.492, inside 4.5.
    const float dr = lookAhead / static_cast<float>(nR) - 0.001f;
    float h = groundTerrain->heightAt(position.x, position.y);
    // Starting slightly early lets the last spoke, near the far edge of the fan, still pass the
    // strict comparison below.
    float a = h0 - fov * 0.5f - 0.001f;
    for (int32_t i = 0; a < h0 + fov * 0.5f && i <= nA + 1; ++i, a += da) {
        const float ca = std::cos(a), sa = std::sin(a);
        float r = 0.5f;
        // A look-ahead too short for a radial step samples the inner ring only.
        for (int32_t j = 0; r <= radius && j <= nR + 1; ++j, r += dr) {
            h = std::max(h, groundTerrain->heightAt(position.x + r * ca, position.y + r * sa));
            if (!(dr > 0.0f)) break;
        }
    }
    return h;
}

// ---- Shake -----------------------------------------------------------------

bool CameraShake::apply(Camera& camera, float lowestHeight) {
    if (!active && intensity == 0.0f) return false;
    // The shake runs on game time: a paused game holds its shake where it is.
    const uint32_t now = gameTimeNow();
    const uint32_t elapsed = now - lastStepMs;
    if (elapsed >= 100) {
        const uint32_t frame = gameDeltaNow();
        // Limits the catching up after a gap: 5000 ms elapsed with a 16 ms frame gives 100, a
        // single step. With 250 elapsed in a 300 ms frame, two steps run and the remaining 50 ms
        // carry over through lastStepMs.
        uint32_t budget = elapsed <= frame ? elapsed : std::max<uint32_t>(frame, 100);
        while (budget >= 100) {
            // Decay happens per 100 ms step, not per frame, so the shake fades at the same pace at
            // different frame rates.
            offset *= 0.75f;
            roll *= 0.75f;
            pitch *= 0.75f;
            yaw *= 0.75f;
            if (intensity > 0.0f) {
                const float a = std::min(3.0f, intensity);
                offset.x += 2.0f * a * mathrand::unit() - a;
                offset.y += 2.0f * a * mathrand::unit() - a;
                offset.z += 2.0f * a * mathrand::unit() - a;
                roll += (mathrand::unit() * 0.13962634f - 0.06981317f) * a;
                // Unlike roll and yaw, the pitch range is uneven: a random value of 0 adds about
                // 0.121 * a, and 1 subtracts about 0.158 * a.
                pitch += (0.87f - 2.0f * mathrand::unit()) * a * 0.13962634f;
                yaw += (mathrand::unit() * 0.27925268f - 0.13962634f) * a;
                intensity *= 0.8f;
            }
            budget -= 100;
        }
        lastStepMs = now - budget;
    }
    constexpr float kTenthDegree = 0.0017453292f;
    if (std::fabs(roll) < kTenthDegree && std::fabs(pitch) < kTenthDegree && std::fabs(yaw) < kTenthDegree) {
        // The squared limit corresponds to an offset of about 0.002. Below it, with all angles
        // under a tenth of a degree, the shake rests; a tiny intensity is zeroed so the first test
        // returns early from then on, while a larger one can start it again at the next step.
        active = offset.lengthSquared() >= 4.0000004e-6f ? 1 : 0;
        if (!active) {
            if (intensity < 0.002f) intensity = 0.0f;
            return false;
        }
    } else {
        active = 1;
    }
    // The state is saved before anything is changed and there is room for one camera only. A
    // second apply before restore would save the shaken pose as the original.
    savedCamera = &camera;
    savedPosition = camera.position;
    savedForward = camera.forward;
    savedUp = camera.up;
    camera.previousPosition = camera.position;
    // The lowest height is where the camera may go, not a least offset: the
    // shake may take the camera down to it, never below, and a camera already
    // standing lower is not lifted by it (that lift would never decay, and
    // the shake would never end). The limit stays in the offset for the next
    // frame too.
    const float lowestOffset = std::min(0.0f, lowestHeight - camera.position.z);
    if (offset.z < lowestOffset) offset.z = lowestOffset;
    camera.position += offset;
    camera.revalidate();
    const Quaternion frame = Quaternion::fromTwoFrames(Vec3(1, 0, 0), Vec3(0, 0, 1), camera.forward, camera.up);
    const Quaternion q = Quaternion::fromEulerAngles(roll, -pitch, yaw) * frame;
    camera.forward = Vec3(1, 0, 0).rotatedBy(q);
    camera.up = Vec3(0, 0, 1).rotatedBy(q);
    camera.frustumValid = 0;
    return true;
}

void CameraShake::restore() {
    if (!savedCamera) return;
    Camera& camera = *savedCamera;
    camera.previousPosition = camera.position;
    camera.position = savedPosition;
    camera.revalidate();
    camera.forward = savedForward;
    camera.up = savedUp;
    orthonormalizeFrameClamped(camera.forward, camera.up, nullptr);
    camera.frustumValid = 0;
    // Cleared so that a second restore does nothing.
    savedCamera = nullptr;
}
