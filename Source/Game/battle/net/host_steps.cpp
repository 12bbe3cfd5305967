/*
 * Queues the step times a client hears, in strictly rising order, and hands each out once.
 */
#include "battle/net/host_steps.h"

bool HostSteps::announce(uint32_t t) {
    if (heardAny && t <= lastHeard) return false;
    if (steps.size() >= kMostPending) return false;
    steps.push_back(t);
    lastHeard = t;
    heardAny = true;
    return true;
}

bool HostSteps::take(uint32_t upTo, Step& step) {
    if (steps.empty() || steps.front() > upTo) return false;
    step.time = steps.front();
    // Times 100 and 140 give deltas 0 and 40.
    step.deltaMs = tookAny ? step.time - lastTaken : 0;
    steps.pop_front();
    lastTaken = step.time;
    tookAny = true;
    return true;
}
