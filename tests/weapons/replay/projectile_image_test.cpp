// Replay images: made by a launch or throw record, moved on at their last
// velocity between records, snapped to each later record, and found by id.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "units/id_registry.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/replay/projectile_image.h"

namespace {

// Checks that replay images follow the records they are given. Each image is built from a
// hand-made launch or throw record and enters a global registry under that record's id. After
// that, advance carries it forward to a given time, and the apply functions look it up by id and
// overwrite its motion. The registries are shared state and the tests use fixed ids, so the
// fixture empties them before and after each test. The exhaust test also swaps the global
// projectile world for one that collects puffs.
class ReplayImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        resetGrenadeImageRegistry();
    }
    void TearDown() override {
        // Images are locals of the test bodies, so they are already destroyed when the registries
        // are cleared here.
        clearAllIdRegistries();
        resetGrenadeImageRegistry();
    }
    static ProjectileLaunchRecord launchRecord(uint32_t id) {
        ProjectileLaunchRecord r;
        r.time = 1000;
        r.projectileId = id;
        r.ammunitionType = 3;  // a rifle ball: drawn as its tracer
        r.position = Vec3(0, 0, 1);
        r.velocity = Vec3(800, 0, 0);
        return r;
    }
};

}  // namespace

TEST_F(ReplayImageTest, ALaunchRecordRaisesTheImageIdsPastItsOwn) {
    ProjectileImage image(launchRecord(9000));
    EXPECT_EQ(propelledProjectileRegistry.find(9000), &image);
    // The recorded id must push the counter past 9000, or a later issued id could collide with the
    // image.
    EXPECT_GE(propelledProjectileRegistry.issueId(), 9001u);
}

TEST_F(ReplayImageTest, BetweenRecordsTheImageKeepsItsVelocityAndARecordSnapsIt) {
    ProjectileImage image(launchRecord(5));
    // 50 ms at 800 m/s carries x from 0 to 40.
    image.advance(1050);
    EXPECT_NEAR((image.position - Vec3(40, 0, 1)).length(), 0.0f, 1e-4f);
    // Moving back to 1040 would give x = 32, so a result of 40 shows that the earlier time was
    // ignored.
    image.advance(1040);  // time does not run back
    EXPECT_NEAR(image.position.x, 40.0f, 1e-4f);

    ProjectileFlightRecord r;
    r.time = 1060;
    r.projectileId = 5;
    r.position = Vec3(47, 0, 0.9f);
    r.velocity = Vec3(700, 0, -10);
    // Coasting to 1060 would have put x at 48; the record overrides that with 47.
    EXPECT_TRUE(applyProjectileImageRecord(r));
    EXPECT_EQ(image.position, r.position);
    // The next move starts from the record's own time and velocity: 100 ms at (700, 0, -10) takes
    // x from 47 to 117 and z from 0.9 to -0.1.
    image.advance(1160);
    EXPECT_NEAR((image.position - Vec3(117, 0, -0.1f)).length(), 0.0f, 1e-3f);
}

TEST_F(ReplayImageTest, AFlightRecordForAnUnknownIdChangesNothing) {
    ProjectileImage image(launchRecord(5));
    ProjectileFlightRecord r;
    r.projectileId = 6;
    r.position = Vec3(99, 99, 99);
    // Only id 5 is registered, so the lookup of 6 must fail without touching the other image.
    EXPECT_FALSE(applyProjectileImageRecord(r));
    EXPECT_EQ(image.position, Vec3(0, 0, 1));
}

TEST_F(ReplayImageTest, GrenadeImagesFollowTheirRecords) {
    GrenadeThrowRecord thrown;
    thrown.time = 2000;
    thrown.grenadeId = 300;
    thrown.grenadeType = 2;
    thrown.position = Vec3(10, 10, 1.5f);
    thrown.velocity = Vec3(5, 0, 5);
    ThrownGrenadeImage image(thrown);
    EXPECT_EQ(thrownGrenadeImageRegistry.find(300), &image);
    EXPECT_GE(thrownGrenadeImageRegistry.issueId(), 301u);
    // 100 ms adds 0.5 to both x and z. No gravity is applied between records, so z reaches a full
    // 2.0.
    image.advance(2100);
    EXPECT_NEAR((image.position - Vec3(10.5f, 10, 2.0f)).length(), 0.0f, 1e-4f);
    GrenadeFlightRecord step;
    step.time = 2150;
    step.grenadeId = 300;
    step.position = Vec3(10.7f, 10, 2.1f);
    step.velocity = Vec3(5, 0, 4);
    EXPECT_TRUE(applyGrenadeImageRecord(step));
    EXPECT_EQ(image.position, step.position);
    // Only the id differs from the record just accepted, so the refusal comes from the lookup
    // alone.
    step.grenadeId = 301;
    EXPECT_FALSE(applyGrenadeImageRecord(step));
}

namespace {

// Counts the exhaust puffs a round leaves, where the battle's view would draw them.
struct ExhaustCounter : ProjectileWorld {
    std::vector<Vec3> puffs;
    void leaveExhaust(const Vec3& at, const Vec3&) override { puffs.push_back(at); }
};

struct InstalledExhaustCounter {
    ExhaustCounter counter;
    // Member initialisers run before the constructor body, so this holds the previous world before
    // the counter replaces it.
    ProjectileWorld* saved = projectileWorld;
    InstalledExhaustCounter() { projectileWorld = &counter; }
    ~InstalledExhaustCounter() { projectileWorld = saved; }
};

}  // namespace

TEST_F(ReplayImageTest, ExhaustIsLeftEveryStretchOfPathWhateverTheFrames) {
    struct Case {
        const char* what;
        std::vector<float> steps;  // metres moved in each call
        size_t puffs;
    };
    constexpr float S = kExhaustSpacing;
    // The first three cases each cover 10.5 stretches in total and must leave 10 puffs however the
    // path is cut. The odd half keeps rounding in the 105 small additions from tipping the count.
    // The last case shows the cap: 2000 stretches leave 200 puffs.
    const Case cases[] = {
        {"one long step", {10.5f * S}, 10},
        {"many short steps", std::vector<float>(105, 0.1f * S), 10},
        {"uneven steps", {0.5f * S, 0.5f * S, 0.2f * S, 2.0f * S, 7.3f * S}, 10},
        {"not yet a stretch", {0.9f * S}, 0},
        {"a seek far ahead leaves only the last puffs", {2000.0f * S}, 200},
    };
    for (const Case& c : cases) {
        // A new counter for each case starts with no puffs, and its destructor restores the world
        // at the end of the pass.
        InstalledExhaustCounter installed;
        float carry = 0.0f, at = 0.0f;
        for (float step : c.steps) {
            // The same carry goes into each call of a case, so distance left over from one step
            // counts towards the next puff.
            leaveExhaustAlong(Vec3(at, 0, 0), Vec3(at + step, 0, 0), Vec3(100, 0, 0), carry);
            at += step;
        }
        EXPECT_EQ(installed.counter.puffs.size(), c.puffs) << c.what;
        // Neighbours are compared across call boundaries too, so a lost or doubled remainder would
        // show as a wrong gap. With no puffs the loop does not run.
        for (size_t i = 1; i < installed.counter.puffs.size(); ++i)
            EXPECT_NEAR(installed.counter.puffs[i].x - installed.counter.puffs[i - 1].x, kExhaustSpacing, 1e-3f) << c.what;
    }
    // Without a world nothing is left and nothing breaks.
    ProjectileWorld* saved = projectileWorld;
    projectileWorld = nullptr;
    float carry = 0.0f;
    leaveExhaustAlong(Vec3(), Vec3(10, 0, 0), Vec3(), carry);
    projectileWorld = saved;
}

TEST_F(ReplayImageTest, AThrownGrenadesImageTumblesBetweenItsRecords) {
    GrenadeThrowRecord thrown;
    thrown.time = 2000;
    thrown.grenadeId = 41;
    thrown.grenadeType = 2;
    thrown.position = Vec3(10, 10, 1.5f);
    thrown.velocity = Vec3(5, 0, 5);
    ThrownGrenadeImage image(thrown);
    const Quaternion start = image.orientation;
    image.advance(2100);
    // One 100 ms period: exactly the live grenade's tumble.
    const Quaternion tumble = grenadeTumble(thrown.velocity, 41);
    Quaternion expected = start * tumble;
    // A quaternion and its negative stand for the same rotation, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(std::fabs(image.orientation.dot(expected)), 1.0f, 1e-4f);
    // This rules out a tumble that turns nothing, which the check above would accept.
    EXPECT_LT(std::fabs(image.orientation.dot(start)), 0.99f);
}
