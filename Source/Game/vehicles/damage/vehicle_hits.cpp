// A round meeting a vehicle: its path through the model, point by point
// against the parts in front of the armour and the armour of each location,
// ricochets, the way out of a location it pierced, and a grenade on the hull.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "core/census/census.h"
#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "soldiers/soldier.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/impact/impact_effects.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

// The level of detail hits are traced on: the third of six, detailed enough
// for the parts in front of the armour and far cheaper than the nearest.
constexpr int32_t kHitModelLevel = 2;
// The level the battle's segment queries look at.
constexpr size_t kDetailedQueryLevel = 1;
// The type data gives reference elevations and plate slopes in degrees, while live mount angles
// and obliquities are in radians.
constexpr float kHitDegToRad = 0.017453292f;
// Parts a round passes untouched.
constexpr const char* kPartsRoundsIgnore[] = {"sensor", "antenna", "radar", "gear", "mudguard"};
// A turned mount's point this far from its rest-pose point is a point of its own.
constexpr float kMountPoseGap = 0.2f;
// Speech cue of a firer who sees his round fail.
constexpr int32_t kCueRoundFailed = 742;
// The system code of the drive train.
constexpr uint32_t kDriveTrainSystem = 103;

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "radar_2" matches "radar", "old_radar" does not. A null instance or one without a base node
// matches nothing.
bool nodeNameBegins(const MeshInstance* n, const char* word) {
    return n && n->baseNode && n->baseNode->name.rfind(word, 0) == 0;
}

// Words match as prefixes, so numbered variants of a part are ignored too. A new mesh whose name
// starts with one of these words drops out of hit tracing altogether.
bool ignoredByRounds(const MeshInstance* n) {
    for (const char* word : kPartsRoundsIgnore)
        if (nodeNameBegins(n, word)) return true;
    return false;
}

// The side of the struck surface the round came from: the model's own face
// at the point, its normal turned toward the firer. Zero when the model gave
// no normal there.
Vec3 outwardFaceNormal(const VehicleIntersection& point) {
    Vec3 n = point.worldNormal;
    // The zero vector is a usable answer: in keepOffStruckFace its dot product with the velocity
    // is 0, so the velocity stays as it was.
    if (n.lengthSquared() <= 0.0f) return Vec3();
    n = n.normalizedClamped();
    // A positive dot product means the normal points along the flight, so it is reversed: flight
    // (1,0,0) on normal (1,0,0) gives (-1,0,0).
    return n.dot(point.worldDirection) > 0.0f ? n * -1.0f : n;
}

// A glancing round leaves the face it glanced off. The mirror about the
// armour's plate and the scatter after it may still send it into the model's
// own face there (a plate sloped more than the face that carries it); it is
// then mirrored about that face, keeping its speed, so that it goes on from
// the face rather than through it.
void keepOffStruckFace(Vec3& velocity, const VehicleIntersection& point) {
    const Vec3 n = outwardFaceNormal(point);
    const float into = velocity.dot(n);
    // Taking away twice the inward part reverses it and leaves the rest alone. With n = (0,0,1)
    // and velocity (3,0,-4), into is -4 and the result is (3,0,4), still of speed 5.
    if (into < 0.0f) velocity = velocity - n * (2.0f * into);
}

// The armoured location a location belongs to: itself when armoured, else the
// nearest armoured one among its parents (a gun and its mount belong to the
// turret or hull that carries them); the hull when the walk finds none.
// The census's name of one round's contact: the face the worst of it struck
// and whether it pierced the armour, was held, or struck an unarmoured vehicle.
std::string censusHitName(const VehicleHitRecord& hit, bool armoured) {
    // The order must follow VehicleFace, since the alert's face is the index. Left and right share
    // a name, so the census counts them together.
    static constexpr const char* kFaces[] = {"any", "front", "front_corner", "side", "front_corner",
                                             "side", "rear", "top", "belly", "none"};
    const char* face = hit.alert.face < std::size(kFaces) ? kFaces[hit.alert.face] : "none";
    // armourStruck is set when an armoured location is pierced, not when it is merely touched, and
    // it outranks the other two outcomes. A left side that held gives "side.held".
    const char* outcome = hit.armourStruck ? "pierced" : armoured ? "held" : "soft";
    return std::string(face) + "." + outcome;
}

// The step limit ends the walk even if the parent links form a loop. Index 0 or below also ends it
// and yields 0, the hull.
int32_t armouredLocationOf(const VehicleType& type, int32_t location) {
    for (uint32_t step = 0; step < kMaxLocations && location > 0; ++step) {
        const LocationRecord& r = type.locations[size_t(location)];
        if (locationKindArmoured(r.kind)) return location;
        location = locationIndex(type.row, r.parent);
    }
    return 0;
}

// The override fields keep their defaults here; resolvePlate fills them in once the plate's slope
// is known.
VehicleIntersection intersectionOf(const ModelHit& h, uint8_t passFlag) {
    VehicleIntersection v;
    v.node = static_cast<MeshInstance*>(h.instance);
    v.t = h.t;
    v.worldPoint = h.worldPoint;
    v.worldNormal = h.worldNormal;
    v.worldDirection = h.worldDirection;
    v.localPoint = h.localPoint;
    v.localNormal = h.localNormal;
    v.localDirection = h.localDirection;
    v.passFlag = passFlag;
    return v;
}

}  // namespace

// The vehicle's component states and the type's component table share one index, so the result
// serves for both. Callers must check for -1, returned when the type has no such system.
int32_t Vehicle::componentOfSystem(uint32_t systemCode) const {
    for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i)
        if (type->components[i].systemCode == systemCode) return int32_t(i);
    return -1;
}

// Location nodes are tried from the highest index down, so the later location wins where several
// answer for a mesh. The node must come from the level hits are traced on, because it is compared
// with that level's nodes. Index 0 is the fallback for a null or unclaimed node.
int32_t Vehicle::locationOfNode(const MeshInstance* node) const {
    if (!node || models.empty()) return 0;
    const VehicleModelLevel& level = *models[size_t(kHitModelLevel)];
    for (size_t i = level.locationNodes.size(); i-- > 1;) {
        const MeshInstance* loc = level.locationNodes[i];
        if (loc && loc->depthOf(node, nullptr)) return int32_t(i);
    }
    return 0;
}

// Replaces the shared intersections list with the points along the line, in the vehicle's present
// pose. If a mount is off its rest position, a second trace in the rest pose serves to flag the
// points. Mount angles are changed on the live vehicle meanwhile and must be back in place before
// returning.
bool Vehicle::collectIntersections(const Line& line) {
    intersections.clear();
    if (models.empty() || !models[size_t(kHitModelLevel)]) return false;
    const int32_t savedLevel = currentModel;
    currentModel = kHitModelLevel;
    MeshInstance& root = *models[size_t(kHitModelLevel)]->instance;
    bool turned = false;
    // The comparison is exact, so a mount even slightly off its reference elevation counts as
    // turned and costs the second trace.
    for (size_t i = 1; i < locations.size(); ++i)
        if (type->locations[i].kind == uint32_t(LocationKind::Mount) &&
            (locations[i].traverse != 0.0f ||
             locations[i].elevation != type->locations[i].referenceElevation * kHitDegToRad))
            turned = true;
    std::vector<ModelHit> current, rest;
    applyDisplayPose();
    root.intersectLine(line, current, true, false, true);
    if (turned) {
        // Angles are stored for mounts alone, in location order. The restoring loop must skip the
        // same locations, or k would hand a mount another one's angles.
        std::vector<std::pair<float, float>> kept;
        for (size_t i = 1; i < locations.size(); ++i) {
            if (type->locations[i].kind != uint32_t(LocationKind::Mount)) continue;
            kept.push_back({locations[i].traverse, locations[i].elevation});
            locations[i].traverse = 0.0f;
            locations[i].elevation = type->locations[i].referenceElevation * kHitDegToRad;
        }
        applyDisplayPose();
        root.intersectLine(line, rest, true, false, true);
        size_t k = 0;
        for (size_t i = 1; i < locations.size(); ++i) {
            if (type->locations[i].kind != uint32_t(LocationKind::Mount)) continue;
            locations[i].traverse = kept[k].first;
            locations[i].elevation = kept[k].second;
            ++k;
        }
        // Restoring the angles does not move the nodes by itself; the pose is applied again so
        // that the model matches the live angles once more.
        applyDisplayPose();
    }
    currentModel = savedLevel;
    // Ignored parts are dropped here and not from the traces, because the indices from
    // mergeMountPoses refer to the unfiltered current list.
    const auto append = [this](const ModelHit& h, uint8_t pass) {
        if (!ignoredByRounds(static_cast<const MeshInstance*>(h.instance))) intersections.push_back(intersectionOf(h, pass));
    };
    if (!turned) {
        for (const ModelHit& h : current) append(h, 0);
        return !intersections.empty();
    }
    std::vector<PosedHit> restPoints, currentPoints;
    for (const ModelHit& h : rest) restPoints.push_back({h.t, h.worldPoint});
    for (const ModelHit& h : current) currentPoints.push_back({h.t, h.worldPoint});
    // Only points of the present pose are appended; the rest-pose trace just influences their
    // selection and pass flag. resolvePlate later gives a flagged point on a box-type armoured
    // location the default plate.
    for (const auto& [index, pass] : mergeMountPoses(restPoints, currentPoints, kMountPoseGap))
        append(current[index], pass);
    return !intersections.empty();
}

// Leaves the intersections list alone, so it can be asked without disturbing a round's contact.
// The distance is written only on a hit, so the caller's value survives a miss.
bool Vehicle::lineHitsDetailed(const Line& segment, float* nearest) {
    if (models.empty()) return false;
    // A vehicle with a single model level is queried on level 0.
    const size_t level = std::min<size_t>(kDetailedQueryLevel, models.size() - 1);
    if (!models[level] || !models[level]->instance) return false;
    const int32_t savedLevel = currentModel;
    currentModel = int32_t(level);
    applyDisplayPose();
    std::vector<ModelHit> hits;
    const bool met = models[level]->instance->intersectLine(segment, hits, true, false, true);
    currentModel = savedLevel;
    if (met && nearest) *nearest = hits.front().t;
    return met;
}

// Fills the intersections that onProjectileContact then works through, so it has to be called
// first for the same round.
bool Vehicle::acceptsRoundContact(const Line& line) {
    Line longer = line;
    const float len = longer.direction.length();
    // Extends the line by half a unit, so that a surface just past its end is met as well: a
    // length of 2 is scaled by 1.25 to 2.5. A zero length is left alone, as it would divide by
    // zero.
    if (len > 0.0f) longer.direction = longer.direction * ((0.5f + len) / len);
    return collectIntersections(longer);
}

// Returns true only when the round goes on undeflected. continues is set to true for a deflected
// round as well but is never cleared here, so the caller must start it at false. The list is
// emptied at the end, which makes a second call without a new trace return false.
bool Vehicle::onProjectileContact(Projectile& round, bool& continues) {
    if (intersections.empty()) return false;
    VehicleHitRecord hit;
    hit.projectile = &round;
    const float calibre = round.ammo ? round.ammo->calibreMm : 0.0f;
    // A round of 17 mm or more may glance off twice in one contact, a smaller one once. Without
    // ammunition data the calibre counts as 0.
    hit.ricochetBudget = calibre >= 17.0f ? 2u : 1u;
    hit.alert.time = vehicleNow();
    const Vec3 firstPoint = intersections.front().worldPoint;
    // The jolt of the strike.
    const float v = round.velocity.length();
    const float m = round.ammo ? round.ammo->massKg : 0.0f;
    const float W = std::max(0.1f, type->weight);
    // For 10 kg at 800 against weight 50, the quotient is 6400000 / 26500000, about 0.24, and the
    // jolt about 0.19. The cap of 0.7 limits heavy strikes, and the floor on the weight keeps the
    // division from reaching zero.
    const float jolt = std::min(0.7f, std::pow(m * v * v / (W * 530000.0f), 1.166f));
    if (jolt > 0.0f && !isStaticType()) {
        float bearing = (round.velocity.x == 0.0f && round.velocity.y == 0.0f)
                            ? 0.0f
                            : std::atan2(round.velocity.y, round.velocity.x);
        wrapAngle(bearing);
        bearing -= heading();
        // With the heading taken off, the bearing is relative to the vehicle. The axis lies level
        // and square to the strike: a blow along the vehicle's +x turns it about +y.
        sway.addSpin(Quaternion::fromAxisAngle(Vec3(-std::sin(bearing), std::cos(bearing), 0.0f), jolt * 0.05f));
    }
    // The set belongs to one round. Left over from an earlier round, it would make applyHitAtPoint
    // pass over locations this one has not pierced.
    struckLocationSet().clear();
    const HitStep r = resolveHitPoints(hit);
    // Has to follow the walk, which settles the alert's face and armourStruck.
    census::note(CensusCount::VehicleHits, tag.side, censusHitName(hit, isArmoured()));
    // The path the round was on when the walk ended: a glance rebuilt the list
    // along its new flight, and what follows happens where that path met the
    // vehicle, not back on the face it glanced off.
    const Vec3 pathPoint = intersections.empty() ? firstPoint : intersections.front().worldPoint;
    // Done for every outcome. A deflected round's second meeting with this vehicle has already
    // been settled inside resolveHitPoints.
    round.ignoreVehicle(wireId());
    if (hit.alert.level > 0) raiseAlert(hit.alert);
    if (hit.passed || hit.burst) {
        // Uses the speed from before the walk, so a ricochet does not weaken the blast. 10 kg at
        // 800 gives about 0.69, hence 0.52 if something was passed and 0.28 if the round only
        // burst.
        const float charge = m * v * v / 9224000.0f * (hit.passed ? 0.75f : 0.4f);
        if (charge > 0.0f)
            vehicleDamageWorld().detonateAt(pathPoint, round.firer, round.firer ? round.firer->side() : 2u, charge, charge,
                                            nullptr);
    }
    // An unarmoured vehicle reports every hit as one that got through.
    recordHitThreat(round, hit.armourStruck ? true : !isArmoured(), false);
    if (r != HitStep::Stops) {
        continues = true;
    } else {
        // Replaces the position resolveHitPoints gave the stopped round, which was the last point
        // handled.
        round.WorldObject::position = pathPoint;
        round.updateBounds();
    }
    intersections.clear();
    return r == HitStep::GoesOn;
}

// Walks the points in order until one stops or deflects the round. After a deflection it calls
// itself on the list tryRicochet has just rebuilt. Each ricochet uses up budget, which bounds the
// depth.
HitStep Vehicle::resolveHitPoints(VehicleHitRecord& hit) {
    // The handlers may rebuild the list (a ricochet), so the walk keeps its own copy.
    const std::vector<VehicleIntersection> points = intersections;
    // A round that glanced clear of the vehicle arrives here with an empty list. The GoesOn it
    // gets is turned into Deflected by the outer call.
    if (points.empty()) return HitStep::GoesOn;
    HitStep r = HitStep::GoesOn;
    for (size_t i = 0; i < points.size(); ++i) {
        r = applyHitAtPoint(points[i], hit, i + 1 < points.size());
        if (r != HitStep::GoesOn) break;
    }
    if (r == HitStep::Deflected) {
        // A deflected round may meet the vehicle again on its new path, once
        // per ricochet the budget allows.
        const HitStep again = resolveHitPoints(hit);
        // A second stop or pierce-and-stop after the glance is reported as it is; only an
        // undisturbed flight counts as Deflected.
        return again == HitStep::GoesOn ? HitStep::Deflected : again;
    }
    if (r == HitStep::Stops && hit.projectile) {
        hit.projectile->WorldObject::position = currentHitPoint;
        hit.projectile->updateBounds();
    }
    return r;
}

HitStep Vehicle::applyHitAtPoint(const VehicleIntersection& pointIn, VehicleHitRecord& hit, bool moreFollow) {
    // A copy, because resolvePlate writes the override normal into the point, for tryRicochet to
    // use.
    VehicleIntersection point = pointIn;
    currentHitPoint = point.worldPoint;
    // The flag holds for exactly one point: it is read and cleared before the outer parts are
    // tried, so a skirt or running gear at that point uses it up too.
    const bool skipNext = hit.skipNext != 0;
    hit.skipNext = 0;
    Projectile* round = hit.projectile;
    const uint32_t penetrator = hitPenetratorType(hit);

    // The parts in front of the armour.
    HitStep result = HitStep::GoesOn;
    // A handler returning true has dealt with the point, and the later ones are not asked. The
    // decal ratio of 999 stands for pierced, 0 for held.
    if (hitSkirt(point, hit, moreFollow, result)) {
        if (result == HitStep::GoesOn) hit.passed = 1;
        addHitDecal(point, round, result == HitStep::GoesOn ? 999.0f : 0.0f);
        return result;
    }
    bool wantsDecal = false;
    if (hitRunningGear(point, hit, moreFollow, result, wantsDecal)) {
        if (result == HitStep::GoesOn) hit.passed = 1;
        if (wantsDecal) addHitDecal(point, round, result == HitStep::GoesOn ? 999.0f : 0.0f);
        return result;
    }
    // The reactive armour is asked only if the slat armour did not take the point. No decal is
    // added here for either.
    if (hitSlatArmour(point, hit, moreFollow, result) || hitReactiveArmour(point, hit, moreFollow, result)) {
        if (result == HitStep::GoesOn) hit.passed = 1;
        return result;
    }

    // The location struck.
    const int32_t location = locationOfNode(point.node);
    const LocationRecord& record = type->locations[size_t(location)];
    const bool armoured = locationKindArmoured(record.kind);
    PlateContext ctx;
    ctx.location = location;
    // Pierced already by this round.
    if (struckLocationSetHas(location)) {
        // A pierced location is not tested again at its further surfaces; exitTest has already
        // decided the way out of an armoured one. Only at the last point can the filler still stop
        // the round here.
        if (moreFollow) return HitStep::GoesOn;
        return hitHasEarlyFiller(hit, 1) ? HitStep::Stops : HitStep::GoesOn;
    }
    // Must come before the component and armour tests, which both read the plate and obliquity it
    // puts in ctx.
    const bool decals = resolvePlate(hit.ricocheted != 0, point, ctx);
    hitComponentsAtPoint(hit, ctx);

    float ratio = 0.0f;
    bool near = false;
    bool pierced = false;
    const bool hasTurret = turretLocationIndex(type->row) >= 0;
    // The previous point was a pierced mount lying over this turret, or over the hull of a vehicle
    // without one. The plate behind it counts as pierced without a test, so that the round is not
    // charged twice for one opening.
    if (skipNext && (record.kind == uint32_t(LocationKind::Turret) ||
                     (record.kind == uint32_t(LocationKind::Hull) && !hasTurret))) {
        ctx.plate = defaultPlate();
        ratio = 999.0f;
        pierced = true;
    } else {
        pierced = armourPenetrationTest(ctx, hit, false, &ratio, &near);
        if (pierced) {
            if (decals) addHitDecal(point, round, ratio);
        } else if (penetrator == kPenetratorFlame) {
            // A flame that fails the armour test still gets through if the draw falls below
            // 0.0004. Otherwise a second draw, below 0.0009, decides whether the drive train is
            // lost.
            if (damageDraw() < 0.0004f) {
                pierced = true;
            } else {
                if (damageDraw() < 0.0009f) {
                    // The heat reaches the engine: the drive train burns out.
                    const int32_t drive = componentOfSystem(kDriveTrainSystem);
                    if (drive >= 0) {
                        VehicleComponentState& c = components[size_t(drive)];
                        // The destruction call and the census entry come only on the change to
                        // destroyed; the damage record is posted each time.
                        if (c.damage < 1.0f) {
                            vehicleDamageWorld().driveTrainDestroyed(*this);
                            census::note(CensusCount::VehiclesImmobilised, tag.side, "drive_destroyed");
                        }
                        c.damage = 1.0f;
                        VehicleDamageRecord record;
                        record.kind = VehicleDamageRecordKind::ComponentDamage;
                        record.time = vehicleNow();
                        record.vehicleId = wireId();
                        record.component = uint16_t(drive);
                        record.value = 1.0f;
                        vehicleDamageWorld().post(record);
                    }
                }
                // A flame that did not get through ends here, without decal, spall, alert or
                // ricochet.
                return HitStep::Stops;
            }
        }
    }

    if (pierced) {
        hit.passed = 1;
        struckLocationSet().push_back(location);
        const LocationRecord& parent = type->locations[size_t(locationIndex(type->row, record.parent))];
        if (moreFollow && record.kind == uint32_t(LocationKind::Mount) &&
            (record.armourModel == 2 || record.armourModel == 3) && record.arcHalfWidth <= 0.0f &&
            (parent.kind == uint32_t(LocationKind::Turret) ||
             (parent.kind == uint32_t(LocationKind::Hull) && !hasTurret)))
            hit.skipNext = 1;
        // An armoured location gives 10, or 9 when the test reported near, and a soft one 6. A
        // mount that sets skipNext is graded like armour even if its own kind is not.
        int32_t level = (armoured || hit.skipNext) ? (near ? 9 : 10) : 6;
        if (armoured && ctx.plate.thicknessMm <= 0.0f && isArmoured())
            hit.alert.raiseTo(level, kPartPlateless, kFaceNone, 0);
        else
            hit.alert.raiseTo(level, record.kind, ctx.face, ctx.subFace);
        // The round is only passing through a soft location when more points follow; it then goes
        // on without the filler check below.
        const bool passing = !armoured && moreFollow;
        // Runs once per round, at the first armoured location pierced. Clearing the budget means a
        // round that has got inside cannot ricochet off a later plate.
        if (armoured && !hit.armourStruck) {
            hit.armourStruck = 1;
            hit.ricochetBudget = 0;
            if (penetrator != kPenetratorFlame && round)
                vehicleDamageWorld().playSound(int32_t(penetrationSoundCue(armourMaterial(ctx.plate.material).impactSurface,
                                                                           round->ammo ? round->ammo->massKg : 0.0f,
                                                                           round->velocity.length(), damageDraw())),
                                               round->WorldObject::position);
        }
        applyPenetrationDamage(ctx, hit, passing);
        if (passing) return HitStep::GoesOn;
        if (hitHasEarlyFiller(hit, 1)) return HitStep::Stops;
        if (!armoured) return HitStep::GoesOn;
        // Only armoured locations reach this; soft ones have returned above. A round that fails
        // the exit test stays inside and stops.
        return exitTest(point, ctx, hit) ? HitStep::GoesOn : HitStep::Stops;
    }

    // Not pierced.
    if (decals) addHitDecal(point, round, 0.0f);
    bool crewHit = false;
    if (armoured) {
        // Armour that held may still throw fragments at the crew. The chance draws on the
        // penetration left in hit by the latest armour test, so that test has to run first.
        const float c = spallChance(round, ctx.plate, hit.lastPenetration, type->weight);
        if (c > 0.0f) {
            hitCrew(location, true, round ? round->firer : nullptr, round ? round->ammunitionType : 0, c);
            crewHit = true;
        }
    }
    const float calibre = round && round->ammo ? round->ammo->calibreMm : 0.0f;
    // A wounded crew outranks the rest. Otherwise a 75 mm round at ratio 0.6 gives 5, and at 0.3
    // gives 3; a 7.9 mm round gives 3 at either ratio.
    const int32_t level = crewHit ? 8 : (ratio >= 0.5f && calibre > 19.5f) ? 5 : 3;
    hit.alert.raiseTo(level, record.kind, ctx.face, ctx.subFace);
    HitStep outcome = HitStep::Stops;
    float reactionChance = 0.2f;
    if (hitHasEarlyFiller(hit, 1)) {
        outcome = HitStep::Stops;
    } else {
        const bool mountFlag = (record.kind == 2 || record.kind == 3 || record.kind == 4) && record.armourModel != 3;
        if (tryRicochet(point, hit, armourMaterial(ctx.plate.material).impactSurface, mountFlag)) {
            outcome = HitStep::Deflected;
            reactionChance = 0.4f;
        }
    }
    Soldier* firer = round ? round->firer : nullptr;
    const uint32_t now = vehicleNow();
    // After a remark is made the vehicle's hits draw no other for a second. An attempt that stays
    // unsaid leaves reactionTime alone, so the next hit may try again.
    if (firer && (ratio >= 0.7f || calibre > 19.5f) && (reactionTime == 0 || reactionTime <= now)) {
        if (vehicleDamageWorld().firerRemarks(*firer, kCueRoundFailed, uint32_t(damageDraw() * 2500.0f),
                                              reactionChance))
            reactionTime = now + 1000;
    }
    return outcome;
}

bool Vehicle::tryRicochet(const VehicleIntersection& point, VehicleHitRecord& hit, uint32_t surfaceClass,
                          bool mountFlag) {
    // A bursting round does not glance off. The flag makes onProjectileContact set off the weaker
    // blast, unless the round had also passed something.
    if (hitBurstsOnArmour(hit)) {
        hit.burst = 1;
        return false;
    }
    if (hit.ricochetBudget == 0 || !hit.projectile) return false;
    Vec3 normal = point.worldNormal;
    if (point.overrideFlag) {
        // The override normal is in the node's frame: carried into the world by
        // the turn that takes the node's normal onto the world's.
        const Quaternion q = Quaternion::fromTwoVectors(point.localNormal.normalizedClamped(),
                                                        point.worldNormal.normalizedClamped());
        normal = point.overrideNormal;
        normal.rotateByQuaternion(q);
    }
    // A normal of no length falls back to +x, so that the ricochet always gets a unit vector.
    normal = normal.length() > 0.0f ? normal.normalizedClamped() : Vec3(1.0f, 0.0f, 0.0f);
    Projectile& round = *hit.projectile;
    // When the round refuses to glance, budget, flags and intersections stay untouched and the
    // caller treats it as stopped.
    if (!round.ricochet(currentHitPoint, normal, mountFlag, 0.01f)) return false;
    // Has to come before the new trace below, which follows the corrected velocity.
    keepOffStruckFace(round.velocity, point);
    --hit.ricochetBudget;
    hit.ricocheted = 1;
    vehicleDamageWorld().playSound(int32_t(impactSoundCue(surfaceClass, round.ammo ? round.ammo->massKg : 0.0f,
                                                          round.velocity.length(), damageDraw())),
                                   round.WorldObject::position);
    // Rebuilds the list that resolveHitPoints reads next. The line covers 0.05 of the velocity, so
    // 40 units at a speed of 800.
    collectIntersections(Line(round.WorldObject::position, round.velocity * 0.05f));
    // The caller has raised the alert for this point already, so a hit that wounded the crew (8)
    // or pierced is not shown as a ricochet.
    if (hit.alert.level < 8) hit.alert.ricochet = 1;
    return true;
}

// Tests the plate on the face opposite the entry, as exitFaceOf gives it, and returns whether the
// round leaves. The real exit angle is not worked out: a fixed obliquity of 0.96 radians, 55
// degrees, stands in for it.
bool Vehicle::exitTest(const VehicleIntersection& point, PlateContext& ctx, VehicleHitRecord& hit) {
    const uint32_t exitFace = exitFaceOf(ctx.face);
    const LocationRecord& record = type->locations[size_t(ctx.location)];
    PlateContext out;
    out.location = ctx.location;
    out.face = exitFace;
    out.plate = findPlate(*type, {record.kind, record.number}, exitFace, 0);
    out.plateFactor = 1.0f;
    out.obliquity = 0.9599311f;
    if (!armourPenetrationTest(out, hit, true, nullptr, nullptr)) return false;
    const Projectile* round = hit.projectile;
    if (round && round->ammo) {
        const ProjectileKind& kind = projectileKindOf(*round->ammo);
        float c = round->ammo->dragDiameterMm;
        // Bursting rounds leave marks three times as wide, so one of 4 mm counts as 12 and passes
        // the limit of 10, while one of 3 mm counts as 9 and leaves none.
        if (hitBurstsOnArmour(hit)) c *= 3.0f;
        if (kind.penetratorType != kPenetratorFlame && c >= 10.0f) {
            // Exit marks where the path leaves the location.
            const Vec3 dir = point.worldDirection.normalizedClamped();
            // collectIntersections overwrites the member list, so the round's own path is set
            // aside and put back afterwards; onProjectileContact still takes its path point from
            // it.
            std::vector<VehicleIntersection> saved = std::move(intersections);
            // Traces backwards from 1000 units beyond to the struck point, meeting the far
            // surfaces from outside. A mount or gun counts as the location that carries it, and
            // points on other locations get no mark.
            if (collectIntersections(Line(point.worldPoint + dir * 1000.0f, dir * -1000.0f)))
                for (const VehicleIntersection& back : intersections)
                    if (armouredLocationOf(*type, locationOfNode(back.node)) == ctx.location)
                        addHitDecal(back, round, 999.0f);
            intersections = std::move(saved);
        }
    }
    return true;
}

// Works out the plate, face and obliquity by the armour model's method and returns whether the hit
// should leave a decal. The plate for face 0 is the starting value; only the box method replaces
// it.
bool Vehicle::resolvePlate(bool ricocheted, VehicleIntersection& point, PlateContext& ctx) {
    const LocationRecord& record = type->locations[size_t(ctx.location)];
    const LocationKey key{record.kind, record.number};
    const ArmourModelRow& model = armourModel(record.armourModel);
    ctx.face = 0;
    ctx.subFace = 0;
    ctx.plate = findPlate(*type, key, 0, 0);
    ctx.plateFactor = 1.0f;
    ctx.obliquity = 0.0f;
    const Vec3& dir = point.localDirection;
    switch (model.method) {
        case 2:
        case 3: {
            // The normal is laid on the side the flight points to, whereas case 4 lays it against
            // the flight; the last argument of obliquityAngle differs to match. No override is
            // set, so a ricochet uses the model's own normal.
            Vec3 n = model.method == 2 ? Vec3(0.0f, dir.y < 0.0f ? -1.0f : 1.0f, 0.0f)
                                       : Vec3(dir.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
            n.rotateElevation(ctx.plate.slopeDegrees * kHitDegToRad);
            ctx.obliquity = obliquityAngle(n, dir, true);
            return true;
        }
        case 4: {
            const float a = std::fabs(ctx.plate.slopeDegrees) * kHitDegToRad;
            // The random tilt is the fallback for a point without a mesh or with a box of no
            // height. The draw is made in any case, even when the height then replaces it.
            float tilt = (damageDraw() * 2.0f - 1.0f) * a;
            if (point.node && point.node->current()) {
                const AlignedBox& b = point.node->current()->bounds.bounds;
                const float H = b.maxZ - b.minZ;
                // The tilt runs from -a at the bottom of the box to +a at the top. At a slope of
                // 30 degrees, a point three quarters up gets 15 and one at mid-height 0.
                if (H > 0.0f) tilt = a * (2.0f * std::clamp((point.localPoint.z - b.minZ) / H, 0.0f, 1.0f) - 1.0f);
            }
            Vec3 n(dir.x > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
            n.rotateElevation(tilt);
            point.overrideFlag = 1;
            point.overrideNormal = n;
            ctx.obliquity = obliquityAngle(n, dir, false);
            return true;
        }
        case 1: {
            BoxFaceInput in;
            if (point.node && point.node->current()) in.box = point.node->current()->bounds.bounds;
            in.point = point.localPoint;
            in.direction = point.localDirection;
            in.armourModelRow = record.armourModel;
            in.locationKind = record.kind;
            in.armourHeadingDegrees = record.armourHeading;
            in.armourPitchDegrees = record.armourPitch;
            in.ricocheted = ricocheted;
            in.typeHasTurret = turretLocationIndex(type->row) >= 0;
            in.tankContactGroup = contactClassGroup(type->kindCode) == 2;
            const BoxFaceResult r = findBoxFace(in);
            ctx.face = r.face;
            ctx.subFace = r.subFace;
            // With no face found the point counts as front, keeps the face 0 plate and an
            // obliquity of 0, and leaves no decal.
            if (!r.found) {
                ctx.face = kFaceFront;
                return false;
            }
            ctx.plate = point.passFlag && locationKindArmoured(record.kind) ? defaultPlate()
                                                                             : findPlate(*type, key, r.face, r.subFace);
            const Vec3 n = boxFaceNormal(r, model, ctx.plate.slopeDegrees * kHitDegToRad);
            point.overrideFlag = 1;
            point.overrideNormal = n;
            // Folding the angle makes it independent of which way the normal faces: 150 degrees
            // counts as 30.
            float a = r.back.angleTo(n);
            foldAngleToQuadrant(a);
            ctx.obliquity = a;
            return r.decals;
        }
        // Other methods keep the face 0 plate and are tested as a square hit, with a decal.
        default: return true;
    }
}
