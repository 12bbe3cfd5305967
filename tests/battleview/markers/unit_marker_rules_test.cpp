// The unit markers' per-frame choices: rise, tint, blink and the declutter
// that lifts overlapping markers apart on the screen.
#include <gtest/gtest.h>

#include "battleview/markers/unit_marker_rules.h"

namespace {

// One metre of height is 25 pixels up the screen; the screen's top is row 0.
bool projectForMarkerTest(const Vec3& p, float& sx, float& sy) {
    // The point's y plays no part, and both outputs are written even when the answer is false. Row
    // 0 is reached at a height of 12 m, so anything higher counts as off the screen.
    sx = p.x;
    sy = 300.0f - 25.0f * p.z;
    return sy >= 0.0f;
}

// The screen position is worked out from the given height, so a record starts consistent with this
// projection. The base height is the member's own and is kept apart from z, the marker's height,
// which is the one that gets lifted.
MarkerScreenRecord markerAt(float x, float z, float baseHeight, uintptr_t key) {
    MarkerScreenRecord r;
    r.position = Vec3(x, 0.0f, z);
    r.baseHeight = baseHeight;
    r.orderKey = key;
    projectForMarkerTest(r.position, r.sx, r.sy);
    return r;
}

// The limit includes 20 itself. Both markers start on row 300; lifting one by a metre puts it on
// row 275, 25 rows clear, so the second pass lifts nothing and ends the work. The return value
// counts that last idle pass too, hence 2 here and 1 for the pair that never touched.
TEST(UnitMarkerRules, MarkersTwentyPixelsApartAreLiftedAndTwentyOneAreNot) {
    std::vector<MarkerScreenRecord> near = {markerAt(0, 0, 0, 1), markerAt(20, 0, 0, 2)};
    EXPECT_EQ(declutterMarkers(near, projectForMarkerTest), 2u) << "one pass lifts, the next finds nothing";
    EXPECT_FLOAT_EQ(near[0].position.z, 1.0f) << "the first in the fixed order rises one metre";
    EXPECT_FLOAT_EQ(near[0].sy, 275.0f);
    EXPECT_FLOAT_EQ(near[1].position.z, 0.0f);

    std::vector<MarkerScreenRecord> apart = {markerAt(0, 0, 0, 1), markerAt(21, 0, 0, 2)};
    EXPECT_EQ(declutterMarkers(apart, projectForMarkerTest), 1u);
    EXPECT_FLOAT_EQ(apart[0].position.z, 0.0f);
    EXPECT_FLOAT_EQ(apart[1].position.z, 0.0f);
}

TEST(UnitMarkerRules, TheHigherMemberOrTheLowerMarkerOnScreenRises) {
    // Heights more than half a metre apart: the higher member rises whatever the order.
    std::vector<MarkerScreenRecord> storeys = {markerAt(0, 0, 0.0f, 1), markerAt(5, 0, 3.0f, 2)};
    // The base heights differ by 3 m, so the second rises although its order key is the later one.
    // Both markers were drawn at the same height, so the row on the screen could not have decided
    // it.
    declutterMarkers(storeys, projectForMarkerTest);
    EXPECT_FLOAT_EQ(storeys[0].position.z, 0.0f);
    EXPECT_FLOAT_EQ(storeys[1].position.z, 1.0f);
    // Level members: the marker lower on the screen (greater row) rises.
    std::vector<MarkerScreenRecord> rows = {markerAt(0, 0.4f, 0.0f, 1), markerAt(15, 0.0f, 0.0f, 2)};
    // The rows are 290 and 300, so the second is lower and goes up to 275. The two are then 15
    // apart across and 15 up, about 21.2 in a straight line and just past the limit, so neither
    // moves again.
    declutterMarkers(rows, projectForMarkerTest);
    EXPECT_FLOAT_EQ(rows[0].position.z, 0.4f);
    EXPECT_FLOAT_EQ(rows[1].position.z, 1.0f);
}

TEST(UnitMarkerRules, AMarkerThatWouldLeaveTheScreenStaysAndThePassesAreCapped) {
    // Already at the top: lifting would take it off the screen.
    std::vector<MarkerScreenRecord> top = {markerAt(0, 12.0f, 0, 1), markerAt(5, 12.0f, 0, 2)};
    // Both sit on row 0, and a metre more would mean row -25, which the projection refuses. The
    // lift is dropped, and a pass that moved nothing is the last, so the count is 1.
    EXPECT_EQ(declutterMarkers(top, projectForMarkerTest), 1u);
    EXPECT_FLOAT_EQ(top[0].position.z, 12.0f);
    EXPECT_FLOAT_EQ(top[1].position.z, 12.0f);

    // A view where height never separates them: fifteen passes and no more,
    // each lifting the first member twice (once as A, once as B).
    const MarkerProjection flat = [](const Vec3& p, float& sx, float& sy) {
        sx = p.x;
        sy = 100.0f;
        return true;
    };
    std::vector<MarkerScreenRecord> stuck = {markerAt(0, 0, 0, 1), markerAt(5, 0, 0, 2)};
    // markerAt filled in row 300 from the other projection, so the rows are set by hand to what
    // the flat view gives.
    stuck[0].sy = stuck[1].sy = 100.0f;
    EXPECT_EQ(declutterMarkers(stuck, flat), kDeclutterPassLimit);
    // Two lifts of a metre in each of fifteen passes make 30 m. The cap is what ends the loop when
    // lifting can never part the markers.
    EXPECT_FLOAT_EQ(stuck[0].position.z, 30.0f);
    EXPECT_FLOAT_EQ(stuck[1].position.z, 0.0f);
}

// The first argument is the time since the hit in milliseconds, with 0 kept for a member never
// hit. The window is therefore 1 to 5999, and 6000 is already outside it.
TEST(UnitMarkerRules, ALossBlinksForSixSecondsAndTheEnemysOnlyWhenInspectable) {
    EXPECT_FALSE(isRecentCasualty(0, false, false)) << "never hit";
    EXPECT_TRUE(isRecentCasualty(1, false, false));
    EXPECT_TRUE(isRecentCasualty(5999, false, false));
    EXPECT_FALSE(isRecentCasualty(6000, false, false));
    EXPECT_FALSE(isRecentCasualty(100, true, false));
    EXPECT_TRUE(isRecentCasualty(100, true, true));
}

TEST(UnitMarkerRules, TintAndVariantByState) {
    // Only the first flag alone halves the tint; either of the other two brings it back to full.
    EXPECT_FLOAT_EQ(markerTint(true, false, false), 0.5f);
    EXPECT_FLOAT_EQ(markerTint(true, true, false), 1.0f);
    EXPECT_FLOAT_EQ(markerTint(true, false, true), 1.0f);
    EXPECT_FLOAT_EQ(markerTint(false, false, false), 1.0f);

    struct VariantCase {
        bool recent, highlighted, inGroup;
        uint32_t wallMs;
        uint32_t variant;
    };
    // A recent hit outranks the group: the first row has all three flags set and shows picture 1,
    // where the group alone would show 2. Half of 270 is 135, so 200 falls in the second half, and
    // a quarter of 800 is 200, so 100 still shows picture 1 and 300 shows 2.
    const VariantCase cases[] = {
        {true, true, true, 0, 1},       // a hit blinks fast: first half of 270 ms
        {true, false, false, 200, 2},   // second half
        {true, false, false, 270, 1},   // and round again
        {false, true, false, 100, 1},   // the selected: first quarter of 800 ms
        {false, true, true, 300, 2},
        {false, false, true, 100, 2},   // the group shows the second picture
        {false, false, false, 100, 1},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.wallMs);
        EXPECT_EQ(markerVariant(c.recent, c.highlighted, c.inGroup, c.wallMs), c.variant);
    }
}

TEST(UnitMarkerRules, WhatTheSelectionCannotCommandOrSeeIsDimmed) {
    struct DimCase {
        const char* what;
        MarkerSightFacts facts;
        bool dimmed;
    };
    // Eight plain bools in the order of the assignments below; two swapped in a call would still
    // compile and test another case.
    auto facts = [](bool has, bool selOwn, bool selUnit, bool tOwn, bool tUnit, bool sameF, bool selSees, bool tSees) {
        MarkerSightFacts f;
        f.hasSelection = has;
        f.selectionOwn = selOwn;
        f.selectionIsUnit = selUnit;
        f.targetOwn = tOwn;
        f.targetIsUnit = tUnit;
        f.sameFormation = sameF;
        f.selectionSeesTarget = selSees;
        f.targetSeesSelection = tSees;
        return f;
    };
    // Which side's sight counts depends on the selection. With an own unit selected, an enemy
    // stays bright if the selection sees it; with an enemy selected, an own unit stays bright if
    // it sees the selection. The paired rows differ in a single flag, so each pair pins down one
    // rule.
    const DimCase cases[] = {
        {"nothing selected", facts(false, false, false, true, true, false, false, false), false},
        {"an own vehicle selected", facts(true, true, false, true, true, false, false, false), false},
        {"own unit of the same formation", facts(true, true, true, true, true, true, false, false), false},
        {"own unit of another formation", facts(true, true, true, true, true, false, false, false), true},
        {"own minefield", facts(true, true, true, true, false, false, false, false), true},
        {"enemy the selection sees", facts(true, true, true, false, true, false, true, false), false},
        {"enemy the selection does not see", facts(true, true, true, false, true, false, false, false), true},
        {"enemy selected, another enemy", facts(true, false, true, false, true, false, false, false), false},
        {"enemy selected, own vehicle", facts(true, false, true, true, false, false, false, false), true},
        {"enemy selected, own unit seeing it", facts(true, false, true, true, true, false, false, true), false},
        {"enemy selected, own unit blind to it", facts(true, false, true, true, true, false, false, false), true},
    };
    for (const DimCase& c : cases) EXPECT_EQ(markerDimmed(c.facts), c.dimmed) << c.what;
}

TEST(UnitMarkerRules, AMarkerRisesAboveNearbyObjectsButNotBeyondSevenPercentOfItsDistance) {
    // The rise is the gap between the last two arguments, 5 - 2 = 3, well under 7 percent of 100.
    // At a distance of 20 the limit is 1.4, which cuts the same gap short.
    EXPECT_FLOAT_EQ(markerRise(100.0f, 2.0f, 5.0f), 3.0f);
    EXPECT_FLOAT_EQ(markerRise(20.0f, 2.0f, 5.0f), 1.4f);
    EXPECT_FLOAT_EQ(markerRise(100.0f, 2.0f, 2.0f), 0.0f);
}

}  // namespace
