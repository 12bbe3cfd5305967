// The battle's support services: a battery's sync record goes through the
// journal into the battery it names, and its rounds into the delayed-launch list.
#include "../battle_test_support.h"

#include "journal/records/support/support_records.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/support_world.h"
#include "weapons/support/volley.h"

using namespace battletest;

namespace {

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
    written.subjectId = idToWire(battery->supportId());
    battery->writeStateRecord(written.record);
    MemoryStream journal(256);
    written.write(journal);

    battery->firePhase = kPhaseIdle;
    battery->rateSetting = 0;
    journal.rewind();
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
    EXPECT_EQ(b.scheduledLaunches[0].ammunitionType, 162u);
    EXPECT_EQ(b.scheduledLaunches[0].dueTime, 4000u);
    EXPECT_FLOAT_EQ(b.scheduledLaunches[0].origin.z, 300.0f);
}
