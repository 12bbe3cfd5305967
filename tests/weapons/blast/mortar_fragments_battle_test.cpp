// Mortar bombs and explosive shells bursting near men on the village map,
// headless and seeded: the blast of an 81 mm bomb is spent within a few metres,
// so what wounds men 10 to 20 m away is its casing's fragments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/battle_test_support.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kBombStepMs = 50;
constexpr float kBombPi = 3.14159265f;

struct BurstCase {
    const char* name;
    uint32_t type;  // an ammunition row
};

class MortarFragmentsBattle : public battletest::RiflemanBattleFixture,
                              public ::testing::WithParamInterface<BurstCase> {
protected:
    // Men of a team standing in the open, `bursts` rounds falling one after
    // another each `range` metres from the team's centre, around it; the men
    // wounded or out of action at the end. -1 without the data.
    int32_t woundedBy(uint32_t type, float range, int32_t bursts) {
        Battle* started = startSeededVillage(5);
        if (!started) return -1;
        Battle& b = *started;
        Vec3 at;
        bool found = false;
        for (float y = 150.0f; y < float(b.map->tileRows) - 150.0f && !found; y += 25.0f)
            for (float x = 150.0f; x < float(b.map->tileRowLength) - 150.0f && !found; x += 25.0f) {
                at = Vec3(x, y, 0.0f);
                found = battletest::openGroundAround(b, at, int32_t(range) + 4, battletest::OpenGround::Walkable);
            }
        if (!found) return -1;
        at.z = b.map->groundHeightAt(at.x, at.y);
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 4, at, 0.0f);
        if (!team) return -1;
        b.phase = kContinuousRow;
        for (int32_t i = 0; i < bursts; ++i) {
            const float a = 2.0f * kBombPi * float(i) / float(bursts);
            Vec3 fall = at + Vec3(std::cos(a) * range, std::sin(a) * range, 0.0f);
            fall.z = b.map->groundHeightAt(fall.x, fall.y) + 6.0f;
            // Falling steeply as a bomb at the end of its flight.
            if (!b.spawnProjectile(type, fall, Vec3(0.0f, 0.0f, -150.0f), nullptr, 0, nullptr, 13, 0.0f, 0.0f))
                return -1;
            for (uint32_t t = 0; t < 1000; t += kBombStepMs) {
                env.setGameTime(env.gameTime() + kBombStepMs);
                clock.advance(kBombStepMs);
                b.update(kBombStepMs);
            }
        }
        int32_t wounded = 0;
        for (Soldier* s : team->soldiers)
            if (s->woundLevel > 0 || !s->isInAction()) ++wounded;
        discard();
        return wounded;
    }
    enginetest::TestClock clock;
};

// Without its casing's fragments nobody 10 to 20 m from an 81 mm bomb would
// be touched: its blast is spent within a few metres.
TEST_P(MortarFragmentsBattle, WoundMenTenToTwentyMetresAway) {
    int32_t total = 0;
    for (float range : {10.0f, 15.0f, 20.0f}) {
        const int32_t wounded = woundedBy(GetParam().type, range, 6);
        if (wounded < 0) GTEST_SKIP() << "the data lacks the village or open ground";
        std::printf("%s: six bursts %.0f m from a team of four: %d men wounded\n", GetParam().name, range, wounded);
        total += wounded;
    }
    EXPECT_GT(total, 0) << "fragments reach men where the blast does not";
}

INSTANTIATE_TEST_SUITE_P(Rounds, MortarFragmentsBattle,
                         ::testing::Values(BurstCase{"81mm_mortar_bomb", 40}, BurstCase{"60mm_mortar_bomb", 41},
                                           BurstCase{"75mm_shell", 22}),
                         [](const ::testing::TestParamInfo<BurstCase>& i) { return std::string(i.param.name); });

}  // namespace
