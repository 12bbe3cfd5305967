// What the hit and damage code of a vehicle asks of the battle around it:
// the wounds of its occupants, sounds, the blasts it sets off, the shock of
// its crew's teams, the firer's comments, the text of the hit, and where the
// records of hits and damage go. The battle installs an implementation;
// without one wounds go through the soldiers' own hit code, blasts through the
// weapons' detonation, and nothing is heard or recorded.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/vec3.h"
#include "vehicles/damage/vehicle_hit_types.h"

class Soldier;
class Team;
class Vehicle;

// The records of hits and damage (journal kinds 33, 42, 43, 97, 106, 109).
enum class VehicleDamageRecordKind : uint8_t {
    FireSeed = 33,
    ComponentDamage = 42,
    SpeedFactor = 43,
    SpentBlock = 97,
    Alert = 106,
    Decal = 109,
};
struct VehicleDamageRecord {
    VehicleDamageRecordKind kind = VehicleDamageRecordKind::Alert;
    uint32_t time = 0;
    uint16_t vehicleId = 0;
    int16_t seed = 0;
    uint16_t component = 0;
    float value = 0.0f;  // damage or speed factor
    std::string blockName;
    VehicleAlert alert;
};
constexpr size_t kMaxBlockNameBytes = 64;
void writeVehicleDamageRecordBody(const VehicleDamageRecord& r, Stream& s);
// False when the body ends early, a value is not finite or out of its range.
bool readVehicleDamageRecordBody(VehicleDamageRecord& r, Stream& s, uint32_t dataVersion);
// What a replayed record restores on the vehicle.
void applyVehicleDamageRecord(Vehicle& v, const VehicleDamageRecord& r);

class VehicleDamageWorld {
public:
    virtual ~VehicleDamageWorld() = default;
    // A wound of severity 1..3 on an occupant by the firer (null: none).
    virtual void woundOccupant(Soldier& occupant, uint32_t severity, Soldier* firer);
    virtual bool occupantInAction(const Soldier& occupant) const;
    virtual void playSound(int32_t /*cue*/, const Vec3& /*at*/) {}
    // The vehicle's drive train was destroyed (the battle plays the type's destruction sound).
    virtual void driveTrainDestroyed(Vehicle& /*vehicle*/) {}
    // A blast set off by the hit (owner side 2: nobody's); the source vehicle
    // is kept out of it while it goes off.
    virtual void detonateAt(const Vec3& at, Soldier* firer, uint32_t ownerSide, float casingKg, float chargeKg,
                            Vehicle* source);
    virtual void shakeTeam(Team& /*team*/, int32_t /*amount*/, bool /*stopOrders*/) {}
    // The firer's remark on his hit (speech cue), after the delay, with the chance; true when said.
    virtual bool firerRemarks(Soldier& /*firer*/, int32_t /*cue*/, uint32_t /*delayMs*/, float /*chance*/) {
        return false;
    }
    virtual uint32_t localSide() const { return 0; }
    // The bail-out factor of the crew leader's experience.
    virtual float bailOutFactor(const Soldier& /*leader*/) const { return 1.0f; }
    // The entry of the "vehicle hit text" table.
    virtual std::string hitTextEntry(uint32_t entry) const;
    // The opponent's low-level alerts are shown (the difficulty's choice).
    virtual bool showsOpponentAlerts() const { return false; }
    virtual void post(const VehicleDamageRecord& /*record*/) {}
};
void installVehicleDamageWorld(VehicleDamageWorld* world);
VehicleDamageWorld* installedVehicleDamageWorld();  // null when none is installed
VehicleDamageWorld& vehicleDamageWorld();

// The texts of the hit table by entry, as the data's text table holds them.
const char* defaultHitTextEntry(uint32_t entry);
constexpr uint32_t kHitTextEntries = 32;
