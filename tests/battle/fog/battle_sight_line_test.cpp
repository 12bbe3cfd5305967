// Sight lines over the village battle: a house hides who stands behind it and
// not who stands beside it; smoke hides by its density and only from the
// sights that look at smoke; a line from inside a house looks out through its
// walls' openings only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "../battle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/fog/battle_sight_line.h"
#include "open_ground.h"
#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "map/battle_map.h"
#include "map/sight_fixture.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "structures/building.h"

using namespace battletest;

namespace {

// A still smoke ball of a radius and density that lasts the whole test.
class SightTestSmoke : public GrowingPuff {
public:
    SightTestSmoke(EffectHost& host, const Vec3& at, float radius, float density, bool blocksEverySight)
        : GrowingPuff(host, at, 0, 1000000, true, blocksEverySight, 0, density, 0.0f, 0.0f) {
        halfWidth = halfHeight = radius;
        lifeStart = 0;
        lifeEnd = 1000000000u;
    }
    void write(Stream&) const override {}
};

class BattleSightLineTest : public BattleWithDataFixture {
protected:
    Vec3 ground(float x, float y) const { return opengroundtest::groundAt(*battle, x, y); }
    bool sees(const Vec3& from, const Vec3& to, uint32_t smokeMode = 2, float* visibility = nullptr) {
        return battleSightLine(*battle, from, 2, to, 2, smokeMode, visibility);
    }
    bool twoMenInTheOpen(Vec3& eye, Vec3& target) { return opengroundtest::twoMenInTheOpen(*battle, eye, target); }
    bool outsideEveryBuilding(const Vec3& p) const { return opengroundtest::outsideEveryBuilding(*battle, p); }
    // The village at 1000 ms with two men in the open, the middle of the line
    // between them at eye height, and a sight cache that knows nothing; false
    // without the data.
    bool villageWithTwoMen(Vec3& eye, Vec3& target, Vec3& middle) {
        env.setGameTime(1000);
        env.setGameDelta(50);
        Battle& b = make(kStartPlaceholderRow);
        if (!setUpVillage(b) || !twoMenInTheOpen(eye, target)) return false;
        middle = (eye + target) * 0.5f + Vec3(0.0f, 0.0f, 1.6f);
        b.resetSightCache(false);
        return true;
    }
};

TEST_F(BattleSightLineTest, AHouseHidesTheManBehindItButNotTheManBesideIt) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    // Look across each house in turn from 30 m off, so that a house whose
    // ground a slope or hedge spoils does not decide the test alone.
    int housesTried = 0;
    for (Building* house : std::vector<Building*>(b.standingBuildings)) {
        const Vec3 c = house->position;
        const Vec3 eye = ground(c.x - 30.0f, c.y);
        const Vec3 behind = ground(c.x + 12.0f, c.y);
        const Vec3 beside = ground(c.x + 12.0f, c.y + 40.0f);
        if (!outsideEveryBuilding(eye) || !outsideEveryBuilding(behind) || !outsideEveryBuilding(beside)) continue;
        // The same lines with this house taken away show what the ground and
        // the rest of the village let through.
        const std::vector<Building*> standing = b.standingBuildings;
        b.standingBuildings.erase(std::find(b.standingBuildings.begin(), b.standingBuildings.end(), house));
        b.resetSightCache(false);
        const bool othersLetBehind = sees(eye, behind), othersLetBeside = sees(eye, beside);
        b.standingBuildings = standing;
        b.resetSightCache(false);
        if (!othersLetBehind || !othersLetBeside) continue;
        SCOPED_TRACE(testing::Message() << "house at " << c.x << ", " << c.y);
        EXPECT_FALSE(sees(eye, behind)) << "the house stands between them";
        EXPECT_TRUE(sees(eye, beside)) << "nothing stands between them";
        if (++housesTried == 3) break;
    }
    EXPECT_GT(housesTried, 0) << "no house of the village stood free enough to look across";
}

TEST_F(BattleSightLineTest, SmokeHidesByItsDensityAndOnlyFromTheSightsThatLookAtIt) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    Vec3 eye, target;
    ASSERT_TRUE(twoMenInTheOpen(eye, target));
    const Vec3 middle = (eye + target) * 0.5f + Vec3(0.0f, 0.0f, 1.6f);
    float clear = 0.0f;
    ASSERT_TRUE(sees(eye, target, 2, &clear));

    // Thin smoke: a ball of 2 m at density 0.8 passes 1 - 0.8 x 2 / 4 = 0.6.
    b.obscurants.push_back(new SightTestSmoke(*b.effects, middle, 2.0f, 0.8f, false));
    b.resetSightCache(false);
    float thin = 0.0f;
    EXPECT_TRUE(sees(eye, target, 2, &thin));
    // The visibility reports the line's factor F as (F - 1) / 0.9 + 1.
    const auto factorOf = [](float visibility) { return (visibility - 1.0f) * 0.9f + 1.0f; };
    EXPECT_NEAR(factorOf(thin), 0.6f * factorOf(clear), 1e-4f);
    // Dense smoke: a 6 m ball at density 0.95 leaves 0.05, below the tenth that sight needs.
    b.obscurants.push_back(new SightTestSmoke(*b.effects, middle, 6.0f, 0.95f, false));
    b.resetSightCache(false);
    EXPECT_FALSE(sees(eye, target, 2)) << "the naked eye does not see through it";
    EXPECT_TRUE(sees(eye, target, 1)) << "it is not the smoke that hides from every sight";
    EXPECT_TRUE(sees(eye, target, 0)) << "a sight that does not look at smoke";
    b.obscurants.push_back(new SightTestSmoke(*b.effects, middle, 6.0f, 0.95f, true));
    b.resetSightCache(false);
    EXPECT_FALSE(sees(eye, target, 1));
}

// Smoke that has gone stops hiding at the end of the clock's period it went in,
// though no new smoke comes to move the cache on.
TEST_F(BattleSightLineTest, SmokeThatHasGoneHidesNoLongerThanItsPeriod) {
    env.setGameTime(1000);
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    Vec3 eye, target;
    ASSERT_TRUE(twoMenInTheOpen(eye, target));
    const Vec3 middle = (eye + target) * 0.5f + Vec3(0.0f, 0.0f, 1.6f);
    b.obscurants.push_back(new SightTestSmoke(*b.effects, middle, 6.0f, 0.95f, false));
    b.resetSightCache(false);
    ASSERT_FALSE(sees(eye, target)) << "the smoke hides";

    // The smoke goes; the cache is told nothing.
    for (PuffSprite* puff : b.obscurants) delete puff;
    b.obscurants.clear();
    env.setGameTime(4000);
    EXPECT_FALSE(sees(eye, target)) << "within its period the answer holds";
    env.setGameTime(5000);
    EXPECT_TRUE(sees(eye, target)) << "the next period asks again and finds no smoke";
    env.setGameTime(12000);
    EXPECT_TRUE(sees(eye, target));
}

// New smoke that hides is told to the sight cache by the frame's effect step
// in the frame its life begins: a line known to be clear is hidden by it at
// once, unless other smoke began in the five seconds before (then the cache
// keeps its answer to the end of its period of the clock).
TEST_F(BattleSightLineTest, NewSmokeHidesAKnownClearLineAtOnceUnlessSmokeBeganWithinFiveSeconds) {
    struct Case {
        const char* name;
        bool smokeBefore;     // other smoke, off the line, began at 20500
        bool hiddenAt21050;   // after the effect step of the frame the new smoke began in
    };
    for (const Case& c : {Case{"no smoke before", false, true}, Case{"smoke began 550 ms before", true, false}}) {
        SCOPED_TRACE(c.name);
        Vec3 eye, target, middle;
        ASSERT_TRUE(villageWithTwoMen(eye, target, middle));
        Battle& b = *battle;
        if (c.smokeBefore) {
            auto* other = new SightTestSmoke(*b.effects, middle + Vec3(0.0f, 0.0f, 200.0f), 6.0f, 0.95f, false);
            other->lifeStart = 20500;
            b.obscurants.push_back(other);
            env.setGameTime(20500);
            b.effectStep();
        }
        env.setGameTime(21000);
        ASSERT_TRUE(sees(eye, target)) << "nothing stands between them yet";
        auto* smoke = new SightTestSmoke(*b.effects, middle, 6.0f, 0.95f, false);
        smoke->lifeStart = 21050;
        b.obscurants.push_back(smoke);
        env.setGameTime(21050);
        b.effectStep();
        EXPECT_EQ(!sees(eye, target), c.hiddenAt21050);
        // The period's end retires the kept answer in every case.
        env.setGameTime(25000);
        b.effectStep();
        EXPECT_FALSE(sees(eye, target));
    }
}

// Smoke is told in the frame its life begins, not before (its puff may wait
// for its delay) and not again after.
TEST_F(BattleSightLineTest, SmokeIsToldToTheSightCacheInTheFrameItsLifeBegins) {
    Vec3 eye, target, middle;
    ASSERT_TRUE(villageWithTwoMen(eye, target, middle));
    Battle& b = *battle;
    env.setGameTime(21000);
    ASSERT_TRUE(sees(eye, target));
    auto* later = new SightTestSmoke(*b.effects, middle, 6.0f, 0.95f, false);
    later->lifeStart = 21100;
    b.obscurants.push_back(later);
    env.setGameTime(21050);
    b.effectStep();
    env.setGameTime(21100);
    EXPECT_TRUE(sees(eye, target)) << "the cache was told nothing yet";
    b.effectStep();
    EXPECT_FALSE(sees(eye, target)) << "its life began: it is told now";
}

// A line looked ahead of its question (its slot fetched, its ends' building
// cells kept while the ends are held) is answered as the same line asked on a
// cache that never looked ahead; a question about other ends does not take
// the cells kept for the line looked ahead, nor does one after the release.
TEST_F(BattleSightLineTest, ALineLookedAheadIsAnsweredAsOneAskedWithout) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    const Vec3 c = b.standingBuildings.front()->position;
    // From the open to the house's middle (a storey cell), and to points beside it.
    const Vec3 eye = ground(c.x - 30.0f, c.y), inside = ground(c.x, c.y);
    const std::vector<Vec3> targets = {inside, ground(c.x + 12.0f, c.y), ground(c.x + 12.0f, c.y + 40.0f),
                                       ground(c.x - 10.0f, c.y + 3.0f)};
    std::vector<bool> cold;
    std::vector<float> coldVisibility;
    for (const Vec3& t : targets) {
        b.resetSightCache(false);
        float v = 0.0f;
        cold.push_back(sees(eye, t, 2, &v));
        coldVisibility.push_back(v);
    }
    b.resetSightCache(false);
    {
        const BattleSightEndsHeld held(b);
        for (size_t i = 0; i < targets.size(); ++i) {
            // The house's middle looked ahead, another line asked.
            battleSightLineAhead(b, eye, inside);
            float v = 0.0f;
            EXPECT_EQ(sees(eye, targets[i], 2, &v), cold[i]) << i;
            EXPECT_EQ(v, coldVisibility[i]) << i;
            battleSightLineAhead(b, eye, targets[i]);
            EXPECT_EQ(sees(eye, targets[i], 2, &v), cold[i]) << i;
            EXPECT_EQ(v, coldVisibility[i]) << i;
        }
        battleSightLineAhead(b, eye, inside);
    }
    for (size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(sees(eye, targets[i]), cold[i]) << "after the release, " << i;
}

// A flat field of a battle without buildings: trees standing in the cells
// between two men thin the line, a row of them hides, and a man beside them is
// seen clear.
class BattleSightThroughTrees : public BattleFixture {};

TEST_F(BattleSightThroughTrees, TreesBetweenTwoMenThinTheLineAndARowOfThemHides) {
    Battle& b = make(kStartPlaceholderRow);
    auto* map = new BattleMap(8, 8, nullptr);  // 128 m a side; the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    ASSERT_EQ(b.map, map);
    const Vec3 eye(20.0f, 20.0f, 0.0f), target(100.0f, 20.0f, 0.0f), beside(100.0f, 60.0f, 0.0f);
    float clear = 0.0f;
    ASSERT_TRUE(battleSightLine(b, eye, 2, target, 2, 2, &clear));
    EXPECT_EQ(clear, 1.0f);
    // One tree letting half the sight through, in a cell the line crosses.
    std::vector<std::unique_ptr<sightfix::SightTree>> trees;
    const auto plant = [&](float x, float seeThrough) {
        MapCell& cell = map->cellAt(Vec3(x, 20.0f, 0.0f));
        trees.push_back(std::make_unique<sightfix::SightTree>(Vec3(x, 20.0f, 0.0f), 10.0f, 1.5f, seeThrough, 0.0f));
        cell.coverObjects[cell.coverObjectCount++] = trees.back().get();
        b.resetSightCache(false);
    };
    plant(52.0f, 0.5f);
    float thinned = 0.0f;
    EXPECT_TRUE(battleSightLine(b, eye, 2, target, 2, 2, &thinned));
    EXPECT_LT(thinned, clear);
    // One more that lets nothing through.
    plant(68.0f, 0.0f);
    EXPECT_FALSE(battleSightLine(b, eye, 2, target, 2, 2));
    EXPECT_TRUE(battleSightLine(b, eye, 2, beside, 2, 2));
    for (int32_t i = 0; i < map->cellRows * map->cellsPerRow; ++i) map->cellGrid[uint32_t(i)].coverObjectCount = 0;
}

}  // namespace
