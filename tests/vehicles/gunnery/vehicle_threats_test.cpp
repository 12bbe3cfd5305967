// The figures of a vehicle crew's choices: reload times by calibre and by
// who loads, the bearings a turret or mount scans, the score of a bearing,
// the ageing of remembered threats and the classes of the threat reaction.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

TEST(VehicleReloadTime, ByCalibreBeforeTheLoadersLevel) {
    struct Case {
        float calibre;
        uint32_t ms;
    };
    // Level 5 divides by 1, so these are the bare times for the calibre. The growth is steeper
    // than linear: doubling 75 mm to 150 mm takes 4292 ms to 17942 ms.
    for (const Case& c : {Case{37.0f, 2509}, Case{75.0f, 4292}, Case{88.0f, 5763}, Case{105.0f, 8305},
                          Case{150.0f, 17942}, Case{203.2f, 43985}}) {
        ReloadInputs in;
        in.calibreMm = c.calibre;
        in.loaderLevel = 5;  // divisor 1
        EXPECT_NEAR(double(vehicleReloadTimeMs(in)), double(c.ms), 1.0) << c.calibre;
    }
}

// Each variant starts from the 75 mm gun with a level 5 loader, 4292 ms, and changes only what its
// rule needs. The mortar and the flame gun show that their fixed times escape the 2000 ms floor.
TEST(VehicleReloadTime, RulesOfWhoLoadsAndWhat) {
    ReloadInputs gun;
    gun.calibreMm = 75.0f;
    gun.loaderLevel = 5;
    struct Case {
        const char* what;
        ReloadInputs in;
        uint32_t ms;
    };
    ReloadInputs ownGun = gun;
    ownGun.gunnerLoadsOwnGun = true;
    ReloadInputs green = gun;
    green.loaderLevel = 0;  // divisor 0.55
    ReloadInputs slow = gun;
    slow.componentFactor = 1.5f;
    ReloadInputs small = gun;
    small.calibreMm = 7.92f;  // below the least time
    ReloadInputs mortar = gun;
    mortar.mortar = true;
    ReloadInputs flame = gun;
    flame.instant = true;
    ReloadInputs launcher = gun;
    launcher.launchedWarhead = true;
    // The 32000 ms replaces the time by calibre, which is still 75 mm here, but the loader's
    // divisor applies: about 36364 ms.
    launcher.loaderLevel = 3;  // 32000 / 0.88
    ReloadInputs belt = gun;
    belt.calibreMm = 7.62f;
    // The belt counts as a larger calibre: 250^0.3 is about 5.24, giving about 39.9 mm and some
    // 2541 ms, and 1.2 times that is 3049 ms.
    belt.roundsPerLoad = 250;  // 7.62 x 250^0.3 mm, 1.2 times
    const Case cases[] = {
        {"a loader", gun, 4292},
        {"the gunner loading his own gun", ownGun, 4292 + 6000},
        {"a green loader", green, uint32_t(4292 / 0.55f)},
        {"a slow mount", slow, uint32_t(1.5f * 4292)},
        {"never below 2000 ms", small, 2000},
        {"a mortar", mortar, 1000},
        {"a flame gun", flame, 1},
        {"a launcher of launched warheads", launcher, uint32_t(32000 / 0.88f)},
        {"a belt", belt, 3049},
    };
    // The 2 ms leave room for expected values built from the rounded 4292 and then cut to whole
    // numbers.
    for (const Case& c : cases) EXPECT_NEAR(double(vehicleReloadTimeMs(c.in)), double(c.ms), 2.0) << c.what;
}

// The second argument is the half-width of the arc in degrees. The counts for 30 and 45 fit steps
// of 15 degrees with both ends included: 60 / 15 + 1 = 5 and 90 / 15 + 1 = 7. Even a half-degree
// arc yields three bearings.
TEST(VehicleScan, BearingsByArc) {
    EXPECT_EQ(scanBearings(0.0f, 30.0f).size(), 5u);
    EXPECT_EQ(scanBearings(0.0f, 45.0f).size(), 7u);
    EXPECT_EQ(scanBearings(0.0f, 180.0f).size(), 25u);
    EXPECT_EQ(scanBearings(0.0f, 0.5f).size(), 3u);
    // Centre and half-width go in as degrees, but the bearings come out in radians, in rising
    // order from one edge to the other with the centre in the middle.
    const std::vector<float> arc = scanBearings(90.0f, 30.0f);
    EXPECT_NEAR(arc.front(), 60.0f * kDeg, 1e-5f);
    EXPECT_NEAR(arc.back(), 120.0f * kDeg, 1e-5f);
    EXPECT_NEAR(arc[2], 90.0f * kDeg, 1e-5f);
}

TEST(VehicleScan, TheStayBonusGoesToTheStepNearestTheCurrentAngle) {
    EXPECT_EQ(stayStep(0.0f, 180.0f, 0.0f), 0);
    EXPECT_EQ(stayStep(0.0f, 180.0f, 355.0f * kDeg), 0) << "index 25 wraps round";
    // The full circle's results fit 25 steps of 14.4 degrees: 350 / 14.4 is 24.3 and rounds to 24,
    // while 355 / 14.4 is 24.7 and rounds to 25, one past the last index.
    EXPECT_EQ(stayStep(0.0f, 180.0f, 350.0f * kDeg), 24);
    EXPECT_EQ(stayStep(90.0f, 30.0f, 90.0f * kDeg), 2);
    EXPECT_EQ(stayStep(90.0f, 30.0f, 61.0f * kDeg), 0);
}

TEST(VehicleScan, BearingScores) {
    std::vector<VehicleThreat> none;
    // With no threat known a turret is drawn to its rest angle, where it scores the full 0.34, and
    // turning 1 rad away costs 0.05. The hull has no such pull and scores 0.
    EXPECT_FLOAT_EQ(scoreBearing(false, 0.0f, 0.0f, 0.0f, 0.0f, none), 0.34f);
    EXPECT_NEAR(scoreBearing(false, 0.0f, 0.0f, 0.0f, 1.0f, none), 0.29f, 1e-6f);
    EXPECT_EQ(scoreBearing(true, 0.0f, 0.0f, 0.0f, 0.0f, none), 0.0f);

    std::vector<VehicleThreat> threats(1);
    threats[0].bearing = 1.0f;
    threats[0].level = 3;
    // The world bearing is the parent's heading plus the location's angle.
    EXPECT_NEAR(scoreBearing(false, 0.0f, 0.0f, 0.5f, 0.5f, threats), 0.1683f * (1.0f - 0.25f / kPi) + 0.1717f,
                1e-6f);
    EXPECT_EQ(scoreBearing(false, 0.0f, 0.0f, 0.0f, 1.0f + 20.05f * kDeg, threats), 0.0f) << "20 degrees off";
    EXPECT_GT(scoreBearing(false, 0.0f, 0.0f, 0.0f, 1.0f + 19.9f * kDeg, threats), 0.0f);
    // Once a threat is known, the rest angle loses the 0.34 it earned above: this threat is 1 rad,
    // about 57 degrees, away.
    EXPECT_EQ(scoreBearing(false, 0.0f, 0.0f, 0.0f, 0.0f, threats), 0.0f) << "no threat near the rest direction";
    struct Level {
        int32_t level;
        float factor;
    };
    // The factor rises by thirds and is capped at level 3. Level 1 scores about 0.228, and level 5
    // no more than level 3.
    for (const Level& l : {Level{1, 0.333f}, Level{2, 0.667f}, Level{3, 1.0f}, Level{5, 1.0f}}) {
        threats[0].level = l.level;
        threats[0].bearing = 0.0f;
        EXPECT_NEAR(scoreBearing(false, 0.0f, 0.0f, 0.0f, 0.0f, threats), 0.1683f * l.factor + 0.1717f, 1e-6f)
            << l.level;
    }
    // The hull weighs its own heading.
    threats[0].level = 3;
    threats[0].bearing = 2.0f;
    // The hull would turn 1 rad from heading 1.0 to 2.0, which costs 0.95 / pi and leaves about
    // 0.289.
    EXPECT_NEAR(scoreBearing(true, 0.0f, 1.0f, 0.0f, 2.0f, threats), 0.1683f * (1.0f - 0.95f / kPi) + 0.1717f,
                1e-6f);
}

TEST(VehicleThreatAge, ARememberedShooterLosesLevelWithAge) {
    struct Case {
        uint32_t ageMs;
        int32_t penalty;
    };
    // Both limits are inclusive, so the penalty grows only one millisecond after 20 s and 60 s.
    for (const Case& c : {Case{0, 0}, Case{20000, 0}, Case{20001, 1}, Case{60000, 1}, Case{60001, 2}, Case{120000, 2}})
        EXPECT_EQ(memoryAgePenalty(c.ageMs), c.penalty) << c.ageMs;
}

TEST(VehicleThreatClass, ByLevelAndAnswer) {
    struct Case {
        int32_t level, answer;
        ThreatClass cls;
    };
    // The cases fit level less answer: 3 or more is dangerous, 2 is minor and 1 is ignored. A
    // negative answer therefore raises the danger.
    for (const Case& c : {Case{3, 0, ThreatClass::Dangerous}, Case{5, -1, ThreatClass::Dangerous},
                          Case{3, 1, ThreatClass::Minor}, Case{3, 2, ThreatClass::Ignored},
                          Case{2, 0, ThreatClass::Minor}, Case{2, 1, ThreatClass::Ignored},
                          Case{1, 0, ThreatClass::Ignored}}) {
        VehicleThreat t;
        t.level = c.level;
        t.answer = c.answer;
        EXPECT_EQ(classifyThreat(t), c.cls) << c.level << " " << c.answer;
    }
}

TEST(VehicleThreatRange, BandValues) {
    // The falling values show which band was read. A band begins at its lower limit, so 50.0 m
    // already reads the second, and distances past 2400 m stay in the last.
    const RangeRecord r{7, 6, 5, 4, 3, 2, 1};
    struct Case {
        float metres;
        int32_t value;
    };
    for (const Case& c : {Case{0.0f, 7}, Case{49.9f, 7}, Case{50.0f, 6}, Case{299.0f, 5}, Case{600.0f, 3},
                          Case{2399.0f, 2}, Case{2400.0f, 1}, Case{1e6f, 1}})
        EXPECT_EQ(rangeBandValue(r, c.metres), c.value) << c.metres;
}

}  // namespace

namespace {

// A hull's heading plus a turret's traverse may span more than a turn: the sum
// is taken round, not dropped to 0.
TEST(VehicleHeadings, ASumOfHeadingsIsTakenRoundWhole) {
    struct Case {
        float sum, heading;
    };
    // Results lie within one turn from 0: 6.80 becomes about 0.517, and -7.0 needs two turns added
    // to reach about 5.566.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{0.52f + 6.28f, 0.52f + 6.28f - 6.2831853f}, Case{-0.5f, 6.2831853f - 0.5f},
                          Case{13.0f, 13.0f - 2.0f * 6.2831853f}, Case{-7.0f, 2.0f * 6.2831853f - 7.0f}})
        EXPECT_NEAR(wholeTurnHeading(c.sum), c.heading, 1e-4f) << c.sum;
    EXPECT_EQ(wholeTurnHeading(std::nanf("")), 0.0f);
    EXPECT_EQ(wholeTurnHeading(INFINITY), 0.0f);
}

// Men at 18 m draw the close-defence discharge, at 18.1 m they do not; height counts.
TEST(VehicleCloseDefence, EighteenMetresButNotEighteenPointOne) {
    const Vec3 tank(250.0f, 40.0f, 3.0f);
    struct Case {
        Vec3 offset;
        bool drawn;
    };
    // The limit is inclusive: 12² + 12² + 6² = 324 = 18². Raising the height to 6.1 gives about
    // 18.03 m, although the ground distance stays near 17 m.
    const Case cases[] = {
        {Vec3(18.0f, 0.0f, 0.0f), true},   {Vec3(18.1f, 0.0f, 0.0f), false}, {Vec3(0.0f, -18.0f, 0.0f), true},
        {Vec3(0.0f, -18.1f, 0.0f), false}, {Vec3(12.0f, 12.0f, 6.0f), true},  {Vec3(12.0f, 12.0f, 6.1f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withinCloseDefence(tank, tank + c.offset), c.drawn) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
}

}  // namespace
