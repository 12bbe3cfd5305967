// Obstacle pieces in the fighting: outline and box, blasts that wear pieces
// down or fell them, one destruction sound per blast, neighbours opened,
// sight lines kept or cut by bocage, point and segment tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/sight/penetrator.h"
#include "map/terrain/terrain_types.h"
#include "core/math/uniform_source.h"
#include "support/fixed_uniform.h"
#include "map/obstacles/obstacle_test_units.h"

namespace {

using obstacletest::L;

// Stands in for the battle and stores each report in call order, so a test can check both how
// often and for which piece something was reported. The generator starts from the fixed seed 3, so
// a fresh Events repeats the same draws.
struct Events : ObstacleEvents {
    std::vector<const LinearObstacle*> felled;
    std::vector<std::pair<const LinearObstacle*, bool>> records;
    std::vector<int32_t> sounds;
    void obstacleDestroyed(const LinearObstacle& p) override { felled.push_back(&p); }
    void postObstacleState(const LinearObstacle& p, bool d) override { records.emplace_back(&p, d); }
    void playSoundCue(int32_t cue, const Vec3&) override { sounds.push_back(cue); }
    MapRandom draws{3};
    float random01() override { return draws.fraction(); }
};

// Read by fixedPressure at the moment a blast is applied, not when it is built. A blast from
// charge() therefore has to be applied before the next charge() call changes the value.
float pressureOf = 0.0f;
float fixedPressure(float, float, float) { return pressureOf; }

class ObstacleDamage : public ::testing::Test {
protected:
    MapRandom random{21};
    Events events;
    // Cues already heard in the current blast. Passing the same set to several pieces makes them
    // count as felled by one blast; a new set starts a new blast.
    std::set<int32_t> played;
    // The piece stands alone: its neighbours are filled in only by linkNeighbours or by hand.
    std::unique_ptr<LinearObstacle> make(uint32_t kind, uint32_t shape, float x, float y, uint32_t rotation = 0) {
        return std::make_unique<LinearObstacle>(0, 0, kind, shape, false, rotation, Vec3(x, y, 0), 5, random);
    }
    ObstacleBlast charge(const Vec3& at, float pressure) {
        pressureOf = pressure;
        return ObstacleBlast{at, 0, 1.0f, fixedPressure};
    }
};

TEST_F(ObstacleDamage, TheBoxWrapsTheOutlineFromBelowTheGroundToTheTop) {
    auto wall = make(1, 1, 10, 20);
    // A straight stone wall: the sub-square long, 0.6 m thick, 0.25 m into the ground.
    const float lengths[3] = {wall->box.length(0), wall->box.length(1), wall->box.length(2)};
    // Sorted so that the check does not depend on which box axis holds the length, the thickness
    // or the height.
    std::vector<float> sorted(lengths, lengths + 3);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 0.6f, 1e-3f);
    EXPECT_NEAR(sorted[1], 0.8f + 0.25f, 1e-3f);
    EXPECT_NEAR(sorted[2], L, 1e-3f);
    // With true the box itself decides, with false the surrounding sphere is enough. The point at
    // y 21 is 1 m from the centre line, well outside the half thickness of 0.3 m, so the two modes
    // give different answers.
    EXPECT_TRUE(wall->containsPoint(Vec3(10.5f, 20.1f, 0.3f), true));
    EXPECT_FALSE(wall->containsPoint(Vec3(10.5f, 21.0f, 0.3f), true));
    EXPECT_TRUE(wall->containsPoint(Vec3(10.5f, 21.0f, 0.3f), false));  // inside the sphere is enough
    HitList hits;
    EXPECT_TRUE(wall->lineHits(Line::fromPoints(Vec3(10.2f, 18, 0.5f), Vec3(10.2f, 22, 0.5f)), hits));
    ASSERT_EQ(hits.size(), 1u);
    // The line comes from y 18, so its first point is on the near face: 20 - 0.3 = 19.7.
    EXPECT_NEAR(hits[0].points[0].y, 19.7f, 1e-3f);
    // At 1.5 m the line passes over the wall top at 0.8 m.
    EXPECT_FALSE(wall->lineHits(Line::fromPoints(Vec3(10.2f, 18, 1.5f), Vec3(10.2f, 22, 1.5f)), hits));
    // A mirrored corner keeps its mirror: its arms and outline are mirrored.
    auto corner = std::make_unique<LinearObstacle>(0, 0, 1, 3, true, 0, Vec3(), 5, random);
    EXPECT_EQ(corner->armOctant(0), 2u);
    EXPECT_EQ(corner->armOctant(1), 0u);
    EXPECT_NEAR(corner->outline[2].x, L / 2, 1e-5f);
}

TEST_F(ObstacleDamage, ChargesWearWallsDownUntilTheirStrength) {
    auto wall = make(1, 1, 0, 0);  // strength 500
    wall->damage = 499.0f;
    // A pressure of 1 does at most 13 damage here, so 0.03 does at most 0.39. That is under 0.001
    // x 500 = 0.5 and is dropped entirely instead of adding up over many weak blasts.
    wall->applyBlast(charge(Vec3(0, 3, 0.5f), 0.03f), events, played);  // below 0.001 of the strength
    EXPECT_EQ(wall->damage, 499.0f);
    EXPECT_EQ(wall->destroyed, 0);
    EXPECT_NEAR(wall->damageFraction(), 0.998f, 1e-6f);
    // Even the weakest spread adds 10 / 1.3 = 7.69, and 499 + 7.69 is past the strength of 500, so
    // the wall falls whatever is drawn.
    wall->applyBlast(charge(Vec3(0, 3, 0.5f), 1.0f), events, played);
    EXPECT_EQ(wall->destroyed, 1);
    EXPECT_EQ(wall->intact, 0);
    ASSERT_EQ(events.records.size(), 1u);
    EXPECT_TRUE(events.records[0].second);
    EXPECT_EQ(events.felled.size(), 1u);
    // The blast carries the sum past 500, yet the fraction of a felled piece reads exactly 1.
    EXPECT_EQ(wall->damageFraction(), 1.0f);
    const float before = wall->damage;
    wall->applyBlast(charge(Vec3(0, 3, 0.5f), 100.0f), events, played);  // a felled piece takes nothing
    EXPECT_EQ(wall->damage, before);
}

TEST_F(ObstacleDamage, AChargesSpreadComesFromTheBattlesGeneratorNotTheSystemOne) {
    // Two battles with one seed wear a wall down alike, whatever the system
    // generator did in between; the spread stays within 1/1.3 .. 1.3.
    float damage[2];
    for (int run = 0; run < 2; ++run) {
        // A new Events for each run restarts the battle's generator at its seed. With the shared
        // one the second run would take a later draw and the damages could differ.
        Events own;
        // Seeds 1 and 978 put the system generator in different states, so a draw from it would
        // show up as unequal damage.
        std::srand(unsigned(run) * 977u + 1u);
        auto wall = make(1, 1, 0, 0);
        wall->applyBlast(charge(Vec3(0, 3, 0.5f), 1.0f), own, played);
        damage[run] = wall->damage;
    }
    EXPECT_EQ(damage[0], damage[1]);
    EXPECT_GE(damage[0], 10.0f / 1.3f - 1e-4f);
    EXPECT_LE(damage[0], 13.0f + 1e-4f);
}

TEST_F(ObstacleDamage, FixedReachBlastsFellWhateverTheStrength) {
    auto bocage = make(7, 1, 0, 0);  // strength 7400, 0.9 m thick
    auto near = make(7, 1, 50, 0);
    // Reach is measured from the face, not the centre line: 0.45 is half the 0.9 m thickness.
    // Class 2 leaves the piece standing at 3.1 m and fells it at 2.9 m; class 1, below, does so at
    // 1.2 m and 1.0 m. No pressure function is given, as these classes do not need one.
    bocage->applyBlast({Vec3(0, 0.45f + 3.1f, 1), 2, 0, nullptr}, events, played);
    EXPECT_EQ(bocage->destroyed, 0);
    bocage->applyBlast({Vec3(0, 0.45f + 2.9f, 1), 2, 0, nullptr}, events, played);
    EXPECT_EQ(bocage->destroyed, 1);
    near->applyBlast({Vec3(50, 0.45f + 1.2f, 1), 1, 0, nullptr}, events, played);
    EXPECT_EQ(near->destroyed, 0);
    near->applyBlast({Vec3(50, 0.45f + 1.0f, 1), 1, 0, nullptr}, events, played);
    EXPECT_EQ(near->destroyed, 1);
    // Felling by reach bypasses the wear count, so damage stays at zero although the piece is
    // down.
    EXPECT_EQ(bocage->damage, 0.0f);
}

TEST_F(ObstacleDamage, OneBlastFellingAWallPlaysItsSoundOnceAndOpensTheNeighbours) {
    std::vector<std::unique_ptr<LinearObstacle>> run;
    for (int i = 0; i < 4; ++i) run.push_back(make(1, 1, float(i) * L, 0));
    std::vector<LinearObstacle*> all;
    for (auto& p : run) all.push_back(p.get());
    // Linking comes after all four pieces exist, because each one looks for its neighbours in the
    // complete list.
    for (auto* p : all) p->linkNeighbours(all, 1.0f);
    // An end piece has a single neighbour, and either slot may hold it.
    ASSERT_NE(run[0]->neighbours[0] ? run[0]->neighbours[0] : run[0]->neighbours[1], nullptr);
    // Both middle walls fall with the same played set, so cue 141 is heard once, while each call
    // still returns the wall's own crush factor of 1.
    for (int i = 1; i < 3; ++i) EXPECT_FLOAT_EQ(run[i]->destroy(events, &played), 1.0f);
    EXPECT_EQ(events.sounds, std::vector<int32_t>{141});
    EXPECT_EQ(run[1]->destroy(events, &played), 0.0f);  // already down
    // A falling piece is taken out of its neighbours' links, on both sides of the gap, so no
    // standing piece still points at a felled one.
    for (LinearObstacle* n : run[0]->neighbours) EXPECT_NE(n, run[1].get());
    for (LinearObstacle* n : run[3]->neighbours) EXPECT_NE(n, run[2].get());
    std::set<int32_t> nextBlast;
    // An empty set means a new blast, so the same cue sounds again and the count goes to two.
    run[3]->destroy(events, &nextBlast);
    EXPECT_EQ(events.sounds.size(), 2u);
    EXPECT_FLOAT_EQ(make(10, 1, 0, 0)->destroy(events, nullptr), 0.4f);  // a wire fence's crush factor
}

TEST_F(ObstacleDamage, BocageLetsTheManAtItSeeOverAndCutsLinesAwayFromIt) {
    auto bocage = make(7, 1, 0, 0);
    // This line starts 3 m from the bocage and leads away from it, while farAway starts 10 m off
    // and crosses it. Only the first gets the full factor of 1 and raises the flag.
    const Line fromSoldier = Line::fromPoints(Vec3(0, 3, 0), Vec3(0, 103, 0));
    const Line farAway = Line::fromPoints(Vec3(0, -10, 0), Vec3(0, 10, 0));
    uint8_t flag = 0;
    EXPECT_EQ(bocage->passFactor(fromSoldier, true, true, &flag), 1.0f);
    EXPECT_EQ(flag, 1);
    // Cleared so that the zero checked below shows the second call leaves the flag alone.
    flag = 0;
    EXPECT_EQ(bocage->passFactor(farAway, true, true, &flag), 0.0f);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(bocage->passFactor(fromSoldier, false, true, nullptr), 1.0f);
    EXPECT_EQ(bocage->passFactor(farAway, false, true, nullptr), 0.25f);
    auto hedge = make(6, 1, 0, 0);
    EXPECT_EQ(hedge->passFactor(farAway, true, true, nullptr), 0.3f);
    EXPECT_EQ(hedge->passFactor(farAway, false, false, nullptr), 1.0f);
    EXPECT_TRUE(hedge->isHedgerow());
    // Bocage puts its own ground type 81 in place of the one passed in; a hedge hands the given
    // type back.
    EXPECT_EQ(bocage->groundTerrainType(5), 81u);
    EXPECT_EQ(hedge->groundTerrainType(5), 5u);
}

// A round as the obstacles see it: it answers a set penetration and records
// what it was asked.
struct Round : Penetrator {
    Vec3 velocity{0, 700, 0};
    bool skips = false;
    float pierces = 0.0f;
    // The overridden methods are const, so what they note down has to be mutable. The odd starting
    // values, such as material 99 and thickness -1, differ from anything the tests expect to be
    // passed.
    mutable int asked = 0;
    mutable bool randomized = false;
    mutable uint32_t material = 99;
    mutable int32_t hardness = 0;
    mutable float obliquity = -1, thickness = -1;
    Vec3 flightVelocity() const override { return velocity; }
    bool skipsPenetrationTest() const override { return skips; }
    float penetration(bool r, uint32_t m, int32_t h, float o, float t, UniformSource*) const override {
        ++asked;
        randomized = r;
        material = m;
        hardness = h;
        obliquity = o;
        thickness = t;
        return pierces;
    }
    bool materialMayGlance(uint32_t m) const override { return m >= 2; }
    // Armour equal to or above the penetration leaves nothing, which also keeps a zero penetration
    // out of the division. For 900 against 600 the rest is 1 - 600 / 900 = 0.333.
    float residualFactor(float p, float a) const override { return a >= p ? 0.0f : 1.0f - a / p; }
};

class ObstacleShots : public ObstacleDamage {
protected:
    // A straight piece along x at the origin with a neighbour further along x.
    std::unique_ptr<LinearObstacle> piece, next;
    // The link is set by hand and in one direction only. It gives the piece a run along x, on
    // which the deflection of flat shots depends; a piece without neighbours behaves differently.
    // The fixture owns both, so the raw pointer stays valid.
    void build(uint32_t kind) {
        piece = make(kind, 1, 0, 0);
        next = make(kind, 1, L, 0);
        piece->neighbours[1] = next.get();
    }
    const Line across = Line::fromPoints(Vec3(0.2f, -3, 0.4f), Vec3(0.2f, 3, 0.4f));
};

TEST_F(ObstacleShots, GapsLetShotsThroughByTheHitChance) {
    build(10);  // a wire fence stops a crossing bullet 5 percent of the time
    Round round;
    ObstacleHit hit;
    // The chance is inclusive: a draw of 0.05 stops the shot and 0.0501 lets it through.
    FixedUniform justOver(0.0501f), within(0.05f);
    EXPECT_FALSE(piece->projectileHit(across, round, justOver, hit));
    EXPECT_TRUE(piece->projectileHit(across, round, within, hit));
    // At 3 m the line passes above the fence, so even a draw that would stop the shot gives no
    // hit.
    EXPECT_FALSE(piece->projectileHit(Line::fromPoints(Vec3(0.2f, -3, 3), Vec3(0.2f, 3, 3)), round, within, hit));
    piece->destroyed = 1;
    EXPECT_FALSE(piece->projectileHit(across, round, within, hit));
}

TEST_F(ObstacleShots, PenetrationIsAskedForTheWallAtItsObliquity) {
    build(1);  // stone wall: material 4, 0.6 m thick
    Round round;
    // 30 degrees off square, from either side of the wall.
    for (float side : {1.0f, -1.0f}) {
        // The speed is still 700, and 350 / 606.2178 is the tangent of 30 degrees. The shot line
        // below has the same slope, 1.5 to 2.6.
        round.velocity = Vec3(350.0f, side * 606.2178f, 0);
        round.pierces = 900;
        FixedUniform half(0.5f);
        ObstacleHit hit;
        const Line shot = Line::fromPoints(Vec3(0.2f - 1.5f, -side * 2.6f, 0.4f), Vec3(0.2f + 1.5f, side * 2.6f, 0.4f));
        ASSERT_TRUE(piece->projectileHit(shot, round, half, hit));
        EXPECT_TRUE(round.randomized);
        EXPECT_EQ(round.material, 4u);
        EXPECT_EQ(round.hardness, 250);
        // Thickness is passed in millimetres and square to the wall; the slant is not worked in,
        // since the obliquity goes along separately.
        EXPECT_FLOAT_EQ(round.thickness, 600.0f);
        EXPECT_NEAR(round.obliquity, 30.0f * 0.017453292f, 1e-4f) << side;
        EXPECT_TRUE(hit.penetrated);
        EXPECT_FALSE(hit.ricochet);
        EXPECT_NEAR(hit.residual, 1.0f - 600.0f / 900.0f, 1e-6f);
        // Across the wall run, which lies along x.
        EXPECT_NEAR(hit.deflection.x, 0.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(hit.deflection.y), 1.0f, 1e-6f);
        EXPECT_EQ(hit.impactClass, 2);
        EXPECT_EQ(hit.effect, terrainTypeTable[16].impactEffects[2]);  // trunc(4 x 0.5)
    }
    // Short of 0.3 of the thickness the round glances off the stone.
    round.velocity = Vec3(0, 700, 0);
    // The limit is 0.3 x 600 = 180, so 179 glances off and 181, further down, stops in the wall
    // without a ricochet.
    round.pierces = 179;
    FixedUniform half(0.5f);
    ObstacleHit hit;
    ASSERT_TRUE(piece->projectileHit(across, round, half, hit));
    EXPECT_FALSE(hit.penetrated);
    EXPECT_TRUE(hit.ricochet);
    EXPECT_EQ(hit.residual, 0.0f);
    round.pierces = 181;
    ASSERT_TRUE(piece->projectileHit(across, round, half, hit));
    EXPECT_FALSE(hit.ricochet);
}

TEST_F(ObstacleShots, AShellFallingSteeplyIsTurnedBackUpItsPath) {
    build(1);
    Round round;
    round.velocity = Vec3(0, 200.0f * std::cos(1.5533430f), -200.0f * std::sin(1.5533430f));  // 89 degrees down
    FixedUniform draw(0.3f);
    ObstacleHit hit;
    // The line drops 3.1 m while moving only 0.05 m in y, so it stays within the wall's half
    // thickness of 0.3 m and comes in through the top.
    const Line falling = Line::fromPoints(Vec3(0.2f, -0.05f, 3), Vec3(0.2f, 0.0f, -0.1f));
    ASSERT_TRUE(piece->projectileHit(falling, round, draw, hit));
    // 0.2617994 radians is 15 degrees: the round goes back the way it came, tilted by that much,
    // and the direction has unit length.
    EXPECT_NEAR(hit.deflection.angleTo(-round.velocity), 0.2617994f, 1e-4f);
    EXPECT_NEAR(hit.deflection.length(), 1.0f, 1e-5f);
    // A piece standing alone turns a flat shot back the same way.
    auto alone = make(1, 1, 50, 50);
    round.velocity = Vec3(0, 700, 0);
    ASSERT_TRUE(alone->projectileHit(Line::fromPoints(Vec3(50.2f, 47, 0.4f), Vec3(50.2f, 53, 0.4f)), round, draw, hit));
    EXPECT_NEAR(hit.deflection.angleTo(-round.velocity), 0.2617994f, 1e-4f);
}

TEST_F(ObstacleShots, SmokeAndLightExplosivesAreNotTestedForPenetration) {
    build(6);
    Round round;
    round.skips = true;
    round.pierces = 5000;
    FixedUniform half(0.5f);
    ObstacleHit hit;
    // Filled with stale results so that the zeros below prove projectileHit resets them even when
    // no penetration is asked for. With 5000 the round would otherwise go through.
    hit.penetrated = hit.ricochet = true;
    hit.residual = 1;
    ASSERT_TRUE(piece->projectileHit(across, round, half, hit));
    EXPECT_EQ(round.asked, 0);
    EXPECT_FALSE(hit.penetrated);
    EXPECT_FALSE(hit.ricochet);
    EXPECT_EQ(hit.residual, 0.0f);
    EXPECT_EQ(hit.impactClass, 4);
    EXPECT_EQ(hit.effect, terrainTypeTable[36].impactEffects[2]);
}

}  // namespace
