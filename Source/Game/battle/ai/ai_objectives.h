// What the computer player asks of the mission's objectives. The objectives
// belong to the game's scenario, which keeps them up to date as men take and
// leave them; it tells the battle through the small source below.
#pragma once

#include <cstdint>

class AiObjectiveSource {
public:
    virtual ~AiObjectiveSource() = default;
    // Objective `index` of `side`: its kind and its done flag; false when the
    // side or the index names no objective of the tables.
    virtual bool objectiveState(uint32_t side, uint32_t index, int32_t& kind, bool& done) const = 0;
};

// The first objective kind a plan's step can wait for: the kinds below are
// scored terrain objectives and the exit zone.
inline constexpr int32_t kAiTriggerObjectiveKind = 5;

// A step waiting on an objective stays held while the objective is of a kind a
// step can wait for and is not yet done.
inline bool aiObjectiveHolds(int32_t kind, bool done) { return kind >= kAiTriggerObjectiveKind && !done; }
