// The hull's pivot for a gun that cannot bear: who may order it, how fast it
// turns and when it stops short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../vehicle_test_support.h"
#include "core/math/small_math.h"
#include "core/text/text_database.h"
#include "soldiers/soldier.h"
#include "vehicles/gunnery/vehicle_hull_turn.h"

namespace {

// A slice long enough for any turn to finish in it.
constexpr uint32_t kWholeTurnMs = 60000;

using namespace vehicle_test;

constexpr uint32_t kPivotAssaultGunRow = 163;
constexpr uint32_t kPivotDriverRole = 23;
constexpr float kHullPi = 3.14159265f;

// Each test owns its vehicle as a local, while the driver belongs to the fixture and the station
// is given only a raw pointer to him. The vehicle therefore goes first, and the man outlives the
// seat that points at him.
class VehicleHullPivot : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        // The active database is a global pointer. It is kept here and put back in TearDown, since
        // `texts` dies with the fixture and later tests would otherwise read freed memory.
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
    }
    void TearDown() override { activeTextDatabase = previousTexts; }

    // The vehicle with a man in its driver's seat (none when `withDriver` is false).
    std::unique_ptr<Vehicle> make(uint32_t row, bool withDriver = true) {
        auto v = makeVehicle(row);
        if (!withDriver) return v;
        // The seat is found by the role of the station's position, and the first match ends the
        // search. A type without that role comes back unmanned and `driver` stays null, as it does
        // for `withDriver` false.
        for (CrewStation& s : v->stations)
            if (v->type->crew[s.position].role == kPivotDriverRole) {
                SoldierUnitData data;
                data.side = 1;
                data.nation = 1;
                data.level = 3;
                driver = Soldier::create(5, 3, 0, data, nullptr);
                s.seat(driver.get(), *v, 0);
                break;
            }
        return v;
    }
    // The difference is wrapped so that a turn across the zero heading reads as the short way
    // round: from 6.2 to 0.2 is -6.0 raw but about +0.28 turned. Only turns under half a circle
    // can be measured this way.
    static float turnedBy(const Vehicle& v, float from) {
        float d = v.heading() - from;
        wrapAngleSigned(d);
        return d;
    }

    VehicleScene scene;
    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
    std::unique_ptr<Soldier> driver;
};

TEST_F(VehicleHullPivot, ATrackedVehicleStandingStillTurnsAtItsPivotRateToTheAngle) {
    auto v = make(kPivotAssaultGunRow);
    const float rate = hullPivotRate(*v);
    ASSERT_GT(rate, 0.0f);
    const float start = v->heading();
    ASSERT_TRUE(orderHullTurn(*v, 1, kHullPi * 0.5f, kWholeTurnMs));
    stepHullTurn(*v, 1000);
    EXPECT_NEAR(turnedBy(*v, start), rate, 1e-3f) << "one second at the pivot rate";
    // The count bounds the wait at 20 s, so a turn that hangs fails the test instead of looping
    // on. With the first second, a quarter turn needs a rate of at least about 0.075 rad/s to
    // finish.
    for (int i = 0; i < 200 && v->locations[0].traverseLeft != 0.0f; ++i) stepHullTurn(*v, 100);
    EXPECT_EQ(v->locations[0].traverseLeft, 0.0f);
    EXPECT_NEAR(turnedBy(*v, start), kHullPi * 0.5f, 1e-3f) << "stops on the angle, not past it";
    EXPECT_EQ(v->locations[0].station, 1) << "the station that asked finds its turn done";
}

// Cases where the hull may not pivot: the order is refused.
struct RefusedCase {
    const char* name;
    uint32_t row;
    bool driver;
    float speed;  // m/s along the heading
};

class VehicleHullPivotRefused : public VehicleHullPivot, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(VehicleHullPivotRefused, NoTurnIsOrdered) {
    auto v = make(GetParam().row, GetParam().driver);
    v->WorldObject::velocity = Vec3(GetParam().speed, 0.0f, 0.0f);
    EXPECT_EQ(hullPivotRate(*v), 0.0f);
    EXPECT_FALSE(orderHullTurn(*v, 1, 1.0f, kWholeTurnMs));
    EXPECT_EQ(v->locations[0].traverseLeft, 0.0f);
}

// Each case breaks one condition of a turn that would otherwise be granted: the driver, standing
// still, or the running gear. The names become test name suffixes, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VehicleHullPivotRefused,
                         ::testing::Values(RefusedCase{"no_driver", kPivotAssaultGunRow, false, 0.0f},
                                           RefusedCase{"moving", kPivotAssaultGunRow, true, 3.0f},
                                           RefusedCase{"on_wheels", kArmouredCarRow, true, 0.0f}),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST_F(VehicleHullPivot, AnotherStationsTurnUnderWayKeepsTheHull) {
    auto v = make(kPivotAssaultGunRow);
    ASSERT_TRUE(orderHullTurn(*v, 1, 1.0f, kWholeTurnMs));
    // The refusal must also leave the running turn alone, hence the check that the full 1.0 rad is
    // still to go.
    EXPECT_FALSE(orderHullTurn(*v, 0, -1.0f, kWholeTurnMs));
    EXPECT_FLOAT_EQ(v->locations[0].traverseLeft, 1.0f);
    EXPECT_TRUE(orderHullTurn(*v, 1, 0.5f, kWholeTurnMs)) << "the same station may change its own turn";
}

TEST_F(VehicleHullPivot, ATurnEndsWhenTheVehicleMovesOff) {
    auto v = make(kPivotAssaultGunRow);
    ASSERT_TRUE(orderHullTurn(*v, 1, 1.0f, kWholeTurnMs));
    // This half second must leave part of the 1 rad undone, or there would be nothing to break
    // off. An interrupted turn frees the station to -1, whereas a completed one keeps the number
    // of the station that asked.
    stepHullTurn(*v, 500);
    v->WorldObject::velocity = Vec3(2.0f, 0.0f, 0.0f);
    const float before = v->heading();
    stepHullTurn(*v, 500);
    EXPECT_EQ(v->locations[0].traverseLeft, 0.0f);
    EXPECT_EQ(v->locations[0].station, -1);
    EXPECT_FLOAT_EQ(v->heading(), before);
}

// The crew turns the hull in slices: one slice goes as far as the hull pivots
// in it, and no farther.
TEST_F(VehicleHullPivot, ASliceTurnsNoFartherThanThePivotInIt) {
    auto v = make(kPivotAssaultGunRow);
    const float rate = hullPivotRate(*v);
    ASSERT_GT(rate, 0.0f);
    const float start = v->heading();
    const float wanted = 3.0f;  // radians: more than any pivot in 500 ms
    // The limit is applied when the order is given, not while stepping: at 0.4 rad/s, 500 ms would
    // leave 0.2 rad of the 3.0 asked.
    ASSERT_TRUE(orderHullTurn(*v, 1, wanted, 500));
    EXPECT_NEAR(v->locations[0].traverseLeft, rate * 0.5f, 1e-4f);
    for (int i = 0; i < 100 && v->locations[0].traverseLeft != 0.0f; ++i) stepHullTurn(*v, 50);
    EXPECT_NEAR(turnedBy(*v, start), rate * 0.5f, 1e-3f);
    ASSERT_TRUE(orderHullTurn(*v, 1, -wanted, 500)) << "the other way, the same slice";
    EXPECT_NEAR(v->locations[0].traverseLeft, -rate * 0.5f, 1e-4f);
}

TEST_F(VehicleHullPivot, ABadAngleIsRefused) {
    auto v = make(kPivotAssaultGunRow);
    // A stored NaN would compare unequal to 0 for good, so the turn would not count as finished.
    // Infinity is refused outright rather than cut to what the slice allows.
    EXPECT_FALSE(orderHullTurn(*v, 1, std::nanf(""), kWholeTurnMs));
    EXPECT_FALSE(orderHullTurn(*v, 1, INFINITY, kWholeTurnMs));
    EXPECT_EQ(v->locations[0].traverseLeft, 0.0f);
}

}  // namespace
