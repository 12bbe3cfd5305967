// What the unit view panel shows of the selected unit or vehicle, gathered
// from the units' own queries: identity (portrait, insignia, emblem, titles),
// leader, experience, fatigue and morale with their warnings, strength and
// casualties, command links and the chain of command, ammunition, special
// equipment, suppression, and a vehicle's state. The panel draws these; the
// tests read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battleview/hud/hud_host.h"

class Unit;
class Vehicle;

constexpr int32_t kSpecialEquipmentRows = 15;
struct SpecialEquipmentRow {
    int32_t nameText;  // entry of "name"
    uint8_t vehicleOnly;
    uint8_t shown;
    const char* name;  // the picture is "special equipment " + name
};
extern const SpecialEquipmentRow specialEquipmentTable[kSpecialEquipmentRows];

// The portrait's nation and branch names (force-table rows 0..12, branches 1..9).
constexpr int32_t kPortraitNations = 13, kPortraitBranches = 10;
extern const char* const portraitNationNames[kPortraitNations];
extern const char* const portraitBranchNames[kPortraitBranches];
// The insignia's prefix by nation.
extern const char* const rankPrefixByNation[kPortraitNations];
// "portrait <nation> <branch>", empty outside the tables.
std::string portraitImageName(uint32_t nation, uint32_t branch);
// "<prefix> rank NN", empty outside the tables (rank 0..17).
std::string rankImageName(int32_t rank, uint32_t nation);
std::string branchImageName(uint32_t branch, uint32_t nation);

// The morale warning of a condition level: 0 none, 1 yellow, 2 red.
int32_t moralePulseOf(uint32_t moraleState);
// The fatigue warning of a fatigue level: 3 and 4 yellow, 5 red.
int32_t fatiguePulseOf(uint32_t fatigueLevel);
// "bonus -2".."bonus +2" as 0..4 for morale and fatigue.
int32_t moraleBonusIndex(uint32_t moraleState);
int32_t fatigueBonusIndex(uint32_t fatigueLevel);
// The equipment grid cell under a point of the panel; -1 none.
int32_t equipmentCellAt(int32_t x, int32_t y);
// The chain-of-command line under a point (0..3), -1 none.
int32_t chainLineAt(int32_t x, int32_t y);

struct UnitViewChainLine {
    std::string name;
    bool good = false;
};
struct UnitViewAmmoLine {
    uint32_t type = 0;  // 512: hand grenades and other items
    std::string name;
    int32_t count = 0;
};
struct UnitViewEquipmentCell {
    int32_t row = 0;
    int32_t count = 0;
};

struct UnitViewFacts {
    bool anything = false;
    bool full = false;   // own side, battle over or everything inspected
    bool shown = false;  // full, or the enemy's unit box revealed
    bool unitSelected = false;  // a unit selected directly (not through a vehicle)
    uint32_t side = 0;
    std::string portrait, rankImage, branchImage;
    std::string titleA, titleB;
    bool hasLeader = false;
    std::string leaderName;
    int32_t leaderBonus = 2;
    int32_t experience = -1;  // entry of "experience"
    int32_t membersInAction = 0, nominalStrength = 0, casualties = 0;
    int32_t fatigue = -1, fatiguePulse = 0, fatigueBonus = 2;
    int32_t morale = -1, moralePulse = 0, moraleBonus = 2;
    uint32_t links[3] = {0, 0, 0};
    bool chainBroken = false;
    std::vector<UnitViewChainLine> chain;
    std::vector<UnitViewAmmoLine> ammunition;  // the lines drawn, top first (at most 4)
    int64_t totalRounds = 0;
    std::vector<UnitViewEquipmentCell> equipment;  // at most 6 cells
    float suppression = 0.0f;  // 0..1
    bool suppressionShown = false;
    bool pinned = false;
    int32_t vehicleStatusText = -1;  // entry of "vehicle knocked out"
};

// The unit is its formation's headquarters entity, or a squad holding it;
// asked of the formation itself.
bool unitHeadsItsFormation(Unit& unit);
// The squad's only team stands for a squad of one team.
Unit* displayUnitOf(Unit* unit);
UnitViewFacts gatherUnitViewFacts(Unit* selectedUnit, Vehicle* selectedVehicle, uint32_t localSide,
                                  const HudViewRights& rights, bool endWindowExists);
