#include "journal/battle_environment.h"

#include "core/random.h"

namespace {
BattleEnvironment defaultEnvironment;
BattleEnvironment* installed = nullptr;
}  // namespace

uint32_t BattleEnvironment::wallClock() const { return static_cast<uint32_t>(wallClockMs()); }

BattleEnvironment& battleEnv() { return installed ? *installed : defaultEnvironment; }

void installBattleEnvironment(BattleEnvironment* environment) { installed = environment; }
