#pragma once
// WorldObject: the base of everything that stands or moves in the 3D world
// (soldiers, vehicles, crew-served weapons, projectiles, grenades, debris,
// buildings, trees, effect sprites, markers). It holds the state the motion
// step works on and the virtual operations through which the motion step, the
// scene passes, selection picking and the game screen talk to any object, a
// game-time stamp and a compact record for saved games and state sync.
//
// Metres, metres per second, milliseconds of game time, radians.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/shape.h"
#include "core/math/vec3.h"

class Camera;
class Stream;
class ModelInstance;
class SkinnedMeshInstance;
struct ContactInfo;

// One hit of a picking ray: an identification field the list's owner fills,
// and six points (the hit point first).
struct HitRecord {
    uint8_t identification[12] = {};
    Vec3 points[6];
};
using HitList = std::vector<HitRecord>;

// Result of kind().
enum class ObjectKind : int32_t {
    Other = -1,
    Soldier = 0,
    Vehicle = 1,
    Projectile = 2,   // shell, bullet or rocket in flight
    Thrown = 3,       // grenade or charge in flight
    CrewWeapon = 4,
};

// Keys of pickQuery. From IsBuilding on, a key asks whether the object is of
// one type and writes nothing.
enum class PickKey : int32_t {
    CanPick = 0,
    FormationTag = 1,
    HeightClass = 2,
    IsBuilding = 3,
    IsVehicle = 5,
    IsVehicleToo = 6,
    IsDebris = 8,
    IsBridge = 10,
    IsFortification = 11,
};

class WorldObject {
public:
    // Flag bits of the saved record.
    static constexpr uint8_t kHasSpin = 0x80;
    static constexpr uint8_t kHasLocalCentre = 0x40;
    static constexpr uint8_t kHasVelocity = 0x20;
    static constexpr uint8_t kHasPreviousPosition = 0x10;
    static constexpr uint8_t kForceBoundsUpdate = 0x08;
    static constexpr uint8_t kFinished = 0x04;
    static constexpr uint32_t kRestingRecordBytes = 37;
    static constexpr uint32_t kLargestRecordBytes = 89;
    // Radius of an object that never sets one: it meets every sphere.
    static constexpr float kUnboundedRadius = 1e24f;

    Vec3 velocity;
    Quaternion spin;  // rotation per 100 ms while moving freely
    WorldObject* carrier = nullptr;  // not owned
    uint8_t forceBoundsUpdate = 0;
    uint8_t wasDrawn = 0;
    uint8_t exactHeading = 1;
    Vec3 position;
    Vec3 previousPosition;
    Quaternion orientation;  // forward is local +x
    Sphere bounds{Vec3(), kUnboundedRadius};
    Vec3 localCentre;
    uint32_t timeStamp;
    uint8_t finished = 0;

    WorldObject();
    virtual ~WorldObject() = default;
    WorldObject(const WorldObject&) = delete;
    WorldObject& operator=(const WorldObject&) = delete;

    // ---- The twenty operations ----
    virtual void preStep(uint32_t dtMs);
    // Applies forces; true when the motion step is to integrate this frame.
    virtual bool beginMove(uint32_t dtMs);
    virtual void followCarrier();
    // True when the collision step is to go on with the next partner.
    virtual bool onCollide(WorldObject& other, uint32_t dtMs, bool notifyOther, bool& detail);
    virtual void step(uint32_t dtMs);
    virtual bool isVisibleTo(const Camera& camera);
    virtual bool lineHits(const Line& line, HitList& hits);
    virtual bool boundsHitByLine(const Line& line);
    virtual bool canCollideWith(WorldObject& other);
    virtual bool acceptsContact(int32_t flags, const Shape& shape, ContactInfo* out);
    virtual ObjectKind kind() const;
    virtual void updateBounds();
    virtual void setSweptBounds(bool swept);
    virtual void applyDisplayPose();
    virtual void draw(float alpha);
    virtual void onPicked();
    // The world position and forward axis of a named frame of `instance`, a
    // model the object is drawn with, as posed now: the display pose applied,
    // the instance posed from `anim` (the posed skinned instance that carries
    // it, or null for a model on its own transforms) and the frame read. False
    // when the model has no such frame; with fallBack, the identity frame.
    virtual bool nodeFrame(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                           Vec3& outPosition, Vec3& outAxis, bool fallBack);
    virtual bool nodePosition(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                              Vec3& outPosition, bool fallBack);
    virtual bool pickQuery(PickKey key, uint32_t& out);
    virtual void setTime(uint32_t ms);

    // Heading of the forward axis in [0, 2 pi) from +x toward +y.
    float heading() const;
    // The base record; derived classes write theirs after it.
    void save(Stream& s) const;
    // False, changing nothing, when the stream ends inside the record.
    bool load(Stream& s);
    // Whether the position differs from the previous one (NaN differs).
    bool moved() const {
        return !(position.x == previousPosition.x) || !(position.y == previousPosition.y) ||
               !(position.z == previousPosition.z);
    }
};

// Turns angle toward a target by at most the turn rate allowed in dtMs;
// remaining is what is left to turn. True when the target was reached.
// stepOut (may be null) receives the step taken.
bool turnAngleToward(uint32_t dtMs, float& remaining, float& angle, bool wrapToPositive, float* stepOut,
                     float ratePerSecond);

// The camera of the pass being drawn: the shadow pass's light camera while it
// is enabled, otherwise the current camera (null when there is none).
Camera* currentPassCamera();
