// Charges and minefields on the village map, headless: a charge armed by its
// side goes off under an enemy team that its own side's team sees, and its
// blast wounds the men around it, while unseen it waits; men walking through
// an enemy minefield set mines off and are wounded, and the field whose last
// mine went off shows its "mines cleared" sign; a tank driving through an
// anti-tank field has its running gear broken where it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/fog/battle_sight_line.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

using battletest::openGroundAround;
constexpr battletest::OpenGround kWorksGround = battletest::OpenGround::WalkableAndDrivable;

constexpr uint32_t kWorksStepMs = 50;
constexpr uint32_t kWorksSeed = 3;
constexpr uint32_t kWorksTankRow = 1;  // a medium tank
constexpr uint32_t kApFieldType = 1, kAtFieldType = 2;

class FieldWorksVillage : public battletest::RiflemanBattleFixture {
protected:
    // The village started in its execution rows, its draws seeded.
    Battle* village() {
        env.setGameTime(1000);
        clock.gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        b.seedRandom(kWorksSeed);
        b.phase = kContinuousRow;
        return &b;
    }

    // A point in the middle of open ground with a second one `apart` metres off
    // that sees it (standing men at both ends).
    static bool openPair(const Battle& b, float apart, Vec3& at, Vec3& watcher) {
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 60.0f; cy < sizeY - 60.0f; cy += 24.0f)
            for (float cx = 60.0f; cx < sizeX - 60.0f; cx += 24.0f) {
                at = Vec3(cx, cy, 0.0f);
                if (!openGroundAround(b, at, 10, kWorksGround)) continue;
                watcher = at + Vec3(apart, 0.0f, 0.0f);
                if (!openGroundAround(b, watcher, 4, kWorksGround)) continue;
                Vec3 a = at, c = watcher;
                a.z = b.map->groundHeightAt(a.x, a.y);
                c.z = b.map->groundHeightAt(c.x, c.y);
                if (battleSightLine(const_cast<Battle&>(b), c, 4, a, 4, 0)) return true;
            }
        return false;
    }

    Team* team(Battle& b, uint32_t side, const Vec3& at, int32_t number) {
        return battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), number, at);
    }

    // One step of the clocks and the battle's hazards.
    void hazards(Battle& b) {
        env.setGameTime(env.gameTime() + kWorksStepMs);
        clock.advance(kWorksStepMs);
        b.hazardStep();
    }

    // Men walking east at the speed through the point's cell, kept in it.
    void walkThrough(Battle& b, const std::vector<Soldier*>& men, const Vec3& origin, float speed, uint32_t ms) {
        const Vec3 start = origin + Vec3(-3.5f, 0.0f, 0.0f);
        for (uint32_t t = 0; t < ms; t += kWorksStepMs) {
            const float along = std::fmod(speed * float(t) / 1000.0f, 7.0f);
            for (size_t k = 0; k < men.size(); ++k) {
                Soldier* s = men[k];
                if (!s->isInAction()) continue;
                Vec3& p = s->WorldObject::position;
                p = start + Vec3(along, -1.5f + float(k), 0.0f);
                p.z = b.map->groundHeightAt(p.x, p.y);
                s->WorldObject::velocity = Vec3(speed, 0.0f, 0.0f);
            }
            hazards(b);
        }
    }

    static uint32_t hurt(const std::vector<Soldier*>& men) {
        uint32_t n = 0;
        for (const Soldier* s : men)
            if (s->woundLevel > 0 || !s->isInAction()) ++n;
        return n;
    }

    enginetest::TestClock clock;
};

TEST_F(FieldWorksVillage, AChargeGoesOffUnderAnEnemyItsOwnSideSeesAndWoundsTheMenAroundIt) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at, watcher;
    ASSERT_TRUE(openPair(*b, 40.0f, at, watcher)) << "open ground with a watcher 40 m off";
    FieldWorkTag owner;
    owner.side = 0;
    auto* charge = new Ied(1, owner);  // the battle's lists own it
    charge->placeAt(at, false);
    charge->trigger();
    Team* enemies = team(*b, 1, at + Vec3(0.0f, 1.0f, 0.0f), 7);
    ASSERT_NE(enemies, nullptr);
    // Nobody of its side near: men stand over it for four checks and it waits.
    for (uint32_t t = 0; t < 4 * Ied::kCheckPeriodMs; t += kWorksStepMs) hazards(*b);
    EXPECT_EQ(charge->outcome, IedOutcome::Armed) << "nobody of its side sees the men over it";
    EXPECT_EQ(hurt(enemies->soldiers), 0u);

    // A team of its side 40 m off sees them: it goes off at its next check.
    ASSERT_NE(team(*b, 0, watcher, 9), nullptr);
    for (uint32_t t = 0; t < 2 * Ied::kCheckPeriodMs && charge->outcome == IedOutcome::Armed; t += kWorksStepMs)
        hazards(*b);
    std::printf("charge outcome %u; %u of %zu men near it hurt\n", unsigned(charge->outcome),
                hurt(enemies->soldiers), enemies->soldiers.size());
    EXPECT_EQ(charge->outcome, IedOutcome::Exploded) << "its own side sees the enemy over it";
    EXPECT_EQ(b->secondaryIeds, std::vector<Ied*>{charge}) << "it is retired once spent";
    EXPECT_GT(hurt(enemies->soldiers), 0u) << "the blast wounds the men around it";
}

TEST_F(FieldWorksVillage, MenWalkingThroughAnEnemyFieldAreWoundedAndTheEmptiedFieldShowsItIsCleared) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at, watcher;
    ASSERT_TRUE(openPair(*b, 40.0f, at, watcher));
    FieldWorkTag owner;
    owner.side = 0;
    Minefield* field = b->forceMaker->makeMinefield(kApFieldType, owner, at.x, at.y);
    ASSERT_NE(field, nullptr);
    ASSERT_GT(field->apMines, 0);
    EXPECT_EQ(field->signTexture, "mines active");
    Vec3 centre;
    b->map->cellGrid[uint32_t(field->cellNumber)].position(*b->map, centre);
    Team* walkers = team(*b, 1, centre, 7);
    ASSERT_NE(walkers, nullptr);
    const int32_t before = field->apMines;
    // Walking pace through the field for two minutes.
    walkThrough(*b, walkers->soldiers, centre, 1.5f, 120000);
    std::printf("%d of %d mines went off or were found; %u of %zu men hurt; field state %u\n",
                before - field->apMines, before, hurt(walkers->soldiers), walkers->soldiers.size(),
                unsigned(field->fieldState));
    EXPECT_LT(field->apMines, before) << "mines went off under the men";
    EXPECT_GT(hurt(walkers->soldiers), 0u);
    EXPECT_EQ(field->known, 1) << "a mine the enemy set off tells them of the field";

    // The field's last mine: it goes off under the next man and the field is
    // declared cleared, its sign saying so.
    field->apMines = 1;
    field->atMines = field->largeCharges = 0;
    field->fieldState = MinefieldState::Active;
    field->known = 0;
    Team* last = team(*b, 1, centre, 8);
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 20 && field->minesLeft() > 0; ++i) walkThrough(*b, last->soldiers, centre, 3.0f, 30000);
    EXPECT_EQ(field->minesLeft(), 0);
    EXPECT_EQ(field->fieldState, MinefieldState::Cleared);
    EXPECT_EQ(field->signTexture, "mines cleared");
}

TEST_F(FieldWorksVillage, ATankDrivingThroughAnAntiTankFieldIsStoppedWhereItStands) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at, watcher;
    ASSERT_TRUE(openPair(*b, 40.0f, at, watcher));
    FieldWorkTag owner;
    owner.side = 0;
    Minefield* field = b->forceMaker->makeMinefield(kAtFieldType, owner, at.x, at.y);
    ASSERT_NE(field, nullptr);
    const int32_t laid = field->atMines;
    ASSERT_GT(laid, 0);
    UnitSpec spec;
    spec.side = 1;
    spec.force = 1;
    spec.quality[0] = 3;
    Vehicle* tank = b->forceMaker->makeVehicle(kWorksTankRow, 0, 3, 3, false, spec, 3);
    ASSERT_NE(tank, nullptr);
    Vec3 centre;
    b->map->cellGrid[uint32_t(field->cellNumber)].position(*b->map, centre);
    tank->placeAt(centre, false, 0.0f);
    ASSERT_EQ(tank->mobilityState(), MobilityState::Mobile);
    // Driving at 5 m/s back and forth across the field's cell.
    uint32_t stoppedAfter = 0;
    for (uint32_t t = 0; t < 60000 && tank->mobilityStatus() == 0; t += kWorksStepMs) {
        Vec3 p = centre + Vec3(std::fmod(5.0f * float(t) / 1000.0f, 7.0f) - 3.5f, 0.0f, 0.0f);
        p.z = b->map->groundHeightAt(p.x, p.y);
        tank->WorldObject::position = p;
        tank->WorldObject::velocity = Vec3(5.0f, 0.0f, 0.0f);
        tank->route.assign(1, centre + Vec3(20.0f, 0.0f, 0.0f));
        hazards(*b);
        stoppedAfter = t;
    }
    std::printf("tank stopped after %u ms; %d of %d anti-tank mines left\n", stoppedAfter, field->atMines, laid);
    EXPECT_EQ(tank->mobilityStatus(), 2u) << "a mine broke its running gear";
    EXPECT_EQ(tank->speedFactor, 0.0f) << "it goes nowhere more";
    EXPECT_LT(field->atMines, laid) << "a mine went off under it";
}

}  // namespace
