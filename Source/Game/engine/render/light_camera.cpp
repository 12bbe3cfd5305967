/*
 * Places a perspective camera at the sun and fits it around the part of the current view that lies
 * within the shadow range. buildLightCamera works on a shortened copy of the view: aimAt chooses
 * direction and roll, fitFov the field of view, and addCasterPlanes adds further limits. The order
 * matters, because fitting starts from the angle that aiming returns. Matrices and camera pointers
 * are put back at the end.
 */
#include "engine/render/light_camera.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"

namespace {

constexpr float kSunDistance = 10000.0f;

// fovX is taken from the clamped fovY, so the ratio holds even when the requested angle was out of
// range.
void renewView(Camera& c, float fovY, float ratio) {
    c.fovY = clampFieldOfView(fovY);
    c.fovX = ratio * c.fovY;
    c.renewTanHalfFovY();
    c.frustumValid = 0;
    c.applyProjection(true);
}

}  // namespace

// A corner must lie in the bounding sphere and on the non-negative side of each plane; one exactly
// on a plane counts as inside.
bool holdsCorners(const Camera& light, const Camera& view) {
    const int32_t n = std::clamp(light.planeCount, 0, Camera::kMaxPlanes);
    for (const Vec3& corner : view.corners) {
        if ((corner - light.boundingSphere.centre).length() > light.boundingSphere.radius) return false;
        for (int32_t i = 0; i < n; ++i)
            if (light.planes[i].signedDistance(corner) < 0.0f) return false;
    }
    return true;
}

// Turns the light step by step towards whichever corner lies farthest off its axis, which evens
// out the angles. The step starts at 20 degrees and is halved before use, so the turns are about
// 10, 5, 2.5, 1.25 and 0.625 degrees.
float aimAt(Camera& light, const Camera& view, Vec3& target) {
    const Vec3 worldUp(0, 0, 1);
    light.forward = target - light.position;
    light.up = worldUp;
    orthonormalizeFrameClamped(light.forward, light.up, nullptr);
    float step = 0.34906584f;
    int32_t widest = 0;
    float angle = 0.0f;
    for (;;) {
        angle = -1.0f;
        for (int32_t i = 0; i < 8; ++i) {
            const float a = light.forward.angleTo(view.corners[i] - light.position);
            if (a > angle) {
                angle = a;
                widest = i;
            }
        }
        step *= 0.5f;
        // Leaves after measuring and before turning, so angle and widest describe the final
        // direction.
        if (step < 0.008726646f) break;
        // With the widest corner 30 degrees off and a step of 10, the target moves a third of the
        // way to it; it never moves more than half.
        target += (view.corners[widest] - target) * std::min(0.5f, step / angle);
        light.forward = target - light.position;
        light.up = worldUp;
        orthonormalizeFrameClamped(light.forward, light.up, nullptr);
    }
    float farthest = 0.0f;
    for (const Vec3& corner : view.corners) farthest = std::max(farthest, (corner - light.position).length());
    light.nearDistance = 100.0f;
    light.farDistance = 1.01f * farthest;
    light.frustumValid = 0;

    const Vec3& c = view.corners[widest];
    // The normal of the plane through the light, the widest corner and the near centre, turned by
    // 45 degrees, becomes the up direction. That corner then points roughly along the frustum's
    // diagonal, where there is most room.
    Vec3 n = ((c - light.position).cross(light.position - view.nearCentre)).normalizedClamped();
    const Vec3 axis = light.forward.normalizedClamped();
    n.rotateByQuaternion(Quaternion::fromAxisAngle(axis, 0.7853982f));
    light.forward = target - light.position;
    light.up = n;
    orthonormalizeFrameClamped(light.forward, light.up, nullptr);
    light.frustumValid = 0;
    // In degrees and at least 0.1, so that fitFov does not start from a field of 0.
    return std::max(0.1f, angle * 57.29578f);
}

// Widens the field by a quarter until all corners fit, then narrows it by 5 percent until one
// falls out, and returns to the size before. A half angle of 20 starts at about 30.3 degrees; if
// that fits, 28.8 and 27.3 follow.
void fitFov(Camera& light, const Camera& view, float halfAngleDegrees) {
    // Bounds the shrinking for views whose corners any narrow field holds (a
    // view collapsed onto the light's axis): 200 trials reach far below 1 degree.
    constexpr int32_t kMaxTrials = 200;
    float ratio = light.fovX / light.fovY;
    float m = 1.5142136f;
    bool growing = true;
    float factor = 1.25f;
    float lastGood = 0.0f;
    for (int32_t trial = 0; m * halfAngleDegrees <= 178.0f && trial < kMaxTrials; ++trial) {
        renewView(light, m * halfAngleDegrees, ratio);
        const bool inside = holdsCorners(light, view);
        if (growing) {
            if (inside) {
                growing = false;
                factor = 0.95f;
            }
        } else if (!inside) {
            // Narrowing starts only after a fit, so the previous trial's field is known to hold
            // every corner.
            renewView(light, lastGood, ratio);
            return;
        }
        m *= factor;
        lastGood = light.fovY;
        ratio = light.fovX / light.fovY;
    }
    if (!growing) return;  // the trials ran out while every size still fitted
    // Nothing up to 178 degrees fitted. The angle and the squared tangent of its half, 89 degrees,
    // are set directly, without the clamp.
    light.fovY = 178.0f;
    light.fovX = ratio * 178.0f;
    light.tanHalfFovYSquared = 3282.135f;
    light.frustumValid = 0;
    light.applyProjection(true);
}

void addCasterPlanes(Camera& light, const Camera& view) {
    for (int32_t i = 0; i < 6 && light.planeCount < Camera::kMaxPlanes; ++i) {
        const Plane& p = view.planes[i];
        // Only planes with the light on their inner side are taken over. A ray from the light to a
        // visible point then stays inside, so an object wholly beyond the plane cannot shade the
        // view.
        if (p.signedDistance(light.position) < 0.0f) continue;
        Plane& added = light.planes[light.planeCount++];
        added.setFromNormal(p.normal, p.d + 5.0f);
    }
}

void buildLightCamera(PerspectiveCamera& light, float shadowRange) {
    Camera* view = viewState.appliedCamera;
    if (!view) return;
    view->shadowRange = shadowRange;
    viewState.buildingLightCamera = 1;
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.pushMatrix();
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.pushMatrix();
    {
        // A copy of the same kind of camera, so that shortening the far distance leaves the real
        // view alone.
        std::unique_ptr<Camera> slice;
        if (view->isPerspective())
            slice = std::make_unique<PerspectiveCamera>();
        else
            slice = std::make_unique<OrthoCamera>();
        slice->assign(*view);
        if (slice->farDistance != shadowRange) {
            slice->farDistance = shadowRange;
            slice->frustumValid = 0;
        }
        slice->applyProjection(true);
        const float forwardLength = slice->forward.length();
        Vec3 target = slice->position;
        // Aims first at the middle of the slice: with near 10 and far 210 the target lies 110
        // along the forward direction.
        if (forwardLength > 0.0f)
            target += slice->forward * ((slice->nearDistance + slice->farDistance) * 0.5f / forwardLength);

        // Drops the caster planes of an earlier build, since addCasterPlanes appends behind the
        // first six.
        light.planeCount = 6;
        light.previousPosition = light.position;
        light.position = sunDirection;
        const float sunLength = sunDirection.length();
        // A sun vector of length 20000 is halved to the limit; a shorter one is used as the
        // position unchanged.
        if (sunLength > kSunDistance) light.position = sunDirection * (kSunDistance / sunLength);
        light.revalidate();

        const float half = aimAt(light, *slice, target);
        fitFov(light, *slice, half);
        addCasterPlanes(light, *slice);
        light.updateFrustumSphere();
    }
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.popMatrix();
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.popMatrix();
    viewState.buildingLightCamera = 0;
    // The slice no longer exists here, so both pointers are set to the real view, whatever the
    // projections above made current.
    viewState.appliedCamera = view;
    viewState.camera = view;
}
