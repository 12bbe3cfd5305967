/*
 * Checks how clicks on the battlefield become a target arc, and how a building's storeys become
 * popup entries. An arc is built over two calls that share one ArcClick: the first click is stored
 * there and the second completes the arc, so the same object must be passed to both. A shift click
 * needs no stored click and completes at once. The storey tests use plain values and share nothing
 * with the arc tests.
 */
#include "battleview/orders/pointer_checks.h"

#include <gtest/gtest.h>

#include <bit>
#include <numbers>

namespace {

constexpr float kArcPi = std::numbers::pi_v<float>;

// The clicked point gives the range: (30, 40) lies 50 from the origin, and both edges get that 50.
TEST(ArcFromPoints, AShiftClickBeforeTheFirstGivesAFullCircle) {
    ArcClick click;
    TargetArc arc;
    EXPECT_EQ(arcFromPoints(Vec3(0, 0, 0), Vec3(30, 40, 0), true, false, click, arc), ArcPickResult::Complete);
    // The exact bits are compared because the half width must stay just above pi, about 3.1426
    // against 3.1416.
    EXPECT_EQ(std::bit_cast<uint32_t>(arc.halfWidth), 0x4049203Du);
    EXPECT_NEAR(arc.halfWidth, 3.1426f, 1e-4f);
    EXPECT_GT(arc.halfWidth, kArcPi);
    EXPECT_FLOAT_EQ(arc.centreBearing, 0.0f);
    EXPECT_FLOAT_EQ(arc.rangeClockwise, 50.0f);
    EXPECT_FLOAT_EQ(arc.rangeCounterClockwise, 50.0f);
    EXPECT_LT(click.firstAngle, 0.0f);  // nothing stored
}

// The clockwise edge is the one at centre minus half width, whichever click set it. Clicks at 30
// and 90 degrees give centre 60 and half width 30, so the clockwise range is the 100 clicked at 30
// degrees.
TEST(ArcFromPoints, TwoClicksSpanTheShortWayRound) {
    struct Case {
        float firstDeg, firstRange, secondDeg, secondRange;
        float centreDeg, halfDeg, clockwiseRange, counterRange;
    };
    const Case cases[] = {
        {30, 100, 90, 200, 60, 30, 100, 200},
        {90, 200, 30, 100, 60, 30, 100, 200},
        // 350 and 10 degrees: the arc crosses 0 and the edges swap.
        {350, 100, 10, 300, 0, 10, 100, 300},
        {10, 300, 350, 100, 0, 10, 100, 300},
    };
    for (const Case& k : cases) {
        ArcClick click;
        TargetArc arc;
        const auto at = [](float deg, float r) {
            const float a = deg * kArcPi / 180.0f;
            return Vec3(r * std::cos(a), r * std::sin(a), 0);
        };
        ASSERT_EQ(arcFromPoints(Vec3(), at(k.firstDeg, k.firstRange), false, true, click, arc),
                  ArcPickResult::FirstClick);
        ASSERT_EQ(arcFromPoints(Vec3(), at(k.secondDeg, k.secondRange), false, true, click, arc),
                  ArcPickResult::Complete);
        // A centre of 0 may come out just below 360 through float rounding, so it is folded back
        // before comparing.
        float centre = arc.centreBearing * 180.0f / kArcPi;
        if (centre > 359.99f) centre -= 360.0f;
        EXPECT_NEAR(centre, k.centreDeg, 1e-2f) << k.firstDeg << " " << k.secondDeg;
        EXPECT_NEAR(arc.halfWidth * 180.0f / kArcPi, k.halfDeg, 1e-2f);
        EXPECT_NEAR(arc.rangeClockwise, k.clockwiseRange, 1e-2f);
        EXPECT_NEAR(arc.rangeCounterClockwise, k.counterRange, 1e-2f);
        EXPECT_EQ(arc.armouredOnly, 1);
    }
}

TEST(StoreyPopupItems, AThreeStoreyBuildingListsItsStoreysFromTheTop) {
    // Commands count up from 221 for the ground storey, so storey 3 is 223 although it is listed
    // first.
    const auto items = storeyPopupItems(3, 3, false, "Roof", "Floor");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].command, 223);
    EXPECT_EQ(items[1].command, 222);
    EXPECT_EQ(items[2].command, 221);
    EXPECT_EQ(items[0].text, "Floor 3");
    EXPECT_EQ(items[2].text, "Floor 1");
}

TEST(StoreyPopupItems, TheTopReadsTheRoofWhenThereAreMoreLevelsAndAVehicleGetsTheGroundOnly) {
    // The fourth level changes only the top entry's text; its command stays 223.
    const auto roofed = storeyPopupItems(3, 4, false, "Roof", "Floor");
    EXPECT_EQ(roofed[0].text, "Roof");
    EXPECT_EQ(roofed[0].command, 223);
    const auto vehicle = storeyPopupItems(3, 4, true, "Roof", "Floor");
    ASSERT_EQ(vehicle.size(), 1u);
    EXPECT_EQ(vehicle[0].command, 221);
    EXPECT_EQ(vehicle[0].text, "Floor 1");
    EXPECT_TRUE(storeyPopupItems(0, 0, false, "Roof", "Floor").empty());
}

}  // namespace
