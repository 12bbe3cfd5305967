// What the battle gives the computer player: the units of its sides, squads
// for their teams, and what it tells about a unit's vehicle: who controls it
// (its owner, and its crew for the owner) and whether it can still move. A
// group moves a unit aboard a vehicle only when the unit controls it;
// answering "nobody controls it" left every crewed tank of the computer's sides
// standing where it was set up, as leaving squads out left their riflemen.
#include <gtest/gtest.h>

#include "../../vehicles/vehicle_test_support.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "soldiers/figure/figure_tables.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

class BattleAiVehicles : public battletest::BattleFixture {};

class BattleAiUnits : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        std::vector<SquadTypeRow> squads(2);
        squads[1].teamTypes[0] = squads[1].teamTypes[1] = battletest::kRiflemanTeamRow;  // two rifle teams
        installSquadTypeTable(squads);
    }
    void TearDown() override {
        WithRiflemanTables::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }
};

TEST_F(BattleAiUnits, ASquadJoinsItsGroupForItsTeamsAndALoneTeamForItself) {
    env.mode = env.stored = 1;
    env.side = 0;
    Battle& b = make(1);
    Unit* squad = b.forceMaker->makeSquad(1.0f, 1, 2, battletest::rifleTeamSpec(1));
    Team* lone = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    Team* ours = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(0));
    ASSERT_TRUE(squad && lone && ours);
    ASSERT_EQ(b.forceMaker->squadTeams(*squad).size(), 2u);
    AiPlayer& player = b.ensureComputerPlayer();
    enterComputerUnits(b, player);
    AiGroup* g = player.existingGroup(1, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->members.size(), 2u) << "the squad once, and the lone team";
    EXPECT_NE(g->findMember(squad), nullptr) << "the squad moves its riflemen";
    EXPECT_NE(g->findMember(lone), nullptr);
    for (Team* t : b.forceMaker->squadTeams(*squad)) EXPECT_EQ(g->findMember(t), nullptr) << "a team goes with its squad";
    EXPECT_EQ(player.existingGroup(0, 0), nullptr) << "the player's own side is his";
    // The squad's teams are what it bounds with.
    BattleAiWorld world(b, player);
    EXPECT_EQ(world.subunitCount(*squad), 2u);
    EXPECT_EQ(world.subunitCount(*lone), 1u);
}

MemberlessUnit aiVehicleUnit() {
    return MemberlessUnit(1, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation);
}

TEST_F(BattleAiVehicles, TheOwnerAndTheCrewControlTheVehicleAndAStrangerDoesNot) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    // The battle takes the vehicle into its lists and deletes it with itself.
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    MemberlessUnit owner = aiVehicleUnit(), crew = aiVehicleUnit(), stranger = aiVehicleUnit();
    tank->ownerUnit = &owner;
    tank->crewUnit = &crew;
    struct Case {
        const Unit* unit;
        bool ownerOnly;
        bool controls;
    } const cases[] = {
        {&owner, false, true}, {&owner, true, true},     {&crew, false, true},
        {&crew, true, false},  {&stranger, false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.controls(tank, c.unit, c.ownerOnly), c.controls)
            << (c.unit == &owner ? "owner" : c.unit == &crew ? "crew" : "other") << " ownerOnly " << c.ownerOnly;
    EXPECT_FALSE(world.controls(nullptr, &owner, false)) << "no vehicle, no control";
    // A crew that owns its vehicle, as a tank's does.
    tank->crewUnit = &owner;
    EXPECT_TRUE(world.controls(tank, &owner, true));
    tank->ownerUnit = tank->crewUnit = nullptr;  // the units go before the battle
}

TEST_F(BattleAiVehicles, AnImmobilisedVehicleIsReportedSo) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    EXPECT_LT(world.mobilityStatus(tank), 2) << "a sound tank can move";
    tank->speedFactor = 0.0f;
    EXPECT_EQ(world.mobilityStatus(tank), 2) << "a tank that cannot drive is immobilised";
}

}  // namespace
