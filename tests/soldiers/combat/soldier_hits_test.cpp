// Hits and casualties: the wound a round does by the soldier's protection,
// wounds growing worse, leaving the fight (state, time stamp, fire plan, his
// weapons handed over, the one who hit him), lying where he fell, and the
// pressure of a round passing by.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"

namespace {

class QueuedHitDraws : public UniformSource {
public:
    std::deque<float> queue;
    float fallback = 0.99f;
    float next01() override {
        if (queue.empty()) return fallback;
        const float v = queue.front();
        queue.pop_front();
        return v;
    }
};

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
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f, 800.0f), 1.0f);
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f / 2.0f, 800.0f), 2.0f);
    // Half the slow speed: sixteen-fold.
    EXPECT_FLOAT_EQ(woundRollExponent(0.009558f, 87.5f), 16.0f);
    for (float mass : {0.0f, -1.0f}) {
        const float k = woundRollExponent(mass, 800.0f);
        EXPECT_TRUE(std::isfinite(k));
        EXPECT_FLOAT_EQ(k, 1.0f);
    }
    EXPECT_TRUE(std::isfinite(woundRollExponent(0.01f, 0.0f)));
    EXPECT_TRUE(std::isfinite(woundRollExponent(0.01f, -5.0f)));
}

TEST(SoldierHitsTest, ARoundThroughTheBodyFliesOnOnlyAboveTheSlowSpeed) {
    QueuedHitDraws draws;
    ProjectileWoundInputs in;
    in.projectileMassKg = 0.009558f;
    in.speed = 800.0f;
    in.penetration = 14.0f;  // just not through
    draws.queue = {0.5f};
    ProjectileWound w = rollProjectileWound(in, draws);
    EXPECT_FALSE(w.passesThrough);
    EXPECT_EQ(w.severity, kWoundSerious);
    in.penetration = 56.0f;  // f = 4: the speed is cut by (3/4)^0.7071
    draws.queue = {0.5f};
    w = rollProjectileWound(in, draws);
    EXPECT_TRUE(w.passesThrough);
    EXPECT_NEAR(w.speedAfter, 800.0f * std::pow(0.75f, 0.70710677f), 0.01f);
    in.speed = 200.0f;
    draws.queue = {0.5f};
    w = rollProjectileWound(in, draws);
    EXPECT_FALSE(w.passesThrough) << "slowed below 175 m/s it stays in the body";
}

TEST(SoldierHitsTest, WoundsGrowWorseWithTheirChances) {
    EXPECT_EQ(escalatedWound(kWoundLight, kWoundLight, 0.33f), kWoundSerious);
    EXPECT_EQ(escalatedWound(kWoundLight, kWoundLight, 0.34f), kWoundLight);
    EXPECT_EQ(escalatedWound(kWoundSerious, kWoundSerious, 0.24f), kWoundGrave);
    EXPECT_EQ(escalatedWound(kWoundSerious, kWoundSerious, 0.25f), kWoundSerious);
    EXPECT_EQ(escalatedWound(kWoundNone, kWoundLight, 0.0f), kWoundLight);
}

TEST(SoldierHitsTest, TheTimeOutOfActionFallsOnTheMinuteWhileRecording) {
    EXPECT_EQ(outOfActionStamp(55000, 9000, true), 50999u);
    EXPECT_EQ(outOfActionStamp(61000, 9000, true), 61000u);
    EXPECT_EQ(outOfActionStamp(55000, 9000, false), 55000u);
    EXPECT_EQ(outOfActionStamp(0, 9000, false), 1u);
    EXPECT_FALSE(removalDue(50999, 9000, 59998));
    EXPECT_TRUE(removalDue(50999, 9000, 59999));
    EXPECT_TRUE(removalDue(61000, 9000, 70000));
    EXPECT_FALSE(removalDue(0, 9000, 70000)) << "a soldier in action is never removed";
    // A delay reaching back before the battle's start keeps now.
    EXPECT_EQ(outOfActionStamp(3000, 70000, true), 3000u);
}

TEST(SoldierHitsTest, ALightWoundShowsInHisStateAndRecordAndKeepsHimInTheFight) {
    RecordingHitWorld world;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    world.queued.queue = {0.9f, 0.5f};
    takeHit(*soldier, kWoundLight, nullptr, false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundLight);
    EXPECT_TRUE(soldier->isInAction());
    EXPECT_EQ(world.woundPosts, 1);
    EXPECT_EQ(world.unitCasualties, 1);
    EXPECT_EQ(world.handOvers, 0);
    // The same light wound again, the escalation draw missing: nothing changes.
    world.queued.queue = {0.9f};
    takeHit(*soldier, kWoundLight, nullptr, false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundLight);
    EXPECT_EQ(world.woundPosts, 1);
}

TEST(SoldierHitsTest, ASeriousWoundTakesHimOutOfTheFightWhereHeFell) {
    RecordingHitWorld world;
    world.now = 55000;
    world.isRecording = true;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    std::unique_ptr<Soldier> attacker = makeTestSoldier(1);
    attacker->SoldierIdHandle::id = 17;
    soldier->WorldObject::position = Vec3(30.0f, 40.0f, 0.0f);
    soldier->firePlan = {3, 0};
    world.queued.queue = {0.9f, 0.5f};
    takeHit(*soldier, kWoundSerious, attacker.get(), false, world);
    EXPECT_EQ(soldier->woundLevel, kWoundSerious);
    EXPECT_FALSE(soldier->isInAction());
    EXPECT_EQ(soldier->timeOutOfAction, 50999u);
    EXPECT_EQ(soldier->state, int32_t(kStateCasualty));
    EXPECT_EQ(soldier->posture, 2u);
    EXPECT_TRUE(soldier->firePlan.empty());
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

TEST(SoldierHitsTest, AClassFourKitTurnsALowRollAside) {
    RecordingHitWorld world;
    world.protection = 4;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    ProjectileWoundInputs in;
    in.projectileMassKg = 0.009558f;  // k = 1: the roll is the draw
    in.speed = 800.0f;
    in.penetration = 5.0f;
    world.queued.queue = {0.3f};
    EXPECT_EQ(takeProjectileHit(*soldier, in, nullptr, world).severity, kWoundNone);
    EXPECT_EQ(soldier->woundLevel, kWoundNone);
    world.protection = 0;
    world.queued.queue = {0.3f, 0.9f, 0.5f};
    EXPECT_EQ(takeProjectileHit(*soldier, in, nullptr, world).severity, kWoundSerious);
    EXPECT_FALSE(soldier->isInAction());
}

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
        soldier->woundLevel = c.woundBefore;
        ProjectileWoundInputs in;
        in.flame = c.flame;
        in.projectileMassKg = 0.009558f;
        in.speed = 800.0f;
        in.penetration = 5.0f;
        world.queued.queue = c.draws;
        takeProjectileHit(*soldier, in, nullptr, world);
        EXPECT_EQ(soldier->woundLevel, c.woundAfter) << c.what;
        ASSERT_EQ(world.fires.size(), c.fire ? 1u : 0u) << c.what;
        if (!c.fire) continue;
        EXPECT_EQ(world.fires[0].at, Vec3(12.0f, 7.0f, 0.5f)) << c.what;
        EXPECT_TRUE(world.fires[0].forced) << c.what;
        EXPECT_FLOAT_EQ(world.fires[0].size, 2.0f) << c.what;
    }
}

TEST(SoldierHitsTest, StoreysFallingInOnHim) {
    QueuedHitDraws draws;
    // Above the lowest storey of the span, or on it when it is included: grave.
    EXPECT_EQ(collapseWound(3, 1, 3, false, draws), kWoundGrave);
    EXPECT_EQ(collapseWound(1, 1, 3, true, draws), kWoundGrave);
    EXPECT_EQ(collapseWound(4, 1, 3, true, draws), kWoundNone);
    EXPECT_EQ(collapseWound(0, 1, 3, true, draws), kWoundNone);
    // On the lowest, span 2: p = 0.4 for each step down.
    draws.queue = {0.39f};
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
    EXPECT_FALSE(deactivateWhenDue(*soldier, 80000)) << "once only";
}

TEST(SoldierHitsTest, NearMissPressureByDistanceAndBearing) {
    NearMissInputs in;
    in.distance = 13.0f;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 0.0f);
    in.distance = 2.0f;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 2.0f);
    in.distance = 5.0f;
    in.bearingOffset = 1.0f;
    EXPECT_NEAR(nearMissPressure(in), 0.9f * (((-0.092878f + 0.43764f) + 0.17839f) + 1.0f), 1e-5f);
    in.moving = true;
    in.bearingOffset = 0.0f;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 2.7f);
    in.flame = true;
    EXPECT_FLOAT_EQ(nearMissPressure(in), 27.0f);
}

}  // namespace
