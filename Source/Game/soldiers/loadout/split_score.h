// Scores that pick the soldiers who go with a team a squad splits off: what
// their weapons are worth for the kind of split, their gear, role, quality and
// wounds.
#pragma once

#include <cstdint>

// What the split scores read of one weapon (the weapons floor answers them for
// a soldier's weapons through the soldier's world).
struct SplitWeaponFacts {
    bool fieldArm = false;        // a weapon the weapon class values rate
    bool special = false;         // not a field arm, but a special one
    uint32_t weaponClass = 0;     // 0..11
    bool shortRange = false;
    bool disposable = false;
    uint32_t fireKind = 0;        // 0 a small arm, 1 a launcher
    bool crewServed = false;
    bool needsAssistant = false;
    float antiArmourAt75m = 0.0f;  // the range record of target class 4 at 75 m
};

// The weapon class values (classes 0..11; others read 0).
int32_t weaponClassSplitValue(uint32_t weaponClass);
// A field arm's value (at most 1300 for a short-range weapon); otherwise 1000
// for a special weapon, -100 for a disposable one and -300 for any other.
int32_t weaponBaseSplitValue(const SplitWeaponFacts& w);
// The value of a weapon for a split of the kind; the penalty grows for a
// weapon that is worth nothing to it.
int32_t weaponSplitScore(const SplitWeaponFacts& w, uint32_t kind, int32_t& penalty);

// The parts of a soldier the split score reads besides his weapons.
struct SplitSoldierFacts {
    const SplitWeaponFacts* primary = nullptr;    // null: no weapon in the slot
    const SplitWeaponFacts* secondary = nullptr;
    std::uint8_t gearFlags[4] = {};       // the gear word's four bytes (radio flags first)
    std::uint8_t equipmentFlags[4] = {};
    std::uint8_t radioClass = 0;          // the gear's single flag byte
    int32_t grenadeCount = 0;             // the gear's count of generic grenades
    int32_t counter = 0;                  // the gear's trailing counter
    bool serves = false;                  // he serves another soldier
    uint32_t role = 0;
    uint32_t level = 0, motivation = 0, fitness = 0;
    uint32_t woundLevel = 0;
    bool inGivenUnit = false;             // the unit the split asks about holds him
};
int32_t soldierSplitScore(const SplitSoldierFacts& s, uint32_t kind);
