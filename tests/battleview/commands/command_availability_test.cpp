/*
 * Checks which panel commands a selection may use. A test fills a CommandFacts, passes it with a
 * command number to commandState and compares the answer: Hidden, Disabled or Enabled. Builder
 * functions supply a known set of facts, and the tests change a few of them so that a different
 * answer can be traced to the change. The facts are local values, so the tests do not depend on
 * one another or on their order. The long table near the end ties cases to the rule numbers in
 * panelCommandTable, then checks that each rule from 1 to 25 except 24 had a case.
 */
#include "battleview/commands/command_availability.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using S = CommandState;

// A team of the local side on foot in the orders stage, able to do most things.
CommandFacts footTeamFacts() {
    // Fields not set below keep the defaults of CommandFacts, and tests lean on them. Command 9,
    // for example, is expected Enabled with destinationHasCover left untouched, so a changed
    // default can break a test that does not name the field.
    CommandFacts f;
    // Stage 1 is the orders stage; the tests below use 0 for execution and 2 for the set-up.
    f.stage = 1;
    f.phaseKind = 2;
    f.selected = SelectedObjectKind::Unit;
    f.memberCount = 4;
    f.templateStrength = 4;
    // Without these grenades command 26 turns Disabled.
    f.hasGrenadesKind0 = true;
    // Command 27 needs this and a boardable vehicle nearby: if either one is false it turns
    // Disabled.
    f.canCarryMore = true;
    f.nearbyBoardableVehicle = true;
    // Kind 1 counts as nothing to clear and makes command 15 Disabled, so the base needs another
    // value here.
    f.editedCommandKind = 5;
    return f;
}

TEST(CommandAvailability, AUnitWithoutMenInActionSeesEveryCommandHidden) {
    CommandFacts f = footTeamFacts();
    // This flag outranks the facts that speak for a command: the same base gives Enabled for 2, 15
    // and 17 while it is unset.
    f.unitEmptied = true;
    // Command numbers start at 1 and include kPanelCommandCount itself, hence the <=. The number
    // is streamed so that a failure names its command.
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
    // The squad is built so that its size and branch would allow regrouping: ten men of a template
    // of ten, in a branch that splits. Disabled instead of Enabled then comes from riding a
    // vehicle that the unit does not own.
    f.multi = f.isSquad = true;
    f.subunitCount = 2;
    f.memberCount = 10;
    f.templateStrength = 10;
    f.branchSplits = true;
    f.stage = 2;  // the regrouping commands are open in the set-up
    for (int32_t c : {28, 29, 30, 31}) EXPECT_EQ(commandState(c, f), S::Disabled) << c;

    // A single team this time, since 16 and 26 are not regrouping commands. Riding alone makes
    // them Disabled as long as no waypoint is selected.
    CommandFacts single = footTeamFacts();
    single.ridesVehicle = true;
    for (int32_t c : {16, 26}) EXPECT_EQ(commandState(c, single), S::Disabled) << c;
    // Index 0 is a real waypoint, the first one, and not a sign for "none". Selecting it is enough
    // to turn both commands from Disabled to Enabled.
    single.selectedWaypointIndex = 0;
    for (int32_t c : {16, 26}) EXPECT_EQ(commandState(c, single), S::Enabled) << c;
}

TEST(CommandAvailability, AGroupSelectionDisablesOnlyTheGroupRestrictedCommands) {
    CommandFacts f = footTeamFacts();
    // These checks come first to show that the commands are Enabled before the group is selected.
    // Without them a Disabled below could have some other cause. ASSERT ends the test at once if
    // the starting point is already wrong.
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
    // Collecting whatever is not Hidden lets one comparison catch both a missing command and an
    // extra one.
    for (int32_t c = 1; c <= kPanelCommandCount; ++c)
        if (commandState(c, f) != S::Hidden) shown.insert(c);
    EXPECT_EQ(shown, (std::set<int32_t>{3, 12, 19}));
    EXPECT_EQ(commandState(12, f), S::Enabled);
    // Losing the nearby units disables 12 and 19 but does not hide them, and 3 does not depend on
    // those units at all.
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
    // The limits are inclusive: command 1 is still Enabled at 34.9 and Disabled at exactly 35.0,
    // and command 2 changes in the same way at 50.0. Command 2 at 35.0 shows that the limits
    // differ by command, and command 3 stays Enabled even at 60.0.
    const Case cases[] = {
        {34.9f, 1, S::Enabled}, {35.0f, 1, S::Disabled}, {49.9f, 2, S::Enabled}, {50.0f, 2, S::Disabled},
        {60.0f, 3, S::Enabled}, {35.0f, 2, S::Enabled},
    };
    for (const Case& k : cases) {
        // The facts are built anew in each round, so one load cannot carry over into the next
        // case.
        CommandFacts f = footTeamFacts();
        f.averageLoad = k.load;
        EXPECT_EQ(commandState(k.command, f), k.expected) << k.command << " at " << k.load;
    }
    // Command 6 is tested with a squad and has the same limit as command 2: at 50 it is Disabled,
    // while 10 leaves it Enabled.
    CommandFacts squad = footTeamFacts();
    squad.multi = squad.isSquad = true;
    squad.averageLoad = 50.0f;
    EXPECT_EQ(commandState(6, squad), S::Disabled);
    squad.averageLoad = 10.0f;
    EXPECT_EQ(commandState(6, squad), S::Enabled);
}

TEST(CommandAvailability, CommandThirtyTwoIsNeverShown) {
    // Both unit sizes are crossed with the three stages, six combinations in all, because the
    // answer must depend on neither.
    for (bool multi : {false, true})
        for (int32_t stage : {0, 1, 2}) {
            CommandFacts f = footTeamFacts();
            f.multi = f.isSquad = multi;
            f.stage = stage;
            EXPECT_EQ(commandState(32, f), S::Hidden);
        }
}

TEST(CommandAvailability, InTheSetUpOnlyCommandsOpenToItAppear) {
    // Being in this set means that the stage does not rule the command out, not that it is shown:
    // 32 is listed and yet stays Hidden. The loop therefore checks just the commands outside the
    // set.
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
    // The level is compared with a limit that belongs to the kind of movement, so the same 3 stops
    // command 1 and lets command 2 through.
    f.thresholdLevel = 3;
    EXPECT_EQ(commandState(1, f), S::Disabled);  // kind 1 allows level 2 at most
    EXPECT_EQ(commandState(2, f), S::Enabled);   // kind 3 allows 4
    // The level goes back to 0 so that the heavy weapon alone accounts for the next answers.
    f.thresholdLevel = 0;
    f.hasHeavyWeapon = true;
    EXPECT_EQ(commandState(2, f), S::Disabled);
    EXPECT_EQ(commandState(3, f), S::Enabled);  // kind 5 is for heavy weapons too
    // A heavy weapon that is a gun goes further than a plain heavy weapon: command 3 is no longer
    // offered at all, where a moment ago it was Enabled.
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
    // For a selected vehicle a mobility of 2 hides command 3. A team riding its own vehicle is
    // treated differently: there the same 2 makes command 1 Disabled.
    f.vehicleMobility = 2;
    EXPECT_EQ(commandState(3, f), S::Hidden);
    f.stage = 0;
    // The mobility returns to 0, so the 2 set above has no part in hiding command 16 during
    // execution.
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
    // Facing is offered for a fortification of this kind alone; the same selection in the same
    // stage was Hidden just before.
    fort.fortificationKind2 = true;
    EXPECT_EQ(commandState(16, fort), S::Enabled);
}

TEST(CommandAvailability, CommandTwentyOneDependsOnlyOnSelectionStageAndUnitKind) {
    CommandFacts f = footTeamFacts();
    // Commands 17 and 26 turn Disabled when these two facts are false, whereas 21 must stay
    // Enabled with both of them gone.
    f.canFireWeapons = false;
    f.hasGrenadesKind0 = false;
    EXPECT_EQ(commandState(21, f), S::Enabled);
    f.stage = 2;
    EXPECT_EQ(commandState(21, f), S::Hidden);
}

// A squad of two teams on foot in the orders stage.
CommandFacts footSquadFacts() {
    CommandFacts f = footTeamFacts();
    f.multi = f.isSquad = true;
    f.subunitCount = 2;
    // Command 33 needs this to agree with subunitCount: 2 and 2 pass, while 3 against 2 gives
    // Disabled.
    f.teamsOfParent = 2;
    // Command 33 is Enabled for seven men in two teams and Disabled for eight, so this number
    // cannot be changed freely. Seven also stays above the four men at which commands 29 and 31
    // become Hidden.
    f.memberCount = 7;
    f.templateStrength = 10;
    f.branchSplits = true;
    return f;
}
// A team riding the vehicle it owns, in the orders stage.
CommandFacts ownerFacts() {
    CommandFacts f = footTeamFacts();
    f.ridesVehicle = f.ownsVehicle = true;
    // Commands 13, 14 and 18 share the question of whether the vehicle offers a weapon; with this
    // false and no ready component weapon, 18 is Hidden.
    f.passengerOfVehicle = true;
    return f;
}

// A team riding a vehicle it does not own, in the orders stage.
CommandFacts riderFacts() {
    CommandFacts f = ownerFacts();
    f.ownsVehicle = false;
    return f;
}

// Every availability rule turns a command its way: one case a rule lets
// through, and the facts that stop it.
TEST(CommandAvailability, EachRuleDecidesItsCommandsByItsOwnFacts) {
    struct Case {
        // The rule is stated next to the command so that the loop below can compare the pair with
        // panelCommandTable.
        int32_t rule, command;
        const char* what;
        std::function<CommandFacts()> facts;
        S expected;
    };
    // Pairs a base builder with a change to it and returns a function that does both when called.
    // Base and tweak are captured by copy because the returned function outlives this call's
    // parameters. Each call starts from a fresh base, so the cases cannot affect one another.
    auto with = [](CommandFacts (*base)(), std::function<void(CommandFacts&)> tweak) {
        return [base, tweak] {
            CommandFacts f = base();
            tweak(f);
            return f;
        };
    };
    // Neighbouring cases mostly differ by a fact or two. For command 28, five men of ten are
    // Enabled and three of ten Hidden, but three of a template of three are Enabled again, so the
    // count is judged against the template.
    const Case cases[] = {
        {1, 16, "facing in the orders", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {1, 16, "facing while it fires in execution", with(footTeamFacts, [](CommandFacts& f) { f.stage = 0; f.commandKind = 3; }), S::Disabled},
        {1, 16, "facing with a waypoint in execution", with(footTeamFacts, [](CommandFacts& f) { f.stage = 0; f.commandKind = 3; f.selectedWaypointIndex = 0; }), S::Enabled},
        {1, 16, "facing in an immobilised vehicle", with(ownerFacts, [](CommandFacts& f) { f.stage = 0; f.vehicleMobility = 3; }), S::Hidden},
        {2, 3, "crawling", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {2, 3, "crawling with a heavy gun in execution", with(footTeamFacts, [](CommandFacts& f) { f.stage = 0; f.hasHeavyWeapon = f.heavyWeaponIsGun = true; }), S::Hidden},
        {2, 4, "a slow move too tired", with(footTeamFacts, [](CommandFacts& f) { f.stage = 0; f.thresholdLevel = 6; }), S::Disabled},
        {3, 2, "moving fast with a heavy weapon", with(footTeamFacts, [](CommandFacts& f) { f.hasHeavyWeapon = true; }), S::Disabled},
        {3, 6, "a squad rushing under 50", with(footSquadFacts, [](CommandFacts& f) { f.averageLoad = 49.0f; }), S::Enabled},
        {4, 1, "moving too tired in execution", with(footTeamFacts, [](CommandFacts& f) { f.stage = 0; f.thresholdLevel = 3; }), S::Disabled},
        {4, 1, "the owner's vehicle that cannot move", with(ownerFacts, [](CommandFacts& f) { f.stage = 0; f.vehicleMobility = 2; }), S::Disabled},
        {5, 10, "the crew of an idle vehicle", with(ownerFacts, [](CommandFacts& f) { f.crewOfIdleVehicle = true; }), S::Enabled},
        {5, 10, "a vehicle's busy crew", with(ownerFacts, [](CommandFacts&) {}), S::Hidden},
        {6, 15, "clearing a command", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {6, 15, "clearing no command", with(footTeamFacts, [](CommandFacts& f) { f.editedCommandKind = 1; }), S::Disabled},
        {7, 17, "a unit that cannot fire", with(footTeamFacts, [](CommandFacts& f) { f.canFireWeapons = false; }), S::Disabled},
        {7, 17, "a unit under command 10", with(footTeamFacts, [](CommandFacts& f) { f.commandKind = 10; }), S::Disabled},
        {8, 26, "no grenades", with(footTeamFacts, [](CommandFacts& f) { f.hasGrenadesKind0 = false; }), S::Disabled},
        {9, 22, "a waypoint before the last", with(footTeamFacts, [](CommandFacts& f) { f.selectedWaypointIndex = 0; f.waypointIsLast = false; }), S::Disabled},
        {9, 22, "the last waypoint", with(footTeamFacts, [](CommandFacts& f) { f.selectedWaypointIndex = 0; }), S::Enabled},
        {10, 29, "splitting a full squad", with(footSquadFacts, [](CommandFacts&) {}), S::Enabled},
        {10, 29, "splitting four men", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 4; }), S::Hidden},
        {10, 30, "splitting with orders given", with(footSquadFacts, [](CommandFacts& f) { f.hasOrders = true; }), S::Disabled},
        {10, 29, "a branch that keeps its squads", with(footSquadFacts, [](CommandFacts& f) { f.branchSplits = false; }), S::Hidden},
        {11, 28, "five of ten men", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 5; }), S::Enabled},
        {11, 28, "three of ten men", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 3; }), S::Hidden},
        {11, 28, "three of a three-man template", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 3; f.templateStrength = 3; }), S::Enabled},
        {12, 23, "dismounting on foot", with(footTeamFacts, [](CommandFacts&) {}), S::Disabled},
        {12, 23, "dismounting in a phase of kind 0", with(ownerFacts, [](CommandFacts& f) { f.phaseKind = 0; }), S::Hidden},
        {12, 23, "dismounting from a free vehicle", with(ownerFacts, [](CommandFacts&) {}), S::Enabled},
        {12, 23, "dismounting from a vehicle on deep ground", with(ownerFacts, [](CommandFacts& f) { f.onDeepTerrain = true; }), S::Disabled},
        {12, 23, "a controlled vehicle that cannot let them out", with(ownerFacts, [](CommandFacts& f) { f.vehicleControlled = true; f.canDismountNow = false; }), S::Disabled},
        {12, 23, "outside the own zone in the orders", with(ownerFacts, [](CommandFacts& f) { f.outsideOwnZone = true; }), S::Disabled},
        {13, 24, "a heavy weapon on foot", with(footTeamFacts, [](CommandFacts& f) { f.hasHeavyWeapon = true; }), S::Enabled},
        {13, 24, "no heavy weapon on foot", with(footTeamFacts, [](CommandFacts&) {}), S::Hidden},
        {13, 24, "an uncontrolled vehicle", with(ownerFacts, [](CommandFacts&) {}), S::Hidden},
        {13, 24, "a controlled vehicle with a load", with(ownerFacts, [](CommandFacts& f) { f.vehicleControlled = true; f.vehicleLoadListEmpty = false; }), S::Disabled},
        {14, 25, "the crew test on foot", with(footTeamFacts, [](CommandFacts&) {}), S::Hidden},
        {14, 25, "a crew that fails the test", with(ownerFacts, [](CommandFacts&) {}), S::Disabled},
        {14, 25, "a crew that passes the test", with(ownerFacts, [](CommandFacts& f) { f.vehicleCrewTest = true; }), S::Enabled},
        {15, 13, "an area on foot", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {15, 13, "a mount not ready", with(ownerFacts, [](CommandFacts& f) { f.mountReadiness = 0; }), S::Hidden},
        {15, 13, "a mount getting ready", with(ownerFacts, [](CommandFacts& f) { f.mountReadiness = 1; }), S::Disabled},
        {16, 8, "no charges", with(footTeamFacts, [](CommandFacts&) {}), S::Hidden},
        {16, 8, "a charge carried", with(footTeamFacts, [](CommandFacts& f) { f.demolitionItems = 1; }), S::Enabled},
        {16, 8, "a charge in a vehicle without waypoints", with(riderFacts, [](CommandFacts& f) { f.demolitionItems = 1; }), S::Disabled},
        {16, 8, "a charge in the vehicle it owns (not among the owner's commands)", with(ownerFacts, [](CommandFacts& f) { f.demolitionItems = 1; }), S::Hidden},
        {17, 9, "cover ahead", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {17, 9, "no cover, told hidden", with(footTeamFacts, [](CommandFacts& f) { f.destinationHasCover = false; f.destinationCoverState = S::Hidden; }), S::Hidden},
        {18, 27, "equipment from a vehicle near", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {18, 27, "no room for more", with(footTeamFacts, [](CommandFacts& f) { f.canCarryMore = false; }), S::Disabled},
        {18, 27, "no vehicle near", with(footTeamFacts, [](CommandFacts& f) { f.nearbyBoardableVehicle = false; }), S::Disabled},
        {19, 14, "a target on foot", with(footTeamFacts, [](CommandFacts&) {}), S::Enabled},
        {19, 14, "a target under command 10", with(footTeamFacts, [](CommandFacts& f) { f.commandKind = 10; }), S::Disabled},
        {19, 18, "a rider whose vehicle has no ready weapon", with(ownerFacts, [](CommandFacts& f) { f.passengerOfVehicle = false; }), S::Hidden},
        {19, 18, "a rider at a ready gun in execution with none loaded", with(ownerFacts, [](CommandFacts& f) { f.passengerOfVehicle = false; f.hasReadyComponentWeapon = true; f.stage = 0; }), S::Disabled},
        {20, 12, "command 10 in the set-up", with(footTeamFacts, [](CommandFacts& f) { f.stage = 2; f.commandKind = 10; }), S::Enabled},
        {20, 12, "command 10 in the orders", with(footTeamFacts, [](CommandFacts& f) { f.commandKind = 10; }), S::Disabled},
        {21, 20, "no weapon to deploy", with(footTeamFacts, [](CommandFacts&) {}), S::Hidden},
        {21, 20, "a weapon in parts, usable here", with(footTeamFacts, [](CommandFacts& f) { f.hasUsableWeapon = f.weaponNeedsParts = true; }), S::Enabled},
        {21, 20, "a weapon in parts, unusable at the destination", with(footTeamFacts, [](CommandFacts& f) { f.hasUsableWeapon = f.weaponNeedsParts = true; f.weaponUsableAtDestination = false; }), S::Disabled},
        {21, 20, "a squad", with(footSquadFacts, [](CommandFacts& f) { f.hasUsableWeapon = f.weaponNeedsParts = true; }), S::Hidden},
        {22, 31, "merging a full squad", with(footSquadFacts, [](CommandFacts&) {}), S::Enabled},
        {22, 31, "merging four men", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 4; }), S::Hidden},
        {23, 32, "the command never shown", with(footSquadFacts, [](CommandFacts&) {}), S::Hidden},
        {25, 33, "balancing seven men in two teams", with(footSquadFacts, [](CommandFacts&) {}), S::Enabled},
        {25, 33, "balancing eight men in two teams", with(footSquadFacts, [](CommandFacts& f) { f.memberCount = 8; }), S::Disabled},
        {25, 33, "balancing a hard-pressed squad", with(footSquadFacts, [](CommandFacts& f) { f.hardPressed = true; }), S::Disabled},
        {25, 33, "balancing with a team more than its count", with(footSquadFacts, [](CommandFacts& f) { f.teamsOfParent = 3; }), S::Disabled},
    };
    std::set<int32_t> rulesSeen;
    for (const Case& k : cases) {
        // If the table gives the command another rule, the expected state would be tested against
        // the wrong one, so the test stops here.
        ASSERT_EQ(panelCommandTable[k.command].rule, k.rule) << k.what;
        rulesSeen.insert(k.rule);
        EXPECT_EQ(commandState(k.command, k.facts()), k.expected) << "rule " << k.rule << ": " << k.what;
    }
    // Rule 24 belongs to no command.
    for (int32_t c = 1; c <= kPanelCommandCount; ++c) EXPECT_NE(panelCommandTable[c].rule, 24) << c;
    // A new case table that drops the last case of a rule fails here, which keeps the coverage
    // complete when cases are edited.
    for (int32_t r = 1; r <= 25; ++r)
        if (r != 24) EXPECT_TRUE(rulesSeen.count(r)) << "rule " << r << " has no case";
}

}  // namespace
