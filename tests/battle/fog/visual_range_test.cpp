// How far the battle lets one see, asked outside the sighting pass: the
// computer player's quick look at a point (does its spotter see the target?)
// and the units' visual-range test (does an area-fire order still reach?).
// Both go by the weather and the light as the teams' sighting does; a quick
// look that reached a fixed 3 km called fire on points hidden in a 200 m fog,
// and a units' test answering yes at any distance kept area fire going into it.
#include <gtest/gtest.h>

#include <memory>

#include "../battle_test_support.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/team_spotting.h"
#include "battle/services/battle_unit_environment.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"
#include "units/unit_environment.h"

using namespace battletest;

namespace {

constexpr uint32_t kBattleRow = 5;
constexpr int32_t kClearWeather = 0, kThickFog = 12;  // 20 km and 200 m
// The optics row of the naked eye: light fades past 375 m, gone at 1000 m.
constexpr uint32_t kNakedEye = kNakedEyeSightClass;
constexpr uint32_t kStandingEyeClass = 3;

class VisualRangeTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kBattleRow);
        BattleMap* map = new BattleMap(48, 48, nullptr);  // 768 m a side, flat; the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        ASSERT_EQ(b.map, map);
    }
    void TearDown() override {
        if (battle) battle->mission.weather = kClearWeather;
        BattleFixture::TearDown();
    }
    // A clear night without a moon, an hour into the battle.
    void makeNight() {
        battle->sky = std::make_unique<SkyBox>(2000, 1, 6, 0, 23.0f, 0.0f, 50.0f);
        battleEnv().setGameTime(3600000u);
    }
};

struct RangeCase {
    const char* name;
    int32_t weather;
    bool night;
    float distance;
    bool quickLookSees;  // the computer's spotter, naked eye as the sighting
    bool unitsReach;     // the units' test, never short of the optics' fade distance
};

TEST_F(VisualRangeTest, TheQuickLookAndTheUnitsTestReachAsFarAsTheWeatherAndTheLightLetTheSightingSee) {
    const RangeCase cases[] = {
        {"fog, beyond its 200 m", kThickFog, false, 300.0f, false, false},
        {"fog, within it", kThickFog, false, 150.0f, true, true},
        {"clear day, the same 300 m", kClearWeather, false, 300.0f, true, true},
        {"clear day, across the map", kClearWeather, false, 700.0f, true, true},
        // At night the naked eye reaches 20 km times the light (about 400 m);
        // the units' test keeps the optics' fade distance of 1000 m.
        {"clear night, 600 m", kClearWeather, true, 600.0f, false, true},
        {"clear night, 200 m", kClearWeather, true, 200.0f, true, true},
    };
    AiPlayer& player = battle->ensureComputerPlayer();
    BattleAiWorld world(*battle, player);
    const auto* units = dynamic_cast<const BattleUnitEnvironment*>(&unitEnv());
    ASSERT_NE(units, nullptr) << "the battle answers the units";
    const Vec3 from(40.0f, 40.0f, 0.0f);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        battle->mission.weather = c.weather;
        if (c.night) makeNight();
        const float reach = battleVisualRange(*battle, kNakedEye, false);
        if (c.night) ASSERT_LT(reach, 500.0f) << "a night this dark";
        // Diagonally across the flat field: nothing stands in the line.
        const float step = c.distance / 1.41421356f;
        const Vec3 to = from + Vec3(step, step, 0.0f);
        EXPECT_EQ(world.seesPoint(from, kStandingEyeClass, to), c.quickLookSees) << "reach " << reach;
        EXPECT_EQ(units->withinVisualRange(from, to, kNakedEye), c.unitsReach);
        EXPECT_EQ(battleWithinVisualRange(*battle, from, to, kNakedEye, false), c.quickLookSees);
    }
}

}  // namespace
