// Which of the 33 panel commands the player may use for what is selected:
// hidden, shown but disabled, or shown and enabled. The decision reads a fixed
// table (which units may use a command, in which stages of a turn, by which
// rule) and a snapshot of the facts the rules look at, gathered once a frame.
#pragma once

#include <cstdint>

enum class CommandState : uint8_t { Hidden = 0, Disabled = 1, Enabled = 2 };

enum class SelectedObjectKind : uint8_t { None, Unit, Vehicle, Minefield, Ied, OwnFortification };

constexpr int32_t kPanelCommandCount = 33;

struct PanelCommandRow {
    int32_t group;
    int32_t imageNumber;  // the button shows "command " + this number
    uint32_t orderKind;   // the waypoint order kind a movement command stands for; 0 others
    uint8_t allowSingle;  // a unit that is not a squad of two or more teams may use it
    uint8_t allowMulti;   // a squad of two or more teams may use it
    int32_t minStage, maxStage;
    int32_t rule;         // availability rule 1..25; 0 none
};
// Row c for command c (row 0 all zero).
extern const PanelCommandRow panelCommandTable[kPanelCommandCount + 1];

// What the rules look at. Stage: 2 set-up, 1 orders, 0 execution.
struct CommandFacts {
    bool canIssueOrders = true;
    int32_t stage = 0;
    int32_t phaseKind = 2;
    SelectedObjectKind selected = SelectedObjectKind::None;
    bool groupSelected = false;          // further units are selected
    int32_t selectedWaypointIndex = -1;  // of the selected unit
    bool waypointIsLast = true;          // the selected waypoint is the unit's last

    // A selected vehicle, or the selected unit's vehicle (UV).
    uint32_t vehicleCondition = 0;
    uint32_t vehicleMobility = 0;
    // A selected fortification of the second kind; a selected IED with units of its side near it.
    bool fortificationKind2 = false;
    bool iedUnitsNearby = false;

    // The selected unit (U).
    bool unitEmptied = false;        // no men in action
    bool multi = false;              // a squad of two or more teams
    bool isSquad = false;
    bool ridesVehicle = false;
    bool ownsVehicle = false;
    uint32_t commandKind = 1;        // the unit's own command
    uint32_t editedCommandKind = 1;  // the selected waypoint's command, else the unit's
    uint32_t waypointCount = 0;
    uint32_t memberCount = 0;
    uint32_t templateStrength = 0;
    uint32_t subunitCount = 1;
    uint32_t teamsOfParent = 0;
    uint32_t thresholdLevel = 0;     // fatigue
    float averageLoad = 0.0f;
    bool hasHeavyWeapon = false;
    bool heavyWeaponIsGun = false;
    bool hasOrders = false;
    bool branchSplits = false;       // the nation and branch may regroup squads
    bool crewOfIdleVehicle = false;
    bool canFireWeapons = true;
    bool hasGrenadesKind0 = false;
    bool isDismounting = false;
    bool hardPressed = false;
    bool vehicleCrewTest = false;
    bool canCarryMore = false;
    bool nearbyBoardableVehicle = false;
    uint32_t demolitionItems = 0;    // demolition charges and breaching kits carried
    bool destinationHasCover = true;
    CommandState destinationCoverState = CommandState::Disabled;
    // Dismounting and the vehicle's state.
    bool vehicleLoadListEmpty = true;
    bool vehicleOwnerMovingOn = false;  // its owner has waypoints and is not dismounting
    bool turretStationReady = false;
    bool onDeepTerrain = false;
    bool vehicleControlled = false;     // the type's control flag and a controlling unit
    bool canDismountNow = true;
    bool outsideOwnZone = false;        // the unit's cell lies outside its side's zones
    uint32_t mountReadiness = 2;
    bool vehicleHasStowage = false;
    bool passengerOfVehicle = false;    // the vehicle carries the unit as a passenger
    bool hasReadyComponentWeapon = false;
    uint32_t componentMountClass = 0;
    uint32_t readyWeaponCount = 0;
    // The team's first usable weapon (rule of the deploy toggle).
    bool hasUsableWeapon = false;
    bool weaponNeedsParts = false;
    bool weaponIsHeavyGun = false;
    bool weaponDeployed = false;
    bool lastWaypointHasCell = true;
    bool weaponUsableAtDestination = true;
};

// The state of one command (1..33) for the facts; 0 and others are hidden.
CommandState commandState(int32_t command, const CommandFacts& facts);
