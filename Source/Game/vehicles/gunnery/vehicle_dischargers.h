// The smoke dischargers on a vehicle's hull or turret: the table of their
// kinds, the fan a salvo leaves in, and which of the owner's smoke orders a
// discharger answers. The crew fires them (Vehicle::fireDischargers) when the
// owner holds a smoke order: one the player gives, or the one the vehicle's
// own reaction gives when a threat it cannot answer bears on it.
#pragma once

#include <cstdint>

class Vehicle;
struct UnitCommand;

struct SmokeDischargerRow {
    uint32_t grenadeRow = 0;
    float launchSpeed = 0.0f;   // m/s
    float speedSpread = 0.0f;   // of the launch speed's random factor
    uint32_t roundsCarried = 0;
    uint32_t perSalvo = 0;      // grenades in one salvo
    uint32_t salvos = 0;        // salvos one order allows
    uint32_t intervalMs = 0;    // between salvos
    uint8_t aimed = 0;          // the salvo follows the order's bearing
    float elevationDeg = 0.0f;
    float yawSpreadDeg = 0.0f;  // random yaw of each grenade, 0 none
    uint32_t soundCue = 0;      // 0 none
};
constexpr uint32_t kSmokeDischargerRows = 7;
const SmokeDischargerRow& smokeDischargerRow(uint32_t row);  // row 0 outside
// A discharger system's charge-store row (0..6; others read row 0): the store
// key (grenade row) it draws on, and its multiplier and count (it takes at
// most their product from the store).
struct ChargeStoreFacts {
    uint32_t storeKey = 0, multiplier = 0, count = 0;
};
ChargeStoreFacts chargeStoreFacts(uint32_t chargeStoreRow);

// Grenade i (0-based) of a salvo of n leaves at this bearing (radians, about
// the salvo's bearing b): a fan 6 degrees apart centred on b.
float dischargerFanBearing(float b, int32_t n, int32_t i);

// The grenade row the discharger of the table row fires under the command;
// 0 when the command asks nothing of it. A smoke order (7) without a bearing
// takes smoke rows; a close-defence order (9) takes rows that burst, and of a
// smoke row only its alternate.
uint32_t dischargerGrenadeFor(const UnitCommand& command, uint32_t dischargerRow);

// The discharger row of component `c`, or -1 when it is no discharger.
int32_t dischargerRowOf(const Vehicle& v, int32_t component);
// The first discharger that works and holds rounds; -1 none.
int32_t workingDischarger(const Vehicle& v);
// A working discharger whose location points within the tolerance (radians)
// of the world bearing.
bool hasDischargerFacing(const Vehicle& v, float bearing, float tolerance);
