// A key rebound on the command-key screen is the key in the next battle: the
// move order goes from M to G (which the face order gives up), the game is
// started again, and in the village's set-up G with a click on the ground
// places the selected team while M does nothing but let the click fall on the
// ground. Driven with xdotool; pictures go to the test output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "battle_driver.h"

namespace {

using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class ReboundKeyEndToEnd : public e2e::BattleDriverTest {
protected:
    ReboundKeyEndToEnd() : BattleDriverTest("brov-rebound-key-e2e") {}
    void startAndFocus(RunningGame& game) {
        const unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
    }
    // Selects the team whose marker was announced at the point.
    bool selectAt(RunningGame& game, int x, int y) {
        const size_t before = game.output().size();
        clickAt(x, y);
        return waitForAnnounced(game, before, "battle selected ", 30) == "unit";
    }
};

TEST_F(ReboundKeyEndToEnd, AMoveKeyReboundOnTheKeyScreenGivesTheMoveInTheNextBattleAndTheOldKeyNoLonger) {
    const std::string hotkeys = home + "/data/Brov/hotkeys.txt";
    {
        RunningGame game(home);
        ASSERT_NO_FATAL_FAILURE(startAndFocus(game));
        // Options, then its command-key button.
        clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 - 31 * 5 + 15);
        ASSERT_TRUE(game.waitForLine("screen shown: options", 120)) << game.output();
        clickIn(1024, 768, int(77 + 0.4 * 1024) + 38, 105 + 12);
        ASSERT_TRUE(game.waitForLine("screen shown: command keys", 120)) << game.output();
        // The second line ("Move") waits for a key; G binds it; OK writes the file.
        clickIn(1024, 768, 400, 600 - 15 + 6);
        runCommand("xdotool keydown g sleep 0.3 keyup g sleep 0.3");
        waitFor([] { return false; }, 1);  // a picture only
        shot("rebound key 01 move on G");
        clickIn(1024, 768, (1024 - 77) / 2 + 38, 105 + 12);
        ASSERT_TRUE(waitFor([&] {
            std::ifstream in(hotkeys);
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find("//Move\n<E>G\n") != std::string::npos;
        }, 60)) << "the key file was not written";
    }  // the game ends here; the next start reads the file

    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(startAndFocus(game));
    ASSERT_NO_FATAL_FAILURE(startVillageBattle(game, std::string(), true));
    ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();
    ASSERT_TRUE(continuePastBriefing(game)) << game.output();
    // The set-up takes orders: a team is placed anew with the move order.
    ASSERT_FALSE(waitForAnnounced(game, 0, "battle phase ", 120).empty()) << game.output();
    const size_t phaseAt = game.output().rfind("screen shown: battle phase");
    ASSERT_NE(lastAnnouncedAfter(game.output(), phaseAt, "battle phase ").find("stage 2"), std::string::npos)
        << game.output();
    ASSERT_FALSE(waitForAnnounced(game, phaseAt, "battle marker team ", 120).empty()) << game.output();
    int team = -1, x = 0, y = 0;
    ASSERT_TRUE(e2e::orderableTeamMarker(game.output(), phaseAt, 0, team, x, y)) << game.output().substr(phaseAt);
    ASSERT_TRUE(selectAt(game, x, y)) << game.output().substr(phaseAt);

    // M, the old key, arms nothing: the click on the ground picks nothing and
    // lets the team go, which stays where it stood.
    size_t before = game.output().size();
    runCommand("xdotool key m sleep 0.3");
    clickAt(x + 25, y + 15);
    EXPECT_EQ(waitForAnnounced(game, before, "battle selected ", 60), "none") << game.output().substr(before);
    EXPECT_EQ(game.output().find("screen shown: battle selected placed at ", before), std::string::npos)
        << game.output().substr(before);
    shot("rebound key 02 the old key gave nothing");

    // G, the new key, arms the move: the team is placed where the click fell.
    ASSERT_TRUE(selectAt(game, x, y)) << game.output().substr(before);
    before = game.output().size();
    runCommand("xdotool key g sleep 0.3");
    clickAt(x + 25, y + 15);
    EXPECT_FALSE(waitForAnnounced(game, before, "battle selected placed at ", 60).empty())
        << game.output().substr(before);
    waitFor([] { return false; }, 1);  // a picture only
    shot("rebound key 03 the new key placed the team");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
