// The field works' host of a battle: installed while the battle exists (a host
// of its own installed before stays), it answers the battle's clock, draws and
// charge lists; the battle's frame has each charge check its trigger, so a
// charge set off goes off and is retired; the works' reports go into the
// journal, arming a charge in a network game tells the peer, and the end of
// the deployment stamps the fortifications into the map.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/field_works_battle_host.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
#include "units/id_registry.h"

namespace {

using namespace battletest;

class BattleFieldWorksTest : public BattleFixture {};

TEST_F(BattleFieldWorksTest, TheHostIsTheBattlesWhileItExists) {
    Battle& b = make(kContinuousRow);
    ASSERT_EQ(typeid(fieldWorksHost()), typeid(BattleFieldWorksHost));
    env.setGameTime(7250);
    EXPECT_EQ(fieldWorksHost().gameTime(), 7250u);
    EXPECT_EQ(fieldWorksHost().phase(), FieldPhase::Execution);
    // A charge that leaves play moves to the battle's other list.
    FieldWorkTag tag;
    auto* charge = new Ied(1, tag);  // the battle's teardown deletes it
    b.placeIedInList(true, charge);
    fieldWorksHost().iedListChanged(charge, false);
    EXPECT_TRUE(b.primaryIeds.empty());
    EXPECT_EQ(b.secondaryIeds, std::vector<Ied*>{charge});
    discard();
    EXPECT_EQ(typeid(fieldWorksHost()), typeid(FieldWorksHost));
}

TEST_F(BattleFieldWorksTest, AHostInstalledBeforeTheBattleStays) {
    struct OwnHost : FieldWorksHost {} own;
    setFieldWorksHost(&own);
    make(kContinuousRow);
    EXPECT_EQ(&fieldWorksHost(), &own);
    discard();
    EXPECT_EQ(&fieldWorksHost(), &own);
    setFieldWorksHost(nullptr);
}

TEST_F(BattleFieldWorksTest, AChargeSetOffGoesOffInTheFrameAndIsRetired) {
    Battle& b = make(kContinuousRow);
    FieldWorkTag tag;
    auto* setOff = new Ied(1, tag);
    auto* armed = new Ied(1, tag);
    b.placeIedInList(true, setOff);
    b.placeIedInList(true, armed);
    setOff->outcome = IedOutcome::GoesOff;  // as a blast nearby leaves it
    b.hazardStep();
    EXPECT_EQ(setOff->outcome, IedOutcome::Exploded);
    EXPECT_EQ(armed->outcome, IedOutcome::Armed) << "no victim near: the charge waits";
    EXPECT_EQ(b.primaryIeds, std::vector<Ied*>{armed});
    EXPECT_EQ(b.secondaryIeds, std::vector<Ied*>{setOff});
}

TEST_F(BattleFieldWorksTest, TheWorksReportsGoIntoTheJournalWhileThePhaseRecords) {
    Battle& b = make(kContinuousRow);  // a row that records
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    env.setGameTime(4200);
    Trench trench(1);
    trench.markSpotted();
    FieldWorkTag tag;
    Minefield field(1, tag);
    field.known = 1;
    field.postStateRecord();
    std::vector<uint32_t> types;
    for (const RecordPtr& r : currentEventQueue) types.push_back(r->type());
    EXPECT_EQ(types, (std::vector<uint32_t>{103, 78})) << "trench spotted, minefield state";
    EventJournal::clearCurrent();
    (void)b;
}

TEST_F(BattleFieldWorksTest, AtTheEndOfTheDeploymentAMarkerBecomesAReferencePointAndIsGone) {
    Battle& b = make(kContinuousRow);
    auto* map = new BattleMap(4, 4, nullptr);  // the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    map->cellGrid.createSquareCells();
    ASSERT_EQ(b.map, map);
    FieldWorkTag tag;
    tag.side = 1;
    Fortification* marker = b.forceMaker->makeFortification(kFortTargetMarker, tag, Vec3(21, 19, 0), 0.0f);
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(b.fortifications, std::vector<Fortification*>{marker});
    const Vec3 at = marker->position;
    stampBattleFortifications(b);
    EXPECT_TRUE(b.fortifications.empty());
    ASSERT_EQ(b.trpMarkers.size(), 1u);
    EXPECT_EQ(b.trpMarkers[0]->side, 1u);
    EXPECT_FLOAT_EQ(b.trpMarkers[0]->position.x, at.x);
    EXPECT_FLOAT_EQ(b.trpMarkers[0]->position.y, at.y);
}

TEST_F(BattleFieldWorksTest, ArmingAChargeInANetworkGameTellsThePeer) {
    make(kContinuousRow);  // an execution row
    FieldWorkTag tag;
    auto* charge = new Ied(1, tag);  // the battle's lists own it
    charge->trigger();
    EXPECT_TRUE(env.sent.empty()) << "no connection, nobody to tell";
    env.host = true;
    charge->trigger();
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 26u);
    MemoryStream body(4);
    body.write(env.sent[0].payload.data(), uint32_t(env.sent[0].payload.size()));
    body.rewind();
    uint16_t id = 0;
    ASSERT_TRUE(readU16(body, id));
    EXPECT_EQ(id, idToWire(charge->id));
    EXPECT_TRUE(applyIedArmedMessage(id, tag.side)) << "the peer finds the same charge by it";
    env.host = false;
}

}  // namespace
