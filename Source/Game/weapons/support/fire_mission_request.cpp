/*
 * Turns a fire-mission message body into a checked FireMissionRequest, and writes such a body.
 * Reading goes from cheap to costly: the bytes are parsed whole, then the mission's figures are
 * checked, then the asset and the requester are looked up through FireMissionRequestWorld and
 * compared with the sender's side, and the target is resolved last. The first failed step decides
 * the result code. On a refusal the mission may already hold figures that were read, so callers
 * must test ok() before using them.
 */
#include "weapons/support/fire_mission_request.h"

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_world.h"

namespace {

// A fire mission body is some tens of bytes; a longer one is refused unread.
constexpr size_t kLongestFireMissionRequest = 256;

// A cancellation may carry target kinds up to 8, and 11; other missions stop at 7. Kind 8
// therefore passes only when cancelling.
bool missionTargetInRange(const FireMission& m) {
    if (m.isCancellation()) return m.target.kind <= 8 || m.target.kind == 11;
    return m.target.kind < 8;
}

}  // namespace

SupportAsset* FireMissionRequestWorld::offMapAsset(uint16_t supportId) const {
    return supportRegistry.find(idFromWire(supportId));
}

int32_t FireMissionRequestWorld::assetSide(const SupportAsset& asset) const { return int32_t(asset.ownerSide()); }

Unit* FireMissionRequestWorld::unitById(uint32_t id) const { return unitRegistry.find(id); }

int32_t FireMissionRequestWorld::unitSide(const Unit& unit) const { return int32_t(unit.tag.side); }

void FireMissionRequestWorld::resolveTarget(TargetRef& target) const { supportWorld().resolveTarget(target); }

// The field order and the wire version must stay matched with readFireMissionRequest, which reads
// the asset id first.
void writeFireMissionRequest(Stream& s, uint16_t assetId, const FireMission& mission) {
    writeU16(s, assetId);
    mission.write(s, kFireMissionWireVersion);
}

FireMissionRequest readFireMissionRequest(const uint8_t* bytes, size_t length, uint32_t senderSide,
                                          const FireMissionRequestWorld& world) {
    FireMissionRequest out;
    // The result starts as Truncated, so a null, too short or too long body reports that too. Two
    // bytes is the asset id alone.
    if (!bytes || length < 2 || length > kLongestFireMissionRequest) return out;
    MemoryStream s{uint32_t(length)};
    s.write(bytes, uint32_t(length));
    s.seek(0, kSeekStart);
    if (!readU16(s, out.assetId)) return out;
    const FireMissionReadResult read = out.mission.read(s, kFireMissionWireVersion);
    if (read == FireMissionReadResult::Truncated) return out;
    if (read != FireMissionReadResult::Ok) {
        out.result = FireMissionRequestResult::BadShape;
        return out;
    }
    // A body must be used up exactly; bytes left after a well-formed mission refuse it.
    if (s.remaining() != 0) {
        out.result = FireMissionRequestResult::TrailingBytes;
        return out;
    }
    const FireMission& m = out.mission;
    if (m.kind > kHighestMissionKind) {
        out.result = FireMissionRequestResult::BadKind;
        return out;
    }
    if (m.fuse > kHighestFuse) {
        out.result = FireMissionRequestResult::BadFuse;
        return out;
    }
    // The endless figure itself is allowed; only counts above it are refused.
    if (m.rounds > kEndlessRounds) {
        out.result = FireMissionRequestResult::TooManyRounds;
        return out;
    }
    if (!missionTargetInRange(m)) {
        out.result = FireMissionRequestResult::BadTarget;
        return out;
    }
    // The flag is stripped before the lookup: 0x8005 asks for team 5's asset, 0x0005 for off-map
    // asset 5. The default world has no team assets, so there a flagged id ends as UnknownAsset.
    SupportAsset* asset = (out.assetId & kOnMapAssetFlag) ? world.teamAsset(uint16_t(out.assetId & ~kOnMapAssetFlag))
                                                          : world.offMapAsset(out.assetId);
    if (!asset) {
        out.result = FireMissionRequestResult::UnknownAsset;
        return out;
    }
    if (world.assetSide(*asset) != int32_t(senderSide)) {
        out.result = FireMissionRequestResult::AssetOfOtherSide;
        return out;
    }
    // A mission always names who called it: the host hears the answer on that unit's radio.
    Unit* requester = m.requesterId ? world.unitById(m.requesterId) : nullptr;
    // Requester id 0 means none and is refused without a lookup, for cancellations as well.
    if (!requester) {
        out.result = FireMissionRequestResult::UnknownRequester;
        return out;
    }
    if (world.unitSide(*requester) != int32_t(senderSide)) {
        out.result = FireMissionRequestResult::RequesterOfOtherSide;
        return out;
    }
    // Resolving may rewrite the target, so its kind is checked again afterwards.
    world.resolveTarget(out.mission.target);
    if (!missionTargetInRange(out.mission)) {
        out.result = FireMissionRequestResult::BadTarget;
        return out;
    }
    // The pointers are filled in only here, so asset is non-null only together with Ok.
    out.mission.requester = requester;
    out.asset = asset;
    out.result = FireMissionRequestResult::Ok;
    return out;
}

FireMissionRequest readFireMissionRequest(const uint8_t* bytes, size_t length, uint32_t senderSide) {
    // One stateless lookup object serves every call.
    static const FireMissionRequestWorld registries;
    return readFireMissionRequest(bytes, length, senderSide, registries);
}
