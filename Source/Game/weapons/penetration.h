// Armour penetration: how many millimetres of an armour material a round
// pierces at a striking speed, angle and distance flown, with the tables of
// projectile kinds, armour materials, impact surfaces and penetration classes.
#pragma once

#include <array>
#include <cstdint>

#include "weapons/ammunition_table.h"

class UniformSource;

struct ProjectileKind {
    uint32_t kindNumber;
    uint32_t penetrationClass;       // row of penetrationClassTable (0: no penetration)
    // 3 and 16 shaped charge, 4 blast, 5 surface-effect charge, 7 and 8 smoke,
    // 11 flame, 15 penetrates as the canister pellet, 17 submunition carrier;
    // 1 and 2 select their own angle fits.
    uint32_t penetratorType;
    uint32_t puffStyleFlag;
    uint32_t shapedChargeBehaviour;  // 0..3
    float puffYield;                 // smoke per kg of projectile for types 7 and 8
    float effectOpen, effectBuilding, effectMapObject;
    std::array<float, 3> supportEffects;
    uint32_t burstMode;              // 3: bursts in the air at airBurstHeight
    float airBurstHeight;
    uint32_t kindCodeA;
    uint32_t vehicleDamageCode;
    uint32_t kindCodeB;
    uint32_t nameText;               // text number of the kind's name (0 none)
    int32_t supportCode;
};
constexpr uint32_t kProjectileKinds = 40;
extern const std::array<ProjectileKind, kProjectileKinds> projectileKindTable;

enum PenetratorType : uint32_t {
    kPenetratorFlame = 11,
    kPenetratorCanister = 15,
    kPenetratorCarrier = 17,
};

struct ArmourMaterial {
    uint32_t materialNumber;
    uint32_t impactSurface;  // row of impactSurfaceTable
    uint8_t damageFlagA, damageFlagB;
    uint8_t faceHardened;
    uint8_t solid;           // rounds that fail to pierce it may glance off
    float chargeResistance;  // shaped charges are divided by 1 + this
    uint8_t spaced;          // penetration divided by 1.5
    float divisorLow, divisorHigh;  // bounds of a random divisor (both 0: none)
};
constexpr uint32_t kArmourMaterials = 19;
extern const std::array<ArmourMaterial, kArmourMaterials> armourMaterialTable;
// Material numbers above the table count as material 10.
const ArmourMaterial& armourMaterial(uint32_t material);

struct ImpactSurface {
    uint32_t surfaceNumber;
    float thicknessMultiplier;
    float blastFactor;
    uint8_t surfaceEffect;
    uint32_t impactClass;  // 0..3
};
extern const std::array<ImpactSurface, 9> impactSurfaceTable;

struct PenetrationClass {
    uint32_t classNumber;
    uint32_t threatGrade;  // below 2: light fire (explosive rounds of such classes do not pierce)
    uint32_t vehicleEffectCode;
    uint32_t coefficientRow;  // row of penetrationCoefficientTable
    uint32_t classFlag;
    uint32_t targetGroup;
};
extern const std::array<PenetrationClass, 14> penetrationClassTable;

struct PenetrationCoefficients {
    float referenceSpeed, referenceMass, referencePenetration, referenceDiameter;
    float speedExponent, diameterExponent, densityExponent;
};
extern const std::array<PenetrationCoefficients, 9> penetrationCoefficientTable;

// The kind row of an ammunition row (row 0 for a kind outside the table).
const ProjectileKind& projectileKindOf(const AmmunitionRow& ammo);
const PenetrationClass& penetrationClassOf(const ProjectileKind& kind);

// Millimetres of the material the round pierces, already divided by the
// obliquity factor (obliquity in radians, thickness of the plate in mm, speed
// in m/s, distance flown in m). The draws come from random; without a source
// there is no randomize and the one draw made regardless (a variable shaped
// charge's strength) takes the middle of its range.
float computePenetration(bool randomize, uint32_t material, int32_t hardness, const AmmunitionRow& ammo,
                         bool warheadSpent, float obliquity, float thickness, float speed, float distance,
                         UniformSource* random);

// How much thicker a plate is struck at obliquityDegrees; at least 1.
float obliquityFactor(const ProjectileKind& kind, bool faceHardened, bool softSurface, bool noBlend, float calibre,
                      float obliquityDegrees, float thicknessRatio);
float obliquityFactorForKind(uint32_t kind, float calibre, float obliquityDegrees);

// What a round keeps of its speed after piercing armour: 1 with no armour, 0
// when the armour is at least the penetration, else (1 - armour/penetration)^0.438.
float residualPenetrationFactor(float penetration, float armour);
