// The armour test at one point of a round's path: which face, sub-face and
// plate the point lies on and at what angle it is struck, the plate's
// effective thickness, the round's penetration, and the ratio of the two.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/shape.h"
#include "core/math/vec3.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_hit_types.h"

class MapRandom;
class UniformSource;
struct ProjectileKind;
struct AmmunitionRow;

// The generator every hit and damage draw of the vehicles comes from, so a
// test or both machines of a network game can seed it.
MapRandom& vehicleDamageRandom();
void seedVehicleDamageRandom(uint32_t seed);
float damageDraw();  // [0, 1)
UniformSource& vehicleDamageDraws();

// The round's kind and class rows (the empty rows without ammunition).
const ProjectileKind& hitProjectileKind(const VehicleHitRecord& hit);
uint32_t hitPenetratorType(const VehicleHitRecord& hit);
bool isShapedChargeType(uint32_t penetratorType);  // 3, 4 and 16
// The class's warhead kind is 3 or 4: the round bursts on what it fails to pierce.
bool hitBurstsOnArmour(const VehicleHitRecord& hit);
// Filler above 0 and a class that bursts early (stage at most `stage`).
bool hitHasEarlyFiller(const VehicleHitRecord& hit, uint32_t stage);

// The angle between a surface normal and a line direction: the elevation
// difference (capped at 45 degrees with cap45) combined with the difference of
// the horizontal bearings, each folded into [0, pi/2].
float obliquityAngle(const Vec3& normal, const Vec3& direction, bool cap45);
// The plate's millimetres with a second layer combined (x 1.22 for a
// combined-layer material), before the quality factor.
float combinedThickness(const ArmourPlate& plate);
// The ratio of the round's last penetration to the armour; shaped charges
// lose penetration factor for the next plate, kinetic rounds speed.
float penetrationRatio(bool standOffMaterial, bool shatterMaterial, VehicleHitRecord& hit, float armour,
                       float obliquity);
// A pierced plate with little margin: ratio at most 1.15 and under 20 mm to spare.
inline bool isNearPenetration(float ratio, float penetration, float armour) {
    return ratio <= 1.15f && (penetration - armour) < 20.0f;
}
// The chance a blast's pressure at the vehicle hurts each occupant: none
// below 0.8 of the weight, 0.4 there, rising to 1.01 at 8 times the weight.
inline float blastCrewChance(float pressure, float weight) {
    if (pressure < 0.8f * weight) return 0.0f;
    const float share = (pressure - 0.8f * weight) / (8.0f * weight - 0.8f * weight);
    return (share < 1.0f ? share : 1.0f) * 0.61f + 0.4f;
}
// The whole test of the plate in ctx: true when it is pierced (ratio >= 1).
bool armourPenetrationTest(PlateContext& ctx, VehicleHitRecord& hit, bool addRandom, float* ratio, bool* near);

// The face of a box struck along a line, as the hull-geometry armour models
// find it. `box` is the node's bounding box, `point` and `direction` the
// point and the line's direction in the node's frame.
struct BoxFaceInput {
    AlignedBox box;
    Vec3 point, direction;
    uint32_t armourModelRow = 0;
    uint32_t locationKind = 1;
    float armourHeadingDegrees = 0.0f, armourPitchDegrees = 0.0f;
    bool ricocheted = false;
    bool typeHasTurret = true;
    bool tankContactGroup = false;
};
struct BoxFaceResult {
    bool found = false;   // the line met the box (else face 1)
    bool decals = false;  // decals go at the point
    uint32_t face = kFaceFront;
    uint32_t subFace = 0;
    Vec3 p;          // the point relative to the box centre, turned into the armour frame
    Vec3 back;       // the reversed direction (toward the firer)
    AlignedBox finalBox;
    Vec3 edge;       // a corner face's edge
    uint32_t enlargements = 0;
};
BoxFaceResult findBoxFace(const BoxFaceInput& in);
// The outward normal of the face found, in the armour frame, for a plate slope.
Vec3 boxFaceNormal(const BoxFaceResult& r, const ArmourModelRow& model, float slopeRadians);
// The limit on the 0.1 m enlargements of an ambiguous edge.
constexpr uint32_t kMaxBoxEnlargements = 8;

// The first plate row of the type for the location key whose face and
// sub-face match (0 matching any); the default plate when none does.
ArmourPlate findPlate(const VehicleType& type, LocationKey location, uint32_t face, uint32_t subFace);

// The locations pierced (and the keys -1 running gear, -2 skirt, -3 slat armour
// struck) by the round in contact now; emptied at the start of every contact.
std::vector<int32_t>& struckLocationSet();
bool struckLocationSetHas(int32_t key);
constexpr int32_t kStruckRunningGear = -1, kStruckSkirt = -2, kStruckSlat = -3;

// The chance that a plate that held still throws spall into the crew.
float spallChance(const Projectile* round, const ArmourPlate& plate, float penetration, float vehicleWeight);

// The two poses of turned mounts: the points of the line with the mounts at
// rest and as they stand, each in order along it. A current point more than
// `gap` from the rest point at the head of its list and further along is a
// point of its own (pass flag 1, the rest point dropped); otherwise the pair
// is one point. Current points left when the rest list runs out are kept.
// Returns, for each point kept, the index into `current` and its pass flag.
struct PosedHit {
    float t = 0.0f;
    Vec3 point;
};
std::vector<std::pair<size_t, uint8_t>> mergeMountPoses(const std::vector<PosedHit>& rest,
                                                       const std::vector<PosedHit>& current, float gap);
