// The fixed tables of vehicle armour and damage: plate qualities, location
// kinds, the armour models that find a struck face, reactive blocks, the face
// tables, fire classes and the fixed plates of skirts, slats and blocks.
#pragma once

#include <array>
#include <cstdint>

#include "vehicles/types/vehicle_type.h"

struct ArmourQualityRow {
    float thicknessFactor = 1.0f;
    float spallFactor = 1.0f;
    float flawChance = 0.0f;
};
constexpr uint32_t kArmourQualityRows = 6;
const ArmourQualityRow& armourQuality(uint32_t row);  // row 0 outside

// Whether the location kind carries armour (hull, turret), and whether it is the hull.
bool locationKindArmoured(uint32_t kind);

struct ArmourModelRow {
    uint32_t method = 0;  // 0 plain lookup, 1 hull geometry, 2 side normal, 3 front normal, 4 mount geometry
    uint32_t shape = 0;   // 0..4: how sub-faces split
    float upperBand = 0, topBand = 0;
    uint8_t roundedSides = 0, roundedRear = 0;
    uint8_t hasCorners = 0;
    std::array<float, 4> corners{};  // along the +y side, across the front (two), along the -y side
};
constexpr uint32_t kArmourModelRows = 67;
const ArmourModelRow& armourModel(uint32_t row);  // row 0 outside

struct ReactiveArmourRow {
    int32_t single = 0, tandem = 0, kinetic = 0, spent = 0;
};
constexpr uint32_t kReactiveArmourRows = 10;
const ReactiveArmourRow& reactiveArmour(uint32_t row);  // row 0 outside

// The face a round leaves by after entering at a face (0 for others).
uint32_t exitFaceOf(uint32_t face);
// The face a component of a turned location shows for a face struck, by turn sector 0..3.
uint32_t faceAfterTurn(uint32_t face, uint32_t sector);
// How much a hit on one face reaches a component behind another (symmetric).
float faceAdjacency(uint32_t a, uint32_t b);
// The fire factor of a type's fire class.
float fireClassFactor(uint32_t fireClass);
// The group of a row of the contact class table (2: the tanks, 3: other armour).
uint32_t contactClassGroup(uint32_t contactClass);

// Fixed plates for locations without a row and for the parts in front of the armour.
ArmourPlate defaultPlate();
ArmourPlate skirtPlate();
ArmourPlate slatPlate();
ArmourPlate reactivePlate(float thicknessMm);

// The hardness a plate without one gets at start-up, from its material, its
// thickness and the nation class; classes 3..5 also turn material 10 into 11
// between 30 and 50 mm.
void prepareArmourPlate(ArmourPlate& plate, uint32_t nationClass);
// Prepares the rows of the table as it is built: the lower heights from the
// upper, the arc centres and armour headings wrapped into [0, 360), the plates' hardness.
void prepareVehicleTypeTable(std::array<VehicleType, kVehicleTypeRows>& table);
