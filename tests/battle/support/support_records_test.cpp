// The battle's support services: a battery's sync record goes through the
// journal into the battery it names, and its rounds into the delayed-launch list.
#include "../battle_test_support.h"

#include "battle/net/remote_orders.h"
#include "journal/records/support/support_records.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "units/unit_test_support.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_mission_request.h"
#include "weapons/support/support_world.h"
#include "weapons/support/volley.h"

using namespace battletest;

namespace {

// Each test reaches support by a different door: a journal record, supportWorld(), or a message
// from the other computer. What arrived is then read from the battery's own fields or from the
// battle's scheduledLaunches.
class SupportRecordsTest : public BattleFixture {};

}  // namespace

TEST_F(SupportRecordsTest, BatterySyncRecordAppliesThroughTheJournal) {
    Battle& b = make(kStartPlaceholderRow);
    BatterySetup setup;
    auto* battery = new ArtilleryBattery(setup);
    b.registerSupportAsset(battery);
    battery->firePhase = kPhaseEffect;
    battery->rateSetting = 4;
    battery->aimPoint = {120.0f, 80.0f, 0.0f};

    BatteryStateRecord written;
    // apply() gets no battery, only zeros, so the record has to carry the id by which the
    // registered battery is found again.
    written.subjectId = idToWire(battery->supportId());
    battery->writeStateRecord(written.record);
    MemoryStream journal(256);
    written.write(journal);

    // Phase and rate are overwritten after the record is written, so the values checked at the
    // end, kPhaseEffect and 4, can only have come back through apply().
    battery->firePhase = kPhaseIdle;
    battery->rateSetting = 0;
    journal.rewind();
    // The type byte stands ahead of the record's fields in the stream, and has to be taken off
    // before readRecordOf reads the rest.
    uint8_t type = 0;
    ASSERT_TRUE(readU8(journal, type));
    EXPECT_EQ(type, BatteryStateRecord::kType);
    std::unique_ptr<EventRecord> read(readRecordOf<BatteryStateRecord>(journal));
    ASSERT_TRUE(read);
    read->apply(0, 0);
    EXPECT_EQ(battery->firePhase, uint32_t(kPhaseEffect));
    EXPECT_EQ(battery->rateSetting, 4u);
    EXPECT_FLOAT_EQ(battery->aimPoint.x, 120.0f);
}

TEST_F(SupportRecordsTest, RoundsGoToTheDelayedLaunchList) {
    Battle& b = make(kStartPlaceholderRow);
    VolleyRound round;
    round.ammunitionRow = 162;
    round.dueTime = 4000;
    round.launchPoint = {10.0f, 20.0f, 300.0f};
    round.velocity = {-50.0f, 0.0f, -100.0f};
    supportWorld().scheduleRound(round, nullptr, Vec3{});
    ASSERT_EQ(b.scheduledLaunches.size(), 1u);
    // The round's row, due time and launch point arrive unchanged under the list's own names:
    // ammunitionRow 162 as ammunitionType, launchPoint as origin.
    EXPECT_EQ(b.scheduledLaunches[0].ammunitionType, 162u);
    EXPECT_EQ(b.scheduledLaunches[0].dueTime, 4000u);
    EXPECT_FLOAT_EQ(b.scheduledLaunches[0].origin.z, 300.0f);
}

// Message 42 from the other computer reaches the battle's support: its battery
// takes the request only when the sender owns both the battery and the
// requesting unit. Before, every request was refused.
TEST_F(SupportRecordsTest, TheOtherComputersFireMissionRequestReachesOnlyItsOwnBattery) {
    Battle& b = make(kStartPlaceholderRow);
    // A map, so that the target cell names a place.
    auto* map = new BattleMap(2, 2, nullptr);  // the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    map->cellGrid.createSquareCells();
    // The mission below aims at cell 5, so the grid needs at least six cells.
    ASSERT_GT(map->cellGrid.cells.size(), 5u);
    BatterySetup setup;
    setup.side = 1;
    auto* battery = new ArtilleryBattery(setup);
    b.registerSupportAsset(battery);
    unittest::FakeUnit observer(1);
    const uint16_t batteryId = uint16_t(battery->supportId());
    EXPECT_EQ(remoteOrderTargetSide(kFireMissionRequestCode, batteryId), 1);
    // An id that no registered battery holds gives -1 rather than a side.
    EXPECT_EQ(remoteOrderTargetSide(kFireMissionRequestCode, uint16_t(batteryId + 77)), -1);

    FireMission mission;
    mission.requesterId = uint32_t(observer.UnitIdHandle::id);
    mission.target.kind = kTargetCell;
    mission.target.target = 5;
    mission.pieces = 1;
    mission.kind = 2;
    mission.rounds = 3;
    // Each call changes its own copy of the mission, so the 10000 rounds of the refused request
    // don't carry over into the next. The body is rewound because writing leaves the stream at its
    // end.
    auto send = [&](uint32_t senderSide, uint32_t rounds) {
        FireMission m = mission;
        m.rounds = rounds;
        MemoryStream body(64);
        writeFireMissionRequest(body, batteryId, m);
        body.rewind();
        return applyRemoteOrderMessage(kFireMissionRequestCode, body, senderSide, true);
    };
    // The refusal comes first, while nothing is pending: after an accepted request, pending would
    // be true whatever the refusal did.
    EXPECT_EQ(send(1, 10000), RemoteOrderResult::Refused) << "more rounds than a mission may hold";
    EXPECT_FALSE(battery->pending);
    EXPECT_EQ(send(1, 3), RemoteOrderResult::Applied);
    EXPECT_TRUE(battery->pending);
    // The mission was sent with requesterId alone, its requester pointer never set here, so the
    // receiving side must have found the observer by that id.
    EXPECT_EQ(battery->pendingMission.requester, static_cast<Unit*>(&observer));
}
