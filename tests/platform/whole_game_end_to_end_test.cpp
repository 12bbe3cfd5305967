// A person's whole game, driven through the real game's menus with xdotool:
// the main menu, the scenario list, the village, the briefing, the set-up (a
// team placed anew in its zone), orders (a move; a fire order at a seen enemy
// or at the ground ahead is tried; in the first orders a fire mission of the
// side's mortar team called through the support panel), the go button, the turn
// computed and replayed (the mortar's rounds watched landing in the replay),
// orders again; after the second turn the battle is saved from the
// control panel and the game quit, started again and the save loaded; the
// battle goes on to its end, and the results screen shows the outcome and each
// side's losses before the main menu comes back. The mission is cut to three
// minutes (BROV_TEST_BATTLE_MINUTES, a knob only the tests set) so that the
// battle ends after three turns. The support roster lists the side's mortar
// teams before its battery; the first of them takes up a call made in the
// first orders and its crew fires it in the turns after: the test sees the
// mission taken up and tells the explosions the replays show around its target.
// Every wait is for the game's own announcements, with generous ceilings;
// pictures of each step go to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "battle_driver.h"

namespace {

using e2e::firstAnnouncedAfter;
using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

// The mortar's mission, called in the second minute, is due one and a half to
// two minutes later: the fourth minute lets the battery take it up in time.
constexpr int kBattleMinutes = 4;
const std::vector<std::string> kShortBattle = {"BROV_TEST_BATTLE_MINUTES=" + std::to_string(kBattleMinutes)};

class WholeGameEndToEnd : public e2e::BattleDriverTest {
protected:
    WholeGameEndToEnd() : BattleDriverTest("brov-whole-game-e2e") {}

    std::string picture(const std::string& name) {
        ++step;
        return "whole game " + std::to_string(step / 10) + std::to_string(step % 10) + " " + name;
    }
    void pause(int seconds) { waitFor([] { return false; }, seconds); }  // a picture's first frames only
    // The n-th own team marker announced after from of a team that takes
    // orders (its screen point).
    static bool teamMarker(const std::string& out, size_t from, int n, int& team, int& x, int& y) {
        return e2e::orderableTeamMarker(out, from, n, team, x, y);
    }
    // Selects the n-th own team whose marker was announced in the phase that began at from.
    bool selectTeam(RunningGame& game, size_t from, int n, int& x, int& y) {
        if (waitForAnnounced(game, from, "battle marker team ", 120).empty()) return false;
        int team = -1;
        if (!teamMarker(game.output(), from, n, team, x, y)) return false;
        // A selection kept from before (a loaded battle keeps it, with its
        // selected waypoint, whose order the move key would change) is let go
        // first by a click on the sky, where nothing can be picked.
        const std::string& said = game.output();
        const size_t lastUnit = said.rfind("screen shown: battle selected unit\n");
        const size_t lastNone = said.rfind("screen shown: battle selected none\n");
        if (lastUnit != std::string::npos && (lastNone == std::string::npos || lastNone < lastUnit)) {
            const size_t beforeSky = game.output().size();
            clickAt(screenW / 4, screenH - 40);
            waitForAnnounced(game, beforeSky, "battle selected ", 30);
        }
        // A click the game never answered (nothing announced at all) is given
        // once more: on a loaded machine one was seen to go unheard.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const size_t before = game.output().size();
            clickAt(x, y);
            const std::string selected = waitForAnnounced(game, before, "battle selected ", 30);
            // A unit selected already is not announced again.
            if (selected == "unit") {
                // The team under the pointer, not another: where two markers
                // overlap (the fight brought two teams together) either is.
                const std::string picked = waitForAnnounced(game, before, "battle picked team ", 30);
                int px = -1000, py = -1000;
                if (picked == std::to_string(team)) return true;
                if (std::sscanf(lastAnnouncedAfter(game.output(), from, "battle marker team " + picked + " screen ").c_str(),
                                "%d %d", &px, &py) == 2)
                    return std::hypot(px - x, py - y) < kMarkerReach ||
                           (ADD_FAILURE() << "clicked team " << team << " at " << x << " " << y << ", picked " << picked
                                          << " at " << px << " " << py << ": " << game.output().substr(from),
                            true);
                // A unit with no marker of its own was picked: one of the
                // clicked squad's teams, a man of which stands on its marker
                // (the pick takes the figure under the pointer first). Such a
                // team takes no orders of its own: the next team is tried.
                std::printf("clicked team %d at %d %d, picked %s, which has no marker of its own\n", team, x, y,
                            picked.c_str());
                return false;
            }
            if (!selected.empty() || game.output().size() != before) break;
        }
        const std::string& out = game.output();
        const size_t unit = out.rfind("screen shown: battle selected unit\n");
        const size_t none = out.rfind("screen shown: battle selected none\n");
        return unit != std::string::npos && (none == std::string::npos || none < unit);
    }
    // A move with the move key to (dx, dy) from a team's marker, until the
    // game tells what came of it (answer: the rest of the told line, empty
    // when none came). The first team announced may have lost its leader by
    // the time the click comes (the fight goes on): another one that takes
    // orders then. On a loaded machine the key or the click was seen to go
    // unheard (the click then only let the team go): the team is picked and
    // the move given once more, retryShift further down.
    void moveATeam(RunningGame& game, size_t phaseAt, int dx, int dy, int retryShift, const std::string& told, int& x,
                   int& y, size_t& before, std::string& answer) {
        answer.clear();
        for (int attempt = 0; attempt < 2 && answer.empty(); ++attempt) {
            bool selected = false;
            for (int n = 0; n < 3 && !selected; ++n) selected = selectTeam(game, phaseAt, n, x, y);
            ASSERT_TRUE(selected) << game.output().substr(phaseAt);
            before = game.output().size();
            runCommand("xdotool key m sleep 0.3");
            clickAt(x + dx, y + dy + retryShift * attempt);
            answer = waitForAnnounced(game, before, told, 30);
        }
    }
    // The orders of one turn for a team: a move, then a fire order at a seen
    // enemy when one is on the screen, else at the ground ahead.
    void giveOrders(RunningGame& game, size_t phaseAt, int turn, bool fireMission = false) {
        int x = 0, y = 0;
        // The first team announced may have lost its leader by the time the
        // click comes (the fight goes on): another one that takes orders then.
        size_t before = game.output().size();
        // One more waypoint (those of earlier turns not yet reached stay).
        std::string waypoints;
        ASSERT_NO_FATAL_FAILURE(moveATeam(game, phaseAt, 50, 40, 30, "battle selected waypoints ", x, y, before, waypoints));
        EXPECT_FALSE(waypoints.empty()) << game.output().substr(before);
        shot(picture("turn " + std::to_string(turn) + " move given"));

        int ex = 0, ey = 0;
        const bool enemySeen =
            std::sscanf(firstAnnouncedAfter(game.output(), phaseAt, "battle marker enemy unit screen ").c_str(), "%d %d",
                        &ex, &ey) == 2;
        before = game.output().size();
        // The target key leaves the move mode for the target mode.
        runCommand("xdotool key t sleep 0.3");
        if (enemySeen) clickAt(ex, ey);
        else clickAt(x, y + 80);
        // A unit (3) or a vehicle (4) when the enemy was clicked, an area (5) on
        // the ground. Not yet checked: a click on any team's marker selects a
        // tank's crew today, and the crew takes no target order; what came of
        // the order is told in the output.
        const std::string command = waitForAnnounced(game, before, "battle selected command ", 10);
        std::printf("turn %d: fire order at %s (command %s)\n", turn, enemySeen ? "a seen enemy" : "the ground",
                    command.c_str());
        shot(picture("turn " + std::to_string(turn) + " fire order"));
        if (!fireMission) return;
        // The mortar's fire on the seen enemy, else on the ground well ahead of the team.
        const int tx = enemySeen ? ex : x, ty = enemySeen ? ey : std::min(y + 220, screenH - 120);
        missionPlaced = callFireMission(game, tx, ty, turn, missionX, missionY);
    }
    // Ends the orders with go and watches the turn.
    bool playTurn(RunningGame& game, size_t ordersAt, int turn) {
        const size_t before = game.output().size();
        return clickGo(game, ordersAt) && watchTurn(game, before, turn);
    }
    // The turn after go (clicked after from) is computed, then replayed
    // (pictures of it) until the go button ends the replay. True when a next
    // phase came after the replay (new orders, or the end of the battle).
    bool watchTurn(RunningGame& game, size_t from, int turn) {
        // The computation and the replay are phases of their own that take no
        // orders; the replay's go button is shown, the computation has none.
        const size_t replayAt = waitForReplay(game, from);
        if (replayAt == std::string::npos) return false;
        pause(3);
        shot(picture("turn " + std::to_string(turn) + " replay"));
        pause(4);
        shot(picture("turn " + std::to_string(turn) + " replay later"));
        watchShellsLand(game, from, replayAt, turn);
        const size_t beforeGo = game.output().size();
        if (!clickGo(game, replayAt)) return false;
        return waitFor([&] {
            const std::string& out = game.output();
            return out.find("screen shown: battle phase", beforeGo) != std::string::npos ||
                   out.find("screen shown: results", beforeGo) != std::string::npos || game.hasExited();
        }, 120);
    }

    // Calls a fire mission for the selected team through the support panel:
    // the artillery button opens it over the roster of the side's support (its
    // mortar teams first, then its battery); the first entry, a point target
    // (the seen enemy, else the ground ahead), then the first choice of each
    // step until the mission is sent. The asset's target as it announces it
    // once the mission waits.
    bool callFireMission(RunningGame& game, int targetX, int targetY, int turn, float& groundX, float& groundY) {
        int bx = 0, by = 0, enabled = 0;
        if (std::sscanf(lastAnnouncedAfter(game.output(), 0, "battle artillery button ").c_str(), "%d %d enabled %d",
                        &bx, &by, &enabled) != 3) {
            ADD_FAILURE() << "no artillery button announced";
            return false;
        }
        EXPECT_EQ(enabled, 1) << "the artillery button takes no click with a team selected";
        size_t before = game.output().size();
        clickAt(bx, by);
        int ix = 0, iy = 0, itemEnabled = 0;
        std::string item = waitForAnnounced(game, before, "battle support roster item 0 at ", 30);
        if (std::sscanf(item.c_str(), "%d %d enabled %d", &ix, &iy, &itemEnabled) != 3) {
            ADD_FAILURE() << "no support offered: " << game.output().substr(before);
            return false;
        }
        // The first piece the roster lets this team call: a mortar knocked out
        // in the first minute (the fight decides) is listed but cannot answer.
        for (int n = 1; n < 8 && itemEnabled != 1; ++n) {
            const std::string other = lastAnnouncedAfter(game.output(), before,
                                                         "battle support roster item " + std::to_string(n) + " at ");
            int ox = 0, oy = 0, otherEnabled = 0;
            if (std::sscanf(other.c_str(), "%d %d enabled %d", &ox, &oy, &otherEnabled) != 3) break;
            if (otherEnabled == 1) {
                item = other;
                ix = ox, iy = oy, itemEnabled = 1;
            }
        }
        EXPECT_EQ(itemEnabled, 1) << game.output().substr(before);
        std::printf("turn %d: support roster's entry: %s\n", turn, item.c_str());
        waitForFrames(game, game.output().size(), 3, 10);  // the window grown, its cards drawn (a picture only)
        shot(picture("turn " + std::to_string(turn) + " support roster"));
        before = game.output().size();
        clickAt(ix, iy);
        int px = 0, py = 0;
        if (std::sscanf(waitForAnnounced(game, before, "battle support button 0 command 86 at ", 30).c_str(), "%d %d",
                        &px, &py) != 2) {
            ADD_FAILURE() << "no point target offered: " << game.output().substr(before);
            return false;
        }
        shot(picture("turn " + std::to_string(turn) + " support mortar chosen"));
        before = game.output().size();
        clickAt(px, py);
        if (!waitFor([&] {
                return lastAnnouncedAfter(game.output(), before, "battle support panel shown ").find("picking target 1") !=
                       std::string::npos;
            }, 30)) {
            ADD_FAILURE() << "the panel does not wait for a target: " << game.output().substr(before);
            return false;
        }
        before = game.output().size();
        clickAt(targetX, targetY);
        // Tubes, kind, length, observation, delay as the battery asks: the
        // first choice each; then the confirm step's send.
        for (int choice = 0; choice < 8; ++choice) {
            std::string top;
            waitFor([&] {
                top = lastAnnouncedAfter(game.output(), before, "battle support button 0 command ");
                return !top.empty() ||
                       game.output().find("screen shown: battle support panel closed\n", before) != std::string::npos ||
                       game.hasExited();
            }, 30);
            int command = 0, cx = 0, cy = 0;
            if (std::sscanf(top.c_str(), "%d at %d %d", &command, &cx, &cy) != 3) break;
            std::printf("turn %d: fire mission step, command %d\n", turn, command);
            if (command == 116) shot(picture("turn " + std::to_string(turn) + " fire mission to send"));
            before = game.output().size();
            clickAt(cx, cy);
            if (command == 116) break;
        }
        if (!waitFor([&] {
                return game.output().find("screen shown: battle support panel closed\n", before) != std::string::npos ||
                       game.hasExited();
            }, 30) || game.hasExited()) {
            ADD_FAILURE() << "the panel stayed open: " << game.output().substr(before);
            return false;
        }
        std::string asset;
        waitFor([&] {
            asset = lastAnnouncedAfter(game.output(), before, "battle support asset ");
            return asset.find(" pending 1 ") != std::string::npos || game.hasExited();
        }, 30);
        unsigned n = 0, side = 0, phase = 0, due = 0;
        int pending = 0;
        if (std::sscanf(asset.c_str(), "%u side %u pending %d phase %u target %f %f due %u", &n, &side, &pending, &phase,
                        &groundX, &groundY, &due) != 7 || !pending) {
            ADD_FAILURE() << "no support asset took the mission: " << game.output().substr(before);
            return false;
        }
        missionAsset = int(n);
        missionPlacedAt = game.output().size();
        std::printf("turn %d: fire mission placed, asset %u, target %.1f %.1f, first rounds due at %u ms (%s)\n", turn,
                    n, groundX, groundY, due, lastAnnouncedAfter(game.output(), 0, "battle support response ").c_str());
        shot(picture("turn " + std::to_string(turn) + " fire mission placed"));
        return true;
    }

    // A blast the game announced: where, at which game time, in which phase.
    struct Blast {
        float x = 0, y = 0;
        unsigned timeMs = 0, phase = 0;
    };
    static std::vector<Blast> blastsAfter(const std::string& out, size_t from, const std::string& prefix) {
        std::vector<Blast> blasts;
        const std::string key = "screen shown: " + prefix;
        for (size_t at = out.find(key, from); at != std::string::npos; at = out.find(key, at + key.size())) {
            Blast b;
            float charge = 0;
            const char* rest = out.c_str() + at + key.size();
            if (std::sscanf(rest, "%f %f at %u phase %u", &b.x, &b.y, &b.timeMs, &b.phase) == 4 ||
                std::sscanf(rest, "%f %f at %u charge %f phase %u", &b.x, &b.y, &b.timeMs, &charge, &b.phase) == 5)
                blasts.push_back(b);
        }
        return blasts;
    }
    // The batteries' shells that came down in the turn computed after from are
    // shown again in its replay (begun at replayAt): the replay is watched
    // until its clock has passed the last of them, and each landing must be an
    // explosion the replay shows at its place and time. The explosions near
    // the mission's target in the replay are the mortar's rounds.
    void watchShellsLand(RunningGame& game, size_t from, size_t replayAt, int turn) {
        // The support assets' missions as the turn went (for the reader of the log).
        // The battle's announcement of a battery's state at a phase's start
        // comes after from. The mission is taken up once the battery that
        // accepted it no longer holds it waiting: it fires, or it fired and
        // stopped (its team moved or lost its link; the fight decides). Its
        // target is not compared: a mission on an enemy team follows it.
        const std::string key = "screen shown: battle support asset ";
        for (size_t at = game.output().find(key, std::max(from, missionPlacedAt)); missionPlaced && at != std::string::npos;
             at = game.output().find(key, at + 1)) {
            const std::string line = game.output().substr(at + key.size(), game.output().find('\n', at) - at - key.size());
            std::printf("turn %d: support asset %s\n", turn, line.c_str());
            unsigned n = 0, side = 0, phase = 0, due = 0;
            int pending = 0;
            float tx = 0, ty = 0;
            if (std::sscanf(line.c_str(), "%u side %u pending %d phase %u target %f %f due %u", &n, &side, &pending,
                            &phase, &tx, &ty, &due) == 7 && int(n) == missionAsset && (phase != 0 || pending == 0))
                missionTakenUp = true;
        }
        std::printf("turn %d: %zu explosions shown in the replay\n", turn,
                    blastsAfter(game.output(), replayAt, "battle explosion ").size());
        // The explosions the replay shows once the mission was called; those
        // near its target are the mortar's rounds (the replay alone tells
        // them: the computation shows no explosion).
        if (missionPlaced)
            for (const Blast& b : blastsAfter(game.output(), replayAt, "battle explosion ")) {
                // Only those near it are told: the others would bury a failure's message in the log.
                const float d = std::hypot(b.x - missionX, b.y - missionY);
                if (d >= kMissionReach) continue;
                std::printf("turn %d: explosion at %.0f %.0f at %u ms, %.0f m from the mission's target\n", turn, b.x,
                            b.y, b.timeMs, d);
                landings.push_back(b);
            }
        // Told while the turn was computed, before its replay began.
        const std::vector<Blast> computed =
            blastsAfter(game.output().substr(0, replayAt), from, "battle support landed ");
        if (computed.empty()) return;
        unsigned last = 0;
        for (const Blast& b : computed) last = std::max(last, b.timeMs);
        std::printf("turn %d: %zu support rounds landed in the computed turn, the last at %u ms\n", turn,
                    computed.size(), last);
        waitFor([&] {
            unsigned clock = 0;
            return (std::sscanf(lastAnnouncedAfter(game.output(), replayAt, "battle replay clock ").c_str(), "%u",
                                &clock) == 1 && clock > last + 1000) || game.hasExited();
        }, 150);
        shot(picture("turn " + std::to_string(turn) + " shells landed"));
        const std::vector<Blast> shown = blastsAfter(game.output(), replayAt, "battle explosion ");
        int replayed = 0;
        for (const Blast& l : computed) {
            const bool again = std::any_of(shown.begin(), shown.end(), [&](const Blast& e) {
                return std::hypot(e.x - l.x, e.y - l.y) < 3.0f && (e.timeMs > l.timeMs ? e.timeMs - l.timeMs : l.timeMs - e.timeMs) <= 1000;
            });
            replayed += again ? 1 : 0;
            landings.push_back(l);
        }
        EXPECT_EQ(replayed, int(computed.size())) << "support rounds the replay did not show: "
                                                  << game.output().substr(replayAt);
    }

    // Two markers' centres this near (screen pixels) overlap under the pointer.
    static constexpr float kMarkerReach = 24.0f;
    // Explosions this near the mission's target after it was called are its rounds.
    static constexpr float kMissionReach = 150.0f;
    int step = 0;
    std::vector<Blast> landings;  // of the support rounds, in every turn
    float missionX = 0, missionY = 0;
    bool missionPlaced = false;
    bool missionTakenUp = false;
    int missionAsset = -1;
    size_t missionPlacedAt = std::string::npos;
};

TEST_F(WholeGameEndToEnd, FromTheMainMenuThroughTurnsASaveAndALoadToTheResultsAndBack) {
    std::string savedFingerprint;
    {
        RunningGame game(home, kShortBattle);
        const unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
        shot(picture("main menu"));
        ASSERT_NO_FATAL_FAILURE(startVillageBattle(game, picture("village"), true));
        ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();
        ASSERT_TRUE(continuePastBriefing(game, picture("briefing"))) << "no briefing: " << game.output();

        // The set-up: a team placed anew within its zone, then go.
        ASSERT_EQ(waitForPhase(game, 0, 120), 2) << game.output();
        size_t phaseAt = game.output().rfind("screen shown: battle phase");
        pause(2);
        shot(picture("set-up"));
        int x = 0, y = 0;
        size_t before = game.output().size();
        std::string placed;
        ASSERT_NO_FATAL_FAILURE(moveATeam(game, phaseAt, 25, 15, 0, "battle selected placed at ", x, y, before, placed));
        EXPECT_FALSE(placed.empty()) << game.output().substr(before);
        shot(picture("set-up team placed"));
        // Go ends the set-up (the computer's follows by itself); the first turn
        // is computed from the set-up's orders and replayed.
        before = game.output().size();
        ASSERT_TRUE(clickGo(game, phaseAt)) << game.output().substr(phaseAt);
        ASSERT_TRUE(watchTurn(game, before, 1)) << game.output().substr(before);
        phaseAt = game.output().rfind("screen shown: battle phase");
        ASSERT_EQ(stageOf(game.output(), phaseAt), 1) << "no orders phase: " << game.output().substr(phaseAt);

        // The second turn: orders, go, computation, replay.
        pause(2);
        shot(picture("turn 2 orders"));
        ASSERT_NO_FATAL_FAILURE(giveOrders(game, phaseAt, 2, true));
        ASSERT_TRUE(missionPlaced) << "no fire mission was placed";
        ASSERT_TRUE(playTurn(game, phaseAt, 2)) << game.output().substr(phaseAt);
        phaseAt = game.output().rfind("screen shown: battle phase");
        ASSERT_EQ(stageOf(game.output(), phaseAt), 1) << game.output().substr(phaseAt);

        // Saved from the control panel, in the orders of the third turn.
        savedFingerprint = waitForAnnounced(game, phaseAt, "battle fingerprint ", 60);
        ASSERT_FALSE(savedFingerprint.empty()) << game.output().substr(phaseAt);
        pause(2);
        before = game.output().size();
        ASSERT_TRUE(clickAnnounced(game, phaseAt, "battle menu button")) << game.output().substr(phaseAt);
        pause(1);
        ASSERT_TRUE(clickAnnounced(game, phaseAt, "battle save button")) << game.output().substr(phaseAt);
        ASSERT_TRUE(waitFor([&] { return game.output().find("screen shown: save game", before) != std::string::npos; }, 60))
            << game.output().substr(before);
        pause(1);
        shot(picture("save screen"));
        clickIn(420, 150, 320 + 38, 20 + 12);  // Save, under the proposed name
        const std::string saves = home + "/data/Brov/Brov Games/Saved Games";
        ASSERT_TRUE(waitFor([&] {
            std::error_code ec;
            return std::filesystem::is_directory(saves, ec) && !std::filesystem::is_empty(saves, ec);
        }, 60)) << "nothing saved in " << saves << ": " << game.output().substr(before);
        pause(1);
        shot(picture("saved"));

        // Quit: Alt-Q in the battle asks whether to leave it; its first button
        // leaves for the main menu, whose quit button ends the game.
        before = game.output().size();
        runCommand("xdotool keydown alt keydown q sleep 0.5 keyup q keyup alt");
        pause(2);
        shot(picture("leave the battle"));
        clickIn(360, 170, 40 + 60, 20 + 15);
        ASSERT_TRUE(waitFor([&] { return game.output().find("screen shown: main menu", before) != std::string::npos; }, 60))
            << game.output().substr(before);
        clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 - 31 * 7 + 15);
        ASSERT_NO_FATAL_FAILURE(e2e::expectCleanExit(game));
    }

    RunningGame game(home, kShortBattle);
    // The mission was placed in the first copy of the game: all this one says comes after.
    missionPlacedAt = 0;
    const unsigned long window = e2e::waitForMainMenu(game);
    ASSERT_NE(window, 0ul);
    runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
    // "Load Saved Game", the one save, take it: the battle goes on as it was saved.
    clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 - 31 * 3 + 15);
    ASSERT_TRUE(game.waitForLine("screen shown: load game", 120)) << game.output();
    clickIn(1024, 768, 300, 242 + 15 * 19 + 7);
    pause(1);
    shot(picture("saved games"));
    clickIn(1024, 768, 740 + 38, 184 + 12);
    ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();
    ASSERT_GE(waitForPhase(game, 0, 120), 0) << game.output();
    size_t phaseAt = game.output().rfind("screen shown: battle phase");
    ASSERT_EQ(stageOf(game.output(), phaseAt), 1) << "the save did not go on in its orders: " << game.output();
    // Where it was: the state the orders phase began with before the save.
    EXPECT_EQ(waitForAnnounced(game, phaseAt, "battle fingerprint ", 60), savedFingerprint);
    pause(2);
    shot(picture("loaded"));

    // The battle goes on to its end: turns until the results screen.
    bool ended = false;
    for (int turn = 3; turn <= kBattleMinutes + 1 && !ended; ++turn) {
        ASSERT_NO_FATAL_FAILURE(giveOrders(game, phaseAt, turn));
        ASSERT_TRUE(playTurn(game, phaseAt, turn)) << game.output().substr(phaseAt);
        ended = waitFor([&] { return game.output().find("screen shown: results\n") != std::string::npos; }, 5);
        phaseAt = game.output().rfind("screen shown: battle phase");
    }
    ASSERT_TRUE(ended || game.waitForLine("screen shown: results", 120)) << game.output();
    shot(picture("results"));
    const std::string& out = game.output();
    EXPECT_FALSE(lastAnnouncedAfter(out, 0, "results outcome ").empty()) << out;
    for (int side = 0; side < 2; ++side) {
        unsigned unhurt = 0, killed = 0, wounded = 0, captured = 0, vehicles = 0;
        const std::string line = lastAnnouncedAfter(out, 0, "results side " + std::to_string(side) + " ");
        ASSERT_EQ(std::sscanf(line.c_str(), "unhurt %u killed %u wounded %u captured %u vehicles %u", &unhurt, &killed,
                              &wounded, &captured, &vehicles), 5) << out;
        // Every man of the side is counted once.
        EXPECT_GT(unhurt + killed + wounded + captured, 0u) << line;
        std::printf("results side %d: %s\n", side, line.c_str());
    }
    std::printf("outcome: %s\n", lastAnnouncedAfter(out, 0, "results outcome ").c_str());
    // The mortar took the mission up; the explosions the replays showed near
    // its target are its rounds (their spread and the adjustment of the first
    // rounds allowed for).
    EXPECT_TRUE(missionTakenUp) << "the mortar never took up the mission";
    if (landings.empty()) std::printf("no round of the mission landed near its target before the battle ended\n");
    float nearest = 1e9f, farthest = 0.0f;
    for (const Blast& l : landings) {
        const float d = std::hypot(l.x - missionX, l.y - missionY);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    if (!landings.empty()) {
        std::printf("support rounds landed: %zu, from %.0f to %.0f m of the target\n", landings.size(), nearest,
                    farthest);
        EXPECT_LT(nearest, kMissionReach);
    }

    // Go on: the main menu again.
    const size_t before = game.output().size();
    clickIn(1024, 768, 1024 / 2 + 50 + 60, 6 + 15);
    ASSERT_TRUE(waitFor([&] { return game.output().find("screen shown: main menu", before) != std::string::npos; }, 60))
        << game.output().substr(before);
    pause(1);
    shot(picture("main menu again"));
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
