// Reinforcements: a group arrives when its time comes (50 s early in the turn
// modes), its waiting objects join the battle, and the local player hears of
// the arrivals in one message.
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "weapons/support_asset.h"
#include "units/unit.h"

using namespace battletest;

namespace {

class ReinforcementsTest : public BattleFixture {
protected:
    static std::vector<std::string>& postedMessages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::string reinforcementText(const char* key, int32_t number) {
        return std::string(key) == "reinforcements" ? (number == 0 ? "Arrived:" : "Group ") : "?";
    }
    Battle& makeWithHooks() {
        Battle& b = make(10);
        postedMessages().clear();
        b.postPlayerMessage = [](const std::string& text) { postedMessages().push_back(text); };
        b.textLookup = reinforcementText;
        return b;
    }
    // A waiting off-map battery of the side's group (the battle's lists own it).
    SupportUnit* waitingBattery(Battle& b, uint32_t side, int32_t group) {
        auto* s = new SupportUnit();
        b.waitingBatteries.push_back(s);
        b.markReinforcement(s, side, group);
        return s;
    }
};

TEST_F(ReinforcementsTest, AGroupArrivesAtItsTimeLessTheLeadOfTheTurnModes) {
    struct Case {
        uint32_t mode;
        uint32_t notYet, arrived;  // game times (ms)
    };
    // Due at 300 s: the turn modes bring it in 50 s early.
    for (const Case& c : {Case{1, 249999, 250000}, Case{0, 299999, 300000}, Case{2, 249999, 250000},
                          Case{4, 299999, 300000}}) {
        SCOPED_TRACE(c.mode);
        env.mode = c.mode;
        env.side = 0;
        Battle& b = makeWithHooks();
        b.mission.reinforcements = {{300, 0, 3, "Second platoon"}};
        SupportUnit* s = waitingBattery(b, 0, 3);
        env.setGameTime(c.notYet);
        b.checkReinforcements();
        EXPECT_TRUE(b.primaryBatteries.empty());
        EXPECT_EQ(b.mission.reinforcements.size(), 1u);
        env.setGameTime(c.arrived);
        b.checkReinforcements();
        EXPECT_EQ(b.primaryBatteries, std::vector<SupportUnit*>{s});
        EXPECT_TRUE(b.waitingBatteries.empty());
        EXPECT_TRUE(b.mission.reinforcements.empty());
        EXPECT_EQ(postedMessages(), std::vector<std::string>{"Arrived: Second platoon"});
    }
}

TEST_F(ReinforcementsTest, ArrivalsTogetherMakeOneMessageAndOnlyTheirGroupsMove) {
    env.mode = 0;
    env.side = 1;
    Battle& b = makeWithHooks();
    b.mission.reinforcements = {{60, 1, 2, "Tanks"}, {60, 1, 4, ""}, {60, 0, 2, "Enemy"}, {900, 1, 5, "Late"}};
    SupportUnit* tank = waitingBattery(b, 1, 2);
    SupportUnit* later = waitingBattery(b, 1, 5);
    SupportUnit* four = waitingBattery(b, 1, 4);
    SupportUnit* enemy = waitingBattery(b, 0, 2);
    env.setGameTime(61000);
    b.checkReinforcements();
    EXPECT_EQ(b.primaryBatteries, (std::vector<SupportUnit*>{tank, four, enemy}));
    EXPECT_EQ(b.waitingBatteries, std::vector<SupportUnit*>{later});
    // The other side's arrival is not told; a group without a name goes by its number.
    EXPECT_EQ(postedMessages(), std::vector<std::string>{"Arrived: Tanks, Group 4"});
    EXPECT_EQ(b.mission.reinforcements.size(), 1u);
}

TEST_F(ReinforcementsTest, SquadsAloneArriveWithoutAMessage) {
    env.mode = 0;
    Battle& b = makeWithHooks();
    auto* squad = new Squad();
    b.waitingSquads.push_back(squad);
    b.markReinforcement(squad, 0, 1);
    b.mission.reinforcements = {{10, 0, 1, "Squad"}};
    env.setGameTime(10000);
    b.checkReinforcements();
    EXPECT_EQ(b.primarySquads, std::vector<Squad*>{squad});
    EXPECT_TRUE(postedMessages().empty());
    EXPECT_TRUE(b.mission.reinforcements.empty());
}

TEST_F(ReinforcementsTest, WithAPlayerOnEachSideOnlyTheLocalSidesGroupsComeIn) {
    env.mode = 2;
    env.side = 0;
    Battle& b = makeWithHooks();
    b.mission.reinforcements = {{10, 1, 1, "Theirs"}, {10, 0, 1, "Ours"}};
    waitingBattery(b, 1, 1);
    waitingBattery(b, 0, 1);
    env.setGameTime(100000);
    b.checkReinforcements();
    ASSERT_EQ(b.mission.reinforcements.size(), 1u);
    EXPECT_EQ(b.mission.reinforcements[0].name, "Theirs") << "the other side's turn brings it in";
    EXPECT_EQ(b.primaryBatteries.size(), 1u);
}

TEST_F(ReinforcementsTest, AnArrivalTimeBeyondTheClockRangeNeverComesDue) {
    env.mode = 0;
    Battle& b = makeWithHooks();
    // 4,294,968 s x 1000 does not fit 32 bits: it must not wrap round to "due".
    b.mission.reinforcements = {{4294968u, 0, 1, "Never"}};
    waitingBattery(b, 0, 1);
    env.setGameTime(0xFFFFFF00u);
    b.checkReinforcements();
    EXPECT_EQ(b.mission.reinforcements.size(), 1u);
}

}  // namespace
