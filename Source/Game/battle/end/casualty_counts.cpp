/*
 * Turns casualty counters into one weighted loss, two losses into turn points, and a vehicle type
 * into its loss classes. The weight class found for a vehicle is a row number for forceWeight, so
 * the tonnage limits and the table rows must be changed together.
 */
#include "battle/end/casualty_counts.h"

#include <iterator>

#include "vehicles/types/vehicle_type.h"

// Two killed and one class 3 vehicle give 2 * 25 + 200 = 250.
uint32_t weightedLosses(const CasualtyCounts& c) {
    return c.killed * 25 + c.badlyWounded * 20 + c.routedOrSurrendered * 30 + c.vehiclesClass2 * 650 +
           c.vehiclesClass3 * 200 + c.vehiclesClass4 * 90 + c.aircraftLost * 1000;
}

TurnPoints turnPointsFor(uint32_t loss0, uint32_t loss1) {
    TurnPoints p;
    if (loss1 > loss0) {
        p.side[0] = 3;
        p.side[1] = 1;
    } else if (loss1 < loss0) {
        p.side[0] = 1;
        p.side[1] = 3;
    } else if (loss0 >= 1) {
        p.side[0] = p.side[1] = 2;
    }
    return p;
}

const std::array<ForceWeightRow, kForceWeightRows> forceWeightTable = {{
    {1, 1},
    {4, 0},
    {4, 2},
    {5, 3},
    {6, 4},
    {8, 5},
    {10, 6},
    {12, 7},
    {15, 8},
    {1, 1},
    {1, 1},
}};

uint32_t forceWeight(uint32_t row, bool alternative) {
    const ForceWeightRow& r = forceWeightTable[row < kForceWeightRows ? row : 0];
    return alternative ? r.alternativeWeight : r.weight;
}

namespace {

bool lossTypeHasHullArmour(const VehicleType& t) { return t.plates[0].locationKind == uint32_t(LocationKind::Hull); }

bool lossTypeHasTurret(const VehicleType& t) {
    // A location of kind 0 ends the list, so a turret entry after it is not seen.
    for (const LocationRecord& l : t.locations) {
        if (l.kind == 0) return false;
        if (l.kind == uint32_t(LocationKind::Turret)) return true;
    }
    return false;
}

// Upper tonnage of weight classes 2..7; anything heavier is class 8.
constexpr float kLossWeightClassTonnes[] = {8.0f, 16.0f, 25.0f, 35.0f, 45.0f, 55.0f};

}  // namespace

VehicleLossClass vehicleLossClass(const VehicleType& type) {
    VehicleLossClass c;
    if (type.row == kAmmoDumpRow) {
        c.counterClass = 0;
        c.weightClass = 9;
        c.inheritsKiller = false;
        return c;
    }
    const bool armoured = lossTypeHasHullArmour(type);
    c.counterClass = armoured ? (lossTypeHasTurret(type) ? 2 : 3) : 4;
    c.weightClass = 8;
    for (uint32_t k = 0; k < std::size(kLossWeightClassTonnes); ++k) {
        // The limits are exclusive, so exactly 8 tonnes is already class 3. A type of 30 tonnes
        // passes 8, 16 and 25, stops at 35 with k = 3 and gets class 5, whose weight in the table
        // is 8.
        if (type.weight < kLossWeightClassTonnes[k]) {
            c.weightClass = 2 + k;
            break;
        }
    }
    return c;
}
