// What a battle cost each side: the casualty counters, the weights that turn
// them into the losses a computed turn is scored by, the turn score itself,
// and the loss classes of a vehicle type (its counter class and its weight
// class in the force weight table).
#pragma once

#include <array>
#include <cstdint>

struct VehicleType;

// One side's counters, in the order the end-of-battle screen lists them.
struct CasualtyCounts {
    uint32_t killed = 0;
    uint32_t badlyWounded = 0;
    uint32_t routedOrSurrendered = 0;
    uint32_t vehiclesClass2 = 0;
    uint32_t vehiclesClass3 = 0;
    uint32_t vehiclesClass4 = 0;
    uint32_t aircraftLost = 0;
    uint32_t unhurt = 0;  // unhurt or lightly wounded; weighs nothing
    bool operator==(const CasualtyCounts&) const = default;
};

// The losses the counters weigh: killed 25, badly wounded 20, routed or
// surrendered 30, vehicles of class 2 650, class 3 200, class 4 90, aircraft 1000.
uint32_t weightedLosses(const CasualtyCounts& counts);

// The points of one computed turn from the two sides' losses in it: the side
// that lost less scores 3 and the other 1; equal losses of at least 1 give both
// 2; a turn without losses gives nobody anything.
struct TurnPoints {
    uint32_t side[2] = {0, 0};
    bool operator==(const TurnPoints&) const = default;
};
TurnPoints turnPointsFor(uint32_t lossesSide0, uint32_t lossesSide1);

// The force weight table: rows 0 soldier, 1 crew-served weapon, 2..10 the
// vehicle weight classes; each with its weight and alternative weight.
struct ForceWeightRow {
    uint32_t weight;
    uint32_t alternativeWeight;
};
constexpr uint32_t kForceWeightRows = 11;
constexpr uint32_t kSoldierWeightRow = 0, kCrewWeaponWeightRow = 1;
extern const std::array<ForceWeightRow, kForceWeightRows> forceWeightTable;
// The weight of a row (row 0 outside the table).
uint32_t forceWeight(uint32_t row, bool alternative);

// How a vehicle type counts among the losses.
struct VehicleLossClass {
    // 2 tanks, 3 other armour, 4 soft vehicles; 0 not counted.
    uint32_t counterClass = 0;
    // Row 2..10 of the force weight table.
    uint32_t weightClass = 2;
    // A vehicle of the type left by its crew is put down to whoever put the crew out.
    bool inheritsKiller = true;
};
// Our vehicle type table keeps no loss columns of its own, so they are derived
// from the type: armoured hulls with a turret count as tanks, other armoured
// hulls as armour, the rest as soft vehicles; the weight class grows with the
// tonnage; the ammunition dump is no vehicle loss at all.
VehicleLossClass vehicleLossClass(const VehicleType& type);
