// Guided and homing flight: the lock lost for good when the aim swings behind,
// a homing round bursting near an aircraft, a decoy that falls off the map,
// and the lofted flight that never dips below 0.5 m over the ground.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "weapons/flight/flight_helpers.h"
#include "weapons/weapon_random.h"
#include "support/test_soldier.h"

namespace {

using enginetest::TestClock;
using flighttest::flyOneFrame;

// Checks how guided and homing rounds steer, lose their lock and keep clear of the ground. The
// fixture points the global ammunition lookup at guidedTestRows and the global world at a
// GuidanceWorld, whose plain fields decide what a round learns about its target, its firer and the
// map. A test launches a round, sets its targetRef or guidanceState by hand, then calls one
// guidance method or flies whole frames. The outcome is read from velocity, hit and guidanceState,
// where 129 means the lock is lost.
AmmunitionRow guidedTestRow(uint32_t warhead) {
    AmmunitionRow r;
    r.rowNumber = 1;
    r.ammunitionId = 1;
    r.projectileKind = 8;
    r.calibreMm = 120.0f;
    r.dragDiameterMm = 120.0f;
    r.massKg = 10.0f;
    r.dragShape = 6;
    r.warhead = warhead;
    // Worked out from the row itself, so it has to come after the calibre, mass and shape are
    // filled in.
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

// 1 a guided missile (warhead 25), 2 a homing round (33), 3 a lofted rocket
// (29, profile flight), 4 a round of a class that countermeasures act on (13).
const AmmunitionRow* guidedTestRows(uint32_t type) {
    // Built once, on the first call, so the pointers handed out stay valid. Row 0 only fills the
    // place that lets the type number serve as the index.
    static const AmmunitionRow rows[5] = {guidedTestRow(0), guidedTestRow(25), guidedTestRow(33), guidedTestRow(29),
                                          guidedTestRow(13)};
    return type >= 1 && type <= 4 ? &rows[type] : nullptr;
}

// Answers a round's questions from fields that a test may change between two calls, so one flight
// can meet a new target point or map edge.
struct GuidanceWorld : ProjectileWorld {
    Vec3 targetPoint;
    bool knowsTarget = true;
    bool guides = true;
    bool confirmed = true;
    uint32_t level = 5;
    bool hasCountermeasure = false;
    float systemBearing = 0.0f;
    Vec3 vehicleAt;
    bool mapIsLarge = true;
    // A hill 8 m high between x = 100 and x = 200.
    float terrainHeight(float x, float) const override {
        // Half a sine wave: 0 at both feet, about 5.7 m at x = 125 and 8 m at x = 150, so the
        // ground has no step where the hill begins or ends.
        return x > 100.0f && x < 200.0f ? 8.0f * std::sin((x - 100.0f) * 3.14159265f / 100.0f) : 0.0f;
    }
    bool guidanceTarget(const Projectile&, const Vec3&, bool, Vec3& point, Vec3& velocity) const override {
        point = targetPoint;
        // The target stands still, so the aim point needs no lead.
        velocity = Vec3();
        return knowsTarget;
    }
    bool firerGuides(const Soldier&, const Projectile&, bool& seen) const override {
        seen = confirmed;
        return guides;
    }
    uint32_t firerLevel(const Soldier&) const override { return level; }
    bool countermeasureSystem(const Projectile&, uint32_t& row, float& bearing, Vec3& vehicle) const override {
        row = 1;  // the wide arc
        bearing = systemBearing;
        vehicle = vehicleAt;
        return hasCountermeasure;
    }
    bool insideMap(const Vec3&) const override { return mapIsLarge; }
    bool cellNumberAt(const Vec3&, uint32_t& cell) const override {
        cell = 77;
        // One switch rules both map queries, so a point is never inside the map yet without a
        // cell.
        return mapIsLarge;
    }
};

class GuidanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        ammunitionRow = guidedTestRows;
        projectileWorld = &world;
        clock.gameTime = 1000;
    }
    void TearDown() override {
        ammunitionRow = launchableAmmunitionRow;
        // The pointer refers to a member of this fixture and must not outlive it.
        projectileWorld = nullptr;
        clearAllIdRegistries();
    }
    // Launches without a target object; tests set targetRef afterwards.
    void launch(Projectile& p, uint32_t type, const Vec3& at, const Vec3& velocity, Soldier* firer) {
        p.launch(type, at, velocity, nullptr, 0, firer, 13, 0.0f, 0.0f);
    }
    TestClock clock;
    GuidanceWorld world;
    std::unique_ptr<Soldier> firerSoldierOwned = makeTestSoldier();
    // Must stay declared below the owner: members are initialised in order of declaration, and
    // this one dereferences the pointer.
    Soldier& firerSoldier = *firerSoldierOwned;
};

}  // namespace

TEST_F(GuidanceTest, AnAimSwingingBehindTheMissileLosesTheLockForGood) {
    Projectile p;
    launch(p, 1, Vec3(0, 0, 10), Vec3(100, 0, 0), &firerSoldier);
    p.guidanceState = 1;
    p.targetRef.kind = kTargetVehicle;
    world.targetPoint = Vec3(-200, 10, 0);  // behind: 177 degrees off
    p.steerTowards(50, false, false, 0.0f, 1.6580628f, 999.0f, 0.1f);
    EXPECT_EQ(p.guidanceState, 129);
    EXPECT_EQ(p.velocity, Vec3(100, 0, 0));  // no turn
    // Once lost, nothing steers it again, even with the target ahead.
    world.targetPoint = Vec3(500, 50, 0);
    const Vec3 before = p.velocity;
    // The target is now well ahead, so only the lost state can keep the velocity unchanged.
    p.guide(50, 0, 50);
    EXPECT_EQ(p.velocity, before);
    // Within 120 degrees the same missile would have turned.
    Projectile q;
    // A fresh missile is needed because the first one can no longer be steered. Its target lies to
    // the left, so a turn shows as a positive y velocity.
    launch(q, 1, Vec3(0, 0, 10), Vec3(100, 0, 0), &firerSoldier);
    q.guidanceState = 1;
    q.targetRef.kind = kTargetVehicle;
    world.targetPoint = Vec3(-100, 200, 10);  // 116.6 degrees off
    q.steerTowards(50, false, false, 0.0f, 1.6580628f, 999.0f, 0.1f);
    EXPECT_NE(q.guidanceState, 129);
    EXPECT_GT(q.velocity.y, 0.0f);
}

TEST_F(GuidanceTest, AHomingRoundBurstsWithinAFifthOfASecondOfAnAircraft) {
    struct Case {
        float distance;
        bool bursts;
    };
    // At 100 m/s a fifth of a second covers 20 m. The targets lie dead ahead at 0.15 s, 0.199 s
    // and 0.3 s, so only the last is too far.
    for (const Case& c : {Case{15.0f, true}, Case{19.9f, true}, Case{30.0f, false}}) {
        Projectile p;
        launch(p, 2, Vec3(0, 0, 100), Vec3(100, 0, 0), &firerSoldier);
        p.targetRef.kind = kTargetAircraft;
        world.targetPoint = Vec3(c.distance, 0, 100);
        p.homeOnAimPoint(true, 20, 100);
        EXPECT_EQ(p.hit.kind == ProjectileHit::Stop, c.bursts) << c.distance;
    }
}

TEST_F(GuidanceTest, AHomingRoundTurnsStraightAtItsAimPoint) {
    Projectile p;
    launch(p, 2, Vec3(0, 0, 0), Vec3(100, 0, 0), &firerSoldier);
    // Any offset left here would move the aim point off the diagonal, and the x and y speeds would
    // no longer match.
    p.aimOffset = Vec3();
    p.targetRef.kind = kTargetVehicle;
    world.targetPoint = Vec3(300, 300, 0);
    p.homeOnAimPoint(false, 20, 100);
    // The whole 45 degree turn happens in one call: (100, 0, 0) becomes about (70.7, 70.7, 0),
    // with the speed kept.
    EXPECT_NEAR(p.velocity.x, p.velocity.y, 1e-3f);
    EXPECT_NEAR(p.velocity.length(), 100.0f, 1e-3f);
    // A point behind a fast round is not followed.
    world.targetPoint = Vec3(-300, -300, 0);
    // The round now flies along the diagonal, so this point is exactly opposite its course.
    p.homeOnAimPoint(false, 20, 100);
    EXPECT_EQ(p.guidanceState, 129);
}

TEST_F(GuidanceTest, ADecoyOffTheMapLosesTheLock) {
    world.hasCountermeasure = true;
    world.vehicleAt = Vec3(500, 0, 0);
    world.systemBearing = 3.14159265f;  // facing the incoming missile
    int decoyed = 0;
    // Whether the decoy works depends on random draws, so many seeds are tried and those that
    // decoy are counted.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        uint32_t stateOnMap = 0, stateOffMap = 0, kindOnMap = 0;
        for (bool large : {true, false}) {
            world.mapIsLarge = large;
            // Seeded before the launch in both runs, so they make the same draws and differ only
            // in the map.
            seedWeaponRandom(seed);
            Projectile p;
            launch(p, 4, Vec3(0, 0, 2), Vec3(100, 0, 0), &firerSoldier);
            p.guidanceState = 1;
            p.targetRef.kind = kTargetVehicle;
            p.guidanceFailure();
            (large ? stateOnMap : stateOffMap) = p.guidanceState;
            if (large) kindOnMap = p.targetRef.kind;
        }
        if (kindOnMap == kTargetCell) {
            ++decoyed;
            EXPECT_NE(stateOnMap, 129u) << seed;  // decoyed onto a cell, still guided
            EXPECT_EQ(stateOffMap, 129u) << seed;  // the same draws off the map: lost
        }
    }
    // Without a single decoyed seed the checks in the loop would never have run.
    EXPECT_GT(decoyed, 0);
}

TEST_F(GuidanceTest, ALoftedRocketNeverFliesBelowHalfAMetreOverTheGround) {
    world.targetPoint = Vec3(400, 0, 1);
    int guidedFlights = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        seedWeaponRandom(seed);
        // Flying frames moves the clock on, so each flight starts again from the same time.
        clock.gameTime = 1000;
        Projectile p;
        launch(p, 3, Vec3(0, 0, 1), Vec3(150, 0, 2), &firerSoldier);
        p.targetRef.kind = kTargetVehicle;
        bool guided = true;
        // Sixty frames of 20 ms are 1.2 s, about 180 m at the launch speed, which takes the rocket
        // over the crest at x = 150.
        for (int frame = 0; frame < 60 && p.position.x < 380.0f; ++frame) {
            flyOneFrame(p, clock, 20);
            // Tested before the height, because the clearance is asked only of a rocket still
            // under guidance.
            if (p.guidanceState == 129) {
                guided = false;
                break;
            }
            EXPECT_GE(p.position.z, world.terrainHeight(p.position.x, p.position.y) + 0.5f - 1e-3f)
                << "seed " << seed << " at x " << p.position.x;
        }
        if (guided) ++guidedFlights;
    }
    // At least one flight must keep its guidance to the end, or the clearance was never checked
    // over a full run.
    EXPECT_GT(guidedFlights, 0);
}
