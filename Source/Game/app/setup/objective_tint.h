// The game's mission objectives as the battle's ground tint shows them, and as
// the computer player's waiting steps read them.
#pragma once

#include <memory>

#include "battle/ai/ai_objectives.h"
#include "battle/start/terrain_tint.h"

class MissionData;

class MissionObjectiveTint final : public ObjectiveTintSource {
public:
    // Reads whatever mission the holder keeps at the time of asking.
    explicit MissionObjectiveTint(const std::unique_ptr<MissionData>& mission) : mission(mission) {}
    const std::set<std::pair<uint32_t, uint32_t>>* tintedSquares(uint32_t side, uint32_t index) const override;

private:
    const std::unique_ptr<MissionData>& mission;
};

class MissionObjectiveTriggers final : public AiObjectiveSource {
public:
    // Reads whatever mission the holder keeps at the time of asking.
    explicit MissionObjectiveTriggers(const std::unique_ptr<MissionData>& mission) : mission(mission) {}
    bool objectiveState(uint32_t side, uint32_t index, int32_t& kind, bool& done) const override;

private:
    const std::unique_ptr<MissionData>& mission;
};
