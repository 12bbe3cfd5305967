// Whether a man touching a walking soldier stands in his way: ahead or to the
// right he does, more than 35 degrees to the left he does not, and men facing
// 20 degrees or more apart pass each other.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "battle/queries/soldier_way_rule.h"

namespace {

constexpr float kWayDeg = std::numbers::pi_v<float> / 180.0f;

Vec3 atBearing(float degrees) { return Vec3(std::cos(degrees * kWayDeg), std::sin(degrees * kWayDeg), 0.0f); }

TEST(SoldierWayRuleTest, OnlyTheLeftSideClearsAndMenFacingApartPass) {
    struct Case {
        const char* what;
        float heading;  // the walker's, radians
        Vec3 other;     // the walker stands at the origin
        float otherHeading;
        SoldierWay way;
    };
    const Case cases[] = {
        {"straight ahead, facing alike", 0.0f, atBearing(0.0f), 0.0f, SoldierWay::InTheWay},
        {"34 degrees left", 0.0f, atBearing(34.0f), 0.0f, SoldierWay::InTheWay},
        {"36 degrees left", 0.0f, atBearing(36.0f), 0.0f, SoldierWay::ClearToTheLeft},
        // The bearing is exactly 0 and the heading exactly -35 degrees: the
        // difference is the limit itself, which does not clear.
        {"exactly 35 degrees left", -kClearToTheLeftRad, Vec3(1.0f, 0.0f, 0.0f), -kClearToTheLeftRad,
         SoldierWay::InTheWay},
        {"36 degrees right", 0.0f, atBearing(-36.0f), 0.0f, SoldierWay::InTheWay},
        {"90 degrees right", 0.0f, atBearing(-90.0f), 0.0f, SoldierWay::InTheWay},
        {"90 degrees left", 0.0f, atBearing(90.0f), 0.0f, SoldierWay::ClearToTheLeft},
        {"behind, a little to the left", 0.0f, atBearing(179.0f), 0.0f, SoldierWay::ClearToTheLeft},
        {"behind, a little to the right", 0.0f, atBearing(-179.0f), 0.0f, SoldierWay::InTheWay},
        {"right ahead, facing 19 degrees off", 0.0f, atBearing(0.0f), 19.0f * kWayDeg, SoldierWay::InTheWay},
        {"right ahead, facing 21 degrees off", 0.0f, atBearing(0.0f), 21.0f * kWayDeg, SoldierWay::FacingAcross},
        {"right ahead, facing him", 0.0f, atBearing(0.0f), 180.0f * kWayDeg, SoldierWay::FacingAcross},
        // Headings on either side of north-east's wrap: 359 and 1 degrees face alike.
        {"facing 359 against 1 degree", 359.0f * kWayDeg, atBearing(-10.0f), 1.0f * kWayDeg, SoldierWay::InTheWay},
        {"facing 1 against 359 degrees", 1.0f * kWayDeg, atBearing(-10.0f), 359.0f * kWayDeg, SoldierWay::InTheWay},
        // Walking north-west (heading 135): a man to the north (45 degrees to
        // his right) is in his way, one to the west (45 to his left) is not.
        {"heading 135, man to the north", 135.0f * kWayDeg, atBearing(90.0f), 135.0f * kWayDeg, SoldierWay::InTheWay},
        {"heading 135, man to the west", 135.0f * kWayDeg, atBearing(180.0f), 135.0f * kWayDeg,
         SoldierWay::ClearToTheLeft},
        {"on the same spot, whatever they face", 0.0f, Vec3(0.0f, 0.0f, 0.5f), 3.0f, SoldierWay::InTheWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(soldierWayRule(Vec3(), c.heading, c.other, c.otherHeading), c.way);
    }
}

TEST(SoldierWayRuleTest, TheRuleDependsOnlyOnWhereTheTwoStandRelativeToEachOther) {
    // The same pair moved across the map and both turned by a full circle.
    const Vec3 shift(512.0f, 37.5f, 3.0f);
    const float turn = 2.0f * std::numbers::pi_v<float>;
    for (float b = -170.0f; b <= 180.0f; b += 10.0f) {
        SCOPED_TRACE(b);
        const Vec3 other = atBearing(b);
        EXPECT_EQ(soldierWayRule(shift, 0.5f, shift + other, 0.6f),
                  soldierWayRule(Vec3(), 0.5f + turn, other, 0.6f));
    }
}

}  // namespace
