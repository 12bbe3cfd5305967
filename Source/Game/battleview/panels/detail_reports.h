// The rules of the team detail panel's statistics and reports: condition
// levels of damage, the five-step ratings of a vehicle's figures and of a
// weapon's weight, the rounds as a report shows them, the weapon's range line,
// and the order and length of the ammunition and damage reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Condition level of a damage fraction (0 intact, 1 destroyed): 0 destroyed .. 4 intact.
uint32_t conditionLevelOfDamage(float damage);
// "def poor" .. "def excellent" for 0..4.
const char* conditionImageName(uint32_t level);

// Ratings 0 (worst) .. 5 (best) of a vehicle type's figures.
int32_t speedRating(float maximumSpeed);
int32_t powerRating(float powerPerWeight);
int32_t groundPressureRating(float terrainLoad);
int32_t turningRating(float turnRadius, float steering);
// A weapon's weight rating: a weapon men carry 5 below 15 kg, 4 below 40, else
// 3; a heavy one 2 below 600 kg, 1 below 2500, else 0.
int32_t weaponWeightRating(float kilograms, bool portable);
// The headquarters' strength rating: the soldiers in action of the
// formation's strength; a strength of 0 or less rates 0.
int32_t strengthRating(int32_t inAction, int32_t strength);

// Rounds up to 999 as the number, above as ">" + thousands + thousandsText.
std::string reportRoundsText(int32_t rounds, const std::string& thousandsText);
// The range line of a weapon: label + ":" + the figure, or nothing when the
// weapon has no minimum and reaches beyond 4000 m.
std::optional<std::string> weaponRangeText(float minimumRange, float maximumRange, const std::string& label,
                                           const std::string& unitText);
// A set-up or pack-up time: up to 59 s as seconds, longer as minutes with one decimal.
std::string detailTimeText(int32_t seconds, const std::string& secondsText, const std::string& minutesText);

struct AmmunitionReportEntry {
    uint32_t type = 0;
    int32_t rounds = 0;
    uint32_t source = 0;  // 0 ready, 1 carried, 2 campaign reserve
    float calibre = 0.0f;
    uint32_t projectileKind = 0;
};
// Sorted by source, calibre (largest first), projectile kind and type; the first nine.
void sortAmmunitionReport(std::vector<AmmunitionReportEntry>& entries);

struct DamageReportEntry {
    std::string name;
    uint32_t systemCode = 0;  // 9999 the mobility line
    uint32_t level = 0;
    bool greyed = false;
};
// Worst first, then by system code and name; the first nine.
void sortDamageReport(std::vector<DamageReportEntry>& entries);

constexpr size_t kReportRows = 9;

// The protection report's four threats, in its rows' order: guided missiles,
// large shells, small shells and bullets; and its four columns: front, side,
// rear and top.
constexpr int32_t kProtectionThreats = 4, kProtectionFaces = 4;
// What a threat of the row pierces (mm) and the calibre it is judged with.
struct ProtectionThreat {
    float penetrationMm;
    float calibreMm;
};
extern const ProtectionThreat protectionThreats[kProtectionThreats];
// The condition level (0 poor .. 4 excellent) of armour against a threat:
// armour that stops the threat's penetration is excellent; each quarter short
// of it is a level lower; no armour is poor.
uint32_t protectionLevel(float armourMm, float penetrationMm);
