// A rider at his crew station: each action the vehicle hands him becomes the
// right animation request or state, and leaving he climbs out along the exit
// move, lands and walks a few metres off the vehicle to a free spot (or stays
// where he landed on a bridge, or when nowhere near is open to him).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/math/random.h"
#include "engine/world/world_object.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/movement/clip_movement_fixture.h"
#include "soldiers/movement/movement_fixture.h"
#include "soldiers/states/crew_station_action.h"

namespace {

using movetest::ClipMovementTest;
using movetest::MovementTest;

Vehicle* hullToken(WorldObject* carrier) { return reinterpret_cast<Vehicle*>(carrier); }

// The vehicle a soldier rides, as his world answers for it: a hull 6 m long
// and 2.2 m wide along x at the carrier's position, the crew step's action
// scripted by the test.
struct HullFacts {
    WorldObject* hull = nullptr;
    CrewStationAction action;
    uint32_t crewState = 51;
    bool onBridge = false;
    uint32_t mobility = 0;
    int32_t voiceCues = 0, landingCues = 0, left = 0;
    bool answers = true;

    bool overHull(float x, float y) const {
        return std::fabs(x - hull->position.x) <= 3.0f && std::fabs(y - hull->position.y) <= 1.1f;
    }
};

template <class Base>
class StationWorld : public Base {
public:
    HullFacts* f = nullptr;
    Vehicle* vehicleOfCarrier(WorldObject* c) const override {
        return f->answers && c && c == f->hull ? hullToken(c) : nullptr;
    }
    bool crewStationAction(Soldier&, CrewStationAction& out, uint32_t& state) override {
        out = f->action;
        f->action.start = 0;  // taken up once
        state = f->crewState;
        return true;
    }
    void leaveCarrier(Soldier&) override { ++f->left; }
    bool vehicleFootprintContains(const Vehicle*, float x, float y) const override { return f->overHull(x, y); }
    uint32_t vehicleMobilityStatus(const Vehicle*) const override { return f->mobility; }
    Bridge* bridgeAtPoint(const Vec3& p) const override {
        return f->onBridge && p == f->hull->position ? reinterpret_cast<Bridge*>(f->hull) : nullptr;
    }
    void playVoiceCue(Soldier&, uint32_t cue) override { f->voiceCues += cue == 181 ? 1 : 0; }
    void playSoundCue(Soldier&, uint32_t, uint32_t) override { ++f->landingCues; }
};

// A team whose speaker the test names.
class SpeakerTeam : public Team {
public:
    Soldier* speaker = nullptr;
    Soldier* speakerSoldier(uint32_t, uint32_t) const override { return speaker; }
};

constexpr float kHalfPi = 1.5707964f;

class CrewStationTest : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        facts.hull = &hull;
        stationWorld.f = &facts;
        installSoldierWorld(&stationWorld);
        hull.position = Vec3(60.0f, 60.0f, 0.0f);
    }
    // A rider aboard the hull, facing across it to the left.
    Soldier& rider() {
        Soldier& s = addSoldier(hull.position, kHalfPi);
        s.carrier = &hull;
        return s;
    }
    // The crew step hands him the climb out to the point beside the hull.
    void climbOut(uint32_t code = crewaction::kClimbOut) {
        facts.action = CrewStationAction();
        facts.action.code = code;
        facts.action.start = 1;
        facts.action.point = exitPoint;
        facts.action.heading = kHalfPi;
        facts.action.upright = 1;
    }

    WorldObject hull;
    HullFacts facts;
    StationWorld<movetest::MovementWorld> stationWorld;
    Vec3 exitPoint{60.0f, 61.6f, 0.0f};
};

// ---- The action table ----

struct CodeCase {
    uint32_t code;
    uint32_t category;  // of the request made; kAnimCategoryCount: none
    uint32_t word0;     // the pose or action asked for
};

TEST_F(CrewStationTest, EachStartedActionCodeMakesItsRequest) {
    const CodeCase cases[] = {
        {0, kAnimStationPose, 13},  {1, kAnimStationPose, 0},   {15, kAnimStationPose, 13},
        {17, kAnimStationPose, 7},  {18, kAnimStationPose, 9},  {19, kAnimStationPose, 13},
        {20, kAnimStationPose, 13}, {21, kAnimStationPose, 15}, {23, kAnimStationPose, 15},
        {24, kAnimStationPose, 16}, {30, kAnimStationPose, 22}, {40, kAnimStationPose, 32},
        {41, kAnimStationPose, 13}, {200, kAnimStationPose, 13}, {2, kAnimBlendTurn, 0},
        {3, kAnimAim, 0},           {4, kAnimAction, 16},       {6, kAnimAction, 2},
        {7, kAnimAction, 3},        {8, kAnimAction, 4},        {13, kAnimAction, 0},
        {14, kAnimAction, 0},       {16, kAnimAction, 0},
    };
    Soldier& s = rider();
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        s.animation = AnimationRequest();
        s.animation.category = kAnimCategoryCount;
        CrewStationAction a;
        a.code = c.code;
        a.start = 1;
        uint32_t ms = 0;
        s.applyCrewStationAction(a, ms);
        EXPECT_EQ(s.animation.category, c.category);
        if (c.category == kAnimStationPose || c.category == kAnimAction) EXPECT_EQ(s.animation.words[0], c.word0);
        // Under way, a plain pose asks for nothing again.
        if (c.category == kAnimStationPose) {
            s.animation.category = kAnimCategoryCount;
            a.start = 0;
            s.applyCrewStationAction(a, ms);
            EXPECT_EQ(s.animation.category, uint32_t(kAnimCategoryCount));
        }
    }
}

TEST_F(CrewStationTest, UprightFlagChoosesStandingOrKneelingForTheAction) {
    Soldier& s = rider();
    for (uint8_t upright : {0, 1}) {
        CrewStationAction a;
        a.code = 14;
        a.start = 1;
        a.upright = upright;
        uint32_t ms = 0;
        s.applyCrewStationAction(a, ms);
        // Code 14 always kneels; code 6 takes the flag's posture.
        EXPECT_EQ(s.animation.posture(), 1u);
        a.code = 6;
        s.applyCrewStationAction(a, ms);
        EXPECT_EQ(s.animation.posture(), upright ? 0u : 1u);
    }
}

// The reload stages the weapon's animation set plays decide where a stage's end leads.
struct ReloadCase {
    uint32_t code;
    uint32_t setRow;  // its reload stages: row 7 plays the first only, row 12 all
    int32_t state;
};

class ReloadStageWorld : public StationWorld<movetest::MovementWorld> {
public:
    uint32_t row = 12;
    uint32_t weaponAnimationSetRow(const Weapon*) const override { return row; }
};

TEST_F(CrewStationTest, ReloadStageEndLeadsByTheSetsStages) {
    ASSERT_EQ(weaponAnimationSetReloadStages(7), 1u);
    ASSERT_EQ(weaponAnimationSetReloadStages(12), 0u);
    ReloadStageWorld world;
    world.f = &facts;
    installSoldierWorld(&world);
    const ReloadCase cases[] = {{6, 12, 71}, {6, 7, 51}, {7, 12, 72}, {7, 7, 51}, {8, 12, 51}};
    Soldier& s = rider();
    s.primaryWeapon = reinterpret_cast<Weapon*>(uintptr_t(64));  // only its set row is asked for
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " row " << c.setRow);
        world.row = c.setRow;
        s.setState(68);
        CrewStationAction a;
        a.code = c.code;
        a.start = 0;  // under way, and without clips its clip has ended
        uint32_t ms = 0;
        s.applyCrewStationAction(a, ms);
        EXPECT_EQ(s.state, c.state);
    }
    s.primaryWeapon = nullptr;
    installSoldierWorld(&stationWorld);
}

TEST_F(CrewStationTest, AimClipEndGivesTheStationsAimState) {
    Soldier& s = rider();
    s.setState(64);
    CrewStationAction a;
    a.code = 4;
    uint32_t ms = 0;
    s.applyCrewStationAction(a, ms);
    EXPECT_EQ(s.state, 68);
}

TEST_F(CrewStationTest, CrewStepTakesTheVehiclesStateAndAction) {
    Soldier& s = rider();
    facts.crewState = 64;
    facts.action.code = 30;
    facts.action.start = 1;
    tick(100);
    EXPECT_EQ(s.state, 64);
    EXPECT_EQ(s.animation.category, uint32_t(kAnimStationPose));
    EXPECT_EQ(s.animation.words[0], 22u);
    // He rides on: the behaviour of his crew state is the vehicle's.
    EXPECT_EQ(s.carrier, &hull);
}

TEST_F(CrewStationTest, ATickWithoutGameTimeLeavesTheRiderAsHeWas) {
    // Paused, copies of one battle tick different numbers of times: a rider
    // must not take up his station's newer state or pose in those ticks.
    Soldier& s = rider();
    s.setState(51);
    facts.crewState = 64;
    facts.action.code = 30;
    facts.action.start = 1;
    const uint32_t categoryBefore = s.animation.category;
    for (int i = 0; i < 3; ++i) tick(0);
    EXPECT_EQ(s.state, 51);
    EXPECT_EQ(s.animation.category, categoryBefore);
    EXPECT_EQ(facts.action.start, 1u);
    tick(16);
    EXPECT_EQ(s.state, 64);
    EXPECT_EQ(s.animation.category, uint32_t(kAnimStationPose));
}

TEST_F(CrewStationTest, RiderWhoseVehicleVanishedComesToRest) {
    Soldier& s = rider();
    s.setState(64);
    facts.answers = false;
    tick(100);
    // At rest (through the posture change that comes with it).
    EXPECT_TRUE(s.state == 1 || (s.state == 39 && s.pendingState == 1)) << s.state;
}

// ---- Climbing out and walking away ----

TEST_F(CrewStationTest, ClimbOutLandsAtTheExitAndWalksOffTheHull) {
    Soldier& s = rider();
    climbOut();
    tick(50);  // the climb begins (without clips it is over at once)
    EXPECT_EQ(s.carrier, &hull);
    tick(50);  // he lands: off the vehicle, on his way to a spot
    EXPECT_EQ(s.carrier, nullptr);
    EXPECT_EQ(facts.left, 1);
    EXPECT_EQ(facts.landingCues, 1);
    ASSERT_FALSE(s.moveQueue.empty());
    const Vec3 spot = s.moveQueue.back().point;
    const float d = std::hypot(spot.x - exitPoint.x, spot.y - exitPoint.y);
    EXPECT_GE(d, 0.5f);
    EXPECT_LE(d, 5.0f);
    EXPECT_FALSE(facts.overHull(spot.x, spot.y));
    int steps = 0;
    for (; steps < 400 && (s.isMovingByState() || !s.moveQueue.empty()); ++steps) tick(50);
    EXPECT_LT(steps, 400);
    EXPECT_FALSE(facts.overHull(s.WorldObject::position.x, s.WorldObject::position.y));
    EXPECT_LT(std::hypot(s.WorldObject::position.x - spot.x, s.WorldObject::position.y - spot.y), 1.0f)
        << s.state << " at " << s.WorldObject::position.x << "," << s.WorldObject::position.y << " spot " << spot.x
        << "," << spot.y;
}

TEST_F(CrewStationTest, OnABridgeHeGetsDownWhereHeLanded) {
    facts.onBridge = true;
    Soldier& s = rider();
    climbOut(crewaction::kJumpOut);
    tick(50);
    tick(50);
    EXPECT_EQ(s.carrier, nullptr);
    EXPECT_EQ(s.state, 1);
    EXPECT_TRUE(s.moveQueue.empty());
    EXPECT_LT(std::hypot(s.WorldObject::position.x - exitPoint.x, s.WorldObject::position.y - exitPoint.y), 1e-3f);
}

TEST_F(CrewStationTest, WithNothingOpenNearHeStaysWhereHeLanded) {
    // Open water all about the vehicle: no try of the twenty finds ground.
    paint(40, 40, 80, 80, 54);
    Soldier& s = rider();
    climbOut();
    tick(50);
    tick(50);
    EXPECT_EQ(s.carrier, nullptr);
    EXPECT_EQ(s.state, 1);
    EXPECT_TRUE(s.moveQueue.empty());
    EXPECT_LT(std::hypot(s.WorldObject::position.x - exitPoint.x, s.WorldObject::position.y - exitPoint.y), 1e-3f);
}

TEST_F(CrewStationTest, WalkAwayReachesFartherBesideAnImmobileVehicle) {
    std::srand(11);
    for (uint32_t mobility : {0u, 3u}) {
        SCOPED_TRACE(mobility);
        facts.mobility = mobility;
        float nearest = 100.0f, farthest = 0.0f;
        for (int i = 0; i < 300; ++i) {
            Soldier& s = rider();
            s.WorldObject::position = exitPoint;
            s.dismountNearVehicle();
            ASSERT_FALSE(s.moveQueue.empty());
            const Vec3 p = s.moveQueue.back().point;
            const float d = std::hypot(p.x - exitPoint.x, p.y - exitPoint.y);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
            // The smaller of two turns keeps him within 160 degrees to his left of his heading.
            float turn = std::atan2(p.y - exitPoint.y, p.x - exitPoint.x) - kHalfPi;
            turn = std::remainder(turn, 6.2831853f);
            EXPECT_GE(turn, -1e-3f);
            EXPECT_LE(turn, 160.0f * 0.017453292f + 1e-3f);
        }
        EXPECT_GE(nearest, 0.5f);
        EXPECT_LE(farthest, mobility == 3 ? 8.0f : 5.0f);
        if (mobility == 3) EXPECT_GT(farthest, 5.0f);
    }
}

TEST_F(CrewStationTest, TheUnitsSpeakerCallsOutThreeTimesInFour) {
    std::srand(5);
    SpeakerTeam speakerTeam;
    int32_t asSpeaker = 0, asOther = 0;
    const int32_t trials = 400;
    for (int32_t i = 0; i < trials; ++i) {
        for (bool speaks : {true, false}) {
            Soldier& s = rider();
            s.team = &speakerTeam;
            speakerTeam.speaker = speaks ? &s : nullptr;
            s.WorldObject::position = exitPoint;
            const int32_t before = facts.voiceCues;
            s.dismountNearVehicle();
            (speaks ? asSpeaker : asOther) += facts.voiceCues - before;
            s.team = team.get();
        }
    }
    EXPECT_EQ(asOther, 0);
    EXPECT_NEAR(double(asSpeaker) / trials, 0.75, 0.06);
}

// ---- With the game's clips: the climb takes the exit clip's time ----

class CrewStationClipTest : public ClipMovementTest {
protected:
    void SetUp() override {
        ClipMovementTest::SetUp();
        if (IsSkipped()) return;
        facts.hull = &hull;
        world.f = &facts;
        installSoldierWorld(&world);
        hull.position = Vec3(60.0f, 60.0f, 0.0f);
    }
    WorldObject hull;
    HullFacts facts;
    StationWorld<movetest::ClipWorld> world;
};

TEST_F(CrewStationClipTest, ClimbOutTakesTheExitClipsTime) {
    Soldier& s = addSoldier(hull.position, kHalfPi);
    s.carrier = &hull;
    const Vec3 exit(60.0f, 61.6f, 0.0f);
    facts.action.code = crewaction::kClimbOut;
    facts.action.start = 1;
    facts.action.point = exit;
    facts.action.heading = kHalfPi;
    tick(10);
    uint32_t elapsed = 0, remaining = 0;
    s.skeleton().clipTiming(movetest::movementTestNow(), elapsed, remaining, nullptr);
    ASSERT_GT(remaining, 200u) << "the exit clip plays";
    const uint32_t clipMs = elapsed + remaining;
    // Halfway down he is between his seat and the exit, still aboard.
    tick(remaining / 2);
    EXPECT_EQ(s.carrier, &hull);
    const float halfway = std::hypot(s.WorldObject::position.x - exit.x, s.WorldObject::position.y - exit.y);
    EXPECT_GT(halfway, 0.1f);
    EXPECT_LT(halfway, 1.6f);
    tick(remaining - remaining / 2 - 20);
    EXPECT_EQ(s.carrier, &hull);
    tick(40);
    EXPECT_EQ(s.carrier, nullptr) << "clip of " << clipMs << " ms";
    EXPECT_EQ(facts.left, 1);
}

}  // namespace
