// A thrown grenade in flight: the fuse, bursts on contact, bounces on hard
// ground and stops on soft, leaving the map, the building rule, the burst
// itself and the replay records of the flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <vector>

#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "weapons/blast/explosion.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_random.h"
#include "support/explosion_journal.h"
#include "support/test_soldier.h"

namespace {

// Flies a ThrownGrenade by hand, without the game loop. A test launches one from a test soldier,
// then for each frame moves the clock on, calls beginMove() and step() in that order, and reads
// goOff and finished. The grenade reaches its surroundings through the globals grenadeWorld,
// weaponJournal and blastWorld, which the fixture points at its own recording doubles. A burst
// takes two stages: the flight only raises goOff, and goOffNow() then makes the smoke or the blast
// that the doubles count.
constexpr uint32_t kFlightFrag = 2;   // 2500 ms fuse, 0.595 kg, 0.057 kg filler
constexpr uint32_t kFlightSmoke = 5;

struct FlightGrenadeWorld : GrenadeWorld {
    bool hard = false;
    float mapEdge = 1000.0f;
    // A building 10 x 10 m at the origin, storeys of 3 m from height 0.
    bool withBuilding = false;
    Vec3 thrower;
    int smokes = 0;
    // Only the far x edge bounds this map, so throws along +x can leave it and y or height never
    // matters.
    bool insideMap(const Vec3& p) const override { return p.x < mapEdge; }
    bool hardGround(float, float) const override { return hard; }
    // Half-open bounds: x = 9.99 is still building 1, x = 10 is already outside and gives 0, the
    // answer for no building. Height is ignored.
    uint32_t buildingAt(const Vec3& p, bool) const override {
        return withBuilding && p.x >= 0 && p.x < 10 && p.y >= 0 && p.y < 10 ? 1u : 0u;
    }
    Vec3 throwerPosition(const Soldier&) const override { return thrower; }
    uint32_t throwerSide(const Soldier&) const override { return 1; }
    void spawnSmoke(const Vec3&, uint32_t) override { ++smokes; }
};

// The overrides would hide the base's other post() overloads by name; the using declaration keeps
// those callable, explosions among them.
struct FlightJournal : testsupport::ExplosionJournal {
    std::vector<GrenadeThrowRecord> thrown;
    std::vector<GrenadeFlightRecord> steps;
    std::vector<GrenadeEndRecord> ends;
    using ExplosionJournal::post;
    void post(const GrenadeThrowRecord& r) override { thrown.push_back(r); }
    void post(const GrenadeFlightRecord& r) override { steps.push_back(r); }
    void post(const GrenadeEndRecord& r) override { ends.push_back(r); }
};

// Keeps one charge mass per resolved blast, so the length of the list is also the number of
// blasts.
struct ChargeBlastWorld : BlastWorld {
    std::vector<float> charges;
    void resolveBlast(const Explosion& e, uint32_t, WorldObject*) override { charges.push_back(e.chargeMass); }
};

class ThrownGrenadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        grenadeWorld = &world;
        weaponJournal = &journal;
        blastWorld = &blasts;
        seedWeaponRandom(8);
        clearBlastDistanceCache();
        // A start above zero keeps 0 free to mean "no fuse lit", which the tests rely on when they
        // compare fuseTime and fuseStartedAt with 0.
        clock.gameTime = 10000;
    }
    // The globals point at members of this fixture and must not outlive it. Grenades local to a
    // test body are destroyed before this runs, so what they post on destruction still reaches the
    // journal.
    void TearDown() override {
        grenadeWorld = nullptr;
        weaponJournal = nullptr;
        blastWorld = nullptr;
        clearAllIdRegistries();
    }
    // Steps the grenade in 20 ms frames until it is to go off or finished.
    int fly(ThrownGrenade& g, int frames = 500) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(20);
            g.beginMove(20);
            g.step(20);
            // The result is the index of the last frame, so the frames flown are one more. A full
            // run without an end returns the frame count itself, 500 frames or 10 s by default.
            if (g.goOff || g.finished) return i;
        }
        return frames;
    }
    enginetest::TestClock clock;
    FlightGrenadeWorld world;
    FlightJournal journal;
    ChargeBlastWorld blasts;
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    // Bound to the object that soldierOwned holds, so it has to be declared after it.
    Soldier& soldier = *soldierOwned;
};

}  // namespace

TEST_F(ThrownGrenadeTest, TheFuseStartsNearTheGroundAndFiresWithinItsTime) {
    ThrownGrenade g;
    g.throwAt(&soldier, 0, Vec3(0, 0, 1.5f), Vec3(20, 0, 0), kFlightFrag, false);
    uint32_t fuseStartedAt = 0;
    // Written out instead of calling fly(), because the fuse must be looked at between beginMove()
    // and step().
    for (int i = 0; i < 500 && !g.goOff; ++i) {
        clock.advance(20);
        g.beginMove(20);
        // beginMove() is what lights the fuse. Reading height and speed here catches the moment of
        // lighting, on the way down and near the ground, before step() can change either.
        if (g.fuseTime != 0 && fuseStartedAt == 0) {
            fuseStartedAt = clock.gameTime;
            EXPECT_LE(g.position.z, 2.5f);
            EXPECT_LE(g.velocity.z, 0.0f);
        }
        g.step(20);
    }
    ASSERT_NE(fuseStartedAt, 0u);
    EXPECT_TRUE(g.goOff);
    // goOff is seen only once a frame, so a 2500 ms fuse may show up to one 20 ms frame late.
    EXPECT_LE(clock.gameTime - fuseStartedAt, 2500u + 20u);
}

TEST_F(ThrownGrenadeTest, GroundDecidesBounceOrStop) {
    for (bool hard : {false, true}) {
        world.hard = hard;
        ThrownGrenade g;
        // At 3 m/s downwards the grenade falls 0.06 m in 20 ms, more than its 0.05 m of height, so
        // the first frame already meets the ground.
        g.launchWithVelocity(&soldier, Vec3(0, 0, 0.05f), Vec3(10, 0, -3), kFlightFrag);
        clock.advance(20);
        g.beginMove(20);
        g.step(20);
        if (hard) {
            EXPECT_TRUE(g.bounced);
            // A hard bounce keeps four tenths of the speed along the ground: 10 m/s becomes 4.
            EXPECT_NEAR(g.velocity.x, 4.0f, 1e-4f);
            EXPECT_GT(g.velocity.z, 0.0f);
        } else {
            EXPECT_FALSE(g.bounced);
            // The stop is an exact zero, not a small remainder, so comparing velocity with Vec3()
            // is a valid test for lying still.
            EXPECT_EQ(g.velocity, Vec3());
        }
        EXPECT_FALSE(g.goOff);
    }
}

TEST_F(ThrownGrenadeTest, ASmokeGrenadeBurstsOnFirstContactWithoutAFuse) {
    ThrownGrenade g;
    g.throwAt(&soldier, 0, Vec3(0, 0, 1.5f), Vec3(15, 0, 0), kFlightSmoke, false);
    fly(g);
    EXPECT_TRUE(g.goOff);
    // With no fuse ever lit, the contact alone must have raised goOff.
    EXPECT_EQ(g.fuseTime, 0u);
    EXPECT_NEAR(g.position.z, 0.0f, 1e-4f);
    // Raising goOff produces nothing by itself; the smoke appears and the grenade finishes only
    // with this call.
    g.goOffNow();
    EXPECT_EQ(world.smokes, 1);
    EXPECT_TRUE(blasts.charges.empty());
    EXPECT_TRUE(g.finished);
}

TEST_F(ThrownGrenadeTest, LeavingTheMapEndsTheFlightWithoutABurst) {
    // The throw is aimed 20 m out, so it crosses this edge while still on its way.
    world.mapEdge = 5.0f;
    ThrownGrenade g;
    g.throwAt(&soldier, 0, Vec3(0, 0, 1.5f), Vec3(20, 0, 0), kFlightFrag, false);
    fly(g);
    EXPECT_TRUE(g.finished);
    EXPECT_FALSE(g.goOff);
}

TEST_F(ThrownGrenadeTest, BouncingOutOfTheThrowersBuildingBurstsWhereItWas) {
    world.withBuilding = true;
    world.hard = true;
    // Puts the thrower in the same building as the grenade's start, which is what the rule on
    // leaving the building compares.
    world.thrower = Vec3(5, 5, 0);
    ThrownGrenade g;
    // Dropped on the floor near the wall at x = 10, rolling out.
    g.launchWithVelocity(&soldier, Vec3(9.5f, 5, 0.02f), Vec3(15, 0, -2), kFlightFrag);
    Vec3 lastBefore;
    for (int i = 0; i < 20 && !g.goOff; ++i) {
        clock.advance(20);
        g.beginMove(20);
        // Taken again in each frame after beginMove(), so when the loop ends it holds where the
        // grenade stood before the step that burst it.
        lastBefore = g.previousPosition;
        g.step(20);
    }
    // The fall of 0.02 m at 2 m/s takes about 10 ms, in which the grenade rolls 0.15 m to x =
    // 9.65. It therefore bounces before it reaches the wall.
    EXPECT_TRUE(g.bounced);
    ASSERT_TRUE(g.goOff);
    EXPECT_EQ(g.position, lastBefore);  // back where it was, inside
    EXPECT_LT(g.position.x, 10.0f);
}

TEST_F(ThrownGrenadeTest, ABurstDetonatesTheRowsChargeAndTheFlightIsRecorded) {
    {
        // The inner scope destroys the grenade before the last check, since its end record is
        // posted on destruction and not by the burst.
        ThrownGrenade g;
        g.throwAt(&soldier, 0, Vec3(0, 0, 1.5f), Vec3(20, 0, 0), kFlightFrag, false);
        // fly() returns an index, so one is added to get the number of steps, each of which posts
        // one flight record.
        const int frames = fly(g) + 1;
        ASSERT_EQ(journal.thrown.size(), 1u);
        EXPECT_EQ(journal.thrown[0].grenadeType, kFlightFrag);
        // The record holds the id in 16 bits, so the live id is narrowed the same way before
        // comparing.
        EXPECT_EQ(journal.thrown[0].grenadeId, uint16_t(g.id()));
        EXPECT_EQ(journal.steps.size(), size_t(frames));
        g.goOffNow();
        ASSERT_EQ(blasts.charges.size(), 1u);
        EXPECT_NEAR(blasts.charges[0], 0.057f, 0.02f);
        EXPECT_EQ(journal.explosions.size(), 1u);
        EXPECT_TRUE(journal.ends.empty());
    }
    ASSERT_EQ(journal.ends.size(), 1u);  // posted as the grenade goes
}

TEST_F(ThrownGrenadeTest, TheSavedFormKeepsTheFlightAndOlderFilesLackTheirLaterFields) {
    ThrownGrenade g;
    g.launchWithVelocity(&soldier, Vec3(3, 4, 5), Vec3(6, 0, 2), kFlightFrag);
    // Set by hand to values that differ from those expected of a file lacking the fields, so a
    // field that is not restored shows.
    g.bounced = 1;
    g.fuseTime = 12345;
    MemoryStream s(256);
    g.save(s);
    const uint32_t full = s.size();
    struct Case {
        uint32_t version;
        uint32_t dropped;  // bytes the older form lacks: bounced (1), fuse (4)
        bool bounced;
        uint32_t fuse;
    };
    // Version 155 has both fields, version 100 lacks only the bounced byte and version 41 lacks
    // that and the four fuse bytes. A missing field must load as false or 0.
    for (const Case& c : {Case{155, 0, true, 12345}, Case{100, 1, false, 12345}, Case{41, 5, false, 0}}) {
        // The older forms are the newer one without the fields they lack.
        MemoryStream old(256);
        const uint8_t* bytes = s.data();
        const uint32_t tail = full - (c.version < kThrownGrenadeFuseVersion ? 4u : 0u);
        if (c.version >= kThrownGrenadeBouncedVersion) {
            old.write(bytes, tail);
        } else {
            old.write(bytes, full - 5);            // up to the steep flag
            // The saved form ends with one bounced byte and four fuse bytes. For version 100 this
            // skips the one and copies the four, giving full - 1 bytes.
            if (c.version >= kThrownGrenadeFuseVersion) old.write(bytes + full - 4, 4);
        }
        EXPECT_EQ(old.size(), full - c.dropped);
        old.rewind();
        ThrownGrenade back;
        ASSERT_TRUE(back.load(old, c.version)) << c.version;
        EXPECT_EQ(back.grenadeType, kFlightFrag);
        EXPECT_EQ(back.position, Vec3(3, 4, 5));
        EXPECT_EQ(bool(back.bounced), c.bounced) << c.version;
        EXPECT_EQ(back.fuseTime, c.fuse) << c.version;
        // Nothing left over shows that the loader read exactly the fields of that version; reading
        // too few would shift whatever follows in a save.
        EXPECT_EQ(old.remaining(), 0u);
    }
    // Each length tried is short of the full form, starting from an empty stream, so load() has to
    // report failure each time.
    for (uint32_t n = 0; n < full; n += 7) {
        MemoryStream cut(256);
        cut.write(s.data(), n);
        cut.rewind();
        ThrownGrenade back;
        EXPECT_FALSE(back.load(cut, 155)) << n;
    }
}

TEST_F(ThrownGrenadeTest, AGrenadeTumblesInFlightAndLiesStillOnceStopped) {
    seedWeaponRandom(8);
    const float firstDraw = weaponDraw01();
    // Seeding again rewinds the generator. If the launch drew even one number, the next draw would
    // differ from firstDraw.
    seedWeaponRandom(8);
    ThrownGrenade g;
    g.launchWithVelocity(&soldier, Vec3(0, 0, 1.5f), Vec3(8, 0, 4), kFlightFrag);
    EXPECT_EQ(weaponDraw01(), firstDraw) << "the tumble draws nothing from the battle's generator";
    const Quaternion start = g.orientation;
    clock.advance(20);
    g.beginMove(20);
    g.step(20);
    // Its turn shows in the flight records the replay plays back.
    ASSERT_FALSE(journal.steps.empty());
    // A quaternion and its negative are the same rotation, hence the absolute value. Below 0.9999
    // means a turn of more than about 0.028 rad.
    EXPECT_LT(std::fabs(journal.steps.back().orientation.dot(start)), 0.9999f) << "turned within one frame";
    // End over end about the axis across the throw (y for a throw along x).
    const Quaternion s = g.spin;
    EXPECT_GT(std::fabs(s.y), 5.0f * std::fabs(s.x));
    // Down on soft ground it stops, and so does its turning.
    for (int i = 0; i < 200 && g.velocity != Vec3(); ++i) {
        clock.advance(20);
        g.beginMove(20);
        g.step(20);
    }
    ASSERT_EQ(g.velocity, Vec3());
    const Quaternion resting = g.orientation;
    clock.advance(20);
    g.beginMove(20);
    g.step(20);
    EXPECT_NEAR(std::fabs(g.orientation.dot(resting)), 1.0f, 1e-6f);
}

TEST_F(ThrownGrenadeTest, TheTumbleIsTheGrenadesOwnAndTheReplaySharesIt) {
    // The same id and throw give the same tumble; another id another rate.
    const Vec3 v(6, 2, 5);
    // The tumble depends only on the velocity and the id, so a replay can work it out again from
    // those two.
    const Quaternion a = grenadeTumble(v, 17), b = grenadeTumble(v, 17), c = grenadeTumble(v, 18);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.x, b.x);
    EXPECT_NE(a.w, c.w);
    for (uint32_t id = 1; id < 200; ++id) {
        // 0.9 to 2.4 rad eased by 30 %: each 100 ms turns 0.63 to 1.68 rad.
        const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(grenadeTumble(v, id).w)));
        // The absolute value of w gives the shorter turn, and min() keeps rounding from pushing
        // acos() out of its domain. The limits leave 0.01 rad of slack on either side.
        EXPECT_GE(angle, 0.62f) << id;
        EXPECT_LE(angle, 1.69f) << id;
    }
    // Thrown straight up there is no throw direction: it still turns.
    EXPECT_LT(std::fabs(grenadeTumble(Vec3(0, 0, 5), 3).w), 0.99f);
}
