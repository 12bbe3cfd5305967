// The fire effect estimate: what one burst of an ammunition type would achieve
// against a candidate of the fire decision. For soldiers and objects a blend of
// the chance of hitting the figure and the round's blast, weighted by how well
// the target is seen and how many enemies stand near the aim point; for
// vehicles the chance of a hit times the chance of penetrating and of killing.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "units/fire/fire_decision.h"

// What the vehicle paths read of the target vehicle and the shooter's weapon
// against it; FireWorld::vehicleFireFacts fills it.
struct FireEffectInputs {
    uint32_t heightClass = 1;        // the vehicle's
    bool visibleLow = true;          // seen at the tier below its height class
    bool visibleHigh = true;         // seen at its height class
    float strikingVelocity = 0.0f;   // m/s at the range
    float width = 2.0f;              // smaller of its first two target dimensions
    float height = 2.0f;             // its third
    float aimDisturbance = 0.0f;     // the shooter's own vehicle's, added to the spread
    float penetrationThick = 0.0f, thicknessThick = 0.0f;  // mm, the thicker facing
    float penetrationThin = 0.0f, thicknessThin = 0.0f;    // mm, the thinner facing
    bool topArmour = false;          // a positive thinnest facing against top attack
    float spacedArmourFactor = -1.0f;  // a spaced-armour row that applies; -1 none
    float spacedArmourDraw = 0.5f;   // uniform [0, 1) draw for it
    float weight = 30.0f;            // tonnes
    float speed = 0.0f;              // m/s, still when it has no waypoints
    bool armoured = true;
};

// Everything of the current pair the estimate reads.
struct FireEffectPair {
    const FireQuery* query = nullptr;
    const FireShooterFacts* shooter = nullptr;
    const FireWeaponFacts* weapon = nullptr;
    const FireAmmoFacts* ammo = nullptr;
    uint32_t ammunitionType = 0;
    const TargetRef* candidate = nullptr;
    const FireCandidateFacts* facts = nullptr;
    float range = 0.0f;
    // Per-candidate constants of the decision.
    float dispersion75 = 0.0f;  // dispersion value x 0.75
    float k25 = 0.4f;           // how much closeness adds to a soldier's visibility
    float rangeThird = 0.0f;    // range x 0.3333
    float k80 = 3.0f;           // crowd radius below 80 m
    float rangeTenth = 0.0f;    // range x 0.11
};

// The effect value E (never negative; EffectHigh is full from 6).
float estimateFireEffect(const FireEffectPair& pair);

// The blast value of a charge at a miss distance; a charge of 0 or less gives 0.
float fireBlastValue(float missDistance, float charge);
// The chance that a facing is pierced: penetration against thickness, with the
// lower limit set by the calibre.
float facingPenetrationChance(float penetration, float thickness, float firstCalibre);
