/*
 * Holds the two tables behind movement orders and the lookups into them. An order kind leads to
 * its row, the row names a speed class, and that class leads to a row of limits and speeds. Both
 * row lookups fall back to row 0 for numbers outside their table.
 */
#include "units/orders/order_kinds.h"

// Rows are found by position, so each id must equal its index. Pairs point at each other: kind 1
// names 2 for a vehicle destination, and 2 names 1.
const OrderKindRow orderKindTable[kOrderKindCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 6, 1, 0, 0, 0, 0, 2, 1},  {2, 6, 1, 0, 0, 1, 1, 1, 1},
    {3, 5, 1, 0, 0, 0, 0, 4, 2},  {4, 5, 1, 0, 0, 1, 1, 3, 2},  {5, 4, 1, 0, 0, 0, 0, 6, 3},
    {6, 4, 1, 0, 0, 1, 1, 5, 3},  {7, 2, 1, 0, 0, 0, 0, 8, 4},  {8, 2, 1, 0, 0, 1, 1, 7, 4},
    {9, 3, 1, 0, 0, 0, 0, 0, 5},  {10, 7, 1, 0, 0, 0, 0, 0, 6}, {11, 8, 1, 0, 0, 0, 0, 0, 7},
    {12, 6, 1, 0, 0, 0, 0, 0, 8}, {13, 2, 1, 0, 1, 0, 0, 0, 9}, {14, 2, 1, 0, 2, 0, 0, 0, 10},
    {15, 9, 1, 0, 0, 0, 0, 0, 11}, {16, 1, 1, 0, 0, 1, 0, 0, 3}, {17, 1, 1, 0, 0, 0, 0, 0, 3},
    {18, 0, 0, 0, 0, 0, 0, 0, 3}, {19, 0, 0, 0, 0, 0, 0, 0, 3}, {20, 0, 0, 0, 0, 0, 0, 0, 3},
    {21, 0, 0, 1, 0, 0, 0, 0, 3}, {22, 0, 0, 1, 0, 0, 0, 0, 3}, {23, 1, 0, 0, 0, 0, 0, 0, 3},
    {24, 0, 0, 0, 0, 0, 0, 0, 3}, {25, 0, 0, 1, 0, 0, 0, 0, 3},
};

const OrderKindRow& orderKindRow(uint32_t kind) {
    return orderKindTable[isKnownOrderKind(kind) ? kind : 0];
}

// The steps run in version order, the second working on the first one's result. Kind 14 from
// version 131 becomes 15, then 16; from version 140 it stays 14. The result is not range-checked:
// 25 from version 131 gives 27, beyond the table.
uint32_t renumberOrderKind(uint32_t storedKind, uint32_t dataVersion) {
    uint32_t kind = storedKind;
    if (dataVersion < 132 && kind > 13) ++kind;
    if (dataVersion < 148 && kind >= 15) ++kind;
    return kind;
}

// Table order settles ties: class 2 gives 7 for a plain destination, though 13 and 14 share it,
// and 8 for a vehicle. Class 1 with a vehicle has no match and gives 5.
uint32_t orderKindWithSpeedClass(uint32_t speedClass, bool vehicleDestination) {
    for (const OrderKindRow& row : orderKindTable) {
        const bool boardingKind = row.id == 2 || row.id == 4 || row.id == 6 || row.id == 8;
        if (row.speedClass == speedClass && boardingKind == vehicleDestination) return row.id;
    }
    return 5;
}

const SpeedClassRow speedClassTable[kSpeedClassCount] = {
    {0, 5, 0, 9999, 0, 0, 0.4f, 1, 9999, 0, 14, 0, {0, 0, 1}, 2, 1, {0, 1, 0}, 0, 0.15f, 6, 7, 0},
    {1, 5, 0, 9999, 0, 0, 0.4f, 1.6f, 9999, 0, 14, 0, {0, 0, 1}, 0, 0, {0, 0, 0}, 0, 0.75f, 1, 1, 0},
    {2, 5, 2, 9999, 2, 0, 0.3f, 1.2f, 1.565f, 0.447f, 13, 1, {1, 0, 1}, 2, 1, {1, 0, 0}, 3, 0.4f, 0, 3, 0},
    {3, 3, 11, 9999, 3, 0, 0.45f, 1.4f, 4.47f, 1.118f, 13, 1, {1, 0, 1}, 1, 0, {1, 0, 0}, 1, 0.3f, 2, 2, 436},
    {4, 5, 4, 2, 5, 1, 0.4f, 1.3f, 4.47f, 1.118f, 13, 1, {1, 0, 1}, 2, 1, {0, 1, 0}, 0, 0.4f, 4, 3, 419},
    {5, 4, 4, 25, 6, 0, 0.3f, 1.6f, 8.941f, 2.682f, 14, 0, {1, 0, 1}, 0, 0, {0, 0, 0}, 2, 0.75f, 1, 1, 402},
    {6, 2, 5, 9999, 6, 0, 0.25f, 1.7f, 9999, 3.576f, 15, 0, {0, 0, 0}, 0, 0, {0, 0, 0}, 5, 1, 0, 0, 385},
    {7, 3, 4, 9999, 7, 0, 0.3f, 1.4f, 9999, 1.341f, 15, 0, {0, 1, 1}, 0, 0, {1, 0, 0}, 4, 1, 0, 0, 368},
    {8, 5, 8, 9999, 8, 0, 0.35f, 1.3f, 3.576f, 1.341f, 14, 0, {0, 0, 0}, 0, 0, {0, 0, 0}, 0, 0.75f, 1, 1, 0},
    {9, 5, 9, 9999, 9, 0, 0.4f, 1.3f, 4.47f, 1.118f, 13, 0, {0, 0, 1}, 2, 1, {0, 1, 0}, 0, 0.4f, 4, 3, 419},
};

const SpeedClassRow& speedClassRow(uint32_t speedClass) {
    return speedClass < kSpeedClassCount ? speedClassTable[speedClass] : speedClassTable[0];
}
