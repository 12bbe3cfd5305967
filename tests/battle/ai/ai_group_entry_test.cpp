// Which units the computer player takes into its groups: only those of the
// sides it plays. The side at this computer's controls keeps its own, and in
// the two-player modes (hot seat, turn files, network) it plays no side at all.
#include <gtest/gtest.h>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "units/team/team.h"

namespace {

class AiGroupEntry : public battletest::WithRiflemanTables<battletest::BattleFixture> {};

TEST_F(AiGroupEntry, TheLocalSideAndEveryTwoPlayerModeEnterNoGroup) {
    struct Case {
        const char* what;
        uint32_t mode, localSide;
        bool side0, side1;  // whether that side's team is in a group
    };
    const Case cases[] = {
        {"against the computer, side 0 at the controls", 1, 0, false, true},
        {"against the computer, side 1 at the controls", 1, 1, true, false},
        {"the single-player mode 0", 0, 0, false, true},
        {"hot seat", 2, 0, false, false},
        {"turn files", 3, 1, false, false},
        {"network play", 4, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.mode = env.stored = c.mode;
        env.side = c.localSide;
        Battle& b = make(1);
        Team* first = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(0));
        Team* second = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(1));
        ASSERT_TRUE(first && second);
        AiPlayer& player = b.ensureComputerPlayer();
        enterComputerUnits(b, player);
        AiGroup* g0 = player.existingGroup(0, 0);
        AiGroup* g1 = player.existingGroup(1, 0);
        EXPECT_EQ(g0 && g0->findMember(first) != nullptr, c.side0);
        EXPECT_EQ(g1 && g1->findMember(second) != nullptr, c.side1);
        EXPECT_EQ(g0 != nullptr, c.side0) << "no group is made for a side the computer does not play";
        EXPECT_EQ(g1 != nullptr, c.side1);
    }
}

}  // namespace
