// The sight lines' kept views of the battle's smoke and sight-blocking objects
// answer as the plain scans they stand for: random lines over the village,
// asked again after puffs come, drift, grow and go and after objects come,
// move, fall flat, are removed or leave the list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "battle/battle_effects.h"
#include "battle/fog/battle_sight_line.h"
#include "battle_test_support.h"
#include "core/math/shape.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "structures/flavor_object.h"

using namespace battletest;

namespace sightviews {

constexpr uint32_t kHaystack = 16;
constexpr uint32_t kStepMs = 50;

class SightViews : public BattleWithDataFixture {
protected:
    // The village started, its sight service made; false without the data.
    bool village() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return false;
        b.resetSightCache(false);
        env.setGameTime(30000);
        mapSize = std::min(float(b.map->tileRowLength), float(b.map->tileRows));
        return b.lineOfSight != nullptr;
    }
    Vec3 groundPoint(float x, float y, float above) const {
        return Vec3(x, y, battle->map->groundHeightAt(x, y) + above);
    }
    Vec3 randomPoint(float low, float high, float aboveLow, float aboveHigh) {
        std::uniform_real_distribution<float> at(low, high), above(aboveLow, aboveHigh);
        const float x = at(random), y = at(random);
        return groundPoint(x, y, above(random));
    }
    // A line from anywhere to near a point of interest (so that many lines
    // pass close by), or between two points anywhere, long or short.
    Line randomLine(const Vec3& near, float spread) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-spread, spread);
        const Vec3 a = randomPoint(0.0f, mapSize, 0.0f, 4.0f);
        const float kind = unit(random);
        Vec3 b;
        if (kind < 0.5f)
            b = near + Vec3(jitter(random), jitter(random), jitter(random) * 0.5f);
        else if (kind < 0.8f)
            b = randomPoint(0.0f, mapSize, 0.0f, 4.0f);
        else
            b = a + Vec3(jitter(random), jitter(random), jitter(random) * 0.3f);  // short
        if (unit(random) < 0.1f) b = Vec3(a.x, b.y, b.z);  // along one axis
        return unit(random) < 0.5f ? Line::fromPoints(a, b) : Line::fromPoints(b, a);
    }

    std::mt19937 random{12345};
    float mapSize = 0.0f;
    // The effects read the battle's clock, as in the game (restored after).
    enginetest::TestClock clock;
    const bool clockFollowsBattle = [] {
        engineClock.gameTime = [] { return battleEnv().gameTime(); };
        return true;
    }();
};

struct SmokeTally {
    int blocked = 0, thinned = 0, clear = 0;
};

// Both answers of the smoke along a line, the factor to its bits.
void expectSameSmoke(const Battle& battle, const Line& line, SmokeTally& tally) {
    for (uint32_t mode : {1u, 2u})
        for (float threshold : {0.1f, 0.5f}) {
            float kept = -1.0f, plain = -2.0f;
            const bool keptBlocked = battleSmokeAlongLine(battle, line, mode, threshold, kept, SightScan::Kept);
            const bool plainBlocked = battleSmokeAlongLine(battle, line, mode, threshold, plain, SightScan::Plain);
            ASSERT_EQ(keptBlocked, plainBlocked) << "mode " << mode;
            ASSERT_EQ(std::memcmp(&kept, &plain, sizeof(float)), 0) << kept << " against " << plain;
            if (mode == 2 && threshold == 0.1f) (plainBlocked ? tally.blocked : plain < 1.0f ? tally.thinned : tally.clear)++;
        }
}

TEST_F(SightViews, TheKeptSmokeAnswersAsThePlainScanWhilePuffsComeDriftGrowAndGo) {
    if (!village()) GTEST_SKIP() << "no village map in the data";
    battle->effects->createWind(2, 4.0f, 77);
    const float middle = mapSize * 0.5f;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), size(2.0f, 12.0f);
    SmokeTally tally;
    auto addPuffs = [&](int count) {
        for (int k = 0; k < count; ++k) {
            const Vec3 at = randomPoint(middle - 60.0f, middle + 60.0f, 0.0f, 6.0f);
            const Vec3 drift(unit(random) - 0.5f, unit(random) - 0.5f, 0.1f * unit(random));
            // Some hide from every sight, some from some, some not at all;
            // some start later; each grows to its own size.
            const bool hides = unit(random) < 0.8f, always = unit(random) < 0.5f;
            const uint32_t delay = unit(random) < 0.2f ? 3000u : 0u;
            const uint32_t life = 4000u + uint32_t(unit(random) * 20000.0f);
            makeMovingPuff(*battle->effects, at, uint32_t(EffectSheet::SmokeWhite), life, 0, &drift, nullptr, hides,
                           always, delay, size(random), 0.3f + 0.6f * unit(random));
        }
    };
    auto sweep = [&](int lines) {
        for (int k = 0; k < lines; ++k) {
            const Vec3 near = battle->obscurants.empty()
                                  ? groundPoint(middle, middle, 2.0f)
                                  : battle->obscurants[random() % battle->obscurants.size()]->position;
            expectSameSmoke(*battle, randomLine(near, 8.0f), tally);
            if (HasFatalFailure()) return;
        }
    };
    auto frames = [&](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            env.setGameTime(env.gameTime() + kStepMs);
            battle->effects->stepPuffs(kStepMs);
        }
    };
    addPuffs(40);
    sweep(300);
    for (int round = 0; round < 12 && !HasFatalFailure(); ++round) {
        frames(700);  // drifted and grown
        sweep(150);
        addPuffs(8);  // new ones, at the same moment
        sweep(150);
        battle->deactivationStep();  // the spent ones gone
        if (round % 3 == 2 && !battle->obscurants.empty()) {
            // One taken off the list in the middle, another retimed.
            auto middlePuff = battle->obscurants.begin() + long(battle->obscurants.size() / 2);
            delete *middlePuff;
            battle->obscurants.erase(middlePuff);
            battle->obscurants.front()->setTime(env.gameTime() - 1000);
        }
        sweep(150);
    }
    EXPECT_GT(tally.blocked, 50);
    EXPECT_GT(tally.thinned, 50);
    EXPECT_GT(tally.clear, 50);
}

TEST_F(SightViews, TheKeptObjectsAnswerAsThePlainScanWhileObjectsComeMoveFallAndGo) {
    if (!village()) GTEST_SKIP() << "no village map in the data";
    BattleMap& map = *battle->map;
    std::uniform_real_distribution<float> anywhere(4.0f, mapSize - 4.0f), unit(0.0f, 1.0f);
    auto addHaystacks = [&](int count) {
        for (int k = 0; k < count; ++k) {
            FlavorObjectRecord r;
            r.type = int32_t(kHaystack);
            r.rotation = int32_t(unit(random) * 360.0f);
            battle->createFlavorObject(map, r, 2, true, anywhere(random), anywhere(random));
        }
    };
    int blocked = 0, clear = 0;
    auto sweep = [&](int lines) {
        ASSERT_FALSE(battle->pointFlavorObjects.empty());
        for (int k = 0; k < lines; ++k) {
            const FlavorObject* f = battle->pointFlavorObjects[random() % battle->pointFlavorObjects.size()];
            const Line line = randomLine(f->bounds.centre, f->bounds.radius * 1.5f);
            const bool plain = battle->isPointInFlavorObject(line);
            ASSERT_EQ(battleLineMeetsSightBlockingObject(*battle, line), plain)
                << line.origin.x << "," << line.origin.y << "," << line.origin.z << " by " << line.direction.x << ","
                << line.direction.y << "," << line.direction.z;
            (plain ? blocked : clear)++;
        }
    };
    addHaystacks(150);
    sweep(1500);
    for (int round = 0; round < 6 && !HasFatalFailure(); ++round) {
        addHaystacks(10);
        sweep(300);
        // Some moved (their bounds set again), some flattened, one removed,
        // one taken off the list.
        for (int k = 0; k < 10; ++k) {
            FlavorObject* f = battle->pointFlavorObjects[random() % battle->pointFlavorObjects.size()];
            f->position.x = std::clamp(f->position.x + 40.0f * (unit(random) - 0.5f), 4.0f, mapSize - 4.0f);
            f->position.y = std::clamp(f->position.y + 40.0f * (unit(random) - 0.5f), 4.0f, mapSize - 4.0f);
            f->alignToGround();
        }
        sweep(300);
        battle->pointFlavorObjects[random() % battle->pointFlavorObjects.size()]->flattenAfter(0);
        battle->pointFlavorObjects[random() % battle->pointFlavorObjects.size()]->markRemoved();
        battle->pointFlavorObjects.erase(battle->pointFlavorObjects.begin() +
                                         long(random() % battle->pointFlavorObjects.size()));
        sweep(300);
    }
    EXPECT_GT(blocked, 300);
    EXPECT_GT(clear, 300);
}

}  // namespace sightviews
