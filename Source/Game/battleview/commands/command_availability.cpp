/*
 * Turns a command number and a snapshot of facts into one answer in two passes. decide() first
 * drops commands by stage, by what is selected and by the unit's tie to a vehicle, which leaves a
 * starting level of Enabled or Disabled. byRule() then hands that level to the rule named in the
 * command's table row, which may lower it or hide the command. Most rules finish through enable()
 * or finish(), where further selected units can still disable it. Nothing is kept between calls.
 */
#include "battleview/commands/command_availability.h"

#include <algorithm>

// A row's position is its command number, so the order must match the numbers tested below. Row 6,
// for example, is order kind 10, closed to single teams, open to larger squads, usable in stages 0
// and 1 and judged by rule 3. Rows 7, 10 and 11 have both unit flags at 0; they open only to a
// unit owning the vehicle it rides, because that path ignores the flags.
const PanelCommandRow panelCommandTable[kPanelCommandCount + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 0, 1, 4},   {0, 2, 3, 1, 1, 0, 1, 3},   {0, 5, 5, 1, 1, 0, 2, 2},
    {0, 6, 7, 1, 1, 0, 1, 2},   {0, 4, 9, 1, 1, 0, 1, 2},   {0, 3, 10, 0, 1, 0, 1, 3},
    {0, 1, 11, 0, 0, 0, 1, 2},  {0, 7, 12, 1, 1, 0, 1, 16}, {0, 8, 13, 1, 1, 0, 1, 17},
    {0, 8, 14, 0, 0, 0, 1, 5},  {0, 3, 15, 0, 0, 0, 1, 2},  {1, 3, 0, 1, 1, 0, 2, 20},
    {1, 2, 0, 1, 1, 0, 1, 15},  {1, 0, 0, 1, 1, 0, 1, 19},  {1, 1, 0, 1, 1, 0, 1, 6},
    {1, 8, 0, 1, 1, 0, 2, 1},   {1, 9, 0, 1, 1, 0, 1, 7},   {1, 4, 0, 1, 1, 0, 1, 19},
    {1, 7, 0, 1, 1, 0, 1, 20},  {2, 4, 0, 1, 0, 0, 2, 21},  {2, 7, 0, 1, 1, 0, 1, 0},
    {2, 2, 0, 1, 1, 0, 2, 9},   {2, 8, 0, 1, 1, 0, 2, 12},  {2, 3, 0, 1, 1, 0, 2, 13},
    {2, 5, 0, 1, 1, 0, 2, 14},  {2, 6, 0, 1, 1, 0, 1, 8},   {2, 1, 0, 1, 1, 0, 1, 18},
    {3, 6, 0, 0, 1, 0, 2, 11},  {3, 3, 0, 0, 1, 0, 2, 10},  {3, 0, 0, 0, 1, 0, 2, 10},
    {3, 1, 0, 0, 1, 0, 2, 22},  {3, 9, 0, 0, 1, 0, 2, 23},  {3, 8, 0, 0, 1, 0, 2, 25},
};

namespace {

using S = CommandState;

// Replaces the row's two unit flags when the unit owns its vehicle: 6, 8, 9, 20, 28 to 31 and 33
// are hidden from it whatever its size.
bool isOwnerSetCommand(int32_t c) {
    return (c >= 1 && c <= 5) || c == 7 || (c >= 10 && c <= 19) || (c >= 21 && c <= 27) || c == 32;
}
bool isAlwaysDisabledForPassenger(int32_t c) { return c == 10 || (c >= 28 && c <= 31); }
// A passenger gets these once a waypoint is selected; with an index of -1 they start out Disabled.
bool needsWaypointForPassenger(int32_t c) { return c == 9 || c == 16 || c == 20 || c == 26; }
bool isGroupRestricted(int32_t c) {
    return (c >= 8 && c <= 11) || c == 17 || c == 24 || (c >= 27 && c <= 33);
}

// The speed class's highest fatigue level and heavy-weapon flag, by order kind.
struct MovementLimits {
    uint32_t highestLevel;
    bool heavyWeaponAllowed;
};
// Read for units on foot. Command 1 has order kind 1, so during execution a fatigue level of 2
// passes and 3 disables it. Kinds 5 and 15, commands 3 and 11, accept a heavy weapon.
MovementLimits movementLimitsOf(uint32_t orderKind) {
    switch (orderKind) {
        case 1: return {2, false};
        case 3: return {4, false};
        case 5: return {5, true};
        case 7: return {5, false};
        case 9: return {3, false};
        case 10: return {3, false};
        case 11: return {5, false};
        case 15: return {5, true};
        default: return {5, false};
    }
}

// Holds a reference to the caller's facts and must not outlive them. The command has to be in
// 1..33 already, as decide() indexes the table without a check.
class CommandDecision {
public:
    CommandDecision(int32_t c, const CommandFacts& f) : c(c), f(f) {}

    S decide() const {
        const PanelCommandRow& row = panelCommandTable[c];
        if (!f.canIssueOrders) return S::Hidden;
        if (f.stage < row.minStage || f.stage > row.maxStage) return S::Hidden;
        if (f.selected == SelectedObjectKind::Unit && f.unitEmptied) return S::Hidden;
        switch (f.selected) {
            case SelectedObjectKind::Vehicle:
                if (c != 3 && c != 16) return S::Hidden;
                if (f.stage == 2) return enable();
                // In the orders stage a vehicle needs condition 0 or 1 and mobility 0 or 3; during
                // execution both of its commands are hidden.
                if (f.stage == 1 && f.vehicleCondition <= 1 && (f.vehicleMobility == 0 || f.vehicleMobility == 3))
                    return enable();
                return S::Hidden;
            case SelectedObjectKind::Minefield:
                return c == 3 ? enable() : S::Hidden;
            case SelectedObjectKind::OwnFortification:
                if (c == 3 || (c == 16 && f.fortificationKind2)) return enable();
                return S::Hidden;
            case SelectedObjectKind::None:
                return S::Hidden;
            case SelectedObjectKind::Ied:
                if (c != 3 && c != 12 && c != 19) return S::Hidden;
                // The rules run with hasUnit() false here: command 3 ends in ruleMovement(), which
                // hides it during execution, while 12 and 19 use rule 20, where iedUnitsNearby
                // counts outside set-up.
                return byRule(S::Enabled, row.rule);
            case SelectedObjectKind::Unit:
                break;
        }
        const bool allowed = f.multi ? row.allowMulti : row.allowSingle;
        S level = S::Enabled;
        if (f.ridesVehicle && f.ownsVehicle) {
            if (!isOwnerSetCommand(c)) return S::Hidden;
        } else if (f.ridesVehicle) {
            if (!allowed) return S::Hidden;
            if (isAlwaysDisabledForPassenger(c) || (needsWaypointForPassenger(c) && f.selectedWaypointIndex < 0))
                level = S::Disabled;
        } else if (!allowed) {
            return S::Hidden;
        }
        // Row 21 carries rule 0, which byRule() hides, so this command has to leave before the
        // rule lookup.
        if (c == 21) return finish(level);
        return byRule(level, row.rule);
    }

private:
    const int32_t c;
    const CommandFacts& f;

    bool hasUnit() const { return f.selected == SelectedObjectKind::Unit; }
    bool hasVehicle() const { return hasUnit() && f.ridesVehicle; }
    bool type10() const { return hasUnit() && f.commandKind == 10; }

    S enable() const { return f.groupSelected && isGroupRestricted(c) ? S::Disabled : S::Enabled; }
    // Keeps Disabled and gives Enabled the group test. enable() knows nothing of the level
    // reached, so a rule that calls it directly must test for Disabled first.
    S finish(S level) const { return level == S::Enabled ? enable() : level; }

    S byRule(S L, int32_t rule) const {
        switch (rule) {
            case 1: return ruleFacing(L);
            case 2:
            case 3:
            case 4: return ruleMovement(L);
            case 5: return hasVehicle() && f.crewOfIdleVehicle ? ruleMovement(L) : S::Hidden;
            case 6: return f.editedCommandKind == 1 ? S::Disabled : finish(L);
            case 7: return !hasUnit() || !f.canFireWeapons || type10() ? S::Disabled : finish(L);
            case 8: return !hasUnit() || !f.hasGrenadesKind0 ? S::Disabled : finish(L);
            case 9: return ruleNoTarget(L);
            case 10:
            case 22:
                if (!hasUnit() || f.memberCount < 5) return S::Hidden;
                return branchTest(L);
            case 11:
                // The strength asked for shrinks with small units: a template strength of 4 needs
                // 4 members, one of 9 needs 5.
                if (!hasUnit() || f.memberCount < std::min<uint32_t>(f.templateStrength, 5)) return S::Hidden;
                return branchTest(L);
            case 12: return ruleDismount(L);
            case 13: return ruleDismountAll(L);
            case 14: return !hasVehicle() ? S::Hidden : !f.vehicleCrewTest ? S::Disabled : finish(L);
            case 15: return ruleArea(L);
            case 16:
                if (f.demolitionItems == 0) return S::Hidden;
                return hasVehicle() && f.waypointCount == 0 ? S::Disabled : finish(L);
            case 17:
                // Without cover the state prepared in the facts is returned as it stands, past the
                // vehicle and group tests.
                if (!f.destinationHasCover) return f.destinationCoverState;
                return hasVehicle() ? S::Disabled : finish(L);
            case 18: return ruleEquipment(L);
            case 19: return ruleTarget(L);
            case 20: return f.stage == 2 ? finish(L) : ruleTarget(L);
            case 21: return ruleSecondFlag(L);
            case 25: return ruleBalance(L);
            default: return S::Hidden;  // 0, 23 (never shown), 24 and unknown rules
        }
    }

    S ruleFacing(S L) const {
        if (f.stage != 0) return finish(L);
        if (hasVehicle() && f.vehicleMobility != 0) return f.vehicleMobility == 3 ? S::Hidden : S::Disabled;
        if (L == S::Disabled) return S::Disabled;
        // During execution a selected waypoint makes the unit's current command irrelevant;
        // without one, the command kinds listed below disable this.
        if (f.selectedWaypointIndex >= 0) return enable();
        switch (f.commandKind) {
            case 3: case 4: case 5: case 6: case 8: case 10: return S::Disabled;
            default: return enable();
        }
    }

    // Command 1 has the tighter limit: at an average load of 40 it is disabled while 2 and 6 stay
    // enabled. Other commands ignore the load.
    S loadTest() const {
        if (!hasUnit()) return enable();
        if (c == 1) return f.averageLoad >= 35.0f ? S::Disabled : enable();
        if (c == 2 || c == 6) return f.averageLoad >= 50.0f ? S::Disabled : enable();
        return enable();
    }
    S afterVehicleTest(S L) const {
        if (L == S::Disabled) return S::Disabled;
        if (hasVehicle() && f.ownsVehicle) return enable();
        return loadTest();
    }
    // Splits by how the unit moves. A rider is judged by its vehicle, and by load if it does not
    // own it; a unit on foot is judged by weapon, fatigue and load, with fatigue counting during
    // execution only.
    S ruleMovement(S L) const {
        const MovementLimits limits = movementLimitsOf(panelCommandTable[c].orderKind);
        if (hasVehicle()) {
            if (f.stage == 0 && f.ownsVehicle) {
                if (f.vehicleMobility == 3) return S::Hidden;
                if (f.vehicleMobility == 2) return S::Disabled;
            }
            return afterVehicleTest(L);
        }
        if (!hasUnit()) return f.stage != 0 ? afterVehicleTest(L) : S::Hidden;
        if (f.stage == 0) {
            // Must precede the Disabled tests, or a tired crew with a gun would see the command
            // greyed instead of hidden.
            if (f.hasHeavyWeapon && f.heavyWeaponIsGun) return S::Hidden;
            if (f.thresholdLevel > limits.highestLevel) return S::Disabled;
            if (L == S::Disabled) return S::Disabled;
            if (f.hasHeavyWeapon && !limits.heavyWeaponAllowed) return S::Disabled;
            return loadTest();
        }
        if (!limits.heavyWeaponAllowed) {
            if (L == S::Disabled || f.hasHeavyWeapon) return S::Disabled;
            return loadTest();
        }
        return afterVehicleTest(L);
    }

    S ruleNoTarget(S L) const {
        if (type10()) return S::Disabled;
        if (f.selectedWaypointIndex >= 0 && !f.waypointIsLast) return S::Disabled;
        if (hasVehicle() && !f.ownsVehicle && f.waypointCount == 0) return S::Disabled;
        return finish(L);
    }

    S branchTest(S L) const {
        if (!f.branchSplits) return S::Hidden;
        if (f.hasOrders) return S::Disabled;
        return finish(L);
    }

    // The tests dismounting shares: true when one holds the unit in its vehicle.
    bool vehicleHoldsUnit() const {
        // The zone test applies in the orders stage alone; the other conditions hold the unit in
        // every stage.
        return !f.vehicleLoadListEmpty || f.vehicleOwnerMovingOn || f.turretStationReady || f.onDeepTerrain ||
               f.isDismounting || (f.stage == 1 && f.outsideOwnZone);
    }
    S ruleDismount(S L) const {
        if (f.stage != 2 && f.phaseKind == 0) return S::Hidden;
        if (!hasVehicle()) return S::Disabled;
        if (vehicleHoldsUnit()) return S::Disabled;
        // Before execution, a vehicle that is not controlled lets the unit out without asking
        // canDismountNow.
        if ((f.stage == 1 || f.stage == 2) && !f.vehicleControlled) return finish(L);
        return f.canDismountNow ? finish(L) : S::Disabled;
    }
    S ruleDismountAll(S L) const {
        if (!hasVehicle()) {
            // On foot this serves units with a heavy weapon, outside set-up.
            if (!hasUnit() || !f.hasHeavyWeapon || f.stage == 2) return S::Hidden;
            return finish(L);
        }
        if (!f.vehicleControlled) return S::Hidden;
        if (vehicleHoldsUnit()) return S::Disabled;
        return finish(L);
    }
    S ruleArea(S L) const {
        S level = L;
        if (hasVehicle()) {
            if (f.mountReadiness == 0) return S::Hidden;
            if (f.mountReadiness == 1) level = S::Disabled;
        }
        if (level != S::Hidden && type10()) return S::Disabled;
        return finish(level);
    }
    S ruleEquipment(S L) const {
        if (!f.canCarryMore) return S::Disabled;
        if (!hasVehicle()) return f.nearbyBoardableVehicle ? finish(L) : S::Disabled;
        if (!f.vehicleHasStowage) return S::Disabled;
        if (!f.vehicleControlled) return finish(L);
        return f.ownsVehicle ? S::Disabled : finish(L);
    }
    S ruleTarget(S L) const {
        S level = L;
        if (f.selected == SelectedObjectKind::Ied && !f.iedUnitsNearby) level = S::Disabled;
        // A passenger skips the vehicle's weapon tests; other riders need a ready component weapon
        // whose mount class is not 2.
        if (hasVehicle() && !f.passengerOfVehicle) {
            if (!f.hasReadyComponentWeapon || f.componentMountClass == 2) return S::Hidden;
            if (f.stage == 0 && f.readyWeaponCount == 0) level = S::Disabled;
        }
        if (level != S::Hidden && type10()) return S::Disabled;
        return finish(level);
    }
    S ruleSecondFlag(S L) const {
        if (!hasUnit() || f.isSquad) return S::Hidden;
        if (!f.hasUsableWeapon || !f.weaponNeedsParts || f.weaponIsHeavyGun) return S::Hidden;
        if (f.weaponDeployed) return type10() ? S::Disabled : finish(L);
        // An undeployed weapon is judged where the unit will end up, so a last waypoint without a
        // cell disables the command.
        if (f.waypointCount > 0 && !f.lastWaypointHasCell) return S::Disabled;
        return f.weaponUsableAtDestination ? finish(L) : S::Disabled;
    }
    S ruleBalance(S L) const {
        if (f.subunitCount < 2 || f.hardPressed) return S::Disabled;
        if (!f.isSquad) return S::Hidden;
        S level = L;
        // Members must fit into one subunit fewer at seven each. With 3 subunits, 14 members pass
        // (21 > 21 is false) and 15 do not (22 > 21).
        if (f.teamsOfParent > f.subunitCount || f.memberCount + 7 > 7 * f.subunitCount) level = S::Disabled;
        return finish(level);
    }
};

}  // namespace

// The range test guards the table index; codes such as 0 or 35 come back Hidden.
CommandState commandState(int32_t command, const CommandFacts& facts) {
    if (command < 1 || command > kPanelCommandCount) return CommandState::Hidden;
    return CommandDecision(command, facts).decide();
}
