// What the running battle keeps of its mission: the clock's start and length,
// the weather the effects and sounds follow, which side gets the pre-battle
// intelligence, and the times at which reinforcement groups arrive. The
// scenario's reader fills it from the mission block; the saved battle carries it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One arrival of a side's reinforcement group.
struct BattleReinforcement {
    uint32_t arrivalSeconds = 0;  // game time of arrival, in seconds
    uint32_t side = 0;
    int32_t group = 0;            // the number the group's waiting objects carry
    std::string name;             // may be empty
    bool operator==(const BattleReinforcement&) const = default;
};

struct BattleMission {
    int32_t timeOfDayMinutes = 660;  // the battle's start, minutes after midnight
    int32_t lengthMinutes = 30;
    int32_t extraTimeMinutes = 0;
    int32_t region = 0;
    int32_t year = 1943;
    int32_t month = 6;
    int32_t day = 9;
    int32_t weather = 0;
    int32_t windStrength = 1;   // row of the wind-strength table
    int32_t windDirection = 4;  // 0..7, steps of 45 degrees
    int32_t temperature = 3;
    int32_t groundCondition = 0;
    // How many classes wet ground takes off an explosion's dust (its row's).
    int32_t groundDustReduction = 0;
    // How soaked the ground is (0 dry .. 1 soaked), and the same capped for blasts.
    float groundFactor = 0.5f;
    float groundFactorCapped = 0.5f;
    // The side that receives the pre-battle intelligence (2 neither).
    uint32_t intelligenceSide = 2;
    // The share (percent, 0..100) of the other side's forces that side is shown.
    int32_t intelligencePercent = 0;
    // Each side's map edge as the scenario names it: a compass direction code
    // (0 north, then clockwise in 45 degree steps, as the "directions" texts run).
    int32_t sideDirection[2] = {3, 7};
    // In order of arrival as the scenario lists them.
    std::vector<BattleReinforcement> reinforcements;
    bool operator==(const BattleMission&) const = default;
};

// The map's octant (0 east along +x, then counter-clockwise in 45 degree steps,
// 2 north along +y) of a compass direction code (0 north, then clockwise).
constexpr int32_t octantOfCompassDirection(int32_t code) { return ((2 - code) % 8 + 8) % 8; }

// The battle clock of gameClock: seconds (and milliseconds) of the time of day,
// seconds elapsed, seconds left, and left with the extra time.
struct BattleClockReading {
    uint32_t timeOfDaySec = 0;
    uint32_t timeOfDayMs = 0;
    uint32_t elapsedSec = 0;
    int32_t leftSec = 0;
    int32_t leftWithExtraSec = 0;
};
