/*
 * Draws, places and hit-tests a textured ribbon spanned by a middle point and a half extent.
 * setEnds and setTail derive the axis and bounds that visibility, hit tests and drawing then read.
 * With setEnds position is the middle; with setTail it is the head, and TracerBeam::draw shifts it
 * to the middle for the length of the base draw. Drawing builds six corners facing the pass's
 * camera and sends them as one triangle strip.
 */
#include "engine/effects/beam.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/math/spin.h"
#include "engine/world/camera.h"
#include "engine/render/render_state.h"

namespace {

// Keeps the half extent from vanishing: a beam always has some direction.
void keepAxisAlive(Vec3& axis) {
    // The limit is on the squared length, so an axis shorter than about 0.003 gets its x replaced.
    if (axis.lengthSquared() < 1e-5f) axis.x = 1e-4f;
}

}  // namespace

BeamSprite::BeamSprite(const std::string& textureName, bool additive_, float capFraction_)
    : SpriteObject(SpriteFacing::TowardViewer, textureName, nullptr, false, additive_, 1.0f, 0.0f) {
    halfWidth = 0.5f;
    halfHeight = 0.0f;
    axis = Vec3(1, 0, 0);
    localCentre = Vec3();
    bounds.radius = 0.5f;
    updateBounds();
    capFraction = std::clamp(capFraction_, 0.0f, kMaxCapFraction);
    // std::clamp passes NaN through, and only NaN differs from itself, so a NaN share selects the
    // plain layout.
    if (!(capFraction == capFraction)) capFraction = 0.0f;
}

bool BeamSprite::allowsTextureReduction() const { return false; }

void BeamSprite::setEnds(const Vec3* start, const Vec3* end) {
    // Both ends are read before position changes, because a null end is worked out from the old
    // position and axis.
    const Vec3 a = start ? *start : position - axis;
    const Vec3 b = end ? *end : position + axis;
    position = a + (b - a) * 0.5f;
    updateBounds();
    bounds.radius = (a - position).length() + halfWidth;
    localCentre = Vec3();
    updateBounds();
    axis = b - position;
    keepAxisAlive(axis);
}

void BeamSprite::setTail(const Vec3* tail) {
    float half;
    if (tail) {
        axis = (position - *tail) * 0.5f;
        half = axis.length();
        if (half < 1e-5f) axis.x = 1e-4f;
    } else {
        const Vec3 moved = position - previousPosition;
        Vec3 direction = moved.isZero() ? velocity : moved;
        // The half width is taken off: a step of 4 with half width 0.5 gives a half extent of 1.5.
        // Short steps stop at 1e-5, never negative.
        half = std::max(1e-5f, moved.length() * 0.5f - halfWidth);
        const float l = direction.length();
        // Neither moved nor moving: a tiny beam along x.
        if (!(l > 0.0f) || !std::isfinite(l)) direction = Vec3(1, 0, 0);
        axis = direction.normalizedClamped() * half;
    }
    // The beam's middle lies one axis behind the head: head x = 10 and tail x = 4 give axis 3 and
    // an offset of -3. The conjugate rotation below turns that offset into the object's own frame.
    localCentre = -axis;
    if (!isExactIdentity(orientation)) localCentre = localCentre.rotatedBy(orientation.conjugate());
    bounds.radius = half + halfWidth;
    updateBounds();
}

Vec3 BeamSprite::tailPoint() const { return position - axis * 2.0f; }

Capsule BeamSprite::hitCapsule() const { return Capsule(position - axis, axis * 2.0f, halfWidth); }

bool BeamSprite::boundsHitByLine(const Line& line) { return intersects(hitCapsule(), line); }

bool BeamSprite::lineHits(const Line& line, HitList& hits) {
    Vec3 point;
    if (!hitCapsule().intersectSegment(line, point)) return false;
    HitRecord record;
    record.points[0] = point;
    hits.push_back(record);
    return true;
}

bool BeamSprite::isVisibleTo(const Camera& camera) {
    if (!intersects(camera.boundingSphere, hitCapsule())) return false;
    const Vec3 a = position - axis, b = position + axis;
    const int32_t n = std::clamp(camera.planeCount, 0, Camera::kMaxPlanes);
    for (int32_t i = 0; i < n; ++i) {
        const Plane& p = camera.planes[i];
        // Both ends must lie beyond the same plane by more than the half width; a beam with its
        // ends outside different planes is kept.
        if (p.signedDistance(a) < -halfWidth && p.signedDistance(b) < -halfWidth) return false;
    }
    return true;
}

void BeamSprite::stripCorners(const Vec3& eye, Vec3 out[6]) const {
    const float w = halfWidth;
    const Vec3 ends[2] = {position - axis, position + axis};
    for (int e = 0; e < 2; ++e) {
        Vec3 toward = eye - ends[e];
        Vec3 a = axis;
        Vec3 side;
        // The frame is built separately for each end, so a long beam close to the viewer faces the
        // eye at both.
        orthonormalizeFrame(toward, a, side);
        if (e == 0) {
            out[0] = ends[0] - a * w;
            out[1] = ends[0] - side * w;
            out[2] = ends[0] + side * w;
        } else {
            out[3] = ends[1] - side * w;
            out[4] = ends[1] + side * w;
            out[5] = ends[1] + a * w;
        }
    }
}

void BeamSprite::draw(float alpha) {
    const Camera* camera = currentPassCamera();
    if (!camera) return;
    const uint32_t need = beginTexturedDraw(alpha);
    Vec3 corners[6];
    stripCorners(camera->position, corners);
    const Vec3 normal = (camera->position - (position + axis)).normalizedClamped();
    const float f = capFraction;
    const float plain[6][2] = {{0, 0}, {0, 0.5f}, {1, 0}, {0, 1}, {1, 0.5f}, {1, 1}};
    // With a cap share of 0.25 the tips sit at v 0 and 1 and the side corners at 0.25 and 0.75.
    const float capped[6][2] = {{0.5f, 0}, {0, f}, {1, f}, {0, 1 - f}, {1, 1 - f}, {0.5f, 1}};
    const float (*uv)[2] = f > 0.0f ? capped : plain;
    glCalls.normal3f(normal.x, normal.y, normal.z);
    glCalls.begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 6; ++i) {
        glCalls.texCoord2f(uv[i][0], uv[i][1]);
        glCalls.vertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glCalls.end();
    endTexturedDraw(need);
}

Vec3 TracerBeam::drawnAxis() const {
    const float speed = velocity.length();
    const float longest = trailTime * speed;
    // At speed 100 and trail time 0.1 an axis of length 15 is cut to 10; a trail time of 0 leaves
    // it whole.
    if (trailTime > 0.0f && speed > 1e-5f && axis.length() > longest) return axis.normalizedClamped() * longest;
    return axis;
}

void TracerBeam::draw(float alpha) {
    const Vec3 head = position, fullAxis = axis;
    axis = drawnAxis();
    // Stepping back from the head by the shortened axis keeps the head end fixed, so the cut comes
    // off the tail. Position and axis are restored after drawing.
    position = head - axis;
    updateBounds();
    BeamSprite::draw(alpha);
    axis = fullAxis;
    position = head;
    updateBounds();
}
