// The real game driven with xdotool through a turn of the village battle in
// turns: in the orders phase a machine-gun team (on a side without one, a
// rifle squad, which has a gunner of its own) is selected with the
// next-unit key and ordered with the target key to fire at the nearest enemy
// it sees, and its target line is drawn; then a rifle squad is selected, Space over the ground
// opens the command popup, "Move" is chosen and a ground click gives the
// waypoint, and its path is drawn to that point. The go button ends the
// phase; the turn is computed and replayed: the team walks toward the end of
// its path in the replay, and the firing unit has fired by the next orders
// (or by the ones after, should its target have hidden the whole minute). Runs as a test of its own (it plays a whole turn); pictures of
// each step go to the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battle_driver.h"

namespace {

using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

// An own team as the phase announced after from told it: its number, place,
// rounds, whether it takes orders and its contact class.
struct TeamLine {
    int team = -1, orders = 0;
    float x = 0, y = 0;
    long long rounds = 0;
    std::string contactClass;
};

std::vector<TeamLine> teamLines(const std::string& out, size_t from) {
    std::vector<TeamLine> found;
    const std::string key = "screen shown: battle team ";
    const size_t phaseEnd = out.find("screen shown: battle phase", from + 1);
    for (size_t at = out.find(key, from); at != std::string::npos && at < phaseEnd;
         at = out.find(key, at + key.size())) {
        TeamLine t;
        int used = 0;
        if (std::sscanf(out.c_str() + at + key.size(), "%d at %f %f rounds %lld orders %d class %n", &t.team, &t.x, &t.y,
                        &t.rounds, &t.orders, &used) != 5 || !used)
            continue;
        const size_t begin = at + key.size() + size_t(used), end = out.find('\n', begin);
        if (end == std::string::npos) break;
        t.contactClass = out.substr(begin, end - begin);
        found.push_back(t);
    }
    return found;
}

// A seen enemy's marker as announced after from: where it is on the screen
// and on the map; the latest place on the screen of each enemy.
struct EnemyMarker {
    int sx = 0, sy = 0;
    float x = 0, y = 0;
};

std::vector<EnemyMarker> enemyMarkers(const std::string& out, size_t from) {
    std::vector<EnemyMarker> found;
    const std::string key = "screen shown: battle marker enemy unit screen ";
    for (size_t at = out.find(key, from); at != std::string::npos; at = out.find(key, at + key.size())) {
        EnemyMarker m;
        if (std::sscanf(out.c_str() + at + key.size(), "%d %d at %f %f", &m.sx, &m.sy, &m.x, &m.y) != 4) continue;
        auto same = [&](const EnemyMarker& e) { return e.x == m.x && e.y == m.y; };
        if (auto it = std::find_if(found.begin(), found.end(), same); it != found.end()) *it = m;
        else found.push_back(m);
    }
    return found;
}

const TeamLine* teamOf(const std::vector<TeamLine>& teams, int team) {
    for (const TeamLine& t : teams)
        if (t.team == team) return &t;
    return nullptr;
}

// The game numbers squads from 100 past its teams.
constexpr int kFirstSquadNumber = 100;

bool isMachineGunClass(const std::string& c) { return c == "mg" || c == "light_machinegun"; }

class BattleTurnEndToEnd : public e2e::BattleDriverTest {
protected:
    BattleTurnEndToEnd() : BattleDriverTest("brov-turn-e2e") {}

    // Selects the team with the next-unit key (the view goes to it); where
    // its marker is then. False when a round of the units never picks it.
    bool cycleTo(RunningGame& game, int team, int& x, int& y) {
        for (int press = 0; press < 60; ++press) {
            const size_t at = game.output().size();
            runCommand("xdotool key equal sleep 0.2");
            waitFor([&] { return !lastAnnouncedAfter(game.output(), at, "battle picked team ").empty() || game.hasExited(); },
                    10);
            if (lastAnnouncedAfter(game.output(), at, "battle picked team ") != std::to_string(team)) continue;
            const std::string key = "battle marker team " + std::to_string(team) + " screen ";
            if (std::sscanf(waitForAnnounced(game, at, key, 10).c_str(), "%d %d", &x, &y) != 2) return false;
            return true;
        }
        return false;
    }
};

TEST_F(BattleTurnEndToEnd, DISABLED_AMoveFromThePopupIsWalkedInTheReplayAndAFireOrderAtASeenEnemyIsCarriedOut) {
    RunningGame game(home);
    size_t ordersAt = std::string::npos;
    ASSERT_NO_FATAL_FAILURE(startVillageInTurnsToOrders(game, "battle turn", ordersAt));
    const std::vector<TeamLine> teams = teamLines(game.output(), ordersAt);
    std::string listed;
    for (const TeamLine& t : teams)
        listed += std::to_string(t.team) + " " + t.contactClass + (t.orders ? "" : " (no orders)") + "; ";
    std::printf("own teams: %s\n", listed.c_str());

    // A machine-gun team or squad fires at an enemy it sees: the target key, a click
    // on the enemy's marker, and its target line is drawn.
    // A side without a machine-gun team of its own (the village's first side
    // has its gunners in the rifle squads) fires with a rifle squad instead.
    const TeamLine* gunners = nullptr;
    for (const TeamLine& t : teams)
        if (t.orders && isMachineGunClass(t.contactClass)) gunners = gunners ? gunners : &t;
    for (const TeamLine& t : teams)
        if (t.orders && t.team >= kFirstSquadNumber && t.contactClass == "infantry") gunners = gunners ? gunners : &t;
    ASSERT_NE(gunners, nullptr) << "no machine-gun team or rifle squad takes orders: " << listed;
    std::printf("fire order for %d (%s)\n", gunners->team, gunners->contactClass.c_str());
    int x = 0, y = 0;
    const size_t selectedAt = game.output().size();
    ASSERT_TRUE(cycleTo(game, gunners->team, x, y)) << game.output().substr(ordersAt);
    waitFor([] { return false; }, 1);
    // The nearest enemy seen, where its marker is once the view went to the
    // gunners: a far one may be beyond what their rifles are fired at.
    const std::vector<EnemyMarker> enemies = enemyMarkers(game.output(), selectedAt);
    ASSERT_FALSE(enemies.empty()) << "no enemy seen: " << game.output().substr(ordersAt);
    auto distance = [&](const EnemyMarker& e) { return std::hypot(e.x - gunners->x, e.y - gunners->y); };
    const EnemyMarker& enemy = *std::min_element(enemies.begin(), enemies.end(), [&](const auto& a, const auto& b) {
        return distance(a) < distance(b);
    });
    const int ex = enemy.sx, ey = enemy.sy;
    std::printf("%zu enemies seen; the nearest at %.1f %.1f, %.1f m from the firing unit at %.1f %.1f\n",
                enemies.size(), double(enemy.x), double(enemy.y), double(distance(enemy)), double(gunners->x),
                double(gunners->y));
    size_t at = game.output().size();
    runCommand("xdotool key t sleep 0.3");
    clickAt(ex, ey);
    EXPECT_EQ(waitForAnnounced(game, at, "battle selected command ", 30), "3") << game.output().substr(selectedAt);
    waitFor([] { return false; }, 1);
    int legs = -1, lines = -1;
    float px = 0, py = 0;
    ASSERT_EQ(std::sscanf(lastAnnouncedAfter(game.output(), at, "battle overlay path legs ").c_str(),
                          "%d ends at %f %f lines %d", &legs, &px, &py, &lines), 4)
        << game.output().substr(at);
    EXPECT_GE(lines, 1) << "no target line drawn";
    shot("battle turn 10 target line");

    // A rifle squad: Space over the ground, the movement group, "Move", a
    // ground click; its path is drawn from where it stands to that point.
    const TeamLine* riflemen = nullptr;
    for (const TeamLine& t : teams)
        if (t.orders && t.team != gunners->team && t.team >= kFirstSquadNumber && t.contactClass == "infantry")
            riflemen = riflemen ? riflemen : &t;
    ASSERT_NE(riflemen, nullptr) << "no rifle team takes orders: " << listed;
    ASSERT_TRUE(cycleTo(game, riflemen->team, x, y)) << game.output().substr(ordersAt);
    const int gx = x + 60, gy = y + 50;
    at = game.output().size();
    pointAt(gx, gy);
    runCommand("xdotool key space sleep 0.3");
    ASSERT_FALSE(waitForAnnounced(game, at, "battle popup group 0 ", 30).empty()) << game.output().substr(at);
    int bx = 0, by = 0;
    ASSERT_TRUE(popupButton(game.output(), at, "group", 0, bx, by));
    at = game.output().size();
    pointAt(bx + 5, by);
    pointAt(bx, by);
    ASSERT_FALSE(waitForAnnounced(game, at, "battle popup command 1 ", 30).empty()) << game.output().substr(at);
    ASSERT_TRUE(popupButton(game.output(), at, "command", 1, bx, by));
    at = game.output().size();
    clickAt(bx, by);
    waitFor([&] { return lastAnnouncedAfter(game.output(), at, "battle popup ") == "closed" || game.hasExited(); },
            30);
    at = game.output().size();
    clickAt(gx, gy);
    ASSERT_EQ(waitForAnnounced(game, at, "battle selected waypoints ", 30), "1") << game.output().substr(at);
    float sx = 0, sy = 0;
    ASSERT_EQ(std::sscanf(lastAnnouncedAfter(game.output(), at, "battle selected at ").c_str(), "%f %f", &sx, &sy), 2);
    waitFor([&] { return !lastAnnouncedAfter(game.output(), at, "battle overlay path legs 1 ").empty(); }, 10);
    ASSERT_EQ(std::sscanf(lastAnnouncedAfter(game.output(), at, "battle overlay path legs ").c_str(),
                          "%d ends at %f %f lines %d", &legs, &px, &py, &lines), 4)
        << game.output().substr(at);
    EXPECT_EQ(legs, 1) << "one leg, from the team to its waypoint";
    const float pathLength = std::hypot(px - sx, py - sy);
    EXPECT_GT(pathLength, 10.0f) << "the path reaches the point clicked beside the team";
    std::printf("team %d at %.1f %.1f, path to %.1f %.1f (%.1f m)\n", riflemen->team, double(sx), double(sy),
                double(px), double(py), double(pathLength));
    waitFor([] { return false; }, 1);
    shot("battle turn 11 path drawn");

    // Go: the turn is computed, then replayed; the team walks its path in the
    // replay.
    const size_t beforeGo = game.output().size();
    ASSERT_TRUE(clickGo(game, ordersAt));
    const size_t replayAt = waitForReplay(game, beforeGo);
    ASSERT_NE(replayAt, std::string::npos) << game.output().substr(beforeGo);
    waitFor([] { return false; }, 4);
    shot("battle turn 12 replay");
    // The replay runs its minute; the team is told as it walks.
    waitFor([&] {
        float mx = 0, my = 0;
        const std::string moved = lastAnnouncedAfter(game.output(), replayAt, "battle selected moved to ");
        return (std::sscanf(moved.c_str(), "%f %f", &mx, &my) == 2 && std::hypot(px - mx, py - my) < 5.0f) ||
               game.hasExited();
    }, 120);
    shot("battle turn 13 replay later");
    float mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(lastAnnouncedAfter(game.output(), replayAt, "battle selected moved to ").c_str(), "%f %f",
                          &mx, &my), 2)
        << "the team did not move in the replay: " << game.output().substr(replayAt);
    std::printf("in the replay the squad walked to %.1f %.1f, %.1f m short of its path's end\n", double(mx),
                double(my), double(std::hypot(px - mx, py - my)));
    EXPECT_LT(std::hypot(px - mx, py - my), 0.5f * pathLength)
        << "the team walked toward the end of its path: " << game.output().substr(replayAt);

    // The next orders: the firing unit holds fewer rounds than it had. The
    // enemy seen at the order may go to ground or behind cover for a whole
    // minute (the battle differs from run to run), so the order, which has no
    // time limit, stands for one more turn before the test gives up on it.
    const long long before = gunners->rounds;
    long long after = before;
    size_t replayed = replayAt;
    for (int minute = 1; minute <= 2 && after >= before; ++minute) {
        if (minute == 2) {
            const size_t goAt = game.output().size();
            ASSERT_TRUE(clickGo(game, game.output().rfind("screen shown: battle phase")));
            replayed = waitForReplay(game, goAt);
            ASSERT_NE(replayed, std::string::npos) << game.output().substr(goAt);
        }
        const size_t beforeReplayGo = game.output().size();
        ASSERT_TRUE(clickGo(game, replayed));
        ASSERT_EQ(waitForPhase(game, beforeReplayGo, 120), 1) << game.output().substr(beforeReplayGo);
        const size_t nextOrdersAt = game.output().rfind("screen shown: battle phase");
        // The phase's team lines follow its announcement.
        std::vector<TeamLine> nextTeams;
        waitFor([&] {
            nextTeams = teamLines(game.output(), nextOrdersAt);
            return teamOf(nextTeams, gunners->team) != nullptr || game.hasExited();
        }, 60);
        const TeamLine* then = teamOf(nextTeams, gunners->team);
        ASSERT_NE(then, nullptr) << game.output().substr(nextOrdersAt);
        after = then->rounds;
        std::printf("firing unit %d: %lld rounds, after minute %d %lld\n", gunners->team, before, minute, after);
    }
    EXPECT_LT(after, before) << "the firing unit fired at its target";
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
