/*
 * Holds the fixed table that gives each soldier state its entry action, behaviour, flags, group,
 * route and hold values, with small lookups from speed class to movement kind and from a pair of
 * postures to a transition pose. Flags are written as letters in the rows and folded into bits by
 * one helper, and states sharing behaviour 44 go through a shorter builder. Rows are fetched by
 * state number, and Soldier::onStateChanged switches on the entry action found there.
 */
#include "soldiers/states/soldier_states.h"

namespace {

// Sets one bit per letter, so order and repeats do not matter: "BAG" gives kStateOwnSpot,
// kStateAiming and kStateGuides. A letter without a case is skipped with no error, so a new flag
// needs its case here as well.
constexpr uint32_t stateFlagsOf(const char* letters) {
    uint32_t f = 0;
    for (const char* c = letters; *c; ++c) {
        switch (*c) {
            case 'M': f |= kStateMoving; break;
            case 'W': f |= kStateWaitsForRoute; break;
            case 'B': f |= kStateOwnSpot; break;
            case 'P': f |= kStateP; break;
            case 'U': f |= kStateWeaponInUse; break;
            case 'A': f |= kStateAiming; break;
            case 'G': f |= kStateGuides; break;
            case 'N': f |= kStateBinoculars; break;
            case 'F': f |= kStateMayFlee; break;
            case 'R': f |= kStateR; break;
            case 'T': f |= kStateTransition; break;
            case 'S': f |= kStateSeatedAtStation; break;
            case 'V': f |= kStateInVehicle; break;
            case 'X': f |= kStateX; break;
            case 'Y': f |= kStateY; break;
            default: break;
        }
    }
    return f;
}

// Riding states share one behaviour and differ in flags and group.
constexpr SoldierStateRow ridingState(uint32_t index, const char* flags, int32_t group) {
    // Entry action, route and hold are fixed at 0; a state that needs another value there, or
    // another behaviour, has to use ROW, as 87 and 89 do among the riding rows.
    return {index, 0, 44, stateFlagsOf(flags), group, 0, 0};
}

}  // namespace

#define ROW(i, entry, behaviour, flags, group, route, hold) {i, entry, behaviour, stateFlagsOf(flags), group, route, hold}

// Rows must stand in state order without gaps, since the lookup goes by position and does not
// compare the index written in the row. Row 22, for example, has entry action 8, behaviour 17,
// group 10 and hold 1.
const SoldierStateRow soldierStateTable[kSoldierStateCount] = {
    ROW(0, 0, 0, "", 0, 0, 0),
    ROW(1, 2, 0, "N", 0, 0, 0),
    ROW(2, 0, 43, "", 0, 0, 0),
    ROW(3, 0, 1, "F", 1, 0, 0),
    ROW(4, 11, 2, "F", 2, 0, 0),
    ROW(5, 0, 4, "W", 3, 1, 0),
    ROW(6, 3, 5, "W", 3, 3, 0),
    ROW(7, 3, 4, "W", 3, 2, 0),
    ROW(8, 0, 6, "W", 3, 4, 0),
    ROW(9, 4, 7, "", 4, 0, 0),
    ROW(10, 5, 8, "B", 4, 0, 0),
    ROW(11, 0, 9, "B", 4, 0, 0),
    ROW(12, 0, 10, "", 5, 0, 0),
    ROW(13, 6, 11, "M", 5, 0, 0),
    ROW(14, 7, 12, "M", 5, 0, 0),
    ROW(15, 0, 1, "", 6, 0, 0),
    ROW(16, 1, 3, "P", 6, 0, 0),
    ROW(17, 1, 3, "P", 6, 0, 0),
    ROW(18, 0, 13, "BA", 7, 0, 0),
    ROW(19, 0, 14, "BA", 7, 0, 0),
    ROW(20, 0, 15, "BA", 8, 0, 0),
    ROW(21, 0, 16, "BAG", 9, 0, 0),
    ROW(22, 8, 17, "BU", 10, 0, 1),
    ROW(23, 0, 18, "BU", 10, 0, 2),
    ROW(24, 0, 43, "BU", 10, 0, 1),
    ROW(25, 0, 19, "BU", 10, 0, 0),
    ROW(26, 0, 20, "BU", 10, 0, 0),
    ROW(27, 0, 21, "BUR", 10, 0, 3),
    ROW(28, 0, 22, "BU", 10, 0, 0),
    ROW(29, 0, 43, "BU", 10, 0, 0),
    ROW(30, 0, 23, "BU", 10, 0, 0),
    ROW(31, 0, 24, "BU", 10, 0, 0),
    ROW(32, 0, 25, "BU", 10, 0, 2),
    ROW(33, 0, 26, "BU", 10, 0, 2),
    ROW(34, 0, 43, "BU", 10, 0, 2),
    ROW(35, 0, 28, "B", 11, 0, 0),
    ROW(36, 0, 29, "B", 11, 0, 0),
    ROW(37, 0, 30, "B", 11, 0, 0),
    ROW(38, 0, 43, "B", 11, 0, 0),
    ROW(39, 10, 31, "BT", 5, 0, 0),
    ROW(40, 0, 32, "B", 12, 0, 0),
    ROW(41, 0, 33, "B", 13, 0, 0),
    ROW(42, 9, 34, "B", 14, 0, 0),
    ROW(43, 0, 35, "B", 15, 0, 0),
    ROW(44, 1, 36, "B", 16, 0, 0),
    ROW(45, 0, 37, "B", 4, 0, 0),
    ROW(46, 0, 38, "B", 10, 0, 4),
    ROW(47, 0, 39, "BA", 8, 0, 0),
    ROW(48, 0, 40, "B", 6, 0, 0),
    ROW(49, 0, 41, "B", 6, 0, 0),
    ROW(50, 0, 42, "B", 6, 0, 0),
    ridingState(51, "", 6),
    ridingState(52, "NV", 0),
    ridingState(53, "S", 17),
    ridingState(54, "", 17),
    ridingState(55, "", 17),
    ridingState(56, "", 17),
    ridingState(57, "", 18),
    ridingState(58, "", 18),
    ridingState(59, "", 18),
    ridingState(60, "AS", 7),
    ridingState(61, "A", 19),
    ridingState(62, "AS", 8),
    ridingState(63, "AG", 9),
    ridingState(64, "AS", 8),
    ridingState(65, "S", 6),
    ridingState(66, "S", 10),
    ridingState(67, "S", 8),
    ridingState(68, "AS", 7),
    ridingState(69, "A", 8),
    ridingState(70, "S", 10),
    ridingState(71, "S", 10),
    ridingState(72, "S", 10),
    ridingState(73, "", 5),
    ridingState(74, "V", 21),
    ridingState(75, "V", 21),
    ridingState(76, "S", 4),
    ridingState(77, "S", 4),
    ridingState(78, "", 5),
    ridingState(79, "MV", 21),
    ridingState(80, "MV", 21),
    ridingState(81, "MVX", 21),
    ridingState(82, "MVY", 20),
    ridingState(83, "SVY", 20),
    ridingState(84, "S", 17),
    ridingState(85, "S", 17),
    ridingState(86, "MV", 21),
    ROW(87, 0, 27, "BU", 10, 0, 0),
    ridingState(88, "S", 10),
    ROW(89, 12, 45, "B", 10, 0, 0),
    ROW(90, 0, 47, "BN", 22, 0, 0),
    ROW(91, 0, 48, "BN", 21, 0, 0),
    ROW(92, 0, 49, "B", 5, 0, 0),
    ROW(93, 0, 32, "B", 22, 0, 0),
    ROW(94, 13, 50, "BU", 10, 0, 0),
    ROW(95, 0, 51, "BU", 10, 0, 4),
    ROW(96, 0, 52, "BU", 10, 0, 0),
    ridingState(97, "AS", 7),
    ROW(98, 0, 46, "B", 10, 0, 0),
    ridingState(99, "AG", 9),
};

#undef ROW

// A number outside the table, such as -1, gets row 0, which has no flags and entry action 0, so
// the returned reference refers to a real row whatever the input.
const SoldierStateRow& soldierStateRow(int32_t state) {
    return state >= 0 && uint32_t(state) < kSoldierStateCount ? soldierStateTable[state] : soldierStateTable[0];
}

// Classes 2, 3 and 4 become 1, 2 and 3; the rest, including the 5, 6 and 7 that speedClass can
// return, become 0.
uint32_t movementKindOfSpeedClass(uint32_t speedClass) {
    switch (speedClass) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        default: return 0;
    }
}

// The target comes first and the start second: from 0 to 1 is 7, from 2 to 1 is 12. A target other
// than 0 or 1 is handled as posture 2. Equal postures are not told apart, so 1 to 1 also gives 12;
// setState enters the transition only when the posture has changed.
uint32_t postureTransitionPose(uint32_t to, uint32_t from) {
    switch (to) {
        case 1: return from == 0 ? 7 : 12;
        case 0: return from == 1 ? 9 : 11;
        default: return from == 0 ? 8 : 10;
    }
}
