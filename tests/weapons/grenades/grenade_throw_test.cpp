// Thrown grenades: the throw that lands on its target, the raised arc over a
// higher target, ground and deck contact, the fuse, and the journal bodies of
// records 55 to 57.
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/stream.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_journal.h"

namespace {

// Checks grenade throwing as separate functions, with no world or fixture behind them.
// solveGrenadeThrow returns an angle, a speed and a velocity, and arcHeightAt follows that
// velocity without drag to see where the arc passes. The contact functions take a velocity and
// change it in place, and the fuse delay depends only on the row and a draw. The journal bodies go
// through a memory stream and back, and the discharger rating is compared with a formula worked
// out beside it.
constexpr uint32_t kThrowTestFragGrenade = 2;  // 34.3 m standing, 2500 ms fuse
constexpr uint32_t kThrowTestSmokeGrenade = 5;
constexpr float kThrowTestDegree = 3.14159265f / 180.0f;

// Height of a drag-free arc at the horizontal distance h.
float arcHeightAt(const GrenadeThrow& t, float h) {
    const float horizontal = std::hypot(t.velocity.x, t.velocity.y);
    // Horizontal speed is constant without drag, so distance gives the time directly. The throw
    // must not be straight up, or this divides by zero.
    const float time = h / horizontal;
    // 4.903325 is half of 9.80665, the gravity used for the throw speed further down.
    return t.velocity.z * time - 4.903325f * time * time;
}

}  // namespace

TEST(GrenadeThrow, OnLevelOrFallingGroundTheArcEndsAtTheTarget) {
    struct Case {
        Vec3 target;
        bool inBuilding;
        float degrees;
    };
    const Case cases[] = {
        {Vec3(20, 0, 0), false, 30.0f},   {Vec3(0, 40, 0), false, 30.0f},  // beyond the 34 m throw: still lands
        {Vec3(12, 5, -4), false, 30.0f},  {Vec3(8, 0, 0), true, 10.0f},
    };
    for (const Case& c : cases) {
        const GrenadeThrow t = solveGrenadeThrow(kThrowTestFragGrenade, 0, Vec3(), c.target, false, c.inBuilding);
        EXPECT_NEAR(t.angle / kThrowTestDegree, c.degrees, 1e-3f);
        // The arc is measured along the ground track, so targets off the x axis need the combined
        // distance. With the angle fixed, the speed is what fits the target: 20 m on the level at
        // 30 degrees takes about 15 m/s.
        const float h = std::hypot(c.target.x, c.target.y);
        EXPECT_NEAR(arcHeightAt(t, h), c.target.z, 0.02f) << c.target.x << " " << c.target.y;
        // Straight at the target.
        EXPECT_NEAR(std::atan2(t.velocity.y, t.velocity.x), std::atan2(c.target.y, c.target.x), 1e-4f);
    }
}

TEST(GrenadeThrow, AHigherTargetRaisesTheArcInFiveDegreeSteps) {
    const Vec3 target(10, 0, 3);
    const GrenadeThrow open = solveGrenadeThrow(kThrowTestFragGrenade, 0, Vec3(), target, false, false);
    const float steps = (open.angle / kThrowTestDegree - 30.0f) / 5.0f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    EXPECT_GT(open.angle / kThrowTestDegree, 30.0f);
    // The full-speed arc clears the target's height; the one 5 degrees lower did not.
    EXPECT_GE(arcHeightAt(open, 10.0f), 3.0f);
    GrenadeThrow lower = open;
    const float a = open.angle - 5.0f * kThrowTestDegree;
    lower.velocity = Vec3(std::cos(a), 0, std::sin(a)) * open.speed;
    EXPECT_LT(arcHeightAt(lower, 10.0f), 3.0f);
    // Without drag the longest level throw, at 45 degrees, is speed squared over gravity. A range
    // of 34.3 m therefore means a full speed of about 18.34 m/s.
    EXPECT_NEAR(open.speed, std::sqrt(34.3f * 9.80665f), 1e-3f);
    // Inside a building the arc never passes 20 degrees.
    const GrenadeThrow indoor = solveGrenadeThrow(kThrowTestFragGrenade, 2, Vec3(), Vec3(10, 0, 5), false, true);
    EXPECT_LE(indoor.angle / kThrowTestDegree, 20.0f + 1e-3f);
}

TEST(GrenadeThrow, GroundAndDeckContact) {
    struct Case {
        uint32_t row;
        bool hard;
        GrenadeContact contact;
        Vec3 after;
    };
    // Hard ground keeps 0.4 of each part and turns the fall upward: (10, 0, -8) becomes (4, 0,
    // 3.2). Soft ground leaves no speed, and a grenade that goes off keeps its velocity unchanged.
    const Vec3 falling(10, 0, -8);
    const Case cases[] = {
        {kThrowTestFragGrenade, false, GrenadeContact::Stopped, Vec3()},
        {kThrowTestFragGrenade, true, GrenadeContact::Bounced, Vec3(4, 0, 3.2f)},
        {kThrowTestSmokeGrenade, true, GrenadeContact::GoesOff, falling},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because the contact function overwrites the velocity it is
        // given.
        Vec3 v = falling;
        EXPECT_EQ(grenadeGroundContact(c.row, c.hard, v), c.contact) << c.row << c.hard;
        EXPECT_NEAR((v - c.after).length(), 0.0f, 1e-5f);
    }
    Vec3 v = falling;
    EXPECT_EQ(grenadeDeckContact(kThrowTestFragGrenade, v), GrenadeContact::Bounced);
    // A deck is livelier than hard ground and keeps 0.55 of the speed.
    EXPECT_NEAR((v - Vec3(5.5f, 0, 4.4f)).length(), 0.0f, 1e-5f);
}

TEST(GrenadeThrow, AFuseFiresWithinItsTime) {
    for (float draw : {0.0f, 0.5f, 0.9999f}) {
        const uint32_t ms = grenadeFuseDelay(kThrowTestFragGrenade, draw);
        EXPECT_LT(ms, 2500u);
        // The delay is the draw's share of the fuse time in whole milliseconds: 0.5 gives 1250,
        // and 0.9999 gives 2499.75 before rounding. The tolerance of 1 covers the lost fraction.
        EXPECT_NEAR(double(ms), 2500.0 * draw, 1.0);
    }
    // A row without a fuse time still takes the draw of 1 ms.
    EXPECT_EQ(grenadeFuseDelay(kThrowTestSmokeGrenade, 0.7f), 0u);
}

TEST(GrenadeRecords, BodiesRoundTripAndRefuseWhatNoRowHas) {
    GrenadeThrowRecord thrown;
    thrown.time = 5000;
    thrown.grenadeId = 7;
    thrown.throwerId = 12;
    thrown.grenadeType = kThrowTestFragGrenade;
    thrown.position = Vec3(10, 20, 1.5f);
    thrown.velocity = Vec3(8, 0, 6);
    MemoryStream s(64);
    writeGrenadeThrowBody(thrown, s);
    s.rewind();
    GrenadeThrowRecord back;
    ASSERT_TRUE(readGrenadeThrowBody(back, s));
    EXPECT_EQ(back.grenadeId, 7);
    EXPECT_EQ(back.throwerId, 12);
    EXPECT_EQ(back.grenadeType, kThrowTestFragGrenade);
    EXPECT_EQ(back.velocity, thrown.velocity);

    // The type just below the first usable row, the one just past the table and one far beyond.
    // The rest of the record is the one read back above, so only the type can be at fault.
    for (uint16_t type : {uint16_t(0), uint16_t(kGrenadeRows), uint16_t(900)}) {
        GrenadeThrowRecord bad = thrown;
        bad.grenadeType = type;
        MemoryStream b(64);
        writeGrenadeThrowBody(bad, b);
        b.rewind();
        GrenadeThrowRecord r;
        EXPECT_FALSE(readGrenadeThrowBody(r, b)) << type;
    }
    GrenadeFlightRecord flight;
    flight.grenadeId = 7;
    // A position that is not a number must be refused on reading.
    flight.position = Vec3(std::nanf(""), 0, 0);
    MemoryStream f(64);
    writeGrenadeFlightBody(flight, f);
    f.rewind();
    GrenadeFlightRecord fr;
    EXPECT_FALSE(readGrenadeFlightBody(fr, f));

    GrenadeEndRecord end;
    end.grenadeId = 7;
    MemoryStream e(16);
    writeGrenadeEndBody(end, e);
    e.rewind();
    GrenadeEndRecord er;
    ASSERT_TRUE(readGrenadeEndBody(er, e));
    EXPECT_EQ(er.grenadeId, 7);
    // Cut short: refused.
    MemoryStream cut(16);
    // Reading does not use up the written bytes, so the start of the same record can be copied
    // from here.
    cut.write(e.data(), 5);
    cut.rewind();
    EXPECT_FALSE(readGrenadeEndBody(er, cut));
}

TEST(DischargerRating, BySpeedBandRowAndLoad) {
    struct Case {
        uint32_t row;
        float speed, multiplier, count;
        double base;  // b before the load
    };
    const Case cases[] = {
        {kThrowTestSmokeGrenade, 4.0f, 1.0f, 8.0f, 0.02},
        {kThrowTestSmokeGrenade, 7.0f, 1.0f, 8.0f, 0.03 + 0.02 * 3.0 / 4.0},
        {kThrowTestSmokeGrenade, 17.2f, 2.0f, 6.0f, 0.05},
        {kThrowTestSmokeGrenade, 27.0f, 1.0f, 8.0f, 0.05 - 0.03 * 9.0 / 18.0},
        {kThrowTestSmokeGrenade, 40.0f, 1.0f, 8.0f, 0.02},
        {kThrowTestSmokeGrenade, 9.0f, 9.0f, 8.0f, 0.05},  // the multiplier counts up to 4
        {12, 9.0f, 1.0f, 8.0f, 0.05 * 1.5},                 // the row with an extra code
    };
    for (const Case& c : cases) {
        // The load is 1 for a multiplier of 1 and a count of 8. A multiplier of 2 with 6 gives 2 x
        // 6 / 8 = 1.5, so a base of 0.05 rates 1.075. A multiplier of 9 counts as 4, which makes
        // the load 4 and the rating 1.2.
        const double load = std::min(double(c.multiplier), 4.0) * double(c.count) * 0.125;
        EXPECT_NEAR(rateDischargerRow(c.row, c.speed, c.multiplier, c.count), 1.0 + c.base * load, 1e-6)
            << c.row << " " << c.speed;
    }
}
