// A grenade thrown in the battle flies over the battle's own ground: it lands
// on the village's earth where it was thrown, not on a level plain under it;
// and in flight it strikes an enemy standing in its way and goes off at him,
// while it passes the thrower's own men.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/battle_test_support.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"

namespace {

constexpr uint32_t kGrenadeSeed = 4242;

class ThrownGrenadeBattle : public battletest::RiflemanBattleFixture {
protected:
    // An explosive hand grenade row that goes off on its fuse.
    static uint32_t handGrenadeRow() {
        for (uint32_t r = 1; r < kGrenadeRows; ++r)
            if (grenadeTable[r].smoke == 0 && grenadeTable[r].fillerKg > 0.0f && grenadeTable[r].throwDistance >= 25.0f &&
                !grenadeDoesNotDetonate(r))
                return r;
        return 0;
    }

    // Throws from the thrower at the point and steps the battle until the
    // grenade is gone; answers where it was when it went off.
    Vec3 throwAndFollow(Battle& b, Soldier& thrower, const Vec3& target, uint32_t row) {
        ThrownGrenade* g = b.grenadePool->create();
        const Vec3 hand = thrower.WorldObject::position + Vec3(0.0f, 0.0f, 1.5f);
        g->throwAt(&thrower, 0, hand, target, row, false);
        b.thrownGrenades.push_back(g);
        const EngineClock savedClock = engineClock;
        engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                       [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
        env.setGameDelta(20);
        Vec3 last = g->position;
        for (int tick = 0; tick < 600 && !b.thrownGrenades.empty(); ++tick) {
            last = b.thrownGrenades.front()->position;
            env.setGameTime(env.gameTime() + 20);
            b.projectileStep();
        }
        engineClock = savedClock;
        EXPECT_TRUE(b.thrownGrenades.empty()) << "the grenade went off";
        return last;
    }

    // The seeded village, the grenade row and a throw's two ends; false
    // without the village.
    bool startThrow() {
        row = handGrenadeRow();
        village = startSeededVillage(kGrenadeSeed);
        if (!village) return false;
        found = findThrow(*village, from, to);
        return true;
    }
    uint32_t row = 0;
    Battle* village = nullptr;
    bool found = false;
    Vec3 from, to;

    // Two points 16 m apart on level-enough open ground.
    bool findThrow(Battle& b, Vec3& from, Vec3& to) {
        return battletest::findPointPair(b, 16.0f, from, to, [&](const Vec3& f, const Vec3& t) {
            return std::fabs(f.z - t.z) < 0.5f && battletest::openGroundAround(b, f, 1, battletest::OpenGround::Walkable) &&
                   battletest::openGroundAround(b, t, 2, battletest::OpenGround::Walkable) &&
                   battletest::openGroundAround(b, (f + t) * 0.5f, 1, battletest::OpenGround::Walkable);
        });
    }
};

TEST_F(ThrownGrenadeBattle, AGrenadeLandsOnTheBattlesGroundAtItsTarget) {
    if (!startThrow()) GTEST_SKIP() << "no village";
    ASSERT_NE(row, 0u) << "a hand grenade row";
    ASSERT_TRUE(found) << "open ground for a throw";
    Battle* b = village;
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, from);
    ASSERT_TRUE(team && !team->soldiers.empty());
    const Vec3 burst = throwAndFollow(*b, *team->soldiers.front(), to, row);
    const float ground = b->map->groundHeightAt(burst.x, burst.y);
    EXPECT_NEAR(burst.z, ground, 0.5f) << "it lies on the ground (" << ground << " m here), not under it";
    const Vec3 miss = burst - to;
    EXPECT_LT(std::hypot(miss.x, miss.y), 4.0f) << "it lands about its target";
}

TEST_F(ThrownGrenadeBattle, AnEnemyInItsWayStopsItAndItGoesOffAtHimButTheThrowersMenDoNot) {
    if (!startThrow()) GTEST_SKIP() << "no village";
    ASSERT_NE(row, 0u) << "a hand grenade row";
    ASSERT_TRUE(found) << "open ground for a throw";
    Battle* b = village;
    Team* own = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, from);
    Team* enemy = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(1), 4, from + Vec3(0, 60, 0));
    ASSERT_TRUE(own && enemy && own->soldiers.size() >= 2 && !enemy->soldiers.empty());
    Soldier& thrower = *own->soldiers[0];
    // Where the grenade's arc passes 4 m short of its target, near the end of
    // its fall: a man standing there is in its way.
    const Vec3 dir = (to - from) * (1.0f / (to - from).length());
    auto standAt = [&](Soldier& s, const Vec3& p) {
        s.WorldObject::position = Vec3(p.x, p.y, b->map->groundHeightAt(p.x, p.y));
        s.WorldObject::previousPosition = s.WorldObject::position;
        s.updateBounds();
    };
    const Vec3 inTheWay = to - dir * 2.5f;

    // A friend there: it flies on to its target.
    Soldier& friendly = *own->soldiers[1];
    standAt(friendly, inTheWay);
    Vec3 burst = throwAndFollow(*b, thrower, to, row);
    EXPECT_LT(std::hypot(burst.x - to.x, burst.y - to.y), 2.0f) << "it passes the thrower's own man";

    // An enemy there: it goes off against him.
    standAt(friendly, from + Vec3(0, -20, 0));
    Soldier& foe = *enemy->soldiers[0];
    standAt(foe, inTheWay);
    burst = throwAndFollow(*b, thrower, to, row);
    const Vec3 toFoe = burst - foe.WorldObject::position;
    EXPECT_LT(std::hypot(toFoe.x, toFoe.y), 2.0f) << "it went off against the enemy in its way";
    EXPECT_GT(std::hypot(burst.x - to.x, burst.y - to.y), 1.0f) << "short of its target";
}

}  // namespace
