/*
 * Turns a soldier's experience level, motivation or role into the numbers and names that set how
 * he behaves. Two constant tables hold the data, and the functions after them are bounds-checked
 * lookups: soldierLevelValue guards the level table, and soldierLevelWhole and soldierShockFactor
 * both go through it. An index beyond a table is answered from row or column 0 and not with an
 * error, so the caller gets no sign that the input was bad.
 */
#include "soldiers/tables/soldier_tables.h"

// Columns 0..36 of each level; u32 columns hold whole numbers.
const SoldierLevelRow soldierLevelTable[kSoldierLevelCount] = {
    {{0.0f, 3.0f, 2.5f, 2.0f, 1.4f, 1.0f, 0.6f, 80000.0f, 10000.0f, 6000.0f, 0.8f, 1.2f, 0.4f, 0.9f, 1.5f, 0.8f, 0.5f, 2.0f, 3.0f, 1.7f, 1.33f, 10000.0f, 1.1f, 0.55f, 0.2f, 2.25f, 0.2f, 0.5f, 2.0f, 45.0f, 4.0f, 1.0f, 2.0f, 0.4f, 0.9f, 1.02f, 0.8f}},
    {{1.0f, 2.5f, 2.0f, 1.4f, 1.0f, 0.8f, 0.4f, 45000.0f, 7500.0f, 4000.0f, 0.9f, 1.1f, 0.7f, 0.95f, 1.2f, 0.6f, 0.4f, 1.4f, 2.0f, 1.35f, 1.15f, 7000.0f, 1.6f, 0.7f, 0.55f, 1.75f, 0.6f, 0.3f, 1.0f, 30.0f, 2.0f, 0.6f, 1.4f, 0.6f, 0.93f, 1.04f, 0.85f}},
    {{2.0f, 2.0f, 1.4f, 1.0f, 0.8f, 0.6f, 0.3f, 30000.0f, 5000.0f, 2750.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.4f, 0.3f, 1.0f, 1.0f, 1.0f, 1.0f, 5000.0f, 1.95f, 0.8f, 1.0f, 1.35f, 1.0f, 0.2f, 0.0f, 20.0f, 1.0f, 0.4f, 1.0f, 0.8f, 0.96f, 1.06f, 0.89f}},
    {{3.0f, 1.4f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 22000.0f, 4000.0f, 2250.0f, 1.1f, 0.9f, 1.2f, 1.05f, 0.9f, 0.3f, 0.25f, 0.85f, 0.8f, 0.85f, 0.85f, 4500.0f, 1.97f, 0.88f, 1.1f, 1.25f, 1.3f, 0.16f, -0.1f, 15.0f, 0.9f, 0.3f, 0.7f, 0.85f, 0.97f, 1.08f, 0.92f}},
    {{4.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 16000.0f, 3000.0f, 2000.0f, 1.2f, 0.8f, 1.35f, 1.1f, 0.8f, 0.25f, 0.2f, 0.7f, 0.6f, 0.7f, 0.75f, 4000.0f, 1.99f, 0.95f, 1.2f, 1.15f, 1.5f, 0.13f, -0.2f, 12.0f, 0.8f, 0.2f, 0.5f, 0.9f, 0.98f, 1.1f, 0.94f}},
    {{5.0f, 0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 0.2f, 12000.0f, 2000.0f, 1750.0f, 1.3f, 0.7f, 1.45f, 1.15f, 0.7f, 0.2f, 0.15f, 0.6f, 0.5f, 0.6f, 0.7f, 3500.0f, 1.99f, 1.0001f, 1.3f, 1.05f, 1.6f, 0.1f, -0.3f, 10.0f, 0.7f, 0.15f, 0.33f, 0.95f, 0.99f, 1.12f, 0.95f}},
};

// The role number is used directly as the subscript, so the rows must stay in order, with the
// first value equal to the position. Values follow the field order of SoldierRoleRow: row 23 has
// station kind 6 and then the flags 1, 0, 0, a driver but neither loader nor gunner. Rows 14, 15,
// 27 and 28 are the ones whose second link level is 4, and isObserverRole lists the same four by
// number, so both must change together.
const SoldierRoleRow soldierRoleTable[kSoldierRoleCount] = {
    {0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"", "", ""}, ""},
    {1, 2253, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"soldier", "", ""}, ""},
    {2, 738, 738, 4, 0.2f, 3, 3, 0, 0, 0, 0, 0, 0, 0, {"leader", "", ""}, "co"},
    {3, 838, 428, 3, 0.3f, 3, 3, 0, 0, 0, 0, 0, 0, 0, {"assistant leader", "", ""}, "xo"},
    {4, 38, 33, 3, 0.3f, 3, 3, 0, 0, 0, 0, 0, 0, 0, {"assistant leader", "", ""}, "xo"},
    {5, 1290, 1291, 2, 0.3f, 2, 2, 0, 0, 0, 0, 0, 0, 0, {"leader", "commander", ""}, ""},
    {6, 2463, 428, 1, 0.4f, 1, 1, 0, 0, 0, 0, 0, 0, 0, {"assistant leader", "", ""}, ""},
    {7, 1042, 1042, 0, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"machinegunner", "", ""}, ""},
    {8, 1738, 1042, 0, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"mortar gunner", "", ""}, ""},
    {9, 345, 345, 0, 0.2f, 0, 0, 0, 0, 1, 0, 0, 0, 0, {"antitank", "", ""}, ""},
    {10, 1623, 1623, 0, 0.1f, 0, 0, 0, 1, 0, 0, 0, 0, 0, {"marksman", "", ""}, ""},
    {11, 821, 0, 0, 0.6f, 0, 0, 1, 0, 0, 0, 0, 0, 0, {"engineer", "", ""}, ""},
    {12, 1921, 0, 0, 0.6f, 0, 0, 1, 0, 0, 0, 0, 0, 0, {"engineer", "", ""}, ""},
    {13, 2003, 0, 0, 0.6f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"radioman", "", ""}, ""},
    {14, 931, 1826, 0, 0.2f, 4, 4, 0, 0, 0, 0, 0, 0, 0, {"forward observer", "", ""}, ""},
    {15, 267, 1826, 0, 0.2f, 3, 4, 0, 0, 0, 0, 0, 0, 0, {"air controller", "", ""}, ""},
    {16, 738, 738, 4, 1.0f, 3, 3, 0, 0, 0, 4, 0, 0, 0, {"commander", "", ""}, "co"},
    {17, 738, 738, 2, 1.0f, 1, 1, 0, 0, 0, 4, 0, 0, 0, {"commander", "", ""}, ""},
    {18, 1042, 1042, 0, 1.0f, 0, 0, 0, 0, 0, 5, 0, 0, 1, {"gunner", "", ""}, ""},
    {19, 1042, 1042, 0, 1.0f, 0, 0, 0, 0, 0, 4, 0, 0, 1, {"gunner", "", ""}, ""},
    {20, 1042, 1042, 0, 1.0f, 0, 0, 0, 0, 0, 4, 0, 0, 1, {"machinegunner", "", ""}, ""},
    {21, 1341, 1341, 0, 1.0f, 0, 0, 0, 0, 0, 5, 0, 1, 0, {"loader", "", ""}, ""},
    {22, 1341, 1341, 0, 1.0f, 0, 0, 0, 0, 0, 4, 0, 1, 0, {"loader", "", ""}, ""},
    {23, 805, 805, 0, 1.0f, 0, 0, 0, 0, 0, 6, 1, 0, 0, {"driver", "", ""}, ""},
    {24, 429, 0, 0, 1.0f, 0, 0, 0, 0, 0, 3, 0, 0, 0, {"assistant driver", "radioman", "radiooperator"}, ""},
    {25, 2003, 0, 0, 1.0f, 0, 0, 0, 0, 0, 3, 0, 0, 0, {"radioman", "radiooperator", "assistant driver"}, ""},
    {26, 2253, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"extra", "", ""}, ""},
    {27, 1290, 0, 2, 1.0f, 4, 4, 0, 0, 0, 4, 0, 0, 0, {"leader", "commander", ""}, ""},
    {28, 1042, 0, 0, 1.0f, 4, 4, 0, 0, 0, 5, 0, 0, 1, {"gunner", "", ""}, ""},
    {29, 1042, 0, 0, 1.0f, 0, 0, 0, 0, 0, 2, 0, 0, 1, {"gunner", "soldier", ""}, ""},
    {30, 1042, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1, 0, 0, 1, {"gunner", "", ""}, ""},
    {31, 738, 0, 2, 1.0f, 1, 1, 0, 0, 0, 0, 0, 0, 0, {"commander", "", ""}, ""},
    {32, 738, 738, 2, 1.0f, 1, 1, 0, 0, 0, 5, 0, 0, 1, {"commander", "", ""}, ""},
    {33, 1042, 1042, 0, 1.0f, 0, 0, 0, 0, 0, 5, 0, 0, 1, {"loader", "", ""}, ""},
    {34, 2003, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, {"radioman", "radiooperator", "assistant driver"}, ""},
    {35, 1341, 0, 0, 1.0f, 0, 0, 0, 0, 0, 2, 0, 1, 0, {"loader", "soldier", ""}, ""},
    {36, 2003, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, {"radioman", "radiooperator", "soldier"}, ""},
};

float soldierLevelValue(uint32_t level, uint32_t column) {
    // Level and column are checked separately, so a bad level still reads the column asked for:
    // level 6, column 8 gives 10000 from level 0.
    if (level >= kSoldierLevelCount) level = 0;
    // Column 0 holds the level's own number, so a bad column at level 2 returns 2.0, which looks
    // like a real factor.
    if (column >= kSoldierLevelColumns) column = 0;
    return soldierLevelTable[level].columns[column];
}

// The cast drops the fraction, so this suits the whole-number columns: level 1, column 9 gives
// 4000, but column 10 at the same level would turn 0.9 into 0.
uint32_t soldierLevelWhole(uint32_t level, uint32_t column) { return uint32_t(soldierLevelValue(level, column)); }

float soldierShockFactor(uint32_t level, uint32_t motivation) {
    // Level 2 with motivation 3 reads column 4, which is 0.8. Motivation needs its own check
    // because 6 would still be a valid column after the shift: column 7, a time in milliseconds.
    // Such values count as motivation 0.
    return soldierLevelValue(level, kLevelShockMotivation0 + (motivation < 6 ? motivation : 0));
}

// Returns a reference into the constant table, so it stays valid for the whole run. Role 37 or
// above gets row 0, which has no names, no flags and an aid factor of 0.
const SoldierRoleRow& soldierRoleRow(uint32_t role) { return soldierRoleTable[role < kSoldierRoleCount ? role : 0]; }
