// The body of a fire-mission request from the other computer: which asset,
// then the mission. A host takes it only when the asset and the requesting
// unit belong to the sender's side and the mission's figures are in range;
// anything else is refused whole and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "weapons/support/fire_mission.h"

class SupportAsset;
class Unit;

// The asset identifier's top bit marks a team's own (on-map) asset; the rest
// is then the team's identifier.
constexpr uint16_t kOnMapAssetFlag = 0x8000;
// Mission kinds are the engagement's rate settings; more do not exist.
constexpr uint32_t kHighestMissionKind = 9;
constexpr uint32_t kHighestFuse = 2;

enum class FireMissionRequestResult : uint8_t {
    Ok,
    Truncated,
    BadShape,
    TrailingBytes,
    UnknownAsset,
    AssetOfOtherSide,
    UnknownRequester,
    RequesterOfOtherSide,
    BadKind,
    BadFuse,
    TooManyRounds,
    BadTarget,
};

struct FireMissionRequest {
    FireMissionRequestResult result = FireMissionRequestResult::Truncated;
    uint16_t assetId = 0;
    SupportAsset* asset = nullptr;
    FireMission mission;
    bool ok() const { return result == FireMissionRequestResult::Ok; }
};

// What the checks look up; the default answers from the id registries.
class FireMissionRequestWorld {
public:
    virtual ~FireMissionRequestWorld() = default;
    virtual SupportAsset* offMapAsset(uint16_t supportId) const;
    // A team's own asset (none until teams carry one).
    virtual SupportAsset* teamAsset(uint16_t /*teamId*/) const { return nullptr; }
    virtual int32_t assetSide(const SupportAsset& asset) const;
    virtual Unit* unitById(uint32_t id) const;
    virtual int32_t unitSide(const Unit& unit) const;
    // Stored ids into objects (the support world's rule); a target that is gone reads as none.
    virtual void resolveTarget(TargetRef& target) const;
};

FireMissionRequest readFireMissionRequest(const uint8_t* bytes, size_t length, uint32_t senderSide,
                                          const FireMissionRequestWorld& world);
FireMissionRequest readFireMissionRequest(const uint8_t* bytes, size_t length, uint32_t senderSide);

// The body as the sender writes it.
void writeFireMissionRequest(Stream& s, uint16_t assetId, const FireMission& mission);
