// What the battle's units learn of the player at the screen: the selection and
// its waypoint, the stage of the phase, and whether the player may give orders
// now (the phase row, the end of the battle, the pause and the network lag).
#include "../battle_test_support.h"
#include "battle/phase_stage.h"
#include "battle/services/battle_player_hook.h"
#include "units/force_member.h"
#include "units/unit_environment.h"

using namespace battletest;

namespace {

// Stands a recording hook in for the player's screen and checks what the battle passes on from it.
// Each test makes a battle, sets values in the hook, the phase row or the environment, and then
// asks through unitEnv() or Battle::canIssueOrders(). Answers flow from the hook's fields to the
// units, while waypoint changes and departures flow back and are recorded here. The hook has to be
// installed before the questions are asked, which the fixture does for every test.
class RecordingPlayerHook final : public BattlePlayerHook {
public:
    int32_t waypoint = -1;
    const Unit* unit = nullptr;
    std::vector<const ForceMember*> forgotten;
    bool pausedOrders = true;
    int32_t selectedWaypointIndex() const override { return waypoint; }
    void setSelectedWaypointIndex(int32_t index) override { waypoint = index; }
    const Unit* selectedUnit() const override { return unit; }
    void forgetSelected(const ForceMember* member) override { forgotten.push_back(member); }
    bool ordersWhilePaused() const override { return pausedOrders; }
};

// The least force member there is: it only leaves play.
class LeavingMember final : public ForceMember {
public:
    LeavingMember() : ForceMember(FormationTag(), ForceMemberKind::Minefield) {}
    uint32_t kindCode() const override { return 0; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = Vec3(); }
    void placeAt(const Vec3&, bool) override {}
    bool canPlaceAt(const Vec3&) const override { return false; }
};

class BattlePlayerHookTest : public BattleFixture {
protected:
    // Lives as long as the fixture object, so the installed pointer stays valid through SetUp, the
    // test body and TearDown.
    RecordingPlayerHook hook;
    void SetUp() override {
        BattleFixture::SetUp();
        installBattlePlayerHook(&hook);
    }
    // The base is torn down while the hook is still installed, so a force member destroyed in that
    // step can still report to it; only then is the pointer cleared, before the hook itself is
    // destroyed.
    void TearDown() override {
        BattleFixture::TearDown();
        installBattlePlayerHook(nullptr);
    }
};

TEST_F(BattlePlayerHookTest, TheUnitsSeeTheSelectionAndAMemberLeavingPlayLeavesIt) {
    make(10);
    const Unit* someUnit = reinterpret_cast<const Unit*>(&hook);  // only compared, never read
    hook.unit = someUnit;
    hook.waypoint = 2;
    EXPECT_EQ(unitEnv().selectedUnit(), someUnit);
    EXPECT_EQ(unitEnv().selectedWaypointIndex(), 2);
    // The write goes the other way: the environment hands -1 to the hook, replacing the 2 set
    // above.
    unitEnv().setSelectedWaypointIndex(-1);
    EXPECT_EQ(hook.waypoint, -1);

    // The inner scope destroys the member, and its destruction alone must produce the one
    // forgetSelected call. Afterwards the pointer dangles, so it is compared as an address and
    // never followed.
    const ForceMember* gone = nullptr;
    {
        LeavingMember member;
        gone = &member;
    }
    ASSERT_EQ(hook.forgotten.size(), 1u);
    EXPECT_EQ(hook.forgotten[0], gone);
}

TEST_F(BattlePlayerHookTest, TheUnitsReadTheStageOfThePhaseNotTheRowsKind) {
    struct StageCase {
        uint32_t row;
        int32_t stage;  // 0 set-up, 1 orders, 2 execution
    };
    const StageCase cases[] = {
        {0, 0},   // the editor's preview places forces
        {1, 0},   // a deployment row
        {10, 1},  // the orders row of the turns against the computer
        {11, 2},  // the turn computed
        {12, 2},  // and replayed
        {5, 2},   // continuous play
        {49, 2},  // the network host's continuous play
    };
    Battle& b = make(1);
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.row);
        b.phase = c.row;
        EXPECT_EQ(unitEnv().phaseKind(), c.stage);
        // The same stage is worked out straight from the phase table, so the units' answer and the
        // table's cannot drift apart; row 11, for instance, must give 2 both ways.
        EXPECT_EQ(int32_t(phaseStageOf(phaseTable[c.row])), c.stage);
    }
}

TEST_F(BattlePlayerHookTest, OrdersAreTakenByPhaseRowPauseAndLag) {
    struct OrdersCase {
        const char* what;
        uint32_t row;
        uint32_t playMode, storedPlayMode;
        bool clockRuns;
        uint32_t appliedPause;
        bool ordersWhilePaused;
        uint32_t lag;
        bool taken;
    };
    // Neighbouring rows mostly differ in one or two inputs, to show which one decides. On row 5
    // with the clock stopped and paused orders refused, play mode 0 gives false, but play mode 1
    // or an applied pause of 1 gives true. On row 49 the lag flag refuses orders only while the
    // clock is stopped and no pause is applied.
    const OrdersCase cases[] = {
        {"continuous, clock running", 5, 0, 0, true, 0, true, 0, true},
        {"continuous, clock stopped, every shipped difficulty", 5, 0, 0, false, 0, true, 0, true},
        {"continuous, clock stopped, a row refusing paused orders", 5, 0, 0, false, 0, false, 0, false},
        {"the same against the computer's turns", 5, 1, 1, false, 0, false, 0, true},
        {"the same while paused for orders", 5, 0, 0, false, 1, false, 0, true},
        {"a row forbidding orders", 11, 1, 1, true, 0, true, 0, false},
        {"the orders row of the turns", 10, 1, 1, false, 0, true, 0, true},
        {"continuous network play in a full pause", 49, 4, 6, true, 2, true, 0, false},
        {"network host, clock stopped, lag clear", 49, 4, 4, false, 0, true, 0, true},
        {"network host, clock stopped, waiting for batches", 49, 4, 4, false, 0, true, 1, false},
        {"network host, clock running despite the lag flag", 49, 4, 4, true, 0, true, 1, true},
        {"network host, paused for orders despite the lag flag", 49, 4, 4, false, 1, true, 1, true},
    };
    Battle& b = make(1);
    for (const OrdersCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One battle serves all the cases, so every input is set again on each pass; one left out
        // would carry over from the case before.
        b.phase = c.row;
        env.mode = c.playMode;
        env.stored = c.storedPlayMode;
        env.setGameClockRunning(c.clockRuns);
        b.appliedPauseMode = c.appliedPause;
        hook.pausedOrders = c.ordersWhilePaused;
        env.lag = c.lag;
        EXPECT_EQ(b.canIssueOrders(), c.taken);
    }
}

}  // namespace
