// A small-arms shot turned into a projectile: fuse distances, the time fuse,
// aim error, wind error, the speed spread and the records it posts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine_test_clock.h"
#include "units/id_registry.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/projectile.h"
#include "weapons/weapon/table_weapon.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"

namespace {

// Drives Projectile::fire, beginMove and endFlight with fixed inputs and compares the results with
// numbers worked out by hand. Test doubles stand in for the journal, the world, the range table
// and the weapon, so muzzle velocity, flight time, wind and map size are known in advance.
// FireTest hangs these doubles on global hooks before a test and takes them off afterwards. Its
// shot() builds a FireRecord that a test adjusts and then fires. Random effects are checked by
// repeating shots and bounding either every result or the largest one. The alert weight and the
// flame emitter are also tested on their own, without the fixture.
struct FireJournal : WeaponJournal {
    std::vector<ProjectileFlightRecord> flights;
    std::vector<ProjectileEndRecord> ends;
    bool shouldRecord() const override { return true; }
    void post(const WeaponAmmunitionRecord&) override {}
    void post(const ProjectileLaunchRecord&) override {}
    void post(const ProjectileFlightRecord& r) override { flights.push_back(r); }
    void post(const ProjectileEndRecord& r) override { ends.push_back(r); }
};

struct WindyWorld : ProjectileWorld {
    struct Notice {
        Vec3 from, to;
        uint32_t launchCell;
        float weight;
    };
    // Filled by endFlight through projectileWorld. It outlives the single projectile, so a test
    // that ends several flights must clear it between them.
    std::vector<Notice> notices;
    void noticeShot(const Projectile&, const Vec3& from, const Vec3& to, uint32_t launchCell, float weight) override {
        notices.push_back({from, to, launchCell, weight});
    }
    float windBearing = 0.0f, windSpeed = 0.0f;
    bool mapSize(float& w, float& h) const override {
        w = 1000.0f;
        h = 800.0f;
        return true;
    }
    void wind(float& bearing, float& speed) const override {
        bearing = windBearing;
        speed = windSpeed;
    }
};

// A flight time of 500 ms to anything.
struct HalfSecondTable : RangeTable {
    // Distance is ignored, so the fuse and wind figures in the tests can be worked out from 500 ms
    // alone. Either output may be null and is then skipped.
    bool lookup(float* angle, uint32_t* time, float*, float*, float, float) const override {
        if (angle) *angle = 0.0f;
        if (time) *time = 500;
        return true;
    }
};

struct FireTestWeapon : TableWeapon {
    // The base part is built before table, so only the address is taken here. The pointer leads
    // into this same object: a copied weapon would still point at the table of the original.
    FireTestWeapon() : TableWeapon(80, 9) { ownTable = &table; }
    // With 300 m/s for any argument, the tests can state speed limits as fractions of 300.
    bool muzzleVelocity(uint32_t, float& out) const override {
        out = 300.0f;
        return true;
    }
    HalfSecondTable table;
};

AmmunitionRow fireRow(uint32_t kind, float filler, uint32_t warhead = 0) {
    AmmunitionRow r;
    r.rowNumber = 9;
    r.ammunitionId = 9;
    r.projectileKind = kind;
    r.calibreMm = 20.0f;
    r.dragDiameterMm = 20.0f;
    r.massKg = 1.0f;
    r.fillerKg = filler;
    r.dragShape = 2;
    r.warhead = warhead;
    // Must come after the other fields are set, since the load is worked out from the row as it
    // stands at this point.
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

// 1 area round bursting by fuse (penetrator 14), 2 one of penetrator 16, 3 one of
// penetrator 13, 4 a plain explosive shell, 5 a bullet, 6 a flame jet, 7 a shell
// of warhead class 3 (aim error factor 1.5).
const AmmunitionRow* fireTestRows(uint32_t type) {
    // Slot 0 is only a filler so that a type number indexes its row directly. The array is static
    // because callers keep pointers into it; types outside 1 to 7 get null.
    static const AmmunitionRow rows[8] = {fireRow(0, 0), fireRow(5, 0.5f), fireRow(35, 0.5f), fireRow(39, 0.5f),
                                          fireRow(4, 0.5f), fireRow(0, 0), fireRow(34, 0), fireRow(4, 0.5f, 3)};
    return type >= 1 && type <= 7 ? &rows[type] : nullptr;
}

class FireTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        ammunitionRow = fireTestRows;
        // The hooks hold plain pointers to fixture members, so TearDown has to clear them before
        // the fixture goes away.
        weaponJournal = &journal;
        projectileWorld = &world;
        // Reseeding before each test makes its random draws the same on every run, whatever ran
        // earlier. The checks that a largest error exceeds some limit rely on this.
        seedWeaponRandom(3);
        // Time fuses are absolute game times, so the fuse test subtracts this 10000 again.
        clock.gameTime = 10000;
    }
    void TearDown() override {
        ammunitionRow = launchableAmmunitionRow;
        weaponJournal = nullptr;
        projectileWorld = nullptr;
        clearAllIdRegistries();
    }
    // Muzzle and target share y and z, so the undisturbed shot runs exactly along +x and its
    // length is targetDistance. The angle checks below measure deviation from that axis.
    FireRecord shot(uint32_t type, float targetDistance = 100.0f) {
        FireRecord r;
        r.firer = firer;
        r.firerState.nation = 9;
        r.muzzle = Vec3(100, 100, 1);
        r.targetPoint = Vec3(100 + targetDistance, 100, 1);
        r.aimPoint = r.targetPoint;
        r.target.kind = 1;
        r.weapon = &weapon;
        r.ammunitionType = type;
        return r;
    }
    enginetest::TestClock clock;
    FireJournal journal;
    WindyWorld world;
    FireTestWeapon weapon;
    Soldier* firer = reinterpret_cast<Soldier*>(&weapon);  // only passed on, never used
};

}  // namespace

TEST_F(FireTest, FuseDistances) {
    struct Case {
        uint32_t type;
        // The nonzero arming values equal the smaller of distance / 1.04 and distance - 3. At 100
        // m that is 96.15 against 97, so 96.15; at 50 m it is 48.08 against 47, so 47. The two
        // rules meet at 78 m. The proximity of the shell at 50 m is 0.4 x 50 = 20 instead of 40.
        float distance, proximity, arming;
        float estimate;
        bool crewStation;
    } cases[] = {
        {5, 100.0f, 20.0f, 96.15385f, 1.0f, false},  // a bullet: 20 m, and arms just short of the target
        {4, 200.0f, 40.0f, 192.3077f, 1.0f, false},  // an explosive shell: 40 m
        {4, 50.0f, 20.0f, 47.0f, 1.0f, false},       // at most 0.4 of the way; arms 3 m short
        {5, 100.0f, 20.0f, 0.0f, 0.9f, false},       // a poor range estimate: no arming range
        {5, 100.0f, 20.0f, 0.0f, 1.0f, true},        // from a crew station: none either
        {6, 30.0f, 1.0f, 0.0f, 1.0f, false},         // a flame jet
    };
    for (const Case& c : cases) {
        FireRecord r = shot(c.type, c.distance);
        r.firerState.rangeEstimateFactor = c.estimate;
        r.firerState.inCrewStation = c.crewStation;
        Projectile p;
        p.fire(r);
        EXPECT_NEAR(p.proximityRange, c.proximity, 1e-3) << c.type << " at " << c.distance;
        EXPECT_NEAR(p.armingRange, c.arming, 1e-3) << c.type << " at " << c.distance;
        EXPECT_EQ(p.tracerTexture, "beam_tracer_german");
    }
}

TEST_F(FireTest, TimeFusesBurstNearTheFlightTime) {
    // Flight 500 ms at 300 m/s: + 1.8 x 300 / 1000 = 0.54 ms.
    struct Case {
        uint32_t type;
        float burst;
        float low, high;  // fuse time after now
    } cases[] = {
        {1, 0.0f, 495.0f, 499.0f},   // penetrator 14: t - 1 - trunc(4 r), no muzzle term
        {2, 0.0f, 500.0f, 500.0f},   // penetrator 16: exactly t (+0.54 truncated)
        {3, 0.0f, 495.0f, 505.0f},   // penetrator 13: t +- 5
        {4, 12.0f, 350.0f, 650.0f},  // an air burst asked of a plain shell: t +- 150
    };
    for (const Case& c : cases) {
        // The fuse time has a random part, so one shot would prove little; each of the twenty must
        // lie within the limits.
        for (int i = 0; i < 20; ++i) {
            FireRecord r = shot(c.type);
            r.burstHeight = c.burst;
            Projectile p;
            p.fire(r);
            // Zero means no time fuse. Stopping here keeps the subtraction below from producing a
            // meaningless -10000.
            ASSERT_NE(p.timeFuse, 0u) << c.type;
            const float after = float(p.timeFuse) - 10000.0f;
            EXPECT_GE(after, c.low) << c.type;
            EXPECT_LE(after, c.high) << c.type;
            // Once the burst is expressed as a time, the height is zeroed. The fourth case shows
            // it: 12 m goes in and 0 remains.
            EXPECT_EQ(p.burstHeight, 0.0f);
        }
    }
    // The same shell as in the fourth case but with no burst height asked, which leaves it without
    // a time fuse.
    FireRecord plain = shot(4);
    Projectile p;
    p.fire(plain);
    EXPECT_EQ(p.timeFuse, 0u);
    FireRecord asked = shot(5);
    asked.burstHeight = 3.0f;
    asked.firerState.guidanceMode = 2;  // guided by its firer: the burst height stays
    Projectile q;
    q.fire(asked);
    EXPECT_EQ(q.timeFuse, 0u);
    EXPECT_EQ(q.burstHeight, 3.0f);
}

TEST_F(FireTest, SpeedSpreadByHowTheRoundIsFired) {
    for (int i = 0; i < 50; ++i) {
        Projectile p;
        FireRecord r = shot(5);
        p.fire(r);
        EXPECT_FLOAT_EQ(p.speed(), 300.0f);
        FireRecord fromVehicle = shot(5);
        fromVehicle.firerState.inCrewStation = true;
        Projectile q;
        q.fire(fromVehicle);
        // f = 0.03296 x 0.25, q <= 1: within 0.824 % of the muzzle velocity.
        EXPECT_NEAR(q.speed(), 300.0f, 300.0f * 0.03296f * 0.25f * 1.0001f);
        Projectile flame;
        FireRecord jet = shot(6, 20.0f);
        flame.fire(jet);
        // The spread of a jet is lopsided: at most 306.03 m/s, but down to 300 x (1 - 0.4225) =
        // 173.25 m/s.
        EXPECT_LE(flame.speed(), 300.0f * 1.0201f);
        EXPECT_GE(flame.speed(), 300.0f * (1.0f - 0.65f * 0.65f));
    }
}

TEST_F(FireTest, AimErrorOfShellsWhenTheOpposingSideIsHelped) {
    const float factor = 1.5f, d = 100.0f;
    // The widest miss at the target is 1 / 0.3756 x 1.5 x 0.32 = 1.278 m, which over 100 m makes
    // an angle of about 0.0128 rad.
    const float worst = std::atan(1.0f / 0.3756f * factor * 0.32f / d);
    float largest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        FireRecord r = shot(7, d);
        r.firerState.opposingAimAssist = true;
        Projectile p;
        p.fire(r);
        // Rounding can push the ratio slightly past 1, where acos would return NaN, hence the
        // clamp. The angle takes in sideways and vertical error together.
        const float angle = std::acos(std::clamp(p.velocity.x / p.speed(), -1.0f, 1.0f));
        EXPECT_LE(angle, worst * 1.001f);
        largest = std::max(largest, angle);
        EXPECT_FLOAT_EQ(p.speed(), 300.0f);
    }
    // The upper limit alone would also pass if no error were applied. At least one of the 200
    // shots must stray by more than about 0.0038 rad.
    EXPECT_GT(largest, worst * 0.3f);
}

TEST_F(FireTest, WindTurnsTheShotAboutTheVertical) {
    weapon.wind = 2.0f;
    world.windSpeed = 10.0f;
    world.windBearing = 3.14159265f / 2.0f;  // across a shot along +x
    // e <= 2 x 500 x 0.001 x 10 x 1 = 10; turned by at most 0.5 x 10 x 1.3 ... and the
    // row's dispersion of 0.002 rad on top.
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        FireRecord r = shot(5);
        Projectile p;
        p.fire(r);
        // Heading about the vertical, measured from +x; any change in elevation is left out.
        largest = std::max(largest, std::fabs(std::atan2(p.velocity.y, p.velocity.x)));
    }
    // Five times the row's dispersion of 0.002 rad, so dispersion alone cannot reach it.
    EXPECT_GT(largest, 0.01f);
    // The world's wind still blows at 10; only the weapon's own wind factor is zero, and that must
    // be enough to stop the turning.
    weapon.wind = 0.0f;
    largest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        FireRecord r = shot(5);
        Projectile p;
        p.fire(r);
        largest = std::max(largest, std::fabs(std::atan2(p.velocity.y, p.velocity.x)));
    }
    EXPECT_LE(largest, 0.0021f);  // the dispersion alone
}

TEST_F(FireTest, TheMuzzleIsKeptInsideTheMapAndFlameJetsPostTheirFirstRecordAtOnce) {
    FireRecord r = shot(6, 20.0f);
    r.muzzle = Vec3(-5.0f, 900.0f, 1.0f);
    Projectile p;
    p.fire(r);
    // The muzzle at (-5, 900) lies off the 1000 x 800 map on both axes. Each coordinate is brought
    // to 0.001 inside the nearest edge, giving 0.001 and 799.999.
    EXPECT_FLOAT_EQ(p.launchPoint.x, 0.001f);
    EXPECT_FLOAT_EQ(p.launchPoint.y, 800.0f - 0.001f);
    // No beginMove has run yet, so this record can only come from fire itself.
    ASSERT_EQ(journal.flights.size(), 1u);
    EXPECT_TRUE(journal.flights[0].withOrientation);
    p.endFlight();
    // A second call must change nothing: the count of end records below stays at one.
    p.endFlight();
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(journal.ends.size(), 1u);
}

TEST_F(FireTest, AnEndedFlightTellsTheTeamsOfItsPathOnce) {
    struct Case {
        const char* what;
        uint32_t hitKind;
        bool firerGuided, freeFlight;
        bool told, toHitPoint;
    };
    const Case cases[] = {
        {"struck: launch point to the hit point", ProjectileHit::Stop, false, false, true, true},
        {"spent: launch point to the aim point", ProjectileHit::Ends, false, false, true, false},
        {"guided by its firer", ProjectileHit::Stop, true, false, false, false},
        {"free flight", ProjectileHit::Ends, false, true, false, false},
    };
    for (const Case& c : cases) {
        world.notices.clear();
        Projectile p;
        FireRecord r = shot(5);
        p.fire(r);
        p.launchCell = 417;
        // Set after fire so that these values, not those fire chose, are what endFlight sees.
        p.firerGuided = c.firerGuided;
        p.freeFlight = c.freeFlight;
        p.hit.kind = c.hitKind;
        // Filled in for every case, so the spent round proves that its path ends at the aim point
        // even when a hit point is present.
        p.hit.point = Vec3(150.0f, 103.0f, 0.5f);
        p.endFlight();
        p.endFlight();
        if (!c.told) {
            EXPECT_TRUE(world.notices.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(world.notices.size(), 1u) << c.what;
        const WindyWorld::Notice& n = world.notices[0];
        EXPECT_EQ(n.from, p.launchPoint) << c.what;
        EXPECT_EQ(n.to, c.toHitPoint ? p.hit.point : p.aimPoint) << c.what;
        EXPECT_EQ(n.launchCell, 417u) << c.what;
        EXPECT_FLOAT_EQ(n.weight, 3.0f) << c.what << ": a 1 kg round weighs the most";
    }
}

TEST(ProjectileAlert, WeightGrowsWithTheRoundsMassWithinOneToThree) {
    const struct {
        // The values between the limits fit 10 x mass^0.44. For 0.01 kg that is 10 x 0.1318 =
        // 1.318; for 0.001 kg it is 0.479, raised to 1; for 10 kg it is far above 3 and held
        // there. A negative mass must give 1 as well, though a fractional power of it has no real
        // value.
        float mass, weight;
    } cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.001f, 1.0f}, {0.01f, 1.3182567f}, {0.05f, 2.6763740f}, {10.0f, 3.0f}};
    for (const auto& c : cases) EXPECT_NEAR(Projectile::alertWeight(c.mass), c.weight, 1e-3f) << c.mass << " kg";
}

TEST_F(FireTest, AFlameJetShedsItsFlameBehindItsHeadAndTheFlameGoesWithTheRound) {
    Projectile bullet;
    FireRecord b = shot(5);
    bullet.fire(b);
    EXPECT_EQ(bullet.flameEmitter, nullptr) << "only a flame jet burns";

    Projectile jet;
    FireRecord r = shot(6, 20.0f);
    jet.fire(r);
    ASSERT_TRUE(jet.flameJet);
    ASSERT_NE(jet.flameEmitter, nullptr);
    EXPECT_TRUE(jet.flameEmitter->particles().empty()) << "nothing is shed before the jet has flown";
    // A tenth of a second in 20 ms frames: 96 particles a second shed along the way.
    for (int frame = 0; frame < 5; ++frame) {
        // The clock goes forward by the same 20 ms that beginMove is given, and before the call,
        // so game time and frame length agree.
        clock.gameTime += 20;
        jet.beginMove(20);
    }
    const std::vector<FlameParticle>& flame = jet.flameEmitter->particles();
    // 0.1 s at 96 a second comes to 9.6 particles; the limit of 8 leaves room for rounding at
    // either end.
    EXPECT_GE(flame.size(), 8u);
    EXPECT_LE(flame.size(), 32u);
    const Vec3 along = jet.velocity * (1.0f / jet.speed());
    for (const FlameParticle& p : flame) {
        // Between the muzzle and the head, slower than the head.
        const float back = (jet.position - p.position).dot(along);
        EXPECT_GE(back, -0.01f);
        EXPECT_LE((p.position - jet.launchPoint).dot(along), (jet.position - jet.launchPoint).dot(along) + 0.01f);
        EXPECT_LE(p.velocity.dot(along), jet.speed() * 1.2f);
    }
    // Particles live a third of a second: a jet flying on keeps at most 32.
    for (int frame = 0; frame < 30; ++frame) {
        // Thirty more frames bring the flight to 700 ms, about twice a particle's life. Without
        // dropping old ones the jet would have shed some 67 by then.
        clock.gameTime += 20;
        jet.beginMove(20);
        ASSERT_LE(jet.flameEmitter->particles().size(), 32u);
    }
    // Ending the flight also drops the emitter, so references to its particles must not be used
    // past this call.
    jet.endFlight();
    EXPECT_EQ(jet.flameEmitter, nullptr) << "the flame ends with the round";
}

TEST(FlameEmitter, ParticlesSwellAndAreSpentAfterTheirLife) {
    FlameEmitter e(32, 96, Vec3(0, 0, 1), Vec3(0.9f, 0.055f, 0.2f), 0, 1.0f, 7);
    // 32 particles at 96 a second last 32 / 96 s = 333.3 ms, cut to 333.
    EXPECT_EQ(e.lifeMs(), 333u);
    EXPECT_LT(e.halfSizeAt(0), e.halfSizeAt(300));
    e.follow(Vec3(3, 0, 1), Vec3(30, 0, 0), 100);
    ASSERT_FALSE(e.particles().empty());
    // Each is spent a third of a second after it was shed.
    for (int i = 0; i < 4; ++i) e.follow(Vec3(3, 0, 1), Vec3(30, 0, 0), 100);
    // By now 500 ms have passed, so whatever the first step shed is beyond its life and must be
    // gone.
    for (const FlameParticle& p : e.particles()) EXPECT_LT(p.ageMs, e.lifeMs());
    // Same emitter but with a delay of 250 ms. The 200 ms step below ends 50 ms before the first
    // particle is due.
    FlameEmitter quiet(32, 96, Vec3(0, 0, 1), Vec3(0.9f, 0.055f, 0.2f), 250, 1.0f, 7);
    quiet.follow(Vec3(3, 0, 1), Vec3(30, 0, 0), 200);
    EXPECT_TRUE(quiet.particles().empty()) << "the delay holds the first particle back";
}
