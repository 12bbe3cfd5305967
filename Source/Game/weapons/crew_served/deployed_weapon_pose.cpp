// Where a crew-served piece stands: beside its gunner, behind the vehicle
// that tows it, sunk into snow or mud; and how its model's nodes are posed.
#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {
// Outside planning phases a man-handled piece follows at 1 m/s and turns at
// 5 degrees a second.
constexpr float kManhandleSpeedPerMs = 0.001f;
// 5 degrees is 0.08726646 rad, here spread over 1000 ms.
constexpr float kManhandleTurnPerMs = 8.726646e-5f;
// Radians of wheel turn per metre rolled, which fits a wheel of about 0.38 m radius (1 / 2.6) that
// does not slip.
constexpr float kWheelTurnPerMetre = 2.6f;
// The same 2.6 rad, divided by 1000 because it is multiplied by a speed and by milliseconds. The
// sign is opposite to the man-handled turn.
constexpr float kTowedWheelTurn = -0.0026f;
// The short-trail pieces ride closer to their tow and tilt less.
constexpr uint32_t kShortTrailTypes[] = {219, 220, 236, 237, 286, 287};
// Shares of the model's bounding radius, not metres.
constexpr float kShortTowShare = 0.55f, kTowShare = 0.7f;
// 4 degrees and 11 degrees.
constexpr float kShortLimberTilt = 0.06981317f, kLimberTilt = 0.19198622f;
// The gunner kneels this far behind a piece whose model names no place for him.
constexpr float kDefaultGunnerOffset = 1.0f;

bool isShortTrailType(uint32_t id) {
    return std::find(std::begin(kShortTrailTypes), std::end(kShortTrailTypes), id) != std::end(kShortTrailTypes);
}

float modelRadius(const Weapon& w) {
    if (!w.model) return 1.0f;
    const ModelBounds* b = w.model->bounds();
    return b ? b->sphere.radius : 1.0f;
}

// The cast gives null both for no model and for a model that is not a mesh. Callers may pass that
// null straight on to turnNode, which ignores it.
MeshInstance* meshNode(Weapon& w, const char* name) {
    auto* mesh = dynamic_cast<MeshInstance*>(w.model.get());
    return mesh ? mesh->findNode(name) : nullptr;
}

// The gunner's place in the piece's own frame: the model's "gunner" node.
Vec3 gunnerOffset(Weapon& w) {
    auto* mesh = dynamic_cast<MeshInstance*>(w.model.get());
    if (mesh) {
        if (MeshInstance* node = mesh->findNode("gunner")) {
            Vec3 centre;
            mesh->nodeCentre(node, centre);
            return centre;
        }
    }
    return Vec3(-kDefaultGunnerOffset, 0.0f, 0.0f);
}

// A quarter turn: the models' forward (+y) to the piece's (+x).
constexpr float kModelForwardTurn = 1.5707964f;

// Turns a node about the model's vertical (z) or lateral (x) axis, after what
// it already does.
void turnNode(MeshInstance* node, float angle, bool aboutVertical) {
    if (!node) return;
    Matrix4x3 m;
    if (aboutVertical)
        m.setRotationZ(angle);
    else
        m.setRotationX(angle);
    Matrix4x3 combined;
    // A node whose hasTransform is 0 starts from a default matrix, so whatever its transform field
    // still holds is ignored. Otherwise turns add up from call to call, which is how the wheels
    // keep rolling.
    Matrix4x3::multiply(combined, node->hasTransform ? node->transform : Matrix4x3(), m);
    node->transform = combined;
    node->hasTransform = 1;
}
}  // namespace

// With a model radius of 2 m this is 1.4 m, or 1.1 m for a short-trail type.
float DeployedWeapon::towDistance() const {
    return (isShortTrailType(weapon->tableId()) ? kShortTowShare : kTowShare) * modelRadius(*weapon);
}

float DeployedWeapon::limberTilt() const {
    return isShortTrailType(weapon->tableId()) ? kShortLimberTilt : kLimberTilt;
}

// Moves the piece for one time step. A tow that yields a trailer pose decides position, heading
// and tilt. Failing that, the piece makes for the spot that puts its gunner place on the owner: at
// once in planning, at limited speed and turn otherwise. Both ways end in the same placing,
// tilting and wheel turning below.
void DeployedWeapon::followCrew(int32_t dtMs) {
    CrewServedWorld& world = crewServedWorld();
    const bool planning = world.isPlanningPhase();
    // Set before the early return, so it holds even for a zero time step or a piece without an
    // owner.
    if (!planning) movedInPlay = true;
    Soldier* crew = owner();
    if (dtMs <= 0 || !crew) return;
    const Vec3 old = place();
    Vec3 target = old;
    float h = heading(), pitch = 0.0f, roll = 0.0f, wheelTurn = 0.0f;
    Vehicle* tow = world.soldierVehicle(*crew);
    TowedPose towed;
    // The cast is sound because dtMs is known to be positive here. A false result falls through to
    // man-handling even though there is a tow.
    if (tow && world.trailerPose(*tow, uint32_t(dtMs), towDistance(), h, towed)) {
        target = towed.position;
        h = towed.heading;
        pitch = towed.pitch;
        roll = towed.roll;
        wheelTurn = kTowedWheelTurn * std::fabs(towed.speed) * float(dtMs);
    } else {
        Vec3 goal;
        float goalHeading = h;
        // Without a frame for the owner there is nowhere to go, so position, heading and wheels
        // stay as they are.
        if (!world.soldierFrame(*crew, goal, goalHeading)) return;
        // The piece stands where its "gunner" place meets the owner.
        const Quaternion facing = Quaternion::fromEulerAngles(0.0f, 0.0f, goalHeading);
        // With the default offset (-1, 0, 0), heading 0 and the owner at (10, 5), the goal is (11,
        // 5): the piece stands a metre in front of him.
        goal = goal - gunnerOffset(*weapon).rotatedBy(facing);
        goal = world.clampToMap(goal);
        // Sampled after the clamp, so the height belongs to the spot actually used.
        goal.z = world.groundHeight(goal.x, goal.y);
        if (planning) {
            target = goal;
            h = goalHeading;
        } else {
            const float dx = goal.x - old.x, dy = goal.y - old.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            float wanted = goalHeading;
            // While more than 1 mm remains the piece points where it is going. Closer than that
            // the direction is only noise, so it turns to the owner's heading instead.
            if (d > kManhandleSpeedPerMs) {
                wanted = std::atan2(dy, dx);
                wrapAngle(wanted);
            }
            target = goal;
            // In 100 ms the piece may cover 0.1 m. With 0.4 m to go, share is 0.25; with less than
            // 0.1 m to go, it lands exactly on the goal rather than overshooting.
            if (d > kManhandleSpeedPerMs * float(dtMs)) {
                const float share = kManhandleSpeedPerMs * float(dtMs) / d;
                target = Vec3(old.x + dx * share, old.y + dy * share, old.z);
            }
            float turn = wanted - h;
            // The signed wrap picks the shorter way round: from 350 to 10 degrees the raw
            // difference of -340 becomes +20. A 100 ms step then turns at most 0.5 degrees of it.
            wrapAngleSigned(turn);
            const float limit = kManhandleTurnPerMs * float(dtMs);
            h += std::clamp(turn, -limit, limit);
            wrapAngle(h);
        }
        // Uses the distance really covered, after the speed limit: 0.1 m gives 0.26 rad.
        const float mx = target.x - old.x, my = target.y - old.y;
        wheelTurn = kWheelTurnPerMetre * std::sqrt(mx * mx + my * my);
    }
    place() = target;
    updateBounds();
    sinkIntoGroundCover();
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
    if (pitch != 0.0f || roll != 0.0f) {
        // The left factor acts first, so pitch and roll tilt the piece about its own axes before
        // the heading turns it. In the other order the tilt would follow the map's axes.
        orientation = Quaternion::fromEulerAngles(0.0f, -pitch, 0.0f) * orientation;
        orientation = Quaternion::fromEulerAngles(roll, 0.0f, 0.0f) * orientation;
    }
    updateBounds();
    lastWheelTurn = wheelTurn;
    if (wheelTurn != 0.0f) {
        turnNode(meshNode(*weapon, "wheel"), wheelTurn, false);
        turnNode(meshNode(*weapon, "wheel2"), wheelTurn, false);
    }
}

// The same geometry as the planning branch of followCrew, but it ignores any tow, has no time step
// and leaves the wheels alone. Without an owner or his frame nothing changes.
void DeployedWeapon::placeAtGunner() {
    Soldier* crew = owner();
    if (!crew) return;
    CrewServedWorld& world = crewServedWorld();
    Vec3 goal;
    float h = heading();
    if (!world.soldierFrame(*crew, goal, h)) return;
    goal = goal - gunnerOffset(*weapon).rotatedBy(Quaternion::fromEulerAngles(0.0f, 0.0f, h));
    goal = world.clampToMap(goal);
    goal.z = world.groundHeight(goal.x, goal.y);
    place() = goal;
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
    updateBounds();
}

void DeployedWeapon::sinkIntoGroundCover() {
    const float depth = crewServedWorld().groundCoverDepthAt(place());
    if (depth > 0.0f) place().z -= depth;
}

void DeployedWeapon::dropToGround() {
    CrewServedWorld& world = crewServedWorld();
    const float ground = world.groundHeight(place().x, place().y);
    // Only ever lowers the piece. One standing on a raised cell, or whose owner stands on one,
    // keeps its height.
    if (place().z <= ground || world.isRaisedCell(place())) return;
    if (Soldier* crew = owner()) {
        Vec3 at;
        float h = 0.0f;
        if (world.soldierFrame(*crew, at, h) && world.isRaisedCell(at)) return;
    }
    place().z = ground;
    updateBounds();
}

Vec3 DeployedWeapon::muzzlePosition() const {
    auto* mesh = dynamic_cast<MeshInstance*>(weapon->model.get());
    if (!mesh) return place();
    // Node transforms may be left from an earlier pose, so the model is posed for the current
    // elevation, traverse and recoil before the muzzle is read.
    const_cast<DeployedWeapon*>(this)->poseModel();
    Vec3 at, axis;
    if (!mesh->nodeLocation("muzzle", at, axis, false)) return place();
    return at;
}

// Builds the pose from scratch: clear the moving nodes, slide the barrel, elevate, traverse, then
// place the whole model. The order matters, because each turn is added after what the node already
// does.
void DeployedWeapon::poseModel() {
    auto* mesh = dynamic_cast<MeshInstance*>(weapon->model.get());
    if (!mesh) return;
    // Cleared first, or elevation and traverse would pile up with every call. The wheels are left
    // out, so the rolling added by followCrew survives.
    for (const char* name : {"base", "base2", "base3", "weapon", "clip"}) {
        if (MeshInstance* n = mesh->findNode(name)) {
            n->transform.setIdentity();
            n->hasTransform = 0;
        }
    }
    const uint32_t rig = weapon->pieceStyle();
    const bool recoiling = rig >= 6 && rig <= 8;
    const float recoilSlide = recoiling ? recoilSprings[0].value : 0.0f;
    // Returns the first name the model has, so "weapon" serves as the fallback for models without
    // the finer node.
    auto firstNode = [&](std::initializer_list<const char*> names) -> MeshInstance* {
        for (const char* name : names)
            if (MeshInstance* n = mesh->findNode(name)) return n;
        return nullptr;
    };
    // The barrel slides back along its axis (the model's +y) with the recoil.
    MeshInstance* barrel = mesh->findNode("weapon");
    if (barrel && recoilSlide != 0.0f) {
        // This overwrites the transform, so it must precede the turns. The elevation added later
        // then tilts the slide along with the barrel.
        barrel->transform.setTranslation(0.0f, recoilSlide, 0.0f);
        barrel->hasTransform = 1;
    }
    // The cradle elevates about the lateral axis, then the upper carriage traverses.
    MeshInstance* elevating = rig == 6 || rig == 7 ? firstNode({"base3", "weapon"})
                              : rig == 4           ? firstNode({"clip", "weapon"})
                              : rig == 2           ? firstNode({"base2", "weapon"})
                                                   : barrel;
    MeshInstance* traversing = rig == 5 ? barrel : firstNode({"base2", "weapon"});
    turnNode(elevating, elevation + modelElevationOffset(), false);
    // One node can receive both turns, for instance when rig is 2 and "base2" exists, so elevation
    // must come first. Traversed by 90 degrees beforehand, the barrel would lie along the lateral
    // axis and turning about that axis would not raise it.
    turnNode(traversing, traverse, true);
    // The models point their barrels along +y; the piece's forward is +x.
    Quaternion q = Quaternion::fromEulerAngles(0.0f, 0.0f, -kModelForwardTurn) * orientation;
    // The limber tilt goes between the quarter turn and the orientation, so it acts about the
    // piece's own lateral axis.
    if (state_ == DeployedWeaponState::Limbered && isInsideVehicle())
        q = Quaternion::fromEulerAngles(0.0f, 0.0f, -kModelForwardTurn) *
            Quaternion::fromEulerAngles(0.0f, -limberTilt(), 0.0f) * orientation;
    Vec3 root = place();
    // The carriage takes a fifth of the barrel's slide: a slide of -0.5 m shifts the root by -0.1
    // m and turns the wheels by -0.26 rad. Only the drawn root moves; place() keeps its value.
    const float carriage = 0.2f * recoilSlide;
    if (carriage != 0.0f) {
        root = root + Vec3(carriage, 0.0f, 0.0f).rotatedBy(orientation);
        turnNode(mesh->findNode("wheel"), kWheelTurnPerMetre * carriage, false);
        turnNode(mesh->findNode("wheel2"), kWheelTurnPerMetre * carriage, false);
    }
    mesh->transform.setRotationTranslation(q, root);
    mesh->hasTransform = 1;
}
