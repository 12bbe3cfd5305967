// What the battle's mission timer asks of the game's mission while a battle
// row runs: the objectives judged against the soldiers, then the weather moved
// on. The game installs it over the mission it keeps while it has a battle
// (null: nothing is asked).
#pragma once

#include <cstdint>

class Battle;

class MissionUpkeep {
public:
    virtual ~MissionUpkeep() = default;
    // Both sides' objectives compared with where the battle's soldiers stand.
    virtual void updateObjectives(Battle& battle) = 0;
    // The weather moves on to game time now: the ground soaks or freezes by
    // the weather's rates, and the battle follows the ground's new condition.
    virtual void advanceWeather(Battle& battle, uint32_t now) = 0;
};

extern MissionUpkeep* battleMissionUpkeep;
