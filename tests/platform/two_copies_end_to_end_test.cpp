// Two copies of the real game on one display, driven with xdotool: one hosts
// the village as a network game, the other joins it by typing the loopback
// address and the host's port; both reach the same battle (the same state as
// their set-ups end) and play its first minute to the pause the host asks for,
// where each tells its state's fingerprint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "battle_driver.h"

namespace {

using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class TwoCopiesEndToEnd : public e2e::BattleDriverTest {
protected:
    TwoCopiesEndToEnd() : BattleDriverTest("brov-two-copies-e2e") {}
    // On a failure, what both copies said (made after both copies, so it speaks
    // before they end).
    struct SayOnFailure {
        RunningGame& host;
        RunningGame& joiner;
        ~SayOnFailure() {
            if (!::testing::Test::HasFailure()) return;
            std::printf("---- the host said:\n%s\n", host.output().c_str());
            std::printf("---- the joining copy said:\n%s\n", joiner.output().c_str());
        }
    };
    // The last fingerprint a copy told before its battle began (the first phase
    // of stage 0), or empty.
    static std::string setUpFingerprint(const std::string& out) {
        const size_t battleAt = out.find(" stage 0\n");
        const size_t at = out.rfind("screen shown: battle fingerprint ", battleAt);
        return battleAt == std::string::npos || at == std::string::npos ? std::string()
                                                                         : lastAnnouncedAfter(out.substr(0, battleAt), at, "battle fingerprint ");
    }
    // One part ("casualties=") of a told fingerprint.
    static std::string partOf(const std::string& said, const std::string& part) {
        const size_t at = said.find(part);
        return at == std::string::npos ? std::string() : said.substr(at, said.find(' ', at) - at);
    }
    // Input goes to the copy whose window is active and raised (the two overlap).
    void focus(RunningGame& game) {
        // Two commands: without a window manager the activation fails, and a
        // failing step would end a chain of them.
        const std::string w = std::to_string(game.window());
        runCommand("xdotool windowactivate --sync " + w + " 2>/dev/null");
        runCommand("xdotool windowraise " + w + " windowfocus --sync " + w + " 2>/dev/null");
    }
    void typeInto(int x, int y, const std::string& text) {
        clickIn(592, 338, x, y);
        runCommand("xdotool type --delay 150 '" + text + "'");
    }
    // The joining copy: "Join Network Game", the loopback address and the port, Join.
    void joinOnLoopback(RunningGame& joiner, int port) {
        clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 - 31 * 4 + 15);
        ASSERT_TRUE(joiner.waitForLine("screen shown: network join", 120)) << joiner.output();
        const int xs[4] = {234, 283, 332, 381};
        const char* parts[4] = {"127", "0", "0", "1"};
        for (int i = 0; i < 4; ++i) typeInto(xs[i] + 20, 175 + 12, parts[i]);
        typeInto(234 + 29, 134 + 12, std::to_string(port));
        shot("two copies 03 join address typed");
        clickIn(592, 338, 346 + 60, 20 + 15);
    }
};

TEST_F(TwoCopiesEndToEnd, AHostAndAJoiningCopyReachTheSameBattleAndPlayItsFirstMinuteToThePause) {
    testsupport::TempFolder otherHome{"brov-two-copies-e2e-join"};
    ASSERT_TRUE(otherHome.made());
    RunningGame host(home);
    ASSERT_NE(e2e::waitForMainMenu(host), 0ul);
    focus(host);
    ASSERT_NO_FATAL_FAILURE(startVillageAs(host, "two copies 01 host", 4));
    ASSERT_TRUE(host.waitForLine("screen shown: network host", 120)) << host.output();
    const std::string key = "network host listening on port ";
    const size_t at = host.output().find(key);
    ASSERT_NE(at, std::string::npos) << host.output();
    const int port = std::atoi(host.output().c_str() + at + key.size());
    ASSERT_GT(port, 0);
    shot("two copies 02 host waits");

    RunningGame joiner(otherHome.path());
    const SayOnFailure sayOnFailure{host, joiner};
    ASSERT_NE(e2e::waitForMainMenu(joiner), 0ul);
    focus(joiner);
    ASSERT_NO_FATAL_FAILURE(joinOnLoopback(joiner, port));
    ASSERT_TRUE(joiner.waitForLine("screen shown: network connected", 120)) << joiner.output();
    focus(host);
    ASSERT_TRUE(host.waitForLine("screen shown: network peer accepted", 120)) << host.output();

    // Each copy opens the battle with the briefing, then its set-up; go ends it.
    for (RunningGame* game : {&host, &joiner}) {
        focus(*game);
        const bool isHost = game == &host;
        ASSERT_TRUE(continuePastBriefing(*game, isHost ? "two copies 04 host briefing" : "two copies 05 joiner briefing"))
            << game->output();
        ASSERT_EQ(waitForPhase(*game, 0, 120), 2) << game->output();
        waitFor([] { return false; }, 2);  // the set-up's first frames (a picture only)
        shot(isHost ? "two copies 06 host set-up" : "two copies 07 joiner set-up");
        ASSERT_TRUE(clickGo(*game, game->output().rfind("screen shown: battle phase"))) << game->output();
    }
    // The battle runs on both to the end of its first minute, where the host
    // asks for a pause and the joining copy agrees: both tell their state.
    std::string paused[2];
    for (RunningGame* game : {&host, &joiner}) {
        const bool isHost = game == &host;
        // Each copy gets the focus in turn, as if each had a player of its own.
        for (int round = 0; round < 40 && lastAnnouncedAfter(game->output(), 0, "battle paused at ").empty() &&
                            !host.hasExited() && !joiner.hasExited();
             ++round) {
            focus(round % 2 ? joiner : host);
            waitFor([&] { return !lastAnnouncedAfter(game->output(), 0, "battle paused at ").empty(); }, 5);
        }
        focus(*game);
        paused[isHost ? 0 : 1] = waitForAnnounced(*game, 0, "battle paused at ", 10);
        ASSERT_FALSE(paused[isHost ? 0 : 1].empty()) << "no pause at the minute";
        waitFor([] { return false; }, 2);  // a picture only
        shot(isHost ? "two copies 08 host paused" : "two copies 09 joiner paused");
    }
    // The same battle: the state each copy left its set-up with (both sides'
    // set-ups crossed) is the same. Not where the men stand nor what they are
    // doing, nor which slot each man carries his weapons in: the set-up runs
    // the clock, and a mortar team's crew walks to its piece and stows its
    // own weapons in it for as long as each player takes, in steps of that
    // copy's own frames (from the first minute on, both copies follow the
    // host's).
    const std::string hostSetUp = setUpFingerprint(host.output());
    const std::string joinerSetUp = setUpFingerprint(joiner.output());
    EXPECT_FALSE(hostSetUp.empty());
    for (const char* part : {"smoke=", "casualties=", "damage=", "buildings=", "mapEdits="}) {
        EXPECT_FALSE(partOf(hostSetUp, part).empty()) << part;
        EXPECT_EQ(partOf(hostSetUp, part), partOf(joinerSetUp, part)) << part;
    }
    std::printf("at the pause, the host:         %s\n"
                "at the pause, the joining copy: %s\n", paused[0].c_str(), paused[1].c_str());
    // Both pause at the host's time (the host holds its clock from its
    // question on, the joining copy stops where the host's clock stands) with
    // the same casualties, postures and smoke, and both put the set-up's works
    // into the map. Positions, ammunition and damage are not compared here:
    // the journal carries positions in steps of about 1.5 cm and a wall's
    // damage only when it first cracks (the loopback battle run compares them
    // with those tolerances).
    const auto pausedAt = [](const std::string& line) { return std::atoi(line.c_str()); };
    EXPECT_EQ(pausedAt(paused[0]), pausedAt(paused[1]));
    for (const char* part : {"casualties=", "postures=", "smoke=", "mapEdits="})
        EXPECT_EQ(partOf(paused[0], part), partOf(paused[1], part)) << part;
}

}  // namespace
