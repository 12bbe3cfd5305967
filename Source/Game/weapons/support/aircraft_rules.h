// Aircraft of air support: their types and airframes, and the rules of their
// passes and of ground fire that the aircraft's mission flow reads.
#pragma once

#include <array>
#include <cstdint>

struct AircraftLoad {
    uint32_t supportRow = 0;  // row of supportAmmunitionTable
    uint32_t rounds = 0;
    uint32_t partner = 0;     // a support row whose guns do not fire with this load
};

struct AircraftTypeRow {
    uint32_t index = 0;
    uint32_t id = 0;
    uint32_t airframe = 0;
    uint32_t sizeClass = 40;  // 40..42
    std::array<AircraftLoad, 5> loads{};
};
constexpr uint32_t kAircraftTypeRows = 56;
extern const std::array<AircraftTypeRow, kAircraftTypeRows> aircraftTypeTable;
const AircraftTypeRow& aircraftTypeRow(uint32_t row);
uint32_t aircraftIdByRow(uint32_t row);
// 1 for an id not in the table.
uint32_t aircraftTypeIndexById(uint32_t id);

struct AirframeRow {
    uint32_t index = 0;
    uint32_t nameText = 0;      // "name" texts of the airframe,
    uint32_t variantText = 0;   // of its variant (0 none)
    uint32_t variantText2 = 0;  // and of a second variant (0 none)
    uint32_t purpose = 0;
    uint32_t baseResponse = 300;  // s
    uint32_t turnaround = 60;     // s between passes
    float speed = 134.108f;       // m/s
    const char* modelName = "";   // also the silhouette key
};
constexpr uint32_t kAirframeRows = 21;
extern const std::array<AirframeRow, kAirframeRows> airframeTable;
const AirframeRow& airframeRow(uint32_t row);

// ---- Passes ----

enum class AirTargetKind : uint8_t { Point, AreaOrLine, UnitOrVehicle };
// The pass limit of a mission kind (rate setting).
uint32_t passLimit(uint32_t rateSetting);
// Passes a mission may fly before it ends: a point L - 1, an area or line 2 L,
// a unit or a vehicle L.
uint32_t passesAllowed(AirTargetKind target, uint32_t rateSetting);

// ---- Ground fire ----

// The chance that one shot at an aircraft on its run hits it.
float groundFireHitChance(float weaponHitChance, uint32_t turretFlag);
enum class GroundFireOutcome : uint8_t { Miss, Damaged, DamagedNoMorePasses, ShotDown };
// From three uniform draws: the hit, the crash, and (damaged) whether passes end.
GroundFireOutcome groundFireOutcome(float hitChance, uint32_t turretFlag, float hitDraw, float crashDraw,
                                    float passesDraw);
