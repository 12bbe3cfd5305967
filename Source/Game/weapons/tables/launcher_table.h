// The launcher table: shoulder-fired rocket launchers, the spring-fired
// projector, the disposable recoilless launchers and one crew-served
// recoilless gun; and the dated weights by which the two generic disposable
// launcher types of the kit tables resolve to a row.
#pragma once

#include <array>
#include <cstdint>

#include "weapons/tables/date_schedule.h"
#include "weapons/tables/weapon_table.h"

constexpr uint32_t kLauncherRows = 10;  // row 0 empty
constexpr uint32_t kLauncherAmmunitionEntries = 24;

struct LauncherRow {
    uint32_t rowNumber = 0;
    uint32_t launcherId = 0;
    uint32_t moduleCode = 0;
    uint32_t nameNumber = 0;
    uint32_t extraNameNumber = 0;
    uint32_t longNameNumber = 0;
    float minimumRange = 0.0f;
    float maximumRange = 0.0f;
    float weightKg = 0.0f;
    uint32_t rateOfFire = 0;  // rounds per minute; 0 single-shot (disposable)
    uint8_t reusable = 0;
    uint32_t weaponClass = 0;
    uint32_t firingPositionCode = 0;  // 3 shoulder, 4 disposable, 0 the crew-served gun
    uint32_t visionDevice = 70;
    float dispersion = 0.0f;
    float windSensitivity = 0.0f;
    uint32_t fireSound = 0;
    float aimTimeFactor = 1.0f;
    uint8_t mayFireLying = 0;
    uint8_t needsSupport = 0;
    uint8_t mayFireStanding = 0;
    uint32_t backBlastClass = 0;  // 0 none, 1 bazookas and disposables, 2 heavy shoulder, 3 the gun
    uint32_t turretFlag = 0;
    std::array<AmmunitionEntry, kLauncherAmmunitionEntries> ammunitionList{};
    uint32_t tallyCategory = 0;
    uint32_t model = 0;
    uint8_t crewServed = 0;
    std::array<uint32_t, 2> requiredParts{};
    uint32_t setupCode = 0;
    uint32_t unsetHandlingCode = 0;
    uint32_t crewLayout = 0;
    uint32_t setupTimeS = 0;
    DateSchedule availability;
};

// Row `row`, or the empty row 0 outside the table.
const LauncherRow& launcherTableRow(uint32_t row);
// The row whose id is id over rows 0..9; row 1 when none has it.
uint32_t launcherRowById(uint32_t id);
// The index of the type in the row's list, -1 when absent (the list ends at the first 0).
int32_t launcherAmmunitionIndex(uint32_t row, uint32_t ammunitionType);

// Generic launcher types resolved by date.
constexpr uint32_t kGenericDisposableLauncher = 11;
constexpr uint32_t kGenericCertainLauncher = 12;
// Date index k = 12 year + month - 23322, valid for 3..22.
constexpr int32_t kLauncherDateFirst = 3;
constexpr int32_t kLauncherDateLast = 22;
int32_t launcherDateIndex(int32_t month, int32_t year);
// The chance value (divide by 4.4 for the chance) and the weights of rows 5..8.
struct LauncherDateRow {
    float chanceValue;
    std::array<float, 4> weights;
};
const LauncherDateRow& launcherDateRow(int32_t k);  // k in 3..22
