// Projectiles: launch, identity, the drag steps, gravity and motors, flight
// records, the supersonic crack and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/flight/flight_helpers.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"

namespace {

using enginetest::TestClock;
using flighttest::flyOneFrame;

// Checks a projectile from launch through drag, gravity and motor to its journal records, sounds
// and saved form. The fixture installs three globals, the ammunition lookup, the journal and the
// world, and fixes the random seed. Tests launch a round, advance it and the clock together with
// flyOneFrame, then compare its state with worked-out values or look at what the journal and world
// collected. The journal keeps launch and flight records in the order posted and drops the other
// kinds.
struct FlightJournal : WeaponJournal {
    std::vector<ProjectileLaunchRecord> launches;
    std::vector<ProjectileFlightRecord> flights;
    bool shouldRecord() const override { return true; }
    void post(const WeaponAmmunitionRecord&) override {}
    void post(const ProjectileLaunchRecord& r) override { launches.push_back(r); }
    void post(const ProjectileFlightRecord& r) override { flights.push_back(r); }
    void post(const ProjectileEndRecord&) override {}
};

// Stands in for terrain, listener and sound output. Cues are stored with their place, so a test
// can check both that a sound was played and where.
struct ListeningWorld : ProjectileWorld {
    Vec3 listener;
    bool hasListener = true;
    float ground = 0.0f;
    std::vector<std::pair<int32_t, Vec3>> cues;
    bool listenerPosition(Vec3& out) const override {
        out = listener;
        return hasListener;
    }
    void playSoundCue(int32_t cue, const Vec3& at) override { cues.emplace_back(cue, at); }
    float terrainHeight(float, float) const override { return ground; }
    // The two ids differ and the one that does not apply is 0, so a mix-up of soldier and vehicle
    // shows in the launch record.
    void targetIds(const WorldObject& target, uint16_t& soldierId, uint16_t& vehicleId) const override {
        soldierId = target.kind() == ObjectKind::Soldier ? 41 : 0;
        vehicleId = target.kind() == ObjectKind::Vehicle ? 42 : 0;
    }
};

struct VehicleLike : WorldObject {
    ObjectKind kind() const override { return ObjectKind::Vehicle; }
};

// Test rows: 1 a drag-free round, 2 the same with a motor that burns for the
// whole flight, 3 a silent round, 4 a heavy round that drag stops at once.
AmmunitionRow testRow(uint32_t shape, uint32_t warhead, float massKg = 1.0f) {
    AmmunitionRow r;
    r.rowNumber = 1;
    r.ammunitionId = 1;
    r.calibreMm = 20.0f;
    r.dragDiameterMm = 20.0f;
    r.massKg = massKg;
    r.dragShape = shape;
    r.warhead = warhead;
    // Comes last because it is computed from the fields set above.
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

const AmmunitionRow* projectileTestRows(uint32_t type) {
    // Static, so the rows are built once and the returned pointers remain valid for rounds that
    // keep them.
    static const AmmunitionRow dragless = testRow(kDraglessShape, 0), motor = testRow(kDraglessShape, 25),
                               silent = testRow(2, kSilentWarhead), stopped = testRow(12, 0, 1e-6f);
    switch (type) {
        case 1: return &dragless;
        case 2: return &motor;
        case 3: return &silent;
        case 4: return &stopped;
        // Other types come from the real table, which lets the save tests use types 22 and 30
        // beside the made-up rows.
        default: return launchableAmmunitionRow(type);
    }
}

class ProjectileTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        ammunitionRow = projectileTestRows;
        weaponJournal = &journal;
        projectileWorld = &world;
        // A fixed seed makes the random draws of each test repeat from run to run.
        seedWeaponRandom(7);
        clock.gameTime = 1000;
    }
    void TearDown() override {
        ammunitionRow = launchableAmmunitionRow;
        // Journal and world are members of the fixture, so the globals must let go of them before
        // it is destroyed.
        weaponJournal = nullptr;
        projectileWorld = nullptr;
        clearAllIdRegistries();
    }
    TestClock clock;
    FlightJournal journal;
    ListeningWorld world;
};

}  // namespace

TEST_F(ProjectileTest, ATwelveMillisecondFrameTakesTwoFiveAndOneTwoMillisecondDragStep) {
    const float k = ammunitionTableRow(2).dragLoad, s0 = 853.0f;
    float s = s0;
    // Each step takes its coefficient at the speed the step before left behind, so the split into
    // 5, 5 and 2 ms affects the result.
    for (uint32_t n : {5u, 5u, 2u}) s -= dragCoefficient(1, s, 0.0f) * k * float(n);
    EXPECT_FLOAT_EQ(speedAfterDrag(1, 12, s0, k, 0.0f), s);
    // One 12 ms step uses the starting speed throughout and must give another value, which proves
    // that the split is made.
    float one = s0 - dragCoefficient(1, s0, 0.0f) * k * 12.0f;
    EXPECT_NE(speedAfterDrag(1, 12, s0, k, 0.0f), one);
    EXPECT_EQ(dragCoefficient(kDraglessShape, 900.0f, 0.5f), 0.0f);
    // A round that drag would take past a stop stops.
    EXPECT_EQ(speedAfterDrag(12, 50, 10.0f, 1e9f, 0.0f), 0.0f);
    Vec3 still;
    // A round at rest has no direction, and dividing by its zero length would give NaN.
    applyDragToVelocity(2, 15, still, k, 0.0f);
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_FALSE(std::isnan(still.length()));
}

TEST_F(ProjectileTest, ARoundWithoutDragFliesAParabola) {
    Projectile p;
    const Vec3 v0(300.0f, 0.0f, 200.0f);
    p.launch(1, Vec3(0, 0, 0), v0, nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    uint32_t t = 0;
    for (int frame = 0; frame < 120; ++frame) {
        flyOneFrame(p, clock, 15);
        t += 15;
    }
    // 120 frames of 15 ms make 1.8 s, flown as 360 steps of 5 ms.
    const double seconds = t * 0.001, h = 0.005, g = 9.8;
    EXPECT_FLOAT_EQ(p.velocity.x, v0.x);
    // (single precision over 360 steps)
    EXPECT_NEAR(p.velocity.z, 200.0 - g * seconds, 5e-3);
    EXPECT_NEAR(p.position.x, 300.0 * seconds, 1e-3);
    // Gravity enters each 5 ms step before the step moves the round.
    EXPECT_NEAR(p.position.z, 200.0 * seconds - g * seconds * (seconds + h) / 2.0, 1e-2);
}

TEST_F(ProjectileTest, AMotorThatBurnsForTheWholeFlightKeepsTheRoundFromFalling) {
    Projectile held, falling;
    held.launch(2, Vec3(0, 0, 10), Vec3(100, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    falling.launch(1, Vec3(0, 0, 10), Vec3(100, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    flyOneFrame(held, clock, 15);
    // Takes back the 15 ms the first flight added, so both rounds fly the same stretch of game
    // time.
    clock.gameTime -= 15;
    flyOneFrame(falling, clock, 15);
    EXPECT_NEAR(falling.velocity.z, -15 * 0.0098f, 1e-6);
    EXPECT_EQ(held.velocity.z, 0.0f);
    // Twenty more seconds. The height is compared exactly, since a round that gains no vertical
    // speed has nothing to round off.
    for (int frame = 0; frame < 400; ++frame) flyOneFrame(held, clock, 50);
    EXPECT_EQ(held.position.z, 10.0f);
}

TEST_F(ProjectileTest, IdsComeFromTheRegistryAndRiseAboveALoadedOne) {
    Projectile a, b;
    EXPECT_EQ(a.id(), 1u);
    EXPECT_EQ(b.id(), 2u);
    EXPECT_EQ(projectileRegistry.find(2), &b);
    a.launch(22, Vec3(1, 2, 3), Vec3(400, 0, 10), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    MemoryStream saved(256);
    a.save(saved);
    std::vector<uint8_t> bytes(saved.data(), saved.data() + saved.size());
    // The saved record begins with the id, low byte first: 500 is 0x01F4, so the bytes are 0xF4
    // and 0x01. Patching them imitates a save from a game with higher ids.
    bytes[0] = 500 & 0xFF;
    bytes[1] = 500 >> 8;
    MemoryStream s(256);
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    Projectile loaded;
    ASSERT_TRUE(loaded.load(s, 155));
    EXPECT_EQ(loaded.id(), 500u);
    // Loading must also move the round in the registry, or a lookup by its saved id would fail.
    EXPECT_EQ(projectileRegistry.find(500), &loaded);
    Projectile next;
    // New ids have to continue above the loaded one; otherwise a later round could be given an id
    // already in use.
    EXPECT_GE(next.id(), 501u);
}

TEST_F(ProjectileTest, TheSavedRecordWritesBurstAndGuidanceFieldsOnlyWhenThere) {
    Projectile plain, burst, guided;
    plain.launch(22, Vec3(10, 20, 3), Vec3(400, 0, 10), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    burst.launch(22, Vec3(10, 20, 3), Vec3(400, 0, 10), nullptr, 1, nullptr, 13, 0.0f, 7.5f);
    guided.launch(30, Vec3(10, 20, 3), Vec3(80, 0, 2), nullptr, 0, nullptr, 13, 0.0f, 0.0f);
    guided.guidanceMode = 2;
    guided.guidanceAngle = 0.25f;
    MemoryStream a(256), b(256), c(256);
    plain.save(a);
    burst.save(b);
    guided.save(c);
    // The burst height is a four-byte float, written only when it is not zero.
    EXPECT_EQ(b.size(), a.size() + 4);
    EXPECT_EQ(c.size(), a.size() + 6);
    b.rewind();
    Projectile back;
    ASSERT_TRUE(back.load(b, 155));
    EXPECT_EQ(back.burstHeight, 7.5f);
    EXPECT_EQ(back.ammunitionType, 22u);
    EXPECT_EQ(back.launchPoint.x, 10.0f);
    EXPECT_EQ(back.velocity.x, burst.velocity.x);
    c.rewind();
    Projectile guidedBack;
    ASSERT_TRUE(guidedBack.load(c, 155));
    EXPECT_EQ(guidedBack.guidanceMode, 2u);
    EXPECT_EQ(guidedBack.guidanceAngle, 0.25f);
    // Cut short anywhere, or naming no round, the record is refused.
    for (uint32_t n = 0; n < a.size(); n += 3) {
        MemoryStream cut(256);
        cut.write(a.data(), n);
        cut.rewind();
        Projectile p;
        EXPECT_FALSE(p.load(cut, 155)) << n;
    }
}

TEST_F(ProjectileTest, TracerTextureByNation) {
    Projectile p;
    p.launch(2, Vec3(), Vec3(800, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    EXPECT_EQ(p.tracerTexture, "beam_tracer");
    EXPECT_EQ(tracerTextureName(9), "beam_tracer_german");
    EXPECT_EQ(tracerTextureName(0), "beam_tracer_usa");
    EXPECT_EQ(tracerTextureName(12), std::string("beam_tracer_") + kTracerNationNames[12]);
    // A number without a nation name gives the plain texture rather than reading past the names.
    EXPECT_EQ(tracerTextureName(14), "beam_tracer");
}

TEST_F(ProjectileTest, FlightRecordsEveryNinetyMillisecondsInsideTheHeightBand) {
    Projectile p;
    p.launch(1, Vec3(0, 0, 50), Vec3(100, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    ASSERT_EQ(journal.launches.size(), 1u);
    EXPECT_EQ(journal.launches[0].projectileId, 1u);
    EXPECT_EQ(journal.launches[0].targetVehicleId, 0u);
    // Only its kind matters: the world turns a vehicle into id 42 and soldier id 0.
    VehicleLike tank;
    Projectile atTank;
    atTank.launch(1, Vec3(0, 0, 50), Vec3(100, 0, 0), &tank, 1, nullptr, 13, 0.0f, 0.0f);
    ASSERT_EQ(journal.launches.size(), 2u);
    EXPECT_EQ(journal.launches[1].targetVehicleId, 42u);
    EXPECT_EQ(journal.launches[1].targetSoldierId, 0u);
    EXPECT_EQ(journal.launches[1].freeFlight, 1u);
    // Only the first round is flown, so the flight records counted below are all its own.
    for (int frame = 0; frame < 20; ++frame) flyOneFrame(p, clock, 15);  // 300 ms
    ASSERT_EQ(journal.flights.size(), 4u);                                 // at 15, 105, 195, 285 ms
    // With 15 ms frames, 90 ms is every sixth frame. The fifth record would fall at 375 ms, after
    // this stretch.
    EXPECT_EQ(journal.flights[1].time - journal.flights[0].time, 90u);
    EXPECT_FALSE(journal.flights[0].withOrientation);
    // The round was launched at 50 m and has dropped a little since, so its height over the ground
    // is now negative.
    world.ground = 60.0f;  // now below the terrain
    for (int frame = 0; frame < 20; ++frame) flyOneFrame(p, clock, 15);
    EXPECT_EQ(journal.flights.size(), 4u);
    // The height over the ground is now about 2046 m.
    world.ground = -2000.0f;  // more than 1100 m above it
    for (int frame = 0; frame < 20; ++frame) flyOneFrame(p, clock, 15);
    EXPECT_EQ(journal.flights.size(), 4u);
}

TEST_F(ProjectileTest, ASilentWarheadPostsNothing) {
    Projectile p;
    p.launch(3, Vec3(0, 0, 50), Vec3(300, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    // The same 300 ms give a plain round four flight records.
    for (int frame = 0; frame < 20; ++frame) flyOneFrame(p, clock, 15);
    EXPECT_TRUE(p.silent());
    EXPECT_TRUE(journal.launches.empty());
    EXPECT_TRUE(journal.flights.empty());
}

TEST_F(ProjectileTest, TheCrackIsHeardOnlyFromASupersonicRoundCrossingTheListenersPlane) {
    world.listener = Vec3(100.0f, 5.0f, 0.0f);
    struct Case {
        float speed;
        float startX;
        size_t cracks;
    } cases[] = {
        {450.0f, 95.0f, 1},   // crosses x = 100 this frame
        {390.0f, 95.0f, 0},   // subsonic
        {450.0f, 20.0f, 0},   // still far before the plane
        {450.0f, 120.0f, 0},  // already past it
    };
    for (const Case& c : cases) {
        world.cues.clear();
        Projectile p;
        // Launched 10 m back and then moved to startX, so the launch point and the position differ
        // as for a round already under way.
        p.launch(1, Vec3(c.startX - 10.0f, 0, 2), Vec3(c.speed, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
        p.position = Vec3(c.startX, 0, 2);
        flyOneFrame(p, clock, 15);
        ASSERT_EQ(world.cues.size(), c.cracks) << c.speed << " from " << c.startX;
        if (c.cracks) {
            EXPECT_EQ(world.cues[0].first, 82);
            // The sound is placed where the path meets the listener's plane, not at either end of
            // the frame's path.
            EXPECT_NEAR(world.cues[0].second.x, 100.0f, 1e-3);
        }
    }
    // Repeats the first case, which did crack, so the silence can only come from the missing
    // listener.
    world.hasListener = false;
    world.cues.clear();
    Projectile p;
    p.launch(1, Vec3(85, 0, 2), Vec3(450, 0, 0), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    p.position = Vec3(95, 0, 2);
    flyOneFrame(p, clock, 15);
    EXPECT_TRUE(world.cues.empty());
}

TEST_F(ProjectileTest, SpreadDeflectsFromTheWeaponsOwnGenerator) {
    seedWeaponRandom(42);
    const int before = std::rand();
    std::srand(1);
    const int first = std::rand();
    // Starting the system sequence again means the next std::rand() gives its first number, unless
    // the launch has used one up.
    std::srand(1);
    Projectile p;
    p.launch(2, Vec3(), Vec3(800, 0, 0), nullptr, 1, nullptr, 13, 0.01f, 0.0f);
    EXPECT_EQ(std::rand(), first);  // the system generator did not move
    EXPECT_NEAR(p.velocity.length(), 800.0f, 1e-2);
    // The spread is a largest angle in radians: 0.01 allows about 8 m/s sideways at 800 m/s. The
    // factor leaves room for rounding.
    EXPECT_LE(std::acos(p.velocity.x / 800.0f), 0.01f * 1.0001f);
    // The same seed must give the same deflection.
    seedWeaponRandom(42);
    Projectile q;
    q.launch(2, Vec3(), Vec3(800, 0, 0), nullptr, 1, nullptr, 13, 0.01f, 0.0f);
    EXPECT_EQ(q.velocity.y, p.velocity.y);
    (void)before;
}
