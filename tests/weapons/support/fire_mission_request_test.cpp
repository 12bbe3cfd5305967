// A fire-mission request from the other computer is taken only when the asset
// and the requesting unit are the sender's and the mission is in range.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "units/unit_test_support.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_mission_request.h"

namespace {

// Sends fire-mission requests through the real writer and reader and checks which ones are
// accepted. The first test starts from a sound request, lets each case spoil it in one way, and
// compares the reader's verdict and the objects it resolved. The second test cuts or lengthens a
// valid body. Both need live batteries and units under a unit test scope, because the reader turns
// the ids in the bytes back into objects.
struct RequestCase {
    const char* name;
    // Takes the mission and asset id by reference and edits them in place, after the sound values
    // are set and before they are written.
    std::function<void(FireMission&, uint16_t&)> change;
    FireMissionRequestResult expected;
};

// Copies the bytes out because the stream, and the buffer it owns, end with this function.
std::vector<uint8_t> requestBytes(uint16_t assetId, const FireMission& m) {
    MemoryStream s(64);
    writeFireMissionRequest(s, assetId, m);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

}  // namespace

TEST(FireMissionRequest, ChecksTheSenderOwnsAssetAndRequesterAndTheFiguresAreInRange) {
    unittest::UnitTestScope scope;
    BatterySetup ours;
    // Our battery and observer are on side 1 and the enemy pair on side 0, so ownership can be
    // broken for the asset and the requester separately.
    ours.side = 1;
    ArtilleryBattery battery(ours);
    BatterySetup theirs;
    theirs.side = 0;
    ArtilleryBattery enemyBattery(theirs);
    unittest::FakeUnit observer(1);
    unittest::FakeUnit enemyObserver(0);
    const uint32_t observerId = uint32_t(observer.UnitIdHandle::id);
    const uint32_t enemyObserverId = uint32_t(enemyObserver.UnitIdHandle::id);
    const uint16_t batteryId = uint16_t(battery.supportId());
    const uint16_t enemyBatteryId = uint16_t(enemyBattery.supportId());

    // The cases that use enemy ids capture them by reference, so those locals must outlive the
    // loop that runs the cases. The rounds cases mark the limit: 9999 is accepted and 10000
    // refused.
    const std::vector<RequestCase> cases = {
        {"sound", [](FireMission&, uint16_t&) {}, FireMissionRequestResult::Ok},
        {"endless rounds", [](FireMission& m, uint16_t&) { m.rounds = 9999; }, FireMissionRequestResult::Ok},
        {"too many rounds", [](FireMission& m, uint16_t&) { m.rounds = 10000; }, FireMissionRequestResult::TooManyRounds},
        {"kind", [](FireMission& m, uint16_t&) { m.kind = 12; }, FireMissionRequestResult::BadKind},
        {"fuse", [](FireMission& m, uint16_t&) { m.fuse = 3; }, FireMissionRequestResult::BadFuse},
        {"no target", [](FireMission& m, uint16_t&) { m.target.kind = 8; }, FireMissionRequestResult::BadTarget},
        {"cancel without target",
         [](FireMission& m, uint16_t&) {
             // A cancellation needs no usable target. Target kind 11 passes here, while the case
             // above is refused for target kind 8 under an ordinary mission kind.
             m.kind = 6;
             m.target.kind = 11;
         },
         FireMissionRequestResult::Ok},
        {"unknown asset", [](FireMission&, uint16_t& a) { a = 999; }, FireMissionRequestResult::UnknownAsset},
        {"asset id 0", [](FireMission&, uint16_t& a) { a = 0; }, FireMissionRequestResult::UnknownAsset},
        {"other side's asset", [&](FireMission&, uint16_t& a) { a = enemyBatteryId; },
         FireMissionRequestResult::AssetOfOtherSide},
        {"team asset none", [](FireMission&, uint16_t& a) { a = 0x8000 | 3; }, FireMissionRequestResult::UnknownAsset},
        {"no requester", [](FireMission& m, uint16_t&) { m.requesterId = 0; }, FireMissionRequestResult::UnknownRequester},
        {"unknown requester", [](FireMission& m, uint16_t&) { m.requesterId = 4321; },
         FireMissionRequestResult::UnknownRequester},
        {"other side's requester", [&](FireMission& m, uint16_t&) { m.requesterId = enemyObserverId; },
         FireMissionRequestResult::RequesterOfOtherSide},
    };
    for (const RequestCase& c : cases) {
        // The mission is rebuilt for each case, so one case's change cannot leak into the next.
        FireMission m;
        m.requesterId = observerId;
        m.target.kind = kTargetCell;
        m.target.target = 55;
        m.pieces = 4;
        m.kind = 2;
        m.rounds = 3;
        uint16_t asset = batteryId;
        c.change(m, asset);
        const std::vector<uint8_t> bytes = requestBytes(asset, m);
        // The last argument is the sender's side; it matches our battery and observer.
        const FireMissionRequest r = readFireMissionRequest(bytes.data(), bytes.size(), 1);
        EXPECT_EQ(r.result, c.expected) << c.name;
        if (r.ok()) {
            // Only ids travel in the bytes, so matching pointers prove that the reader found the
            // live battery and observer again.
            EXPECT_EQ(r.asset, static_cast<SupportAsset*>(&battery)) << c.name;
            EXPECT_EQ(r.mission.requester, static_cast<Unit*>(&observer)) << c.name;
        } else {
            // A refused request must not hand back an asset, even when the asset id was good and
            // another field failed.
            EXPECT_EQ(r.asset, nullptr) << c.name;
        }
    }
}

TEST(FireMissionRequest, RefusesCutAndPaddedBodies) {
    unittest::UnitTestScope scope;
    BatterySetup ours;
    ArtilleryBattery battery(ours);
    unittest::FakeUnit observer(0);
    FireMission m;
    m.requesterId = uint32_t(observer.UnitIdHandle::id);
    m.target.kind = kTargetCell;
    // A line mission also carries its end cell, so the cuts below fall inside that field as well.
    m.shape = TargetShape::Line;
    m.lineEndCell = 99;
    std::vector<uint8_t> bytes = requestBytes(uint16_t(battery.supportId()), m);
    // The whole body must be accepted first; otherwise the cuts could be refused for some
    // unrelated reason.
    ASSERT_TRUE(readFireMissionRequest(bytes.data(), bytes.size(), 0).ok());
    // Tries each shorter length, from an empty body to one byte missing.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(readFireMissionRequest(bytes.data(), cut, 0).ok()) << cut;
    // One extra byte after a complete request is enough for refusal, so the length must match
    // exactly.
    bytes.push_back(0);
    EXPECT_EQ(readFireMissionRequest(bytes.data(), bytes.size(), 0).result, FireMissionRequestResult::TrailingBytes);
    // A null pointer must be refused even though the stated length is 10.
    EXPECT_FALSE(readFireMissionRequest(nullptr, 10, 0).ok());
}
