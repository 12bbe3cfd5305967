// The fighting value of a vehicle type at a date, from its type row alone (no
// vehicle is built): the firepower of its weapons against armour and against
// men, its protection against a fixed spectrum of threats from five
// directions, its mobility, and a class code that marks weakly armed types.
// The force roster prices the types it offers from these figures.
#pragma once

#include <cstdint>
#include <vector>

// All outputs are overwritten. outClassCode is 100 unless the type is a weakly
// armed one of its target class (15, 25 or 5).
void rateVehicleType(uint32_t typeRow, uint32_t month, uint32_t year, float* outAntiArmour, float* outAntiPersonnel,
                     float* outProtection, float* outMobility, uint32_t* outClassCode);

// ---- The steps, each open to a test ----

// Values summed heaviest first, the i-th (from 0) divided by 2i + 1, so a
// second gun adds a third of itself and a third a fifth.
float weightedFirepowerSum(std::vector<float> values);

// The chance that a round of penetration p kills through armour a (mm, after
// the surface multiplier): none up to 0.8 times the armour, certain from twice
// it, a smooth rise between; ratio 100 when there is no armour.
float threatKillChance(float penetrationMm, float armourMm);

// The protection figure before the survivability factor: the survival chances
// against the threat spectrum through the two plates each of the five
// directions shows (armour[direction][0] the thicker plate's millimetres after
// the surface multiplier, [1] the thinner's), weighed by direction and divided
// by 338, then the vulnerability, fuel, weight and height factors.
struct ProtectionInputs {
    float armour[5][2] = {};
    uint32_t spectrumRow = 0;    // 1 for suspension classes 3 to 9
    float vulnerability = 1.0f;  // not above 0 counts as 1
    uint32_t hitCode = 1;        // 0 diesel ... 2 high octane
    float weightTonnes = 0.0f;
    float visibleHeight = 0.0f;  // m; not above 0 leaves the height factor at 1
};
float protectionFigure(const ProtectionInputs& in);

// The mobility figure: top speed (m/s), power to weight, ground pressure and
// the mobility class's rating factor; 0 for a type that cannot move.
float mobilityFigure(float maxSpeed, float power, float weightTonnes, float groundPressure, float classFactor);

// 100, or the weakly armed mark of the target class for a type with a weapon.
uint32_t vehicleTypeClassCode(bool hasWeapon, uint32_t targetClass, float antiArmour, float antiPersonnel);

// The aiming factor of a sight class 0..2 (1 outside).
float sightClassFactor(uint32_t sightClass);
