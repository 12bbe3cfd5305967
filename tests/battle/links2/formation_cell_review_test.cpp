// When a man at rest goes back to his team's cell on his own: once per contact
// interval in the fighting, while neither he nor his unit has orders and he is
// neither busy nor about to move. A man tending a comrade, on his way to a
// vehicle or told to move stays; so does everybody while his team is under
// orders or before the fighting. Upstairs in a house he is in his team's cell
// when his team is on that floor; a crew's piece on its carrier's back does not
// yet make the team's place. A walk left without a destination ends in the
// same return when the unit has no orders. On the village, by its real cells.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "battle/battle_test_support.h"
#include "engine/engine_test_clock.h"
#include "battle/phase_table.h"
#include "map/battle_map.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "units/unit_environment.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kSetUpPhaseRow = 1;
constexpr uint32_t kLightMortarRow = 3;
constexpr uint32_t kFollowUpArriveAtVehicle = 4;
constexpr int32_t kStateWalking = 13;

class FormationCellReviewTest : public battletest::DefaultKitRiflemenFixture {
protected:
    // A rifle team on open ground and a point in the open 40 m off, in
    // another cell, with no house within 6 m of either; false without them.
    bool stage(Vec3& away) {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return false;
        Vec3 from;
        const bool found = battletest::findPointPair(b, 40.0f, from, away, [&b](const Vec3& p, const Vec3& q) {
            return battletest::openGroundAround(b, p, 6, battletest::OpenGround::Walkable) &&
                   battletest::openGroundAround(b, q, 6, battletest::OpenGround::Walkable) &&
                   b.map->cellAt(p).number != b.map->cellAt(q).number;
        });
        if (!found) return false;
        team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 9, from);
        b.phase = kContinuousRow;
        return team != nullptr;
    }
    // The man put back at rest at the point, his contact interval over.
    void atRest(Soldier& s, const Vec3& at) {
        s.moveQueue.clear();
        s.followUpAction = 0;
        s.aidedSoldier = nullptr;
        s.setState(kStateResting);
        s.WorldObject::position = at;
        s.updateBounds();
        s.contactTimer.setPeriodDueNow(s.contactTimer.periodMs);
    }
    // Sent off: a move planned and he no longer at rest.
    bool walking(const Soldier& s) const { return s.state != kStateResting && !s.moveQueue.empty(); }
    void step(uint32_t ms) {
        env.setGameTime(env.gameTime() + ms);
        clock.advance(ms);
        battle->update(ms);
        if (timerQueue) timerQueue->runFor(0);
    }
    enginetest::TestClock clock;

    Team* team = nullptr;
};

TEST_F(FormationCellReviewTest, OnlyAFreeManAtRestWhoseTeamHasNoOrdersWalksBack) {
    Vec3 away;
    if (!stage(away)) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier* s = team->soldiers.back();
    Soldier* comrade = team->soldiers.front();
    ASSERT_NE(unitEnv().soldierCell(s), battle->map->cellAt(away).number);
    SoldierCombatWorld* world = soldierCombatWorld();
    ASSERT_NE(world, nullptr);

    struct Case {
        const char* what;
        std::function<void()> make;  // what keeps him, after he is put at rest away
        std::function<void()> undo;
        bool walks;
    };
    const Case cases[] = {
        {"at rest, nothing to do", [] {}, [] {}, true},
        {"his contact interval not over",
         [&] { s->contactTimer.restartAt(periodicTimerNow()); }, [] {}, false},
        {"tending a comrade",
         [&] {
             s->aidedSoldier = comrade;
             s->setState(kStateAttending, 1);
         },
         [] {}, false},
        {"on his way to a vehicle", [&] { s->followUpAction = kFollowUpArriveAtVehicle; }, [] {}, false},
        {"a move of his own still queued", [&] { s->moveQueue.push_back(MovePoint{}); }, [] {}, false},
        {"his team told to move",
         [&] {
             EntityOrder move;
             move.init(1, battle->map->cellAt(away).number, -1.0f);
             team->queueOrder(move);
         },
         [&] { team->queuedOrder = EntityOrder{}; }, false},
        {"before the fighting, in the set-up", [&] { battle->phase = kSetUpPhaseRow; }, [&] { battle->phase = kContinuousRow; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        atRest(*s, away);
        c.make();
        const int32_t before = s->state;
        reviewPlaceInTeam(*s, *world, periodicTimerNow());
        EXPECT_EQ(walking(*s), c.walks);
        if (!c.walks) {
            EXPECT_EQ(s->state, before) << "he is left as he was";
        }
        c.undo();
    }
}

// The team upstairs in a house: each man stands in the storey's cell, which is
// his team's; none of them walks off (the ground's cell under the floor is
// not theirs).
TEST_F(FormationCellReviewTest, AManUpstairsWithHisTeamIsInItsCell) {
    Vec3 away;
    if (!stage(away)) GTEST_SKIP() << "no village map or no open ground in the data";
    Building* house = battletest::firstTwoStoreyHouse(*battle);
    if (!house) GTEST_SKIP() << "no two-storey house on the village";
    const Vec3 upstairs(house->position.x, house->position.y, house->baseHeight() + house->storeyHeight + 0.02f);
    const MapCell& upper = battle->map->cellAt(upstairs);
    if (!upper.isStoreyCell()) GTEST_SKIP() << "the house's middle is no storey cell";
    float dx = 0.0f;
    for (Soldier* m : team->soldiers) {
        atRest(*m, upstairs + Vec3(dx, 0.0f, 0.0f));
        dx += 0.3f;
    }
    ASSERT_EQ(team->cell(), upper.number);
    for (Soldier* m : team->soldiers) {
        SCOPED_TRACE(m->slotIndex());
        EXPECT_EQ(unitEnv().soldierCell(m), upper.number);
        EXPECT_FALSE(m->moveToFormationCell()) << "he is on his team's floor";
    }
}

// A light piece still on its carrier's back has no place of its own: the team
// gathers in its own cell. Set up, the piece's cell is the team's place.
TEST_F(FormationCellReviewTest, ACarriedPieceDoesNotMakeTheTeamsPlaceASetUpOneDoes) {
    Vec3 away;
    if (!stage(away)) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier* gunner = team->soldiers[1];
    Weapon* mortar = soldierWorld().createMortar(kLightMortarRow, *gunner);
    ASSERT_NE(mortar, nullptr);
    gunner->secondaryWeapon = gunner->primaryWeapon;
    gunner->primaryWeapon = mortar;
    mortar->setOwner(gunner);
    team->servedWeapon = teamWorld().weaponWorldPart(mortar);
    ASSERT_NE(team->servedWeapon, nullptr);

    uint32_t cell = 0;
    EXPECT_FALSE(soldierWorld().servedPieceCell(*team, cell)) << "the piece is on his back";
    Soldier* s = team->soldiers.back();
    atRest(*s, away);
    EXPECT_TRUE(s->moveToFormationCell()) << "he goes back to his team";
    Vec3 spot = s->moveQueue.empty() ? s->WorldObject::position : s->moveQueue.back().point;
    EXPECT_EQ(battle->map->cellAt(spot).number, team->cell()) << "his walk ends in his team's cell";

    teamWorld().setDeployed(mortar, true);
    ASSERT_TRUE(mortar->isDeployed());
    ASSERT_TRUE(soldierWorld().servedPieceCell(*team, cell));
    Vec3 piece;
    ASSERT_TRUE(soldierWorld().weaponWorldPartPosition(mortar, piece));
    EXPECT_EQ(cell, battle->map->cellAt(piece).number) << "the set-up piece's own cell";
}

// A walker whose destination is lost stops; with no orders for his unit he
// walks back to his team's cell, under orders he stays where he stopped.
TEST_F(FormationCellReviewTest, AWalkLeftWithoutADestinationEndsInTheReturnWhenTheUnitHasNoOrders) {
    Vec3 away;
    if (!stage(away)) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier* s = team->soldiers.back();
    const Vec3 home = team->soldiers.front()->WorldObject::position;
    const Vec3 toward = away + (home - away) * 0.25f;
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "his team under orders" : "no orders");
        atRest(*s, away);
        ASSERT_TRUE(s->moveTo(Vec3(toward.x, toward.y, battle->map->groundHeightAt(toward.x, toward.y)), 0));
        for (int i = 0; i < 200 && s->state != kStateWalking; ++i) step(50);
        ASSERT_EQ(s->state, kStateWalking) << "he set off";
        // His place to go is lost on the way.
        s->moveQueue.clear();
        s->motion.finalTarget = Vec3(0.0f, 0.0f, s->WorldObject::position.z);
        if (ordered) {
            EntityOrder move;
            move.init(1, battle->map->cellAt(away).number, -1.0f);
            team->queueOrder(move);
        }
        ASSERT_EQ(team->hasOrders(), ordered);
        s->update(50);
        if (ordered) {
            // At rest, or settling into his posture on the way to it.
            EXPECT_TRUE(s->state == kStateResting || s->pendingState == uint32_t(kStateResting))
                << "he stops where he is (state " << s->state << ")";
            EXPECT_TRUE(s->moveQueue.empty());
        } else {
            ASSERT_FALSE(s->moveQueue.empty()) << "he walks back to his team";
            EXPECT_NE(s->state, kStateResting);
            EXPECT_EQ(battle->map->cellAt(s->moveQueue.back().point).number, team->cell());
        }
        team->queuedOrder = EntityOrder{};
    }
}

}  // namespace
