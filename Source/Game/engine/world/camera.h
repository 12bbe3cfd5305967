#pragma once
// Cameras: the viewing camera of every 3D pass. A camera keeps a position and
// a view frame, loads its projection and view into OpenGL, derives its frustum
// (planes, corners, bounding sphere) from the matrices OpenGL then holds, maps
// world points to window positions, builds picking rays, is steered by turns,
// moves, a ground clamp and a bounding box, and writes and reads itself in
// saved games. PerspectiveCamera is the battle's main view and a light's view;
// OrthoCamera the overhead map view.
//
// Lengths in metres; fields of view in degrees, always within [1, 179].
#include <cstdint>

#include "core/math/shape.h"
#include "core/math/vec3.h"

class GroundHeightField;
class Stream;

class Camera {
public:
    static constexpr int32_t kMaxPlanes = 17;
    // Frustum corner order.
    enum Corner { NearBottomLeft, NearBottomRight, NearTopLeft, NearTopRight,
                  FarBottomLeft, FarBottomRight, FarTopLeft, FarTopRight };
    // Order of the first six planes (normals point into the frustum).
    enum PlaneIndex { LeftPlane, RightPlane, NearPlane, FarPlane, BottomPlane, TopPlane };

    Vec3 position{1e7f, 1e7f, 1e7f};
    Vec3 forward{0.0f, 1.0f, 0.0f};  // need not be unit length
    Vec3 up{0.0f, 0.0f, 1.0f};
    float fovY = 22.5f;
    float fovX = 30.0f;
    float nearDistance = 1.0f;
    float farDistance = 10000.0f;
    // The eye of the view transform lies nearDistance behind position.
    uint8_t pullBack = 0;
    Vec3 previousPosition;
    Vec3 corners[8];
    Vec3 nearCentre;
    float shadowRange = 1000.0f;
    float tanHalfFovYSquared;
    float heightAboveGround = 0.0f;
    float lookAhead = 0.0f;
    const GroundHeightField* groundTerrain = nullptr;  // not owned, not saved
    int32_t pickX = 0, pickY = 0;
    Sphere boundingSphere;
    uint8_t frustumValid = 0;
    uint32_t boundMode = 0;  // 0 none, 1 path back to the old position, 2 per axis
    AlignedBox bounds;
    int32_t planeCount = 6;
    Plane planes[kMaxPlanes];

    Camera();
    virtual ~Camera();
    Camera(const Camera&) = delete;

    // Makes the region width x height seen at nearDistance fill the view
    // rectangle; only the orthographic camera does anything.
    virtual void fitToRegion(bool fitHeight, int32_t rectWidth, int32_t rectHeight, float width, float height);
    // Loads projection and view; skipped when this camera is already the
    // applied one and force is false.
    virtual void applyProjection(bool force) = 0;
    virtual bool isPerspective() const = 0;

    void applyView();
    // The view (world to eye) matrix applyView loads, column-major.
    void viewMatrix(float out[16]) const;
    // Rebuilds planes, corners, near centre and bounding sphere from OpenGL's
    // current matrices.
    void updateFrustum();
    // The same from given column-major 4x4 matrices (what OpenGL holds).
    void updateFrustumFrom(const float projection[16], const float modelview[16]);
    // The sphere around the frustum's corners, from the position toward the far plane.
    void updateFrustumSphere();
    // Window position of a point in a rectangle of the given size, counted from
    // its bottom left. False behind the near plane, outside the view (unless
    // allowOutside) and while selection picking runs.
    bool worldToWindow(int32_t rectWidth, int32_t rectHeight, const Vec3& point, int32_t& x, int32_t& y,
                       bool allowOutside);
    // A ray from the point at fractions (u, v) of the near plane to the far plane.
    void pickRay(Line& out, float u, float v) const;
    void setPickPoint(int32_t x, int32_t y);
    void setFovY(float degrees);
    void setFov(float degrees);
    // Copies every field of another camera (not its kind).
    void assign(const Camera& other);
    void writeState(Stream& s) const;
    // False, changing nothing, when the stream ends early.
    bool readState(Stream& s);
    // Renews the squared tangent from fovY.
    void renewTanHalfFovY();
    // Whether the sphere meets the frustum (its first planeCount planes).
    bool sphereInFrustum(const Sphere& s) const;
    // sphereInFrustum for many spheres at once: visible[i] is 1 or 0; returns
    // how many are visible.
    int32_t cullSpheres(const Sphere* spheres, size_t count, uint8_t* visible) const;
    // The eye the view transform uses.
    Vec3 eye() const;

    // ---- Turns ----
    void rotateAboutZ(float angle);
    void setHeading(float angle);
    // The heading of forward in [0, 2 pi), 0 without a horizontal part.
    float heading() const;
    void pitchBy(float angle, float minElevation, float maxElevation);
    void setDirection(const Vec3& newForward, const Vec3* newUp = nullptr);
    void setDirection(float fx, float fy, float fz, float ux, float uy, float uz);
    void lookAt(const Vec3& point, const Vec3* newUp = nullptr);
    void resetUp();

    // ---- Moves (each keeps the old position and revalidates) ----
    void translate(float dx, float dy, float dz);
    void setPosition(float x, float y, float z);
    void moveForward(bool horizontalOnly, float distance);

    // ---- Ground clamp and box ----
    void setGroundClamp(const GroundHeightField* terrain, float height, float ahead);
    void setMinHeight(float height);
    void setBounds(bool clampEachAxis, float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    void revalidate();
    // The highest ground in a fan in front of the camera.
    float groundHeightUnderView() const;

protected:
    // Every field; the kind stays (assign).
    Camera& operator=(const Camera&) = default;
    // Resets the projection, with the pick matrix first while selection picking runs.
    void loadPickMatrix();
    // 1 while a light camera is built; else the viewport's, which fovX follows.
    float projectionAspect();
};

class PerspectiveCamera final : public Camera {
public:
    void applyProjection(bool force) override;
    bool isPerspective() const override { return true; }
};

class OrthoCamera final : public Camera {
public:
    void fitToRegion(bool fitHeight, int32_t rectWidth, int32_t rectHeight, float width, float height) override;
    void applyProjection(bool force) override;
    bool isPerspective() const override { return false; }
};

// A camera shake laid over a camera for one frame and taken off again.
class CameraShake {
public:
    uint8_t active = 0;
    float intensity = 0.0f;
    Vec3 offset;
    float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
    uint32_t lastStepMs = 0;  // game time up to which the shake has been stepped
    Camera* savedCamera = nullptr;
    Vec3 savedPosition, savedForward, savedUp;

    // True when a shake was laid over the camera this frame; the shaken
    // camera stands no lower than lowestHeight (a world height) unless it
    // stood lower unshaken.
    bool apply(Camera& camera, float lowestHeight);
    void restore();
    void reset() { *this = CameraShake(); }
};

// Fields of view are held to [1, 179] degrees.
float clampFieldOfView(float degrees);
