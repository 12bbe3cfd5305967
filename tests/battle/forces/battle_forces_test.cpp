// The battle's forces: the worlds a battle installs for its soldiers, teams and
// vehicles (and takes away again), teams and squads made through the battle's
// force maker with their soldiers in the battle's lists, placed at their
// set-up point, and the fingerprint seeing a soldier move.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/view/battle_view.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/turns/state_fingerprint.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/team/team.h"
#include "units/unit_environment.h"
#include "units/tables/team_types.h"
#include "battle/links/vehicle_drive_links.h"
#include "vehicles/object/vehicle_world.h"

namespace {

// The same rifleman row serves teams made on their own and the teams inside the squad type, so the
// head counts in these tests all derive from one size.
constexpr uint32_t kForcesTeamRow = battletest::kRiflemanTeamRow, kForcesTeamSize = battletest::kRiflemanTeamSize;

// Adds a squad type table to the rifleman tables of the base fixture, because making a squad looks
// up which teams it holds by type row.
class BattleForcesTest : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        // Two rows make 1 the highest squad type. Row 0 keeps its defaults, and the squad test
        // asks for row 7 to get a type outside the table.
        std::vector<SquadTypeRow> squads(2);
        // Two slots filled with the same team row give a squad of two separate teams, hence 2 *
        // kForcesTeamSize soldiers in the battle's list.
        squads[1].teamTypes[0] = kForcesTeamRow;
        squads[1].teamTypes[1] = kForcesTeamRow;
        installSquadTypeTable(squads);
    }
    void TearDown() override {
        // The base teardown runs while the squad table is still installed. The table is emptied
        // last, so these rows do not carry over into the next test.
        WithRiflemanTables::TearDown();
        installSquadTypeTable({});
    }
    // Side 1, which the unitSide checks expect back. A test that needs the other side copies this
    // and changes the copy.
    UnitSpec spec = battletest::rifleTeamSpec(1);
};

TEST_F(BattleForcesTest, ABattleInstallsTheForcesWorldsAndTakesThemAwayAtItsEnd) {
    make(1);
    // typeid on a reference to a polymorphic object gives its exact dynamic type, so a further
    // derived world would fail here where a dynamic_cast would pass.
    EXPECT_EQ(typeid(soldierWorld()), typeid(BattleSoldierWorld));
    EXPECT_EQ(typeid(teamWorld()), typeid(BattleTeamWorld));
    EXPECT_EQ(typeid(vehicleWorld()), typeid(BattleVehicleWorld));
    EXPECT_EQ(typeid(vehicleMoveWorld()), typeid(BattleVehicleMoveWorld)) << "vehicles drive seeing one another";
    EXPECT_NE(battleForceDrawHooks.drawSoldiers, nullptr);
    EXPECT_NE(battleForceDrawHooks.drawVehicles, nullptr);
    discard();
    // The plain base types must be back, not merely something derived from them: a battle world
    // left installed would outlive the battle it answers for.
    EXPECT_EQ(typeid(soldierWorld()), typeid(SoldierWorld));
    EXPECT_EQ(typeid(teamWorld()), typeid(TeamWorld));
    EXPECT_EQ(typeid(vehicleWorld()), typeid(VehicleWorld));
    EXPECT_EQ(typeid(vehicleMoveWorld()), typeid(VehicleMoveWorld));
    EXPECT_EQ(battleForceDrawHooks.drawSoldiers, nullptr);
    EXPECT_EQ(battleForceDrawHooks.drawVehicles, nullptr);
}

TEST_F(BattleForcesTest, AStandInInstalledFirstStaysThroughTheBattle) {
    {
        SoldierTeamLinks links;
        make(1);
        // Addresses are compared rather than types, because the very same object has to stay
        // installed.
        EXPECT_EQ(&soldierWorld(), &links.soldiers);
        EXPECT_EQ(&teamWorld(), &links.teams);
        discard();
        EXPECT_EQ(&soldierWorld(), &links.soldiers) << "the battle's end leaves the stand-in in place";
        EXPECT_EQ(&teamWorld(), &links.teams);
    }
    EXPECT_EQ(typeid(teamWorld()), typeid(TeamWorld));
}

TEST_F(BattleForcesTest, ATeamOfTheRosterPutsItsSoldiersInTheBattlesListsAndStandsAtItsPoint) {
    Battle& b = make(1);
    Team* team = b.forceMaker->makeTeam(1.0f, kForcesTeamRow, 3, spec);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->soldiers.size(), size_t(kForcesTeamSize));
    // Compares the pointers in order, so a missing, extra or reordered soldier fails.
    EXPECT_EQ(b.primarySoldiers, team->soldiers) << "the battle's list holds the team's soldiers";
    EXPECT_EQ(b.primaryTeams, std::vector<Team*>{team});
    // The teardown deletes from the back: the team goes before its soldiers.
    ASSERT_EQ(b.primaryEntities.size(), size_t(kForcesTeamSize) + 1);
    EXPECT_EQ(b.primaryEntities.back(), static_cast<GameEntity*>(team));
    for (Soldier* s : team->soldiers) EXPECT_EQ(s->team, team);
    EXPECT_EQ(b.forceMaker->unitSide(*team), 1u);
    EXPECT_TRUE(b.forceMaker->unitHasSoldiers(*team));

    const Vec3 point(40.0f, 60.0f, 0.0f);
    b.forceMaker->placeUnit(*team, point, 0.0f);
    const Vec3 centre = b.forceMaker->unitCentroid(*team);
    // The men stand spread around the point, but their offsets must average out to it within a
    // millimetre. Height is not compared.
    EXPECT_NEAR(centre.x, point.x, 1e-3f);
    EXPECT_NEAR(centre.y, point.y, 1e-3f);
    for (Soldier* s : team->soldiers) {
        EXPECT_LT((s->WorldObject::position - point).length(), 5.0f);
        for (Soldier* other : team->soldiers)
            if (other != s) {
                // Guards against men stacked on one spot, which the centroid check alone would
                // accept.
                EXPECT_GT((other->WorldObject::position - s->WorldObject::position).length(), 1.0f);
            }
    }
}

TEST_F(BattleForcesTest, ASquadHoldsTheTeamsOfItsTypeAndTakesThemToItsPoint) {
    Battle& b = make(1);
    Unit* squad = b.forceMaker->makeSquad(1.0f, 1, 2, spec);
    ASSERT_NE(squad, nullptr);
    const std::vector<Team*> teams = b.forceMaker->squadTeams(*squad);
    // Stops the test here on a wrong count, as the next line indexes both teams.
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_NE(teams[0], teams[1]);
    EXPECT_TRUE(b.forceMaker->unitHasSoldiers(*squad));
    EXPECT_EQ(b.forceMaker->unitSide(*squad), 1u);
    EXPECT_EQ(b.primarySoldiers.size(), size_t(2 * kForcesTeamSize));
    const Vec3 point(100.0f, 100.0f, 0.0f);
    b.forceMaker->placeUnit(*squad, point, 0.0f);
    // The bound is 10 m, against 5 m for a single team, because two teams share the one point.
    for (Team* t : teams)
        for (Soldier* s : t->soldiers) EXPECT_LT((s->WorldObject::position - point).length(), 10.0f);
    // A type row outside the table makes nothing.
    EXPECT_EQ(b.forceMaker->makeSquad(1.0f, 7, 1, spec), nullptr);
    EXPECT_EQ(b.forceMaker->makeTeam(1.0f, 7, 1, spec), nullptr);
}

TEST_F(BattleForcesTest, AUnitJoiningItsFormationNamesItAndTheFirstMemberIsItsHeadquarters) {
    Battle& b = make(1);
    Formation* f = b.forceMaker->makeFormation(1, 0, 1, 0, 1, "company", 0, false);
    Unit* squad = b.forceMaker->makeSquad(1.0f, 1, 1, spec);
    Team* team = b.forceMaker->makeTeam(1.0f, kForcesTeamRow, 3, spec);
    UnitSpec enemySpec = spec;
    enemySpec.side = 0;
    Team* stranger = b.forceMaker->makeTeam(1.0f, kForcesTeamRow, 4, enemySpec);
    ASSERT_TRUE(f && squad && team && stranger);
    // The order matters: the squad joins first and so becomes the headquarters checked below. The
    // casts give the braced list a single element type.
    for (Unit* u : {squad, static_cast<Unit*>(team), static_cast<Unit*>(stranger)}) b.forceMaker->joinFormation(*u, *f);

    struct Case {
        const char* what;
        Unit* unit;
        Formation* names;
    };
    // Membership and the unit's own formation pointer can disagree: the side 0 team is listed as a
    // member yet its pointer stays null. Neither may be inferred from the other.
    const Case cases[] = {{"the squad", squad, f}, {"the team", team, f}, {"a unit of the other side", stranger, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.unit->formation, c.names) << c.what;
        EXPECT_TRUE(f->isMember(*c.unit)) << c.what << " is listed all the same";
    }
    const std::vector<Team*> teams = b.forceMaker->squadTeams(*squad);
    ASSERT_EQ(teams.size(), 2u);
    for (Team* t : teams) {
        // Only the squad was passed to joinFormation, so its teams became members through it.
        EXPECT_TRUE(f->isMember(*t));
        EXPECT_EQ(t->parentSquad, squad) << "the squad's teams stay in it";
    }
    // The squad joined first: its first team speaks for the headquarters.
    EXPECT_EQ(f->headquartersUnit, squad);
    // The formation stores the squad as its headquarters unit, while the team world answers with a
    // Team, namely the squad's first one.
    EXPECT_EQ(teamWorld().formationHeadquarters(f), teams[0]);
    EXPECT_TRUE(squad->isFormationHeadquarters(false));
    EXPECT_FALSE(team->isFormationHeadquarters(false));
    EXPECT_EQ(unitEnv().formationIdOf(f), f->id) << "the unit records name the formation";
}

TEST_F(BattleForcesTest, ASoldiersStepChangesThePositionsOfTheFingerprint) {
    Battle& b = make(1);
    Team* team = b.forceMaker->makeTeam(1.0f, kForcesTeamRow, 1, spec);
    ASSERT_NE(team, nullptr);
    const BattleFingerprint before = battleStateFingerprint(b);
    // Writes the position directly, with no battle update between the two fingerprints, so the
    // half metre is the only difference between them.
    team->soldiers[1]->WorldObject::position.y += 0.5f;
    const BattleFingerprint after = battleStateFingerprint(b);
    EXPECT_NE(after.positions, before.positions);
    // The parts are kept apart, so a mismatch tells which kind of state differs. A step must leave
    // the postures part alone.
    EXPECT_EQ(after.postures, before.postures);
}

}  // namespace
