/*
 * Holds the one installed environment pointer and falls back to a built-in default object while it
 * is null, so callers of battleEnv() need no check.
 */
#include "journal/battle_environment.h"

#include "core/time/periodic_timer.h"

namespace {
BattleEnvironment defaultEnvironment;
BattleEnvironment* installed = nullptr;
}  // namespace

uint32_t BattleEnvironment::wallClock() const { return periodicWallClockNow(); }

BattleEnvironment& battleEnv() { return installed ? *installed : defaultEnvironment; }

void installBattleEnvironment(BattleEnvironment* environment) { installed = environment; }

BattleEnvironment* installedBattleEnvironment() { return installed; }
