// The field works' host of a battle: installed while the battle exists (a host
// of its own installed before stays), it answers the battle's clock, draws and
// charge lists; and the battle's frame has each charge check its trigger, so a
// charge set off goes off and is retired.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/services/battle_field_works.h"
#include "structures/fieldworks/ied.h"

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

}  // namespace
