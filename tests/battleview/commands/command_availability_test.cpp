#include "battleview/commands/command_availability.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using S = CommandState;

// A team of the local side on foot in the orders stage, able to do most things.
CommandFacts footTeamFacts() {
    CommandFacts f;
    f.stage = 1;
    f.phaseKind = 2;
    f.selected = SelectedObjectKind::Unit;
    f.memberCount = 4;
    f.templateStrength = 4;
    f.hasGrenadesKind0 = true;
    f.canCarryMore = true;
    f.nearbyBoardableVehicle = true;
    f.editedCommandKind = 5;
    return f;
}

TEST(CommandAvailability, AUnitWithoutMenInActionSeesEveryCommandHidden) {
    CommandFacts f = footTeamFacts();
    f.unitEmptied = true;
    for (int32_t c = 1; c <= kPanelCommandCount; ++c) EXPECT_EQ(commandState(c, f), S::Hidden) << c;
}

TEST(CommandAvailability, NoOrdersMeansNothingShown) {
    CommandFacts f = footTeamFacts();
    f.canIssueOrders = false;
    for (int32_t c = 1; c <= kPanelCommandCount; ++c) EXPECT_EQ(commandState(c, f), S::Hidden) << c;
}

TEST(CommandAvailability, APassengerSeesRegroupingDisabledAndSomeCommandsOnlyWithAWaypoint) {
    CommandFacts f = footTeamFacts();
    f.ridesVehicle = true;
    f.ownsVehicle = false;
    f.multi = f.isSquad = true;
    f.subunitCount = 2;
    f.memberCount = 10;
    f.templateStrength = 10;
    f.branchSplits = true;
    f.stage = 2;  // the regrouping commands are open in the set-up
    for (int32_t c : {28, 29, 30, 31}) EXPECT_EQ(commandState(c, f), S::Disabled) << c;

    CommandFacts single = footTeamFacts();
    single.ridesVehicle = true;
    for (int32_t c : {16, 26}) EXPECT_EQ(commandState(c, single), S::Disabled) << c;
    single.selectedWaypointIndex = 0;
    for (int32_t c : {16, 26}) EXPECT_EQ(commandState(c, single), S::Enabled) << c;
}

TEST(CommandAvailability, AGroupSelectionDisablesOnlyTheGroupRestrictedCommands) {
    CommandFacts f = footTeamFacts();
    ASSERT_EQ(commandState(17, f), S::Enabled);
    ASSERT_EQ(commandState(15, f), S::Enabled);
    ASSERT_EQ(commandState(27, f), S::Enabled);
    ASSERT_EQ(commandState(2, f), S::Enabled);
    f.groupSelected = true;
    EXPECT_EQ(commandState(17, f), S::Disabled);
    EXPECT_EQ(commandState(27, f), S::Disabled);
    EXPECT_EQ(commandState(15, f), S::Enabled);
    EXPECT_EQ(commandState(2, f), S::Enabled);
    EXPECT_EQ(commandState(26, f), S::Enabled);
}

TEST(CommandAvailability, AnIedAloneShowsOnlyItsThreeCommandsAndTwoNeedUnitsNearIt) {
    CommandFacts f;
    f.stage = 1;
    f.selected = SelectedObjectKind::Ied;
    f.iedUnitsNearby = true;
    std::set<int32_t> shown;
    for (int32_t c = 1; c <= kPanelCommandCount; ++c)
        if (commandState(c, f) != S::Hidden) shown.insert(c);
    EXPECT_EQ(shown, (std::set<int32_t>{3, 12, 19}));
    EXPECT_EQ(commandState(12, f), S::Enabled);
    f.iedUnitsNearby = false;
    EXPECT_EQ(commandState(3, f), S::Enabled);
    EXPECT_EQ(commandState(12, f), S::Disabled);
    EXPECT_EQ(commandState(19, f), S::Disabled);
}

TEST(CommandAvailability, HeavyLoadsDisableTheFastMovements) {
    struct Case {
        float load;
        int32_t command;
        S expected;
    };
    const Case cases[] = {
        {34.9f, 1, S::Enabled}, {35.0f, 1, S::Disabled}, {49.9f, 2, S::Enabled}, {50.0f, 2, S::Disabled},
        {60.0f, 3, S::Enabled}, {35.0f, 2, S::Enabled},
    };
    for (const Case& k : cases) {
        CommandFacts f = footTeamFacts();
        f.averageLoad = k.load;
        EXPECT_EQ(commandState(k.command, f), k.expected) << k.command << " at " << k.load;
    }
    CommandFacts squad = footTeamFacts();
    squad.multi = squad.isSquad = true;
    squad.averageLoad = 50.0f;
    EXPECT_EQ(commandState(6, squad), S::Disabled);
    squad.averageLoad = 10.0f;
    EXPECT_EQ(commandState(6, squad), S::Enabled);
}

TEST(CommandAvailability, CommandThirtyTwoIsNeverShown) {
    for (bool multi : {false, true})
        for (int32_t stage : {0, 1, 2}) {
            CommandFacts f = footTeamFacts();
            f.multi = f.isSquad = multi;
            f.stage = stage;
            EXPECT_EQ(commandState(32, f), S::Hidden);
        }
}

TEST(CommandAvailability, InTheSetUpOnlyCommandsOpenToItAppear) {
    const std::set<int32_t> setupCommands = {3, 12, 16, 20, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33};
    for (bool multi : {false, true}) {
        CommandFacts f = footTeamFacts();
        f.stage = 2;
        f.multi = f.isSquad = multi;
        for (int32_t c = 1; c <= kPanelCommandCount; ++c)
            if (!setupCommands.count(c)) {
                EXPECT_EQ(commandState(c, f), S::Hidden) << c;
            }
    }
}

TEST(CommandAvailability, FatigueAndHeavyWeaponsLimitMovementsInExecution) {
    CommandFacts f = footTeamFacts();
    f.stage = 0;
    f.thresholdLevel = 3;
    EXPECT_EQ(commandState(1, f), S::Disabled);  // kind 1 allows level 2 at most
    EXPECT_EQ(commandState(2, f), S::Enabled);   // kind 3 allows 4
    f.thresholdLevel = 0;
    f.hasHeavyWeapon = true;
    EXPECT_EQ(commandState(2, f), S::Disabled);
    EXPECT_EQ(commandState(3, f), S::Enabled);  // kind 5 is for heavy weapons too
    f.heavyWeaponIsGun = true;
    EXPECT_EQ(commandState(3, f), S::Hidden);
}

TEST(CommandAvailability, SelectedVehiclesMinefieldsAndFortificationsOfferPlacementAndFacing) {
    CommandFacts f;
    f.selected = SelectedObjectKind::Vehicle;
    f.stage = 2;
    EXPECT_EQ(commandState(3, f), S::Enabled);
    EXPECT_EQ(commandState(16, f), S::Enabled);
    EXPECT_EQ(commandState(2, f), S::Hidden);
    f.stage = 1;
    f.vehicleMobility = 2;
    EXPECT_EQ(commandState(3, f), S::Hidden);
    f.stage = 0;
    f.vehicleMobility = 0;
    EXPECT_EQ(commandState(16, f), S::Hidden);

    CommandFacts mines;
    mines.selected = SelectedObjectKind::Minefield;
    mines.stage = 2;
    EXPECT_EQ(commandState(3, mines), S::Enabled);
    EXPECT_EQ(commandState(16, mines), S::Hidden);

    CommandFacts fort;
    fort.selected = SelectedObjectKind::OwnFortification;
    fort.stage = 2;
    EXPECT_EQ(commandState(16, fort), S::Hidden);
    fort.fortificationKind2 = true;
    EXPECT_EQ(commandState(16, fort), S::Enabled);
}

TEST(CommandAvailability, CommandTwentyOneDependsOnlyOnSelectionStageAndUnitKind) {
    CommandFacts f = footTeamFacts();
    f.canFireWeapons = false;
    f.hasGrenadesKind0 = false;
    EXPECT_EQ(commandState(21, f), S::Enabled);
    f.stage = 2;
    EXPECT_EQ(commandState(21, f), S::Hidden);
}

}  // namespace
