#include "weapons/support/mission_census.h"
#include "core/census/census.h"

#include <map>


namespace {

struct MissionCall {
    uint32_t calledMs = 0;
    bool adjustingCounted = false;
    bool effectCounted = false;
};

// By asset; an asset made later at a freed one's address starts with its own call.
std::map<const SupportAsset*, MissionCall>& missionCalls() {
    static std::map<const SupportAsset*, MissionCall> calls;
    return calls;
}

}  // namespace

void noteMissionCalled(const SupportAsset& asset, uint32_t nowMs) { missionCalls()[&asset] = MissionCall{nowMs}; }

void noteMissionVolley(const SupportAsset& asset, uint32_t side, bool adjusting, uint32_t rounds,
                       uint32_t firstArrivalMs) {
    if (rounds == 0) return;
    census::note(CensusCount::SupportRoundsLanded, side, adjusting ? "adjusting" : "effect", rounds);
    const auto found = missionCalls().find(&asset);
    if (found == missionCalls().end()) return;
    MissionCall& call = found->second;
    bool& counted = adjusting ? call.adjustingCounted : call.effectCounted;
    if (counted || firstArrivalMs < call.calledMs) return;
    counted = true;
    census::sample(adjusting ? CensusCount::MissionCallToFirstAdjustingS : CensusCount::MissionCallToEffectS, side,
                   double(firstArrivalMs - call.calledMs) / 1000.0);
}
