// Hits and casualties: the wound a round does by the soldier's protection,
// wounds growing worse, leaving the fight (state, time stamp, fire plan, his
// weapons handed over, the one who hit him), lying where he fell, and the
// pressure of a round passing by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "soldiers/object/soldier_world.h"
#include "support/test_soldier.h"

namespace {

// Scripts the randomness of a test. The hit code takes its draws in a fixed order, so they must be
// queued in that order: for a projectile hit the wound roll, then the escalation, then the cue
// delay.
class QueuedHitDraws : public UniformSource {
public:
    std::deque<float> queue;
    // A draw past the end of the script reads 0.99, which fails a chance tested as a draw below p.
    // As a wound roll it would be grave for class 0, where 0.779 is already grave, so wound rolls
    // have to be queued.
    float fallback = 0.99f;
    float next01() override {
        if (queue.empty()) return fallback;
        const float v = queue.front();
        queue.pop_front();
        return v;
    }
};

// Counts the calls and changes nothing on the soldier, so what a test then reads from him was set
// by the hit code itself. Clock, recording flag and protection class are plain fields to set
// before the hit.
class RecordingHitWorld : public SoldierHitWorld {
public:
    QueuedHitDraws queued;
    uint32_t now = 1000;
    bool isRecording = false;
    uint32_t protection = 0;
    int handOvers = 0, markers = 0, falls = 0, woundPosts = 0, unitCasualties = 0, reactions = 0;
    uint32_t nowMs() const override { return now; }
    bool recording() const override { return isRecording; }
    UniformSource& draws() override { return queued; }
    uint32_t protectionClass(const Soldier&) const override { return protection; }
    void teamTakesOverFrom(Soldier&) override { ++handOvers; }
    void addCasualtyMarker(Soldier&, OutOfActionCause) override { ++markers; }
    void fall(Soldier&) override { ++falls; }
    void markUnitCasualty(Soldier&, uint32_t) override { ++unitCasualties; }
    void unitReactsToHit(Soldier&) override { ++reactions; }
    void postWound(Soldier&) override { ++woundPosts; }
    struct Fire {
        // Kept by value, since the reference handed to startFireAt need not outlive the call.
        Vec3 at;
        bool forced;
        float size;
    };
    std::vector<Fire> fires;
    void startFireAt(const Vec3& at, bool forced, float size) override { fires.push_back({at, forced, size}); }
};

struct WoundRollCase {
    float r;
    uint32_t protection;
    bool through;
    uint32_t wound;
};

// The rows come in pairs 0.001 apart that straddle each boundary. For class 0 light ends between
// 0.139 and 0.14 and grave starts between 0.778 and 0.779. Class 4 turns rolls up to 0.302 aside,
// but a round that goes through ignores this: 0.302 is then serious and 0.1 light, just as for
// class 0.
TEST(SoldierHitsTest, TheWoundOfARollByProtectionClass) {
    const WoundRollCase cases[] = {
        {0.0f, 0, false, kWoundLight},     {0.139f, 0, false, kWoundLight},  {0.14f, 0, false, kWoundSerious},
        {0.778f, 0, false, kWoundSerious}, {0.779f, 0, false, kWoundGrave},  {0.005f, 1, false, kWoundNone},
        {0.006f, 1, false, kWoundLight},   {0.302f, 4, false, kWoundNone},   {0.303f, 4, false, kWoundLight},
        {0.944f, 4, false, kWoundSerious}, {0.945f, 4, false, kWoundGrave},  {0.302f, 4, true, kWoundSerious},
        {0.1f, 4, true, kWoundLight},      {0.5f, 7, false, kWoundSerious},
    };
    for (const WoundRollCase& c : cases)
        EXPECT_EQ(woundFromRoll(c.r, c.protection, c.through), c.wound)
            << "r " << c.r << " class " << c.protection << (c.through ? " through" : "");
}

TEST(SoldierHitsTest, TheRollExponentGuardsAMassOrSpeedThatIsNotPositive) {
    // This mass at 800 m/s is the reference that gives exponent 1, where the roll is the draw
    // itself. Later tests use the same pair so that their queued draws can be read straight
    // against the wound boundaries.
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f, 800.0f), 1.0f);
    // The mass enters inversely: half of it doubles the exponent.
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f / 2.0f, 800.0f), 2.0f);
    // Half the slow speed: sixteen-fold.
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f, 87.5f), 16.0f);
    // The mass is a divisor, so zero or less falls back to exponent 1 instead of giving infinity
    // or a negative exponent.
    for (float mass : {0.0f, -1.0f}) {
        const float k = woundRollExponent(mass, 800.0f);
        EXPECT_TRUE(std::isfinite(k));
        EXPECT_FLOAT_EQ(k, 1.0f);
    }
    // For a speed that is not positive just a finite result is required; its value is left open.
    EXPECT_TRUE(std::isfinite(woundRollExponent(0.01f, 0.0f)));
    EXPECT_TRUE(std::isfinite(woundRollExponent(0.01f, -5.0f)));
}

// Going through needs two things: enough penetration, and a speed after the body that is not below
// 175 m/s. The same inputs are changed step by step, so each roll keeps what the one before it
// set.
TEST(SoldierHitsTest, ARoundThroughTheBodyFliesOnOnlyAboveTheSlowSpeed) {
    QueuedHitDraws draws;
    ProjectileWoundInputs in;
    in.projectileMassKg = 0.009558f;
    in.speed = 800.0f;
    in.penetration = 14.0f;  // just not through
    // The queue is filled anew before each roll, because the roll uses its draw up. At exponent 1
    // the draw 0.5 is a serious wound without protection.
    draws.queue = {0.5f};
    ProjectileWound w = rollProjectileWound(in, draws);
    EXPECT_FALSE(w.passesThrough);
    EXPECT_EQ(w.severity, kWoundSerious);
    // 56 is four times the 14 that just fails to go through, and 3/4 is 1 - 1/f. The factor comes
    // to about 0.816, so 800 m/s drops to about 653.
    in.penetration = 56.0f;  // f = 4: the speed is cut by (3/4)^0.7071
    draws.queue = {0.5f};
    w = rollProjectileWound(in, draws);
    EXPECT_TRUE(w.passesThrough);
    EXPECT_NEAR(w.speedAfter, 800.0f * std::pow(0.75f, 0.70710677f), 0.01f);
    // The penetration is still 56, so the same factor applies: 200 m/s falls to about 163, under
    // the 175 limit, and the round does not fly on.
    in.speed = 200.0f;
    draws.queue = {0.5f};
    w = rollProjectileWound(in, draws);
    EXPECT_FALSE(w.passesThrough) << "slowed below 175 m/s it stays in the body";
}

// A wound grows worse when the draw is below its chance: about 1/3 from light to serious, 1/4 from
// serious to grave. At 0.25 itself the serious wound stays as it is.
TEST(SoldierHitsTest, WoundsGrowWorseWithTheirChances) {
    EXPECT_EQ(escalatedWound(kWoundLight, kWoundLight, 0.33f), kWoundSerious);
    EXPECT_EQ(escalatedWound(kWoundLight, kWoundLight, 0.34f), kWoundLight);
    EXPECT_EQ(escalatedWound(kWoundSerious, kWoundSerious, 0.24f), kWoundGrave);
    EXPECT_EQ(escalatedWound(kWoundSerious, kWoundSerious, 0.25f), kWoundSerious);
    // With no wound before there is nothing to worsen, so even the lowest draw of 0 leaves a light
    // wound light.
    EXPECT_EQ(escalatedWound(kWoundNone, kWoundLight, 0.0f), kWoundLight);
}

TEST(SoldierHitsTest, TheTimeOutOfActionFallsOnTheMinuteWhileRecording) {
    // 55000 + 9000 = 64000 lies past the minute at 60000, so the stamp is moved back until stamp
    // plus delay is 59999, the last millisecond before it: 59999 - 9000 = 50999.
    EXPECT_EQ(outOfActionStamp(55000, 9000, true), 50999u);
    // 61000 + 9000 = 70000 stays within the same minute, so the stamp is simply now.
    EXPECT_EQ(outOfActionStamp(61000, 9000, true), 61000u);
    EXPECT_EQ(outOfActionStamp(55000, 9000, false), 55000u);
    // 0 means the man is in action, so a man put out at time 0 is stamped 1 instead.
    EXPECT_EQ(outOfActionStamp(0, 9000, false), 1u);
    EXPECT_FALSE(removalDue(50999, 9000, 59998));
    // The removal falls due at the very millisecond stamp plus delay, 50999 + 9000 = 59999, and
    // not at 59998.
    EXPECT_TRUE(removalDue(50999, 9000, 59999));
    EXPECT_TRUE(removalDue(61000, 9000, 70000));
    EXPECT_FALSE(removalDue(0, 9000, 70000)) << "a soldier in action is never removed";
    // A delay reaching back before the battle's start keeps now.
    EXPECT_EQ(outOfActionStamp(3000, 70000, true), 3000u);
}

TEST(SoldierHitsTest, ALightWoundShowsInHisStateAndRecordAndKeepsHimInTheFight) {
    RecordingHitWorld world;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    // The first value is for the escalation, the second for the cue delay. No wound roll is
    // queued, since takeHit is given the severity.
    world.queued.queue = {0.9f, 0.5f};
    takeHit(*soldier, kWoundLight, nullptr, false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundLight);
    EXPECT_TRUE(soldier->isInAction());
    EXPECT_EQ(world.woundPosts, 1);
    // The unit's casualty mark goes with a light wound that leaves him fighting; the serious hit
    // in the next test makes none.
    EXPECT_EQ(world.unitCasualties, 1);
    EXPECT_EQ(world.handOvers, 0);
    // The same light wound again, the escalation draw missing: nothing changes.
    world.queued.queue = {0.9f};
    // 0.9 is not below the 1/3 chance, so the level does not change, and without a change no
    // second wound is posted.
    takeHit(*soldier, kWoundLight, nullptr, false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundLight);
    EXPECT_EQ(world.woundPosts, 1);
}

// Follows one man through the whole of leaving the fight, then hits him again. The second part
// matters as much as the first: handing over, marker and fall must happen once, however often he
// is hit.
TEST(SoldierHitsTest, ASeriousWoundTakesHimOutOfTheFightWhereHeFell) {
    RecordingHitWorld world;
    world.now = 55000;
    world.isRecording = true;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    std::unique_ptr<Soldier> attacker = makeTestSoldier(1);
    attacker->SoldierIdHandle::id = 17;
    soldier->WorldObject::position = Vec3(30.0f, 40.0f, 0.0f);
    // Given a plan that is not empty, so that finding it empty afterwards shows that the hit
    // cleared it.
    soldier->firePlan = {3, 0};
    world.queued.queue = {0.9f, 0.5f};
    takeHit(*soldier, kWoundSerious, attacker.get(), false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundSerious);
    EXPECT_FALSE(soldier->isInAction());
    // The stamp is not now but the moved one: at 55000 while recording, a delay of 9000 would run
    // past the minute at 60000.
    EXPECT_EQ(soldier->timeOutOfAction, 50999u);
    EXPECT_EQ(soldier->state, int32_t(kStateCasualty));
    EXPECT_EQ(soldier->posture, 2u);
    EXPECT_TRUE(soldier->firePlan.empty());
    // The tag takes the id of the one who hit him, which is why the attacker was given a distinct
    // id above.
    EXPECT_EQ(soldier->tag.soldierId, 17u);
    EXPECT_EQ(world.handOvers, 1);
    EXPECT_EQ(world.markers, 1);
    EXPECT_EQ(world.falls, 1);
    EXPECT_EQ(world.unitCasualties, 0);
    EXPECT_EQ(soldier->WorldObject::position, Vec3(30.0f, 40.0f, 0.0f));
    attacker->SoldierIdHandle::id = 0;

    // Another serious hit on the fallen: grave with chance 1/4, but he leaves
    // the fight once only.
    world.queued.queue = {0.2f, 0.5f};
    takeHit(*soldier, kWoundSerious, nullptr, false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundGrave);
    EXPECT_EQ(soldier->timeOutOfAction, 50999u);
    EXPECT_EQ(world.handOvers, 1);
    EXPECT_EQ(world.markers, 1);
    EXPECT_EQ(world.falls, 1);
}

// Both men share one world, so its counts add up: handOvers is 0 after the exit and the 1 at the
// end belongs to the rout alone.
TEST(SoldierHitsTest, AnExitKeepsHisWeaponsAndARoutIsMarkedFallen) {
    RecordingHitWorld world;
    std::unique_ptr<Soldier> leaving = makeTestSoldier(0);
    putOutOfAction(*leaving, OutOfActionCause::Exit, nullptr, world);
    EXPECT_EQ(leaving->state, int32_t(kStateLeftBattle));
    EXPECT_EQ(world.handOvers, 0);
    EXPECT_EQ(leaving->fallenFlag, 0);
    std::unique_ptr<Soldier> routed = makeTestSoldier(0);
    putOutOfAction(*routed, OutOfActionCause::Rout, nullptr, world);
    EXPECT_EQ(routed->state, int32_t(kStateRouted));
    EXPECT_EQ(routed->fallenFlag, 1);
    EXPECT_EQ(world.handOvers, 1);
}

// The same roll of 0.3 is taken under two protection classes. Class 4 stops it, being under 0.303;
// class 0 makes it serious, being over 0.14.
TEST(SoldierHitsTest, AClassFourKitTurnsALowRollAside) {
    RecordingHitWorld world;
    world.protection = 4;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    ProjectileWoundInputs in;
    in.projectileMassKg = 0.009558f;  // k = 1: the roll is the draw
    in.speed = 800.0f;
    // Well under the 14 that still does not go through, so the round stays in the body and the
    // protection class counts.
    in.penetration = 5.0f;
    world.queued.queue = {0.3f};
    EXPECT_EQ(takeProjectileHit(*soldier, in, nullptr, world).severity, kWoundNone);
    EXPECT_EQ(soldier->woundLevel, kWoundNone);
    world.protection = 0;
    world.queued.queue = {0.3f, 0.9f, 0.5f};
    EXPECT_EQ(takeProjectileHit(*soldier, in, nullptr, world).severity, kWoundSerious);
    EXPECT_FALSE(soldier->isInAction());
}

// The fire needs both a flame and a grave wound as the outcome. The rows take away one condition
// at a time, and the bullet row reaches grave by its roll of 0.99 without any fire.
TEST(SoldierHitsTest, AFlameThatLeavesHimGravelyWoundedSetsTheGroundWhereHeLiesAlight) {
    struct Case {
        const char* what;
        bool flame;
        uint32_t woundBefore;
        std::deque<float> draws;  // wound roll, escalation, cue delay
        uint32_t woundAfter;
        bool fire;
    } cases[] = {
        // A flame wounds seriously (draw above 0.667); on a serious wound it
        // turns grave with chance 1/4.
        {"flame, serious turning grave", true, kWoundSerious, {0.9f, 0.2f, 0.5f}, kWoundGrave, true},
        {"flame, serious staying serious", true, kWoundSerious, {0.9f, 0.3f, 0.5f}, kWoundSerious, false},
        {"flame on a man unhurt", true, kWoundNone, {0.9f, 0.2f, 0.5f}, kWoundSerious, false},
        {"a bullet making him grave", false, kWoundSerious, {0.99f, 0.9f, 0.5f}, kWoundGrave, false},
    };
    for (const Case& c : cases) {
        RecordingHitWorld world;
        std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
        soldier->WorldObject::position = Vec3(12.0f, 7.0f, 0.5f);
        // Set directly, without a hit, so that reaching the earlier wound uses none of the queued
        // draws.
        soldier->woundLevel = c.woundBefore;
        ProjectileWoundInputs in;
        in.flame = c.flame;
        in.projectileMassKg = 0.009558f;
        in.speed = 800.0f;
        in.penetration = 5.0f;
        world.queued.queue = c.draws;
        takeProjectileHit(*soldier, in, nullptr, world);
        EXPECT_EQ(soldier->woundLevel, c.woundAfter) << c.what;
        // Fatal on purpose: fires[0] is read below and would be out of bounds if no fire had been
        // started.
        ASSERT_EQ(world.fires.size(), c.fire ? 1u : 0u) << c.what;
        if (!c.fire) continue;
        EXPECT_EQ(world.fires[0].at, Vec3(12.0f, 7.0f, 0.5f)) << c.what;
        EXPECT_TRUE(world.fires[0].forced) << c.what;
        EXPECT_FLOAT_EQ(world.fires[0].size, 2.0f) << c.what;
    }
}

// The arguments are his storey, the lowest and highest storey of the span, whether the lowest is
// included, and the draws. Outside the span he is unhurt.
TEST(SoldierHitsTest, StoreysFallingInOnHim) {
    QueuedHitDraws draws;
    // Above the lowest storey of the span, or on it when it is included: grave.
    EXPECT_EQ(collapseWound(3, 1, 3, false, draws), kWoundGrave);
    // The queue is still empty here, so a draw would read 0.99 and fail every step. The grave
    // result therefore comes from his storey and not from chance.
    EXPECT_EQ(collapseWound(1, 1, 3, true, draws), kWoundGrave);
    EXPECT_EQ(collapseWound(4, 1, 3, true, draws), kWoundNone);
    EXPECT_EQ(collapseWound(0, 1, 3, true, draws), kWoundNone);
    // On the lowest, span 2: p = 0.4 for each step down.
    draws.queue = {0.39f};
    // On the lowest storey up to three draws are made, for grave, serious and light in turn,
    // stopping at the first below 0.4. That gives chances of 0.4, 0.24 and 0.144, and leaves 0.216
    // for no wound.
    EXPECT_EQ(collapseWound(1, 1, 3, false, draws), kWoundGrave);
    draws.queue = {0.41f, 0.39f};
    EXPECT_EQ(collapseWound(1, 1, 3, false, draws), kWoundSerious);
    draws.queue = {0.41f, 0.41f, 0.39f};
    EXPECT_EQ(collapseWound(1, 1, 3, false, draws), kWoundLight);
    draws.queue = {0.41f, 0.41f, 0.41f};
    EXPECT_EQ(collapseWound(1, 1, 3, false, draws), kWoundNone);
    // A span beyond three storeys always hurts gravely.
    draws.queue = {0.99f};
    EXPECT_EQ(collapseWound(0, 0, 5, false, draws), kWoundGrave);
}

// The world is not recording, so the stamp is exactly 61000 and the two calls around stamp plus
// delay test the boundary to the millisecond.
TEST(SoldierHitsTest, AFallenSoldierLeavesTheFieldWhenHisDelayHasPassed) {
    RecordingHitWorld world;
    world.now = 61000;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    EXPECT_FALSE(deactivateWhenDue(*soldier, 100000)) << "in action he stays";
    putOutOfAction(*soldier, OutOfActionCause::Casualty, nullptr, world);
    EXPECT_FALSE(deactivateWhenDue(*soldier, 61000 + soldier->removalDelay - 1));
    EXPECT_EQ(soldier->active, 1);
    EXPECT_TRUE(deactivateWhenDue(*soldier, 61000 + soldier->removalDelay));
    EXPECT_EQ(soldier->active, 0);
    // The delay is not counted again: with active already 0 the call reports false, so a caller
    // acts on a removal once.
    EXPECT_FALSE(deactivateWhenDue(*soldier, 80000)) << "once only";
}

// The inputs carry over from step to step, so each expectation builds on the last: distance alone,
// then bearing, then movement, then flame.
TEST(SoldierHitsTest, NearMissPressureByDistanceAndBearing) {
    NearMissInputs in;
    in.distance = 13.0f;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 0.0f);
    in.distance = 2.0f;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 2.0f);
    in.distance = 5.0f;
    in.bearingOffset = 1.0f;
    // At 5 m the base is 0.9. A bearing of 1 radian makes the polynomial for a standing man 1.523,
    // so the pressure is about 1.371.
    EXPECT_NEAR(nearMissPressure(in), 0.9f * (((-0.092878f + 0.43764f) + 0.17839f) + 1.0f), 1e-5f);
    in.moving = true;
    in.bearingOffset = 0.0f;
    // For a moving man the factor is 2 cos(bearing) + 1, which is 3 at bearing 0: 0.9 x 3 = 2.7.
    // The flame below multiplies that by ten.
    EXPECT_FLOAT_EQ(nearMissPressure(in), 2.7f);
    in.flame = true;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 27.0f);
}

// The polynomial a standing man's near-miss weight grows by with the bearing
// of the round's start off his heading.
float standingFactor(float a) { return ((-0.092878f * a + 0.43764f) * a + 0.17839f) * a + 1.0f; }

struct NearMissCase {
    const char* what;
    Vec3 from, to;  // the round's path; the man stands at the origin facing +x
    bool moving, flame, outOfAction;
    float expected;
};

// The expected weight is a base by distance (2.0 at 2 m, 0.9 at 5 m) times a factor for facing or
// movement. Moving away from the source the factor stays at 1 and does not follow the cosine below
// it. The last row aims straight at him but ends 20 m off, so the distance is to the path's
// segment, not to its endless line.
TEST(SoldierHitsTest, NearMissWeightByDistanceFacingMovementAndFlame) {
    const float ahead2 = std::atan2(2.0f, 20.0f), ahead5 = std::atan2(5.0f, 20.0f);
    // The round starts at (-20, 2), so its bearing is pi less the angle from ahead, about 3.04.
    // The standing factor is then nearly 3, against about 1.02 from ahead.
    const float behind2 = 3.14159265f - ahead2;
    const NearMissCase cases[] = {
        {"2 m, standing, from ahead", {20, 2, 1}, {-20, 2, 1}, false, false, false, 2.0f * standingFactor(ahead2)},
        {"5 m, standing, from ahead", {20, 5, 1}, {-20, 5, 1}, false, false, false, 0.9f * standingFactor(ahead5)},
        {"13 m away", {20, 13, 1}, {-20, 13, 1}, false, false, false, 0.0f},
        {"2 m, moving towards the source", {20, 2, 1}, {-20, 2, 1}, true, false, false,
         2.0f * (2.0f * std::cos(ahead2) + 1.0f)},
        {"2 m, moving away from the source", {-20, 2, 1}, {20, 2, 1}, true, false, false, 2.0f},
        {"2 m, standing, from behind", {-20, 2, 1}, {20, 2, 1}, false, false, false, 2.0f * standingFactor(behind2)},
        {"flame, 5 m, standing", {20, 5, 1}, {-20, 5, 1}, false, true, false, 9.0f * standingFactor(ahead5)},
        {"out of action", {20, 2, 1}, {-20, 2, 1}, false, false, true, 0.0f},
        {"the path ends 20 m short of him", {40, 0, 1}, {20, 0, 1}, false, false, false, 0.0f},
    };
    for (const NearMissCase& c : cases) {
        std::unique_ptr<Soldier> s = makeTestSoldier(0);
        s->WorldObject::position = Vec3();
        s->setHeading(0.0f);
        // Puts his centre at the height of the rounds, so the distance to a path is just its
        // sideways offset of 2, 5 or 13 m.
        s->localCentre = Vec3(0.0f, 0.0f, 1.0f);
        // One default entry is enough: a queue that is not empty counts as moving.
        if (c.moving) s->moveQueue.emplace_back();
        if (c.outOfAction) s->timeOutOfAction = 5000;
        EXPECT_NEAR(nearMissWeight(*s, PassingRound{c.from, c.to, c.flame}), c.expected, 1e-4f) << c.what;
    }
}

// The distance from the point to the path, in double.
double distanceFromPath(const Vec3& p, const PassingRound& path) {
    const double ax = path.from.x, ay = path.from.y, az = path.from.z;
    const double dx = double(path.to.x) - ax, dy = double(path.to.y) - ay, dz = double(path.to.z) - az;
    const double len2 = dx * dx + dy * dy + dz * dz;
    // t is where the foot of the perpendicular lies along the path, 0 at its start and 1 at its
    // end. A path of no length would divide by zero, so it is treated as its starting point.
    double t = len2 > 0.0 ? ((p.x - ax) * dx + (p.y - ay) * dy + (p.z - az) * dz) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = ax + dx * t - p.x, ey = ay + dy * t - p.y, ez = az + dz * t - p.z;
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

// The weight is some for every man whose centre (his bounds' centre turned
// by his orientation, whatever its length) is within 12 m of the path and
// none beyond, however far that centre lies from his feet: men set about the
// 12 m line with long, turned offsets.
TEST(SoldierHitsTest, NearMissWeightIsSomeJustWhenTheTurnedCentreIsWithinTwelveMetres) {
    // A fixed seed, so that a failing case number can be run again.
    std::mt19937 draws(53);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto point = [&](float span) { return Vec3(unit(draws) * span, unit(draws) * span, unit(draws) * span); };
    int within = 0, beyond = 0;
    for (int i = 0; i < 4000; ++i) {
        std::unique_ptr<Soldier> s = makeTestSoldier(0);
        s->WorldObject::position = point(1000.0f);
        s->localCentre = point(i % 2 ? 3.0f : 0.5f);
        // Gives a scale from 0.5 to 2, so the quaternions are deliberately not of unit length.
        const float scale = 0.5f + 1.5f * (unit(draws) + 1.0f) * 0.5f;
        s->orientation = Quaternion(unit(draws) * scale, unit(draws) * scale, unit(draws) * scale, unit(draws) * scale);
        const Vec3 centre = s->localCentre.rotatedBy(s->orientation) + s->WorldObject::position;
        // A path passing the centre at about 12 m, of any length.
        const Vec3 across = point(1.0f), along = point(1.0f);
        // A very short direction cannot be scaled to a set length with any accuracy, so the case
        // is dropped.
        if (across.length() < 0.1f) continue;
        // Chooses a point 10 to 14 m from the centre, on both sides of the 12 m line.
        const Vec3 nearest = centre + across * ((10.0f + 4.0f * (unit(draws) + 1.0f) * 0.5f) / across.length());
        // The two factors may have opposite signs, and then both ends lie on the same side of the
        // chosen point. Such paths are nearest at an end, which tests the clamping to the segment.
        const PassingRound path{nearest - along * (unit(draws) * 30.0f), nearest + along * (unit(draws) * 30.0f), false};
        const float d = float(distanceFromPath(centre, path));
        // Within a millimetre of 12 m, float and double rounding could disagree on the side, so
        // these cases are not judged.
        if (std::fabs(d - 12.0f) < 1e-3f) continue;
        const float w = nearMissWeight(*s, path);
        if (d <= 12.0f) {
            ++within;
            EXPECT_GT(w, 0.0f) << "case " << i << " at " << d << " m";
        } else {
            ++beyond;
            EXPECT_EQ(w, 0.0f) << "case " << i << " at " << d << " m";
        }
    }
    // Without these counts the test could pass while nearly all cases fell on one side of the
    // line.
    EXPECT_GT(within, 500);
    EXPECT_GT(beyond, 500);
}

// A rider's station answers the test the world gives it: shown outside, or
// hidden inside (asked in its closed-down form).
struct RiderWorld : SoldierWorld {
    Vehicle* carried = nullptr;
    bool shows = false;
    // Mutable because the query that records it is const.
    mutable bool askedClosedDown = false;
    Vehicle* vehicleOfCarrier(WorldObject*) const override { return carried; }
    bool vehicleStationShelters(const Vehicle*, const Soldier&, bool flag) const override {
        askedClosedDown = flag;
        return shows;
    }
};

TEST(SoldierHitsTest, ARiderHiddenInsideFeelsNoNearMissOneShowingOutsideDoes) {
    Vehicle vehicle;
    Vehicle* asVehicle = &vehicle;
    RiderWorld world;
    world.carried = asVehicle;
    installSoldierWorld(&world);
    std::unique_ptr<Soldier> s = makeTestSoldier(0);
    s->WorldObject::position = Vec3();
    s->setHeading(0.0f);
    s->localCentre = Vec3(0.0f, 0.0f, 1.0f);
    s->carrier = static_cast<WorldObject*>(asVehicle);
    // The same round as the 2 m case for a standing man on foot, which does press. A weight of 0
    // can thus come only from his station.
    const PassingRound round{{20, 2, 1}, {-20, 2, 1}, false};
    world.shows = false;
    EXPECT_EQ(nearMissWeight(*s, round), 0.0f) << "hidden inside his station";
    EXPECT_TRUE(world.askedClosedDown);
    world.shows = true;
    EXPECT_GT(nearMissWeight(*s, round), 0.0f) << "showing outside he feels the round pass";
    // The carrier and the installed world are pointers to locals of this test, so both are cleared
    // before those locals go.
    s->carrier = nullptr;
    installSoldierWorld(nullptr);
}

// One man in action in a team of his own, at the point.
struct LoneMan {
    Team team;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    explicit LoneMan(const Vec3& at) {
        soldier->team = &team;
        team.soldiers.push_back(soldier.get());
        soldier->WorldObject::position = at;
    }
    // Team and soldier point at each other without owning, so both links are cut before either is
    // destroyed. The carrier is cleared as well, since a test may have set it to a vehicle of its
    // own.
    ~LoneMan() {
        team.soldiers.clear();
        soldier->team = nullptr;
        soldier->carrier = nullptr;
    }
    // The soldier points to the team inside this very object, so a copy would leave that pointer
    // on the old one.
    LoneMan(const LoneMan&) = delete;
    LoneMan& operator=(const LoneMan&) = delete;
    // The team's one pressure event of the weight (none when the weight is
    // below 0), and the man's wound.
    void expectBlast(float expectedWeight, bool wounded, const char* what) const {
        if (expectedWeight < 0.0f) {
            EXPECT_TRUE(team.pressureEvents.events.empty()) << what;
        } else {
            // Guards back() against an empty list. Being fatal, it leaves this helper, and the
            // wound is then not checked for that case; the caller's loop goes on.
            ASSERT_EQ(team.pressureEvents.events.size(), 1u) << what;
            EXPECT_FLOAT_EQ(team.pressureEvents.events.back().weight, expectedWeight) << what;
        }
        EXPECT_EQ(soldier->woundLevel, wounded ? kWoundLight : kWoundNone) << what;
    }
};

struct BackblastCase {
    const char* what;
    int32_t intensity;
    float distance;
    bool inStorey, protects;
    float draw;
    float expectedWeight;  // of the team's event, one man in action; < 0: none
    bool wounded;
    bool showsOutside = true;  // his station shows him (else he is shut inside)
};

// The base, 150 for heavy and 50 for light, falls off linearly to nothing at 8 m. The wound chance
// is the unrounded strength times 0.0003: 93.75 gives 0.028, and 31.25 with the light fifth gives
// 0.001875. The rows without effect draw 0, which would wound at any chance above zero.
TEST(SoldierHitsTest, BackblastPressesAndMayWoundOnlyMenOfTheStoreyNearby) {
    const BackblastCase cases[] = {
        // 5/8 of 150 = 93.75: 93 casualties' worth, twice that as pressure.
        {"heavy, 3 m", 2, 3.0f, true, false, 0.5f, 186.0f, false},
        {"heavy, 3 m, wounded below 0.028", 3, 3.0f, true, false, 0.02f, 186.0f, true},
        {"heavy behind protecting walls: a third", 2, 3.0f, true, true, 0.5f, 62.0f, false},
        {"light, 3 m: 50 and a fifth of the chance", 1, 3.0f, true, false, 0.0018f, 62.0f, true},
        {"light, 3 m, draw above 0.001875", 1, 3.0f, true, false, 0.0019f, 62.0f, false},
        {"beyond 8 m", 2, 8.5f, true, false, 0.0f, -1.0f, false},
        {"another storey", 2, 3.0f, false, false, 0.0f, -1.0f, false},
        {"no back-blast", 0, 3.0f, true, false, 0.0f, -1.0f, false},
    };
    for (const BackblastCase& c : cases) {
        RecordingHitWorld world;
        world.queued.queue = {c.draw};
        LoneMan man(Vec3(c.distance, 0.0f, 0.0f));
        // The blast starts at the origin and the man stands on the x axis, so his coordinate is
        // the distance.
        applyBackblast(*man.soldier, c.intensity, Vec3(), c.inStorey, c.protects, world);
        man.expectBlast(c.expectedWeight, c.wounded, c.what);
    }
}

struct FiringBlastCase {
    const char* what;
    uint32_t strength;
    float distance;
    int rides;  // 0 on foot, 1 the firing vehicle, 2 another vehicle
    bool inAction;
    float draw;
    float expectedWeight;  // of the team's event, one man in action; < 0: none
    bool wounded;
    bool showsOutside = true;  // his station shows him (else he is shut inside)
};

// The blast of a vehicle's gun reaches only the men in action riding it within
// 8 m of the muzzle whom their station shows outside: strength 1 presses like a light back-blast (50 at the
// muzzle, a fifth of the wound chance), 3 like a heavy one (150, all of it).
TEST(SoldierHitsTest, AGunsBlastPressesAndMayWoundOnlyTheMenRidingItsVehicleNearTheMuzzle) {
    const FiringBlastCase cases[] = {
        // 5/8 of 150 = 93.75: 93 casualties' worth, twice that as pressure.
        {"heaviest, 3 m", 3, 3.0f, 1, true, 0.5f, 186.0f, false},
        {"heaviest, 3 m, wounded below 0.028", 3, 3.0f, 1, true, 0.02f, 186.0f, true},
        {"above the heaviest reads as it", 9, 3.0f, 1, true, 0.02f, 186.0f, true},
        {"lightest, 3 m: 50 and a fifth of the chance", 1, 3.0f, 1, true, 0.0018f, 62.0f, true},
        {"lightest, 3 m, draw above 0.001875", 1, 3.0f, 1, true, 0.0019f, 62.0f, false},
        // 4/8 of 100 = 50, chance 0.6 x 50 x 0.0003 = 0.009.
        {"middle, 4 m, wounded below 0.009", 2, 4.0f, 1, true, 0.0089f, 100.0f, true},
        {"middle, 4 m, draw above 0.009", 2, 4.0f, 1, true, 0.0091f, 100.0f, false},
        {"no blast", 0, 1.0f, 1, true, 0.0f, -1.0f, false},
        {"9 m from the muzzle", 3, 9.0f, 1, true, 0.0f, -1.0f, false},
        {"riding another vehicle", 3, 1.0f, 2, true, 0.0f, -1.0f, false},
        {"on foot beside it", 3, 1.0f, 0, true, 0.0f, -1.0f, false},
        {"out of action", 3, 1.0f, 1, false, 0.0f, -1.0f, false},
        {"shut inside his station", 3, 1.0f, 1, true, 0.0f, -1.0f, false, false},
    };
    Vehicle firing, other;
    RiderWorld riders;
    installSoldierWorld(&riders);
    for (const FiringBlastCase& c : cases) {
        RecordingHitWorld world;
        world.queued.queue = {c.draw};
        // Muzzle and man share the height of 2, so the distance is again the x offset alone.
        LoneMan man(Vec3(c.distance, 0.0f, 2.0f));
        // The world's answer decides which vehicle he rides; on foot it is null, and the carrier
        // set below agrees with it.
        riders.carried = c.rides == 1 ? &firing : c.rides == 2 ? &other : nullptr;
        riders.shows = c.showsOutside;
        man.soldier->carrier = riders.carried ? static_cast<WorldObject*>(riders.carried) : nullptr;
        // 1 is the smallest stamp that reads as out of action.
        if (!c.inAction) man.soldier->timeOutOfAction = 1;
        sufferFiringBlast(*man.soldier, c.strength, Vec3(0.0f, 0.0f, 2.0f), &firing, world);
        man.expectBlast(c.expectedWeight, c.wounded, c.what);
    }
    installSoldierWorld(nullptr);
}

}  // namespace
