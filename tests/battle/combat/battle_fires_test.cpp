// The fires an impact scatters: how many tries an expected count makes under
// the mission's fire factor, where on open ground they catch by the terrain,
// that a bridge never burns, and that inside a house every try asks for a
// larger fire on the floor of the storey that was hit.
#include "../battle_test_support.h"

#include "battle/battle_effects.h"
#include "engine/effects/particles.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "structures/bridge.h"
#include "structures/building.h"

#include <cmath>

using namespace battletest;

namespace {

class ScatterFiresTest : public BattleFixture {};

TEST_F(ScatterFiresTest, TriesFollowTheExpectedCountAndTheGroundDecidesWhichCatch) {
    struct Case {
        const char* what;
        uint32_t terrain;
        float expected, fireFactor, radius;
        Vec3 at;
        uint32_t fewestTries, mostTries;
        float shareOfMost;  // how often the most tries are made; < 0 not checked
        float catchShare;   // fires asked for per try
    } cases[] = {
        {"2.5 at fire factor 1: two tries, a third half the time", 1, 2.5f, 1.0f, 20.0f, {64, 64, 0}, 2, 3, 0.5f, 1.0f},
        {"a whole count always tries in full", 1, 2.0f, 1.0f, 20.0f, {64, 64, 0}, 2, 2, -1.0f, 1.0f},
        {"wet weather halves the tries", 1, 2.0f, 0.5f, 20.0f, {64, 64, 0}, 1, 1, -1.0f, 1.0f},
        {"dry ground adds to them", 1, 1.0f, 1.7f, 20.0f, {64, 64, 0}, 1, 2, 0.7f, 1.0f},
        {"nothing expected, nothing tried", 1, 0.0f, 1.0f, 20.0f, {64, 64, 0}, 0, 0, -1.0f, 0.0f},
        {"bare dirt never catches", kTerrainDirt, 3.0f, 1.0f, 20.0f, {64, 64, 0}, 3, 3, -1.0f, 0.0f},
        {"short grass seldom", kTerrainGrass, 3.0f, 1.0f, 20.0f, {64, 64, 0}, 3, 3, -1.0f, 0.1f},
        {"tall grass now and then", 28, 3.0f, 1.0f, 20.0f, {64, 64, 0}, 3, 3, -1.0f, 0.3f},
        {"off the map nothing catches", 1, 3.0f, 1.0f, 0.0f, {-5, 64, 0}, 3, 3, -1.0f, 0.0f},
    };
    constexpr int kRuns = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = make(1);
        b.seedRandom(4242);
        auto* map = new BattleMap(8, 8, nullptr);  // 128 m a side; the battle takes it
        ASSERT_EQ(b.map, map);
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, c.terrain);
        b.fireFactor = c.fireFactor;
        env.setGameTime(1000);
        int most = 0;
        uint32_t tries = 0, requests = 0;
        for (int run = 0; run < kRuns; ++run) {
            b.effects->fires.clear();
            const FireScatter s = b.scatterFires(c.at, c.expected, c.radius);
            ASSERT_GE(s.tries, c.fewestTries);
            ASSERT_LE(s.tries, c.mostTries);
            ASSERT_EQ(b.effects->fires.size(), s.started);
            ASSERT_LE(s.started, s.requests);
            ASSERT_LE(s.requests, s.tries);
            if (s.tries == c.mostTries) ++most;
            tries += s.tries;
            requests += s.requests;
            for (const auto& fire : b.effects->fires) {
                // On the ground within the radius, a plain fire's size.
                EXPECT_LE(std::hypot(fire->position.x - c.at.x, fire->position.y - c.at.y), c.radius + 1e-3f);
                EXPECT_FLOAT_EQ(fire->position.z, map->groundHeightAt(fire->position.x, fire->position.y));
                EXPECT_LE(fire->width, 0.6f + 1e-6f);
                EXPECT_LE(fire->height, 0.15f + 1e-6f);
            }
        }
        if (c.shareOfMost >= 0.0f) EXPECT_NEAR(float(most) / kRuns, c.shareOfMost, 0.07f);
        if (tries > 0) EXPECT_NEAR(float(requests) / float(tries), c.catchShare, 0.05f);
    }
}

TEST_F(ScatterFiresTest, TheMissionsWeatherAndGroundGiveTheFireFactor) {
    struct Case {
        int32_t weather, ground;
        float factor;
    } cases[] = {
        {0, 1, 1.0f},    // clear over firm ground
        {0, 0, 1.7f},    // clear over dry ground
        {6, 0, 0.51f},   // a downpour over dry ground
        {4, 4, 0.32f},   // rain over deep mud
        {16, 8, 0.2f},   // a blizzard over deep snow
    };
    for (const Case& c : cases) {
        MissionData m;
        m.weather = c.weather;
        m.groundCondition = c.ground;
        EXPECT_NEAR(m.fireFactor(), c.factor, 1e-5f) << c.weather << " " << c.ground;
    }
}

// The village scenario, with its houses and the bridge over its stream.
class VillageFiresTest : public BattleWithDataFixture {};

TEST_F(VillageFiresTest, NoFireOnTheBridgeAndInAHouseEveryTryAsksForOneOnTheStoreyFloor) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    b.seedRandom(99);
    b.fireFactor = 1.0f;
    env.setGameTime(2000);
    ASSERT_FALSE(b.bridges.empty());
    ASSERT_FALSE(b.standingBuildings.empty());

    const Bridge& bridge = *b.bridges.front();
    Vec3 onDeck = bridge.position;
    ASSERT_TRUE(bridge.deckHeightAt(onDeck, true));
    EXPECT_EQ(b.bridgeAtPoint(onDeck, nullptr), &bridge);
    for (int run = 0; run < 50; ++run) {
        const FireScatter s = b.scatterFires(onDeck, 4.0f, 10.0f);
        EXPECT_EQ(s.tries, 0u);
    }
    EXPECT_TRUE(b.effects->fires.empty());

    // A shell bursting in the upper part of a house's ground storey.
    const Building& house = *b.standingBuildings.front();
    Vec3 hit = house.position + Vec3(0.7f, -0.4f, 0.0f);
    hit.z = house.baseHeight() + house.storeyHeight * 0.8f;
    ASSERT_EQ(b.buildingAtPoint(hit, true), &house);
    float widest = 0.0f;
    uint32_t tries = 0, requests = 0;
    for (int run = 0; run < 60; ++run) {
        b.effects->fires.clear();
        const FireScatter s = b.scatterFires(hit, 2.5f, 30.0f);
        tries += s.tries;
        requests += s.requests;
        EXPECT_GE(s.tries, 2u);
        for (const auto& fire : b.effects->fires) {
            // Moved 0.5 to 1.5 m toward the house's middle, never past it,
            // and set down on the storey's floor whatever the terrain there.
            const float fromHit = (fire->position - Vec3(hit.x, hit.y, fire->position.z)).length();
            EXPECT_LE(fromHit, 1.5f + 1e-3f);
            const float storeys = (fire->position.z - house.baseHeight()) / house.storeyHeight;
            EXPECT_NEAR(storeys, std::round(storeys), 1e-4f) << "on a storey's floor";
            EXPECT_GE(storeys, -1e-4f);
            EXPECT_LE(fire->position.z, hit.z + 1.5f);
            EXPECT_LE(fire->width, 0.9f + 1e-6f);
            widest = std::max(widest, fire->width);
        }
    }
    EXPECT_EQ(requests, tries);
    // Size factor 2: wider than any fire on open ground can be.
    EXPECT_GT(widest, 0.6f);
}

// A fire an impact lit on a storey's floor burns on while the house stands,
// upper storeys too; once the house is rubble its fires go out.
TEST_F(VillageFiresTest, AFireOnAStoreyFloorBurnsOnUntilTheHouseFalls) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    b.seedRandom(7);
    b.fireFactor = 1.0f;
    ASSERT_FALSE(b.standingBuildings.empty());
    Building* house = b.standingBuildings.front();
    for (Building* candidate : b.standingBuildings)
        if (candidate->standingStoreyCount() > house->standingStoreyCount()) house = candidate;
    const int32_t storey = house->standingStoreyCount() > 1 ? 1 : 0;
    Vec3 hit = house->position + Vec3(0.4f, 0.3f, 0.0f);
    hit.z = house->baseHeight() + house->storeyHeight * (float(storey) + 0.6f);
    ASSERT_EQ(b.buildingAtPoint(hit, true), house);
    uint32_t now = 3000;
    env.setGameTime(now);
    b.effects->fires.clear();
    const FireScatter s = b.scatterFires(hit, 3.0f, 10.0f);
    ASSERT_GT(s.started, 0u);
    for (int frame = 0; frame < 40; ++frame) {
        now += 100;
        env.setGameTime(now);
        b.effects->step(100);
    }
    for (const auto& fire : b.effects->fires) EXPECT_TRUE(fire->isActive()) << "storey " << storey;
    const uint32_t standing = house->state;
    house->state = 4;  // rubble
    now += 100;
    env.setGameTime(now);
    b.effects->step(100);
    // Those off the ground go out; one on a ground floor level with the
    // ground stands on the ground itself.
    int offTheGround = 0;
    for (const auto& fire : b.effects->fires) {
        const float base = fire->position.z - fire->halfHeight;
        if (std::fabs(base - b.map->heightAt(fire->position.x, fire->position.y)) <= 0.05f) continue;
        ++offTheGround;
        EXPECT_FALSE(fire->isActive());
    }
    if (storey > 0) EXPECT_GT(offTheGround, 0);
    house->state = standing;
}

// A soldier asks whether a house stands within 5 m of him: inside a
// footprint the distance is 0; outside it counts from the footprint's edge;
// only standing houses answer.
TEST_F(VillageFiresTest, AHouseIsWithinADistanceCountedFromItsFootprint) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    Building* house = b.standingBuildings.front();
    const std::vector<Building*> standing = b.standingBuildings;
    b.standingBuildings = {house};
    const Vec3 middle = house->footprintBox.centre();
    EXPECT_TRUE(b.isBuildingWithin(middle, 0.0f)) << "inside the footprint";
    // Walk out of the footprint along its first axis to a point 4 m from it.
    Vec3 off = middle;
    for (int i = 0; i < 4000 && house->footprintBox.distanceTo(off) < 4.0f; ++i) off = off + house->footprintBox.axis(0) * 0.01f;
    ASSERT_NEAR(house->footprintBox.distanceTo(off), 4.0f, 0.02f);
    EXPECT_TRUE(b.isBuildingWithin(off, 5.0f));
    EXPECT_FALSE(b.isBuildingWithin(off, 3.0f));
    b.standingBuildings.clear();
    EXPECT_FALSE(b.isBuildingWithin(middle, 5.0f)) << "a house no longer standing";
    b.standingBuildings = standing;
}

}  // namespace
