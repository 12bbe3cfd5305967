/*
 * Builds the tables of aircraft types and airframes at start-up and answers lookups and rule
 * questions from them. A type row names its airframe by row number, so the type table leads into
 * the airframe table. Row 0 of each is the blank row, and a row number out of range falls back to
 * it. The pass and ground fire rules keep no state and take their random draws from the caller.
 */
#include "weapons/support/aircraft_rules.h"

#include "weapons/support/support_tables.h"

namespace {

constexpr std::array<uint32_t, kAircraftTypeRows> kAircraftIds = {
    0,   130, 131, 132, 133, 134, 135, 136, 145, 146, 99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 110, 147, 148, 149, 150, 151, 152, 153, 154, 155, 124, 125, 137, 138, 139, 140, 141,
    142, 143, 144, 156, 157, 111, 112, 113, 114, 115, 116, 117, 158, 159, 160, 161, 162, 163};

constexpr std::array<const char*, kAirframeRows> kAirframeModels = {
    "",        "a-20g",   "a-36",    "p-40",    "kittyhawk mkiii", "p-47",           "p-51b",
    "p-51d",   "spitfire mkvb", "spitfire mkvc", "spitfire mkviii", "spitfire ix", "bf109", "bf109",
    "fw190a6", "fw190a6", "fw190a8", "fw190d9", "fw190f8",         "fw190g3",        "fw190g3r1"};

std::array<AirframeRow, kAirframeRows> buildAirframes() {
    std::array<AirframeRow, kAirframeRows> t{};
    for (uint32_t i = 0; i < kAirframeRows; ++i) {
        t[i].index = i;
        t[i].modelName = kAirframeModels[i];
        if (i != 0) {
            t[i].nameText = kAirframeNameTexts + i;
            // Every airframe but the A-36, P-40 and P-47 names its variant apart.
            if (i != 2 && i != 3 && i != 5) t[i].variantText = kAirframeVariantTexts + i;
        }
        // The fighter-bombers answer sooner than the light bomber (row 1).
        t[i].baseResponse = i == 1 ? 300 : 240;
        t[i].purpose = i == 1 ? 1 : 0;
    }
    return t;
}

// Loads by airframe for the rows the data leaves to us: fighters with their
// guns and one or two bombs or rockets.
std::array<AircraftTypeRow, kAircraftTypeRows> buildAircraftTypes() {
    std::array<AircraftTypeRow, kAircraftTypeRows> t{};
    for (uint32_t i = 1; i < kAircraftTypeRows; ++i) {
        AircraftTypeRow& r = t[i];
        r.index = i;
        r.id = kAircraftIds[i];
        // Airframes are dealt out in turn, skipping the blank row: type 20 gets airframe 20 and
        // type 21 starts again at 1.
        r.airframe = (i - 1) % (kAirframeRows - 1) + 1;
        r.sizeClass = r.airframe == 1 ? 42 : 40 + (i % 2);
        r.loads[0] = {r.airframe >= 12 ? 8u : 2u, 1200, 0};
        if (i % 3 == 1) r.loads[1] = {20, 2, 0};
        else if (i % 3 == 2) r.loads[1] = {25, 8, 0};
    }
    t[1].airframe = 1;
    t[1].sizeClass = 40;
    // Assigning the whole array also clears the second load the loop gave this row. Row 2 is then
    // copied from it and needs its own index and id put back.
    t[1].loads = {AircraftLoad{5, 2100, 0}};
    t[2] = t[1];
    t[2].index = 2;
    t[2].id = kAircraftIds[2];
    t[2].loads[1] = {20, 2, 0};
    t[16].airframe = 6;
    t[16].loads = {AircraftLoad{4, 1120, 3}, AircraftLoad{3, 140, 0}, AircraftLoad{20, 2, 0}};
    t[22].airframe = 8;
    t[22].loads = {AircraftLoad{13, 120, 0}, AircraftLoad{1, 1400, 0}};
    t[41].airframe = 15;
    t[41].loads = {AircraftLoad{10, 220, 10}, AircraftLoad{2, 2000, 0}, AircraftLoad{21, 1, 0}};
    return t;
}

}  // namespace

const std::array<AircraftTypeRow, kAircraftTypeRows> aircraftTypeTable = buildAircraftTypes();
const std::array<AirframeRow, kAirframeRows> airframeTable = buildAirframes();

const AircraftTypeRow& aircraftTypeRow(uint32_t row) { return aircraftTypeTable[row < kAircraftTypeRows ? row : 0]; }
uint32_t aircraftIdByRow(uint32_t row) { return aircraftTypeRow(row).id; }

uint32_t aircraftTypeIndexById(uint32_t id) {
    // The search skips the blank row, so id 0 ends at row 1 too.
    for (uint32_t r = 1; r < kAircraftTypeRows; ++r)
        if (aircraftTypeTable[r].id == id) return r;
    return 1;
}

const AirframeRow& airframeRow(uint32_t row) { return airframeTable[row < kAirframeRows ? row : 0]; }

uint32_t passLimit(uint32_t rateSetting) {
    constexpr std::array<uint32_t, 7> kLimits = {4, 3, 5, 5, 5, 5, 3};  // settings 2..8
    // The lower bound keeps the unsigned subtraction from wrapping: setting 3 reads entry 1, a
    // limit of 3, while 0 or 9 gives 5.
    return rateSetting >= 2 && rateSetting <= 8 ? kLimits[rateSetting - 2] : 5;
}

uint32_t passesAllowed(AirTargetKind target, uint32_t rateSetting) {
    const uint32_t l = passLimit(rateSetting);
    switch (target) {
        // The smallest limit is 3, so this stays at 2 or more. Setting 2 (limit 4) allows 3 passes
        // at a point and 8 at an area.
        case AirTargetKind::Point: return l - 1;
        case AirTargetKind::AreaOrLine: return 2 * l;
        default: return l;
    }
}

float groundFireHitChance(float weaponHitChance, uint32_t turretFlag) {
    // A weapon chance of 0.5 becomes 0.0075 with turret flag 2 and 0.06 with any other flag.
    return weaponHitChance * 0.015f * (turretFlag == 2 ? 1.0f : 8.0f);
}

GroundFireOutcome groundFireOutcome(float hitChance, uint32_t turretFlag, float hitDraw, float crashDraw,
                                    float passesDraw) {
    // The comparison is strict, so a chance of zero misses even on a draw of 0.
    if (!(hitChance > hitDraw)) return GroundFireOutcome::Miss;
    if (crashDraw < (turretFlag == 2 ? 0.5f : 0.08f)) return GroundFireOutcome::ShotDown;
    return passesDraw < 0.33f ? GroundFireOutcome::DamagedNoMorePasses : GroundFireOutcome::Damaged;
}
