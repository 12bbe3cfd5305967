// The game's mission in a running battle: its objectives judged against the
// battle's soldiers on the battle's mission timer, the records of reached
// objectives written to the journal and applied again when a turn is replayed,
// and the ground's condition following the weather.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/start/mission_upkeep.h"
#include "journal/records/soldier/soldier_records.h"
#include "scenario/objectives/objectives_in_battle.h"

class MissionData;

class MissionInBattle final : public MissionUpkeep, public ObjectiveRecordTarget {
public:
    // Serves whatever mission the holder keeps at the time of asking.
    explicit MissionInBattle(const std::unique_ptr<MissionData>& mission) : mission(mission) {}
    void updateObjectives(Battle& battle) override;
    void advanceWeather(Battle& battle, uint32_t now) override;
    void setObjectiveState(uint32_t side, uint32_t index, uint32_t state, uint8_t flag, uint16_t soldierId,
                           bool announce) override;

private:
    const std::unique_ptr<MissionData>& mission;
};

// The battle's soldiers as the judgement of objectives sees them, in the
// order of the battle's list of soldiers taking part.
std::vector<ObjectiveSoldier> objectiveSoldiersOf(const Battle& battle);
