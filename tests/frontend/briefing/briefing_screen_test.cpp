// A briefing with nothing to read outside a campaign closes at once, so the
// battle is not held behind an empty window.
#include "frontend/briefing/briefing_screen.h"

#include "frontend/front_end_test_support.h"

namespace {

class BriefingTest : public fetest::HostedUiFixture {};

TEST_F(BriefingTest, AnEmptyBriefingClosesAtOnceAndTheBattleShowsAgain) {
    auto* screen = new BriefingScreen(0, 0);
    EXPECT_TRUE(screen->closed);
    EXPECT_EQ(host.briefingsClosed, 1);
}

}  // namespace
