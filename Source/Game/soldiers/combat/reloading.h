// The rules of reloading and of crew-served indirect fire: how long a reload
// takes and how it is done, the wait between rounds of a mortar or gun, and
// how many rounds an indirect-fire crew puts on a target.
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"

enum class ReloadKind : uint8_t {
    Timed,       // the soldier reloads for the time (state 87)
    Instant,     // at once (state 22)
    ByAssistant  // the assistant loads at once (state 25)
};

struct ReloadPlan {
    ReloadKind kind = ReloadKind::Timed;
    int32_t timeMs = 0;
};

// A reload of a weapon that is neither braced nor an artillery piece on a
// fire mission: the weapon's base time less 7 s, or plus 8 s when it needs an
// assistant and none is at hand.
ReloadPlan plainReload(int32_t baseTimeMs, bool needsAssistant, bool helperAtHand, bool assistedSource);

// A braced weapon (a machinegun on its mount) is loaded while the crew keeps
// to its sustained rate: the wait before it fires again is the magazine's
// worth of the time between rounds at that rate (scaled by the crew's
// efficiency, at least 0.1, and by the loader's rate factor) less the time
// between rounds at the weapon's own rate, less the aim time and 750 ms.
// Rates that are not positive give no wait (1 ms) rather than a division by zero.
struct BracedReload {
    float sustainedRate = 0.0f;  // rounds a minute
    float crewEfficiency = 1.0f;
    float loaderRateFactor = 1.0f;
    float rateOfFire = 0.0f;     // rounds a minute; below 2 it does not count
    int32_t magazineSize = 0;
    int32_t aimTimeMs = 0;
};
int32_t bracedReloadWaitMs(const BracedReload& in);

// The wait before an indirect-fire weapon's next round, from its crew rate
// (rounds a minute): a fifth of it under an area command, else scaled by the
// level's sustained rate against a level-3 crew's.
int32_t crewServedRoundWait(float crewRate, bool underAreaCommand, uint32_t level, uint32_t sinceLastFireMs);

// Rounds an indirect-fire crew puts on a target: with a good solution on a
// steady target 4 to 9, a single ranging round otherwise; never more than the
// team can supply.
int32_t indirectFireRounds(bool goodSolution, int32_t roundsAvailable, UniformSource& draws);
