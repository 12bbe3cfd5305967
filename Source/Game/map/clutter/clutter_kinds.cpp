/*
 * Holds the fixed data that decides which plants and stones grow on each kind of ground, and the
 * rules for how far they show and how they shrink. A terrain's profile picks a row of weighted
 * kinds, a placement value picks one kind from that row, and the kind's number then indexes the
 * kind table for its size, width, range and sway. The profile rows are built from a compact list
 * on first use and stay constant afterwards, so the functions here keep no other state.
 */
#include "map/clutter/clutter_kinds.h"

#include <algorithm>

// Callers index this by kind number, so each entry's position must equal its first value. Kind 0
// means nothing grows and has range 0. Kinds may share a picture and differ in size and range, as
// the three rocks do.
const std::array<ClutterKind, kClutterKindCount> clutterKindTable = {{
    {0, "", 0, 0, 0, 0, 0, 0},
    {1, "doodad grass", 40, 0.27f, 0.33f, 1.86f, 1.0f, 0},
    {2, "doodad grass yellow", 40, 0.27f, 0.33f, 1.86f, 1.0f, 0},
    {3, "doodad tall grass", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {4, "doodad tall grass2", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {5, "doodad tall grass brown", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {6, "doodad tall grass yellow", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {7, "doodad tall grass yellow2", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {8, "doodad flower 1", 55, 0.25f, 0.35f, 0.15f, 0.1f, 0},
    {9, "doodad flower 2", 55, 0.35f, 0.5f, 0.22f, 0.7f, 0},
    {10, "doodad flower 3", 55, 0.3f, 0.4f, 0.17f, 0.9f, 0},
    {11, "doodad rock", 15, 0.03f, 0.12f, 0.16f, 0, 0},
    {12, "doodad rock", 25, 0.18f, 0.26f, 0.4f, 0, 1},
    {13, "doodad rock", 150, 0.28f, 0.38f, 0.51f, 0, 2},
    {14, "doodad brush", 500, 0.5f, 0.8f, 1.6f, 0.2f, 2},
    {15, "doodad brush2", 500, 0.5f, 0.8f, 1.6f, 0.2f, 2},
    {16, "doodad brush", 600, 0.9f, 1.3f, 3.0f, 0.25f, 3},
    {17, "doodad brush2", 600, 0.9f, 1.3f, 3.0f, 0.25f, 3},
    {18, "doodad grain", 300, 0.9f, 1.35f, 4.4f, 1.1f, 0},
    {19, "doodad marsh grass", 300, 0.95f, 1.3f, 4.4f, 1.1f, 0},
    {20, "doodad marsh reeds", 400, 2.0f, 3.0f, 1.2f, 1.3f, 0},
    {21, "doodad rubble", 400, 0.2f, 0.4f, 2.0f, 0, 3},
    {22, "doodad rubble", 400, 0.4f, 0.65f, 2.2f, 0, 3},
    {23, "doodad poppies", 300, 0.9f, 1.35f, 4.4f, 1.1f, 1},
    {24, "doodad clover", 40, 0.27f, 0.33f, 1.86f, 1.0f, 0},
    {25, "doodad flowers 1", 64, 0.5f, 0.7f, 2.0f, 1.2f, 0},
    {26, "doodad flowers 2", 64, 0.5f, 0.7f, 2.0f, 1.2f, 0},
    {27, "doodad flowers 3", 64, 0.5f, 0.7f, 2.0f, 1.2f, 0},
    {28, "doodad flowers 4", 64, 0.5f, 0.7f, 2.0f, 1.2f, 0},
    {29, "doodad tall grass weed 1", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {30, "doodad tall grass weed 2", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {31, "doodad tall grass weed 3", 80, 0.6f, 0.8f, 2.0f, 1.2f, 1},
    {32, "doodad xtall grass 1", 80, 1.0f, 1.3f, 2.2f, 1.4f, 1},
    {33, "doodad xtall grass 2", 80, 1.0f, 1.3f, 2.2f, 1.4f, 1},
    {34, "doodad xtall grass yellow 1", 80, 1.0f, 1.3f, 2.2f, 1.4f, 1},
    {35, "doodad xtall grass yellow 2", 80, 1.0f, 1.3f, 2.2f, 1.4f, 1},
    {36, "doodad crop1 short", 300, 0.6f, 1.05f, 4.4f, 0.9f, 0},
    {37, "doodad crop1 tall", 300, 0.9f, 1.35f, 4.4f, 1.1f, 0},
    {38, "doodad crop2 short", 300, 0.6f, 1.05f, 4.4f, 0.9f, 0},
    {39, "doodad crop2 tall", 300, 0.9f, 1.35f, 4.4f, 1.1f, 0},
    {40, "doodad crop3 short", 300, 0.6f, 1.05f, 4.4f, 0.9f, 0},
    {41, "doodad crop3 tall", 300, 0.9f, 1.35f, 4.4f, 1.1f, 0},
}};

// The flowers and rocks, 8 to 13, are left out and keep their full range at every point.
bool isShortRangeClutter(uint32_t kind) { return (kind >= 1 && kind <= 7) || (kind >= 14 && kind <= 41); }

// Leaves out the rocks (11 to 13) and rubble (21, 22), whose sway in the table is 0. The frame
// update keeps a record for the wind to bend only for kinds accepted here, so a new kind needs its
// number covered by these ranges too.
bool isSwayingClutter(uint32_t kind) {
    return (kind >= 1 && kind <= 10) || (kind >= 14 && kind <= 20) || (kind >= 23 && kind <= 41);
}

namespace {

// A profile row as written by hand, before its running sums are added.
struct PairList {
    uint32_t row;
    // Filled from the front. Unused places are zeroed, and their kind 0 ends the row for readers
    // that stop at it, so a gap would hide the pairs after it.
    std::array<std::pair<uint32_t, float>, 7> pairs;
};

// Rows 0, 9, 11, 12, 19, 20, 32 and 33 grow nothing.
const PairList kProfiles[] = {
    {1, {{{1, 0.5f}, {11, 0.005f}, {8, 0.0005f}, {9, 0.0015f}, {10, 0.0007f}}}},
    {2, {{{1, 0.5f}, {14, 0.007f}, {15, 0.007f}, {8, 0.0005f}, {9, 0.0015f}, {10, 0.0007f}}}},
    {3, {{{2, 0.5f}, {11, 0.005f}, {8, 0.0005f}, {9, 0.0015f}, {10, 0.0007f}}}},
    {4, {{{2, 0.5f}, {14, 0.007f}, {15, 0.007f}, {8, 0.0005f}, {9, 0.0015f}, {10, 0.0007f}}}},
    {5, {{{3, 0.2f}, {4, 0.2f}, {12, 0.001f}, {8, 0.003f}, {9, 0.003f}, {10, 0.003f}}}},
    {6, {{{3, 0.2f}, {4, 0.2f}, {14, 0.007f}, {15, 0.007f}, {8, 0.003f}, {9, 0.003f}, {10, 0.003f}}}},
    {7, {{{6, 0.2f}, {7, 0.2f}, {12, 0.001f}, {8, 0.002f}, {9, 0.002f}, {10, 0.002f}}}},
    {8, {{{6, 0.2f}, {7, 0.2f}, {14, 0.007f}, {15, 0.007f}, {8, 0.002f}, {9, 0.002f}, {10, 0.002f}}}},
    {10, {{{19, 0.03f}, {20, 0.013f}}}},
    {13, {{{11, 0.08f}, {12, 0.03f}}}},
    {14, {{{11, 0.075f}, {12, 0.025f}, {14, 0.007f}, {15, 0.007f}}}},
    {15, {{{14, 0.007f}, {15, 0.007f}, {12, 0.001f}}}},
    {16, {{{21, 0.04f}}}},
    {17, {{{22, 0.2f}}}},
    {18, {{{23, 0.12f}}}},
    {21, {{{29, 0.07f}, {30, 0.07f}, {31, 0.07f}, {12, 0.001f}, {5, 0.21f}}}},
    {22, {{{32, 0.2f}, {33, 0.2f}, {12, 0.001f}, {8, 0.003f}, {9, 0.003f}, {10, 0.003f}}}},
    {23, {{{36, 0.12f}}}},
    {24, {{{37, 0.12f}}}},
    {25, {{{38, 0.12f}}}},
    {26, {{{39, 0.12f}}}},
    {27, {{{40, 0.12f}}}},
    {28, {{{41, 0.12f}}}},
    {29, {{{14, 0.014f}, {15, 0.014f}, {16, 0.0035f}, {17, 0.0035f}, {8, 0.0002f}, {9, 0.0005f}, {10, 0.0003f}}}},
    {30, {{{14, 0.007f}, {15, 0.007f}, {16, 0.0315f}, {17, 0.0315f}, {8, 0.0002f}, {9, 0.0005f}, {10, 0.0003f}}}},
    {31, {{{11, 0.2f}, {12, 0.15f}, {13, 0.05f}}}},
};

}  // namespace

const std::array<ClutterProfile, kClutterProfileCount>& clutterProfileTable() {
    // The running sums are made once: a pair's cumulative weight decides
    // which kind a point's value falls into.
    static const std::array<ClutterProfile, kClutterProfileCount> table = [] {
        // Zeroed first, so a row without an entry in the list has kind 0 throughout and grows
        // nothing.
        std::array<ClutterProfile, kClutterProfileCount> t{};
        for (uint32_t r = 0; r < kClutterProfileCount; ++r) t[r].row = r;
        for (const PairList& p : kProfiles) {
            ClutterProfile& row = t[p.row];
            float sum = 0.0f;
            for (std::size_t k = 0; k < 7; ++k) {
                // Row 1 gives 0.5, 0.505, 0.5055, 0.507 and 0.5077; its two unused pairs repeat
                // 0.5077 with kind 0.
                sum += p.pairs[k].second;
                row.pairs[k] = {p.pairs[k].first, p.pairs[k].second, sum};
            }
        }
        return t;
    }();
    return table;
}

// A larger distance scale shortens the range, and the 400 cap applies last. At scale 1, kind 16
// reaches 150 at an ordinary point (a quarter of 600) and 400 at a full-range one. The scale must
// be above zero; the frame update passes at least 0.667.
float clutterDrawRange(uint32_t kind, bool fullRange, float distanceScale) {
    const float m = (fullRange || !isShortRangeClutter(kind)) ? 1.0f : 0.25f;
    return std::min(400.0f, m * clutterKindTable[kind].drawRange / distanceScale);
}

// Stays 1 up to 85 % of the range, then falls linearly to 0: at range 40, distance 37 gives 0.5.
// Past the range it would turn negative, so the caller drops such points first, which also rules
// out a zero range.
float clutterSizeFactor(float distance, float range) {
    constexpr float kFadeStart = 0.85f;
    const float ratio = distance / range;
    return ratio <= kFadeStart ? 1.0f : (ratio - 1.0f) / (kFadeStart - 1.0f);
}
