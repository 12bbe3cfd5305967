/*
 * Pins the arithmetic behind a soldier's shot: how far he misjudges range and lead, how widely the
 * round scatters, where the muzzle is taken to be, and when he must turn first. Chance enters
 * through a UniformSource, so ScriptedAimDraws can feed chosen draws and turn a random result into
 * an exact number. Past shots sit in a deque with the newest at the front: aimed shots narrow the
 * range error, while support markers in the same deque are counted by asset and age. The two kinds
 * must stay distinguishable, and some tests mix them to show it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "soldiers/combat/soldier_aiming.h"
#include "support/test_soldier.h"

namespace {

// Hands out the given draws in turn, then 0.5.
class ScriptedAimDraws : public UniformSource {
public:
    explicit ScriptedAimDraws(std::vector<float> values) : values_(std::move(values)) {}
    // Running out of script is not an error: an empty script gives 0.5 from the first call, so a
    // test lists just the draws that matter to it.
    float next01() override { return next_ < values_.size() ? values_[next_++] : 0.5f; }

private:
    std::vector<float> values_;
    size_t next_ = 0;
};

TEST(SoldierAimingTest, AimingColumnsOfTheLevelTable) {
    // Indexed by level 0 to 5. The other tests build their expected values from these numbers, for
    // example 0.4 for range and 1.0 for dispersion at level 2.
    const float rangeError[6] = {0.8f, 0.6f, 0.4f, 0.3f, 0.25f, 0.2f};
    const float leadWobble[6] = {0.5f, 0.4f, 0.3f, 0.25f, 0.2f, 0.15f};
    const float dispersion[6] = {2.0f, 1.4f, 1.0f, 0.85f, 0.7f, 0.6f};
    for (uint32_t level = 0; level < 6; ++level) {
        EXPECT_FLOAT_EQ(aimRangeErrorBase(level), rangeError[level]) << level;
        EXPECT_FLOAT_EQ(aimLeadWobbleBase(level), leadWobble[level]) << level;
        EXPECT_FLOAT_EQ(aimDispersionBase(level), dispersion[level]) << level;
    }
}

TEST(SoldierAimingTest, HistoryKeepsTheNewestTwentyFive) {
    std::deque<ShotRecord> history;
    for (int i = 0; i < 40; ++i) {
        ShotRecord r;
        r.factor = 1.0f + 0.01f * float(i);
        pushShotRecord(history, r);
    }
    // Forty pushes leave i = 15 to 39, which is 25 records. The newest, 1.39, is at the front and
    // the oldest survivor, 1.15, at the back, so trimming must happen at the back.
    ASSERT_EQ(history.size(), kShotHistoryLimit);
    EXPECT_FLOAT_EQ(history.front().factor, 1.39f);
    EXPECT_FLOAT_EQ(history.back().factor, 1.15f);
}

TEST(SoldierAimingTest, ARecentShotFromTheSameSpotCorrectsTheRange) {
    const Vec3 from(10.0f, 20.0f, 0.0f), at(310.0f, 20.0f, 0.0f);
    RangeErrorInputs in;
    in.level = 2;
    in.historyChance = 0.5f;
    std::deque<ShotRecord> history;
    const float fresh = rangeErrorSpread(in, history, from, at);
    // With nothing to learn from, level 2 gives three times its base: 3 x 0.4 = 1.2.
    EXPECT_NEAR(fresh, 3.0f * 0.4f, 1e-6f);
    pushShotRecord(history, ShotRecord{from, at, 1.1f, 0});
    // For level 2 this is about 0.733. The old shot was off by 0.1, so the spread falls from 1.2
    // to about 0.073.
    const float k = 0.6667f * 0.4f + 0.4667f;
    EXPECT_NEAR(rangeErrorSpread(in, history, from, at), 0.1f * k, 1e-5f);
    // An undershoot teaches as much as the same overshoot.
    history.front().factor = 1.0f / 1.1f;
    EXPECT_NEAR(rangeErrorSpread(in, history, from, at), 0.1f * k, 1e-5f);
    // Markers and damaged factors teach nothing.
    history.clear();
    // Neither record may count as a lesson: the marker names an asset instead of describing a
    // shot, and a factor of 0 has no usable reciprocal. The spread must therefore return to the
    // fresh 1.2.
    pushSupportShotMarker(history, 7, 1000);
    pushShotRecord(history, ShotRecord{from, at, 0.0f, 0});
    EXPECT_NEAR(rangeErrorSpread(in, history, from, at), fresh, 1e-6f);
    // A weapon that does not learn ignores the history.
    pushShotRecord(history, ShotRecord{from, at, 1.1f, 0});
    // The good record pushed just before stays in the history, so the return to 1.2 comes from the
    // zero chance and not from an empty deque.
    in.historyChance = 0.0f;
    EXPECT_NEAR(rangeErrorSpread(in, history, from, at), fresh, 1e-6f);
    // A fixed cell target takes precedence over level and history: the spread is exactly zero.
    in.fixedCellTarget = true;
    EXPECT_EQ(rangeErrorSpread(in, history, from, at), 0.0f);
}

TEST(SoldierAimingTest, RangeFactorStaysInsideTheRoundsWindow) {
    // No spread, but the target inside the minimum range: pushed out to it.
    ScriptedAimDraws none({});
    // The window starts 3% beyond the minimum range: 80 x 1.03 = 82.4, which over the true 50
    // gives a factor of 1.648.
    EXPECT_NEAR(drawRangeFactor(0.0f, 50.0f, 80.0f, 500.0f, none), 80.0f * 1.03f / 50.0f, 1e-5f);
    // An overshoot past the maximum range is pulled back inside it.
    ScriptedAimDraws over({0.9f, 0.8f, 0.7f});
    // The smaller of the first two draws, 0.8, would give a factor of 1.8 and a shot to 810. The
    // window ends 3% short of the maximum, so the factor becomes 485 / 450, about 1.078.
    EXPECT_NEAR(drawRangeFactor(1.0f, 450.0f, 0.0f, 500.0f, over), 500.0f * 0.97f / 450.0f, 1e-5f);
    // Otherwise 1 + the smaller draw times the spread, or its reciprocal.
    ScriptedAimDraws longShot({0.3f, 0.2f, 0.9f});
    // The smaller draw is 0.2, and 1 + 0.2 x 0.5 = 1.1. The third draw picks the side: 0.9 shoots
    // long, and 0.1 below shoots short. Both 220 and about 182 lie inside the window, so no limit
    // interferes.
    EXPECT_NEAR(drawRangeFactor(0.5f, 200.0f, 0.0f, 800.0f, longShot), 1.1f, 1e-6f);
    ScriptedAimDraws shortShot({0.3f, 0.2f, 0.1f});
    EXPECT_NEAR(drawRangeFactor(0.5f, 200.0f, 0.0f, 800.0f, shortShot), 1.0f / 1.1f, 1e-6f);
}

TEST(SoldierAimingTest, LeadWobbleReadsTheLevelsBase) {
    // The sight's limit 0.3 against a level-5 soldier's 0.15.
    EXPECT_NEAR(leadWobbleSpread(0.3f, 5), std::sqrt(0.3f) * 0.15f, 1e-6f);
    // A recruit's base 0.5 is above the limit 0.3.
    EXPECT_NEAR(leadWobbleSpread(0.3f, 0), std::sqrt(0.5f) * 0.3f, 1e-6f);
    // The two ends of the draw range. They must land on the two ends of the wobble, 1 - u and 1 +
    // u, so the factor is centred on a correct lead.
    ScriptedAimDraws low({0.0f}), high({0.999999f});
    const float u = leadWobbleSpread(0.3f, 5);
    EXPECT_NEAR(drawWobbleFactor(0.3f, 5, low), 1.0f - u, 1e-6f);
    EXPECT_NEAR(drawWobbleFactor(0.3f, 5, high), 1.0f + u, 1e-5f);
    // The time is in milliseconds: 5 per second over 0.4 s moves the target 2.0, and the wobble
    // factor 1.1 stretches that lead to 2.2.
    const Vec3 led = ledAimPoint(Vec3(100.0f, 0.0f, 1.0f), Vec3(0.0f, 5.0f, 0.0f), 400, 1.1f);
    EXPECT_NEAR(led.y, 5.0f * 0.4f * 1.1f, 1e-5f);
}

TEST(SoldierAimingTest, DispersionOfAimedShotsAndSoldiersState) {
    const float base = 1.0f * 0.0296706f;  // level 2
    DispersionInputs in;
    in.level = 2;
    // Without a source of draws the random share R is fixed at 0.5, which is why the expectations
    // with a null source carry that factor.
    EXPECT_NEAR(dispersionAngle(in, false, nullptr), base * 0.5f, 1e-7f);
    // A marksman's aimed single shot through a scope: both factors apply.
    DispersionInputs marksman = in;
    marksman.aimedSingleShot = true;
    marksman.hasSight = true;
    marksman.marksmanDirectSmallArm = true;
    // The two reductions multiply, 0.2 x 0.06 = 0.012, leaving about 0.00018 radians.
    EXPECT_NEAR(dispersionAngle(marksman, false, nullptr), base * 0.2f * 0.06f * 0.5f, 1e-8f);
    // Wounded and hurried: half a degree each before the share R.
    DispersionInputs hurt = in;
    hurt.wounded = true;
    hurt.engagementPending = true;
    // The additions join the base before the share is taken: (0.02967 + 0.01745) x 0.5, about
    // 0.0236.
    EXPECT_NEAR(dispersionAngle(hurt, false, nullptr), (base + 2.0f * 0.0087266f) * 0.5f, 1e-7f);
    // Full pressure adds two degrees.
    DispersionInputs pressed = in;
    pressed.unitPressure = 100.0f;
    EXPECT_NEAR(dispersionAngle(pressed, false, nullptr), (base + 0.0349066f) * 0.5f, 1e-7f);
    // A posture the weapon cannot fire from adds up to five degrees past R.
    DispersionInputs awkward = in;
    awkward.postureFireClass = 3;
    // The first draw is R, and 0 removes the ordinary scatter. The second scales the posture
    // penalty, and 1.0 keeps all five degrees. A penalty added before R was applied would vanish
    // here.
    ScriptedAimDraws draws({0.0f, 1.0f});
    EXPECT_NEAR(dispersionAngle(awkward, true, &draws), 0.0872665f, 1e-6f);
    // Stabilised weapons and vehicle guns at vehicles do not disperse.
    DispersionInputs stabilised = in;
    stabilised.stabilised = true;
    EXPECT_EQ(dispersionAngle(stabilised, false, nullptr), 0.0f);
    DispersionInputs mounted = in;
    mounted.vehicleMounted = true;
    mounted.weaponAutomatic = true;
    mounted.rateOfFire = 600.0f;
    mounted.targetKind = kTargetVehicle;
    EXPECT_EQ(dispersionAngle(mounted, false, nullptr), 0.0f);
    mounted.targetKind = kTargetSoldier;
    // The rate term for 600 is 0.01 x 600^0.7, about 0.88, so the cap of 0.7 decides. Against a
    // soldier the same mounted gun does scatter, by about 0.0052 radians.
    EXPECT_NEAR(dispersionAngle(mounted, false, nullptr),
                base * 0.5f * std::min(0.01f * std::pow(600.0f, 0.7f), 0.7f) * 0.5f, 1e-7f);
}

TEST(SoldierAimingTest, DispersionLevelsOrderTheShooters) {
    DispersionInputs in;
    // Starts above any angle in the loop (level 0 gives about 0.03), so the first comparison
    // passes and later ones demand a strict fall from level to level.
    float previous = 1.0f;
    for (uint32_t level = 0; level < 6; ++level) {
        in.level = level;
        const float a = dispersionAngle(in, false, nullptr);
        EXPECT_LT(a, previous) << level;
        previous = a;
    }
}

// Each call says for itself whether it fell back to the model's root; a
// soldier whose node is found is never taken for one that fell back.
TEST(SoldierAimingTest, FallbackMarkerIsPerCall) {
    const Vec3 vehicle(100.0f, 100.0f, 0.0f);
    // The last argument permits the fallback. The frame then counts as found, sits 2 above the
    // vehicle's position and sets its own marker. With the argument false, as further down, a
    // missing node stays not found.
    const WeaponNodeFrame missing =
        vehicleWeaponNodeFrame(false, Vec3(), Vec3(), vehicle, vehicle, Vec3(1.0f, 0.0f, 0.0f), true);
    EXPECT_TRUE(missing.found);
    EXPECT_TRUE(missing.fallback);
    EXPECT_NEAR(missing.position.z, 2.0f, 1e-6f);
    const WeaponNodeFrame hand = handWeaponNodeFrame(Vec3(1.0f, 0.0f, 1.5f), Vec3(1.0f, 0.0f, 0.0f), Vec3());
    EXPECT_FALSE(hand.fallback);
    EXPECT_NEAR(hand.position.z, 1.5f, 1e-6f);
    // About 3.2 from the vehicle, near enough to be taken as it is.
    const WeaponNodeFrame found = vehicleWeaponNodeFrame(true, vehicle + Vec3(2.0f, 0.0f, 2.5f),
                                                         Vec3(1.0f, 0.0f, 0.0f), vehicle, vehicle, Vec3(), true);
    EXPECT_FALSE(found.fallback);
    EXPECT_FALSE(vehicleWeaponNodeFrame(false, Vec3(), Vec3(), vehicle, vehicle, Vec3(), false).found);
    // Nodes far off their owner are not believed.
    EXPECT_EQ(handWeaponNodeFrame(Vec3(10.0f, 0.0f, 0.0f), Vec3(), Vec3(1.0f, 1.0f, 0.0f)).position,
              Vec3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(vehicleWeaponNodeFrame(true, Vec3(200.0f, 100.0f, 0.0f), Vec3(), vehicle, vehicle, Vec3(), true)
                  .position,
              vehicle);
}

TEST(SoldierAimingTest, RecentShotsAtASupportAsset) {
    std::deque<ShotRecord> history;
    pushSupportShotMarker(history, 12, 10000);
    pushSupportShotMarker(history, 12, 20000);
    pushSupportShotMarker(history, 13, 20000);
    // An ordinary shot at a point whose x equals the asset id 12. It must not be mistaken for a
    // marker.
    pushShotRecord(history, ShotRecord{Vec3(), Vec3(12.0f, 0.0f, 0.0f), 1.0f, 20000});
    // Ages at 22000 are 2 s and 12 s for asset 12, so a window of 5 s holds one marker and a
    // window of 15 s holds both.
    EXPECT_EQ(countRecentSupportShots(history, 12, 5000, 22000), 1);
    EXPECT_EQ(countRecentSupportShots(history, 12, 15000, 22000), 2);
    EXPECT_EQ(countRecentSupportShots(history, 14, 15000, 22000), 0);
}

// A soldier leaves an aircraft alone while he fired at it within 5 s, or
// twice within 15 s; shots at another aircraft do not count.
TEST(SoldierAimingTest, AnAircraftFiredAtLatelyIsLeftAlone) {
    struct Case {
        const char* name;
        std::vector<uint32_t> shotTimes;  // markers of shots at aircraft 12
        // Signed and wider than an id, so that -1 can stand for an asset without one.
        int64_t asked;
        uint32_t now;
        bool leftAlone;
    };
    const Case cases[] = {
        {"never fired at", {}, 12, 30000, false},
        {"once, 3 s ago", {27000}, 12, 30000, true},
        {"once, exactly 5 s ago", {25000}, 12, 30000, true},
        {"once, 6 s ago", {24000}, 12, 30000, false},
        {"twice within 15 s, none within 5", {16000, 24000}, 12, 30000, true},
        {"twice, the first 16 s ago", {14000, 24000}, 12, 30000, false},
        {"another aircraft fired at", {29000, 29500}, 13, 30000, false},
        {"an asset without an id is marked 0", {29000}, -1, 30000, false},
    };
    for (const Case& c : cases) {
        std::deque<ShotRecord> history;
        for (uint32_t t : c.shotTimes) pushSupportShotMarker(history, 12, t);
        EXPECT_EQ(firedAtSupportRecently(history, c.asked, c.now), c.leftAlone) << c.name;
    }
    std::deque<ShotRecord> unnamed;
    // The marker stores -1 as 0, and a question about -1 is mapped the same way. Asking for either
    // value therefore finds this record.
    pushSupportShotMarker(unnamed, -1, 29000);
    EXPECT_TRUE(firedAtSupportRecently(unnamed, -1, 30000));
    EXPECT_TRUE(firedAtSupportRecently(unnamed, 0, 30000));
}

TEST(SoldierAimingTest, TurningToAim) {
    const float deg = 0.0174533f;
    struct Case {
        float offsetDegrees;
        bool turnToAim, turnBeforeFiring;
    };
    // The limits differ by side: 36 degrees to the positive side calls only for a turn before
    // firing, while -26 already calls for a turn to aim. In these cases a turn to aim implies a
    // turn before firing, but not the reverse.
    const Case cases[] = {{0.0f, false, false},  {30.0f, false, false}, {36.0f, false, true},
                          {41.0f, true, true},    {-21.0f, false, true}, {-26.0f, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(needsTurnToAim(c.offsetDegrees * deg), c.turnToAim) << c.offsetDegrees;
        EXPECT_EQ(turnsBeforeFiring(c.offsetDegrees * deg), c.turnBeforeFiring) << c.offsetDegrees;
    }
    // The offset is the target's bearing minus the facing, in radians. A target along +y seen
    // while facing +x gives +pi/2; facing 0.5 with the target at bearing 0 gives -0.5.
    EXPECT_NEAR(aimBearingOffset(Vec3(), 0.0f, Vec3(0.0f, 10.0f, 0.0f)), 1.5707963f, 1e-5f);
    EXPECT_NEAR(aimBearingOffset(Vec3(), 0.5f, Vec3(10.0f, 0.0f, 0.0f)), -0.5f, 1e-5f);
}

}  // namespace

namespace {

TEST(SoldierAimingTest, DispersionTurnsTheLineOfFireByYawAndASixthOfPitch) {
    ScriptedAimDraws draws({0.9f, 0.9f});  // both sides positive
    const float angle = 0.02f;
    const Quaternion q = drawDispersionRotation(angle, draws);
    const Vec3 muzzle(0.0f, 0.0f, 1.5f);
    const Vec3 aim = disperseAim(muzzle, Vec3(300.0f, 0.0f, 1.5f), 300.0f, q);
    // Dispersion turns the line without changing its length. At 300 the yaw of 0.02 moves the
    // point about 6 sideways, and the pitch of 0.15 x 0.02 = 0.003 about 0.9 in height. Absolute
    // values leave the sign convention open.
    EXPECT_NEAR((aim - muzzle).length(), 300.0f, 1e-2f);
    EXPECT_NEAR(std::fabs(std::atan2(aim.y - muzzle.y, aim.x - muzzle.x)), angle, 1e-4f);
    EXPECT_NEAR(std::fabs(std::atan2(aim.z - muzzle.z, aim.x - muzzle.x)), 0.15f * angle, 1e-4f);
}

TEST(SoldierAimingTest, ShotHistoryRecordsAimedShotsByChanceAndMarksSupportShots) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    soldier->rangeFactor = 1.2f;
    // The qualified name selects the WorldObject base's member, which is the position the record
    // must carry as its origin.
    soldier->WorldObject::position = Vec3(5.0f, 6.0f, 0.0f);
    ScriptedAimDraws draws({0.3f, 0.7f});
    recordShotHistory(*soldier, Vec3(100.0f, 0.0f, 0.0f), 0.5f, false, 0, false, 1000, draws);  // 0.3 < 0.5
    recordShotHistory(*soldier, Vec3(100.0f, 0.0f, 0.0f), 0.5f, false, 0, false, 1000, draws);  // 0.7: no
    ASSERT_EQ(soldier->shotHistory.size(), 1u);
    EXPECT_EQ(soldier->shotHistory.front().from, Vec3(5.0f, 6.0f, 0.0f));
    EXPECT_FLOAT_EQ(soldier->shotHistory.front().factor, 1.2f);
    // The two calls differ in a single flag, and the history grows by one record in total. That
    // record must be the marker for asset 9 at the front.
    recordShotHistory(*soldier, Vec3(), 0.5f, true, 9, true, 2000, draws);
    recordShotHistory(*soldier, Vec3(), 0.5f, true, 9, false, 2000, draws);  // a rifle at an aircraft: no marker
    ASSERT_EQ(soldier->shotHistory.size(), 2u);
    EXPECT_TRUE(isSupportShotMarker(soldier->shotHistory.front()));
    EXPECT_EQ(countRecentSupportShots(soldier->shotHistory, 9, 1000, 2500), 1);
}

}  // namespace
