// The census's view of fire missions: when each asset's mission under way was
// called, so that the first adjusting round and the first round of fire for
// effect can be counted with their delay from the call. Kept apart from the
// assets (it is no part of their state, saved or synchronised): a game loaded
// in a new process does not know the delays of missions already under way and
// does not count them.
#pragma once

#include <cstdint>

class SupportAsset;

// A mission was called on the asset now (not a cancellation).
void noteMissionCalled(const SupportAsset& asset, uint32_t nowMs);
// A volley of `rounds` rounds whose first arrives at firstArrivalMs: counts its
// rounds, and for the mission's first adjusting or first effect volley the
// seconds since the call.
void noteMissionVolley(const SupportAsset& asset, uint32_t side, bool adjusting, uint32_t rounds,
                       uint32_t firstArrivalMs);
