// The results of the battle that has just ended, evaluated once from the
// battle's soldiers, vehicles and objectives against its mission: casualties,
// the terrain objectives, the force-group objectives, the side parameters, the
// scores and the outcome level; and the results message the host sends.
#pragma once

#include <cstdint>

#include "frontend/results/battle_results.h"

class Battle;
class MissionData;
class Stream;

// The side that gave up: 0 or 1 when that side alone conceded, else 2.
uint32_t surrenderedSide(const int32_t endStates[2]);

// Evaluates the battle (the casualty count draws its seeded chance for badly
// wounded soldiers).
BattleResultMessage evaluateBattleResults(Battle& battle, const MissionData& mission);

// The results message with the battle's own results block after the two sides,
// and its reading: the block sets the killers of the battle's objects. The
// reader refuses what readBattleResultMessage refuses and a block cut short.
void writeBattleResultsWithBlock(const BattleResultMessage& message, const Battle& battle, Stream& payload);
bool readBattleResultsWithBlock(Stream& payload, BattleResultMessage& out, Battle& battle, int32_t dataVersion);
// Whether a results message unpacks and its figures read, level and end
// states in their ranges, without touching any battle; the payload is read
// from its position and left where the check stopped.
bool battleResultsReadable(Stream& payload, int32_t dataVersion);
