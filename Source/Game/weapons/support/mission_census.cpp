#include "weapons/support/mission_census.h"
#include "core/census/census.h"
#include "weapons/support/support_unit.h"

#include <cstdint>
#include <map>


namespace {

struct MissionCall {
    uint32_t calledMs = 0;
    bool adjustingCounted = false;
    bool effectCounted = false;
};

// By the asset's support id, which a saved and loaded battle keeps, so that
// a mission called before a save is timed after the load in the same process
// (a battle runner's); an asset without one by its address. A later call on
// the same key starts the timing anew.
using MissionKey = uint64_t;
MissionKey keyOf(const SupportAsset& asset) {
    if (const SupportUnit* unit = const_cast<SupportAsset&>(asset).asSupportUnit()) return unit->supportId();
    return MissionKey(reinterpret_cast<uintptr_t>(&asset)) | (MissionKey(1) << 63);
}
std::map<MissionKey, MissionCall>& missionCalls() {
    static std::map<MissionKey, MissionCall> calls;
    return calls;
}

}  // namespace

void noteMissionCalled(const SupportAsset& asset, uint32_t nowMs) { missionCalls()[keyOf(asset)] = MissionCall{nowMs}; }

void noteMissionVolley(const SupportAsset& asset, uint32_t side, bool adjusting, uint32_t rounds,
                       uint32_t firstArrivalMs) {
    if (rounds == 0) return;
    census::note(CensusCount::SupportRoundsLanded, side, adjusting ? "adjusting" : "effect", rounds);
    const auto found = missionCalls().find(keyOf(asset));
    if (found == missionCalls().end()) return;
    MissionCall& call = found->second;
    bool& counted = adjusting ? call.adjustingCounted : call.effectCounted;
    if (counted || firstArrivalMs < call.calledMs) return;
    counted = true;
    census::sample(adjusting ? CensusCount::MissionCallToFirstAdjustingS : CensusCount::MissionCallToEffectS, side,
                   double(firstArrivalMs - call.calledMs) / 1000.0);
}
