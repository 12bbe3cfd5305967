/*
 * Holds the launcher rows and the monthly weights for the generic disposable launchers, and
 * answers lookups into both. Each row is written as one positional list of figures, which
 * makeLauncherRow copies into a LauncherRow, and the finished array is built on the first lookup.
 * An id goes through launcherRowById to a row number, which launcherTableRow turns into a
 * reference and launcherAmmunitionIndex searches for a round. For the dated weights a caller turns
 * month and year into an index with launcherDateIndex and hands it to launcherDateRow.
 */
#include "weapons/tables/launcher_table.h"

#include <cstddef>

namespace {

// The brace lists below fill these members by position. Moving or inserting one shifts the later
// values onto other fields, often without a compile error because neighbours share a type.
struct LauncherFigures {
    uint32_t launcherId, moduleCode, nameNumber, extraNameNumber, longNameNumber;
    float maximumRange, weightKg;
    uint32_t rateOfFire;
    uint8_t reusable;
    uint32_t weaponClass, firingPositionCode;
    float dispersion, windSensitivity;
    uint32_t fireSound;
    float aimTimeFactor;
    uint8_t mayFireLying, needsSupport, mayFireStanding;
    uint32_t backBlastClass;
    std::array<AmmunitionEntry, 3> rounds;
    uint32_t tallyCategory, model;
};

constexpr float kShoulderWind = -0.00046467764f;
constexpr float kDisposableWind = -0.0006970164f;

// Fields that LauncherFigures lacks keep their defaults, such as visionDevice 70 and an
// availability without entries, which rates 7 at every date.
LauncherRow makeLauncherRow(uint32_t number, const LauncherFigures& f) {
    LauncherRow r;
    r.rowNumber = number;
    r.launcherId = f.launcherId;
    r.moduleCode = f.moduleCode;
    r.nameNumber = f.nameNumber;
    r.extraNameNumber = f.extraNameNumber;
    r.longNameNumber = f.longNameNumber;
    r.maximumRange = f.maximumRange;
    r.weightKg = f.weightKg;
    r.rateOfFire = f.rateOfFire;
    r.reusable = f.reusable;
    r.weaponClass = f.weaponClass;
    r.firingPositionCode = f.firingPositionCode;
    r.dispersion = f.dispersion;
    r.windSensitivity = f.windSensitivity;
    r.fireSound = f.fireSound;
    r.aimTimeFactor = f.aimTimeFactor;
    r.mayFireLying = f.mayFireLying;
    r.needsSupport = f.needsSupport;
    r.mayFireStanding = f.mayFireStanding;
    r.backBlastClass = f.backBlastClass;
    // Writes the first 3 of the 24 entries. Entries a brace list omits are zero, and type 0 ends
    // the list, so row 1 reads as a list of one round.
    for (std::size_t i = 0; i < f.rounds.size(); ++i) r.ammunitionList[i] = f.rounds[i];
    r.tallyCategory = f.tallyCategory;
    r.model = f.model;
    return r;
}

// The array is built once, on the first call, so references into it stay valid. Row 0 is left at
// its defaults because out-of-range lookups answer with it.
const std::array<LauncherRow, kLauncherRows>& launcherRows() {
    static const std::array<LauncherRow, kLauncherRows> rows = [] {
        std::array<LauncherRow, kLauncherRows> t{};
        t[1] = makeLauncherRow(1, {34, 0, 1359, 492, 1278, 175, 5.783303f, 5, 1, 24, 3, 0.017583402f, kShoulderWind,
                                   60, 1.0f, 1, 0, 1, 1, {{{469, 82.9056f, 0}}}, 5, 223});
        t[2] = makeLauncherRow(2, {21, 0, 1427, 492, 1278, 175, 6.486371f, 5, 1, 24, 3, 0.015984911f, kShoulderWind,
                                   60, 1.0f, 1, 0, 1, 1, {{{470, 82.9056f, 0}}}, 5, 224});
        t[3] = makeLauncherRow(3, {43, 18, 1912, 0, 1278, 160, 14.4f, 4, 1, 24, 3, 0.015984911f, kShoulderWind, 62,
                                   1.2f, 1, 1, 1, 0, {{{471, 76.0f, 0}}}, 6, 226});
        t[4] = makeLauncherRow(4, {44, 18, 1306, 0, 2011, 6800, 145.0f, 8, 1, 18, 0, 0.0069701644f, kShoulderWind, 55,
                                   1.0f, 0, 0, 0, 3, {{{205, 350.0f, 0}, {220, 392.0f, 0}, {213, 322.0f, 0}}}, 0, 315});
        // These fields are not among the figures, so they are set after the copy; the other rows
        // leave them at 0.
        t[4].crewServed = 1;
        t[4].setupCode = 3;
        t[4].unsetHandlingCode = 3;
        t[4].crewLayout = 7;
        t[4].setupTimeS = 50;
        // Rows 5 to 8 are tied by position to the four weights of a LauncherDateRow, so reordering
        // them means reordering the weights.
        t[5] = makeLauncherRow(5, {24, 0, 1882, 0, 1278, 35, 2.52f, 0, 0, 22, 4, 0.092935525f, kDisposableWind, 61,
                                   1.0f, 0, 0, 0, 1, {{{473, 30.0f, 0}}}, 0, 232});
        t[6] = makeLauncherRow(6, {28, 0, 1881, 0, 1278, 40, 2.32f, 0, 0, 22, 4, 0.027880657f, kDisposableWind, 61,
                                   1.0f, 0, 0, 0, 1, {{{474, 30.0f, 0}}}, 0, 233});
        t[7] = makeLauncherRow(7, {29, 0, 1883, 0, 1278, 75, 3.2f, 0, 0, 23, 4, 0.027880657f, kDisposableWind, 61,
                                   1.0f, 0, 0, 0, 1, {{{475, 45.0f, 0}}}, 0, 234});
        t[8] = makeLauncherRow(8, {30, 0, 1884, 0, 1278, 100, 3.9f, 0, 0, 23, 4, 0.027880657f, kDisposableWind, 61,
                                   1.0f, 0, 0, 0, 1, {{{476, 60.0f, 0}}}, 0, 235});
        t[9] = makeLauncherRow(9, {23, 0, 2116, 1889, 1278, 200, 11.0f, 4, 1, 24, 3, 0.015984911f, kShoulderWind, 60,
                                   1.0f, 1, 0, 0, 2, {{{472, 105.0f, 0}}}, 7, 228});
        return t;
    }();
    return rows;
}

// One entry a month, 20 in all, from k = 3 (September 1943) to k = 22 (April 1945). Row 7 has
// weight 0 until k = 14 (August 1944) and row 8 until k = 15.
const std::array<LauncherDateRow, kLauncherDateLast - kLauncherDateFirst + 1> kLauncherDateRows = {{
    {0.05f, {35.21f, 64.79f, 0.0f, 0.0f}},        {0.1f, {33.68f, 66.32f, 0.0f, 0.0f}},
    {0.25f, {33.4f, 66.6f, 0.0f, 0.0f}},          {0.579424f, {33.35f, 66.65f, 0.0f, 0.0f}},
    {0.6620326f, {33.34f, 66.66f, 0.0f, 0.0f}},   {0.7438925f, {33.33f, 66.67f, 0.0f, 0.0f}},
    {0.8252281f, {33.33f, 66.67f, 0.0f, 0.0f}},   {0.8454946f, {33.33f, 66.67f, 0.0f, 0.0f}},
    {0.8505572f, {33.33f, 66.67f, 0.0f, 0.0f}},   {0.8518226f, {33.33f, 66.67f, 0.0f, 0.0f}},
    {0.852139f, {33.33f, 66.67f, 0.0f, 0.0f}},    {0.852218f, {30.33f, 62.67f, 6.0f, 0.0f}},
    {1.0134062f, {17.36f, 13.89f, 62.5f, 6.25f}}, {1.3022448f, {7.33f, 2.67f, 76.0f, 14.0f}},
    {2.5850334f, {2.83f, 0.32f, 75.32f, 21.53f}}, {3.9999995f, {1.68f, 0.05f, 75.73f, 22.55f}},
    {3.958152f, {0.92f, 0.01f, 76.24f, 22.83f}},  {3.58267f, {0.81f, 0.0f, 76.31f, 22.88f}},
    {3.1020432f, {0.23f, 0.0f, 76.74f, 23.02f}},  {2.6105082f, {0.07f, 0.0f, 76.87f, 23.06f}},
}};

}  // namespace

const LauncherRow& launcherTableRow(uint32_t row) { return launcherRows()[row < kLauncherRows ? row : 0]; }

// The search includes row 0, so id 0 finds the empty row, while an unknown id falls back to row 1,
// a real launcher.
uint32_t launcherRowById(uint32_t id) {
    for (uint32_t row = 0; row < kLauncherRows; ++row)
        if (launcherRows()[row].launcherId == id) return row;
    return 1;
}

// Type 0 is never found, since it ends the loop. In row 4, type 213 gives 2.
int32_t launcherAmmunitionIndex(uint32_t row, uint32_t type) {
    const LauncherRow& r = launcherTableRow(row);
    for (uint32_t i = 0; i < kLauncherAmmunitionEntries && r.ammunitionList[i].ammunitionType != 0; ++i)
        if (r.ammunitionList[i].ammunitionType == type) return int32_t(i);
    return -1;
}

// With months counted from 1, December 1944 gives 12 * 1944 + 12 - 23322 = 18. The result is not
// limited here.
int32_t launcherDateIndex(int32_t month, int32_t year) { return 12 * year + month - 23322; }

// Clamps k to the ends of the table: k = 1 reads the entry for 3 and k = 30 the one for 22. Inside
// the range, k = 18 reads element 15.
const LauncherDateRow& launcherDateRow(int32_t k) {
    const int32_t i = k < kLauncherDateFirst ? 0 : k > kLauncherDateLast ? kLauncherDateLast - kLauncherDateFirst : k - kLauncherDateFirst;
    return kLauncherDateRows[std::size_t(i)];
}
