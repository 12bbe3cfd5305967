// A perspective camera with its frustum worked out as OpenGL would hold it, for
// the tests that let terrain patches choose their levels of detail.
#pragma once

#include "engine/world/camera.h"
#include "engine/render/shadow_map.h"

struct CameraFixture {
    PerspectiveCamera camera;
    CameraFixture(const Vec3& eye, const Vec3& target, float fov = 45.0f) {
        camera.position = eye;
        camera.nearDistance = 1.0f;
        camera.farDistance = 2000.0f;
        camera.setFovY(fov);
        camera.lookAt(target);
        float p[16], m[16];
        perspectiveMatrix(p, fov, 4.0f / 3.0f, camera.nearDistance, camera.farDistance);
        lookAtMatrix(m, eye, eye + camera.forward, camera.up);
        camera.updateFrustumFrom(p, m);
    }
};
