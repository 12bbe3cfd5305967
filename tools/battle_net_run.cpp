// battle_net_run: one copy of a two-player network game, with no one at the
// controls. Two of them, one hosting and one joining over loopback, play a
// scenario for a few one-minute turns of continuous network play:
//
//   battle_net_run --host PORT [--scenario "village farmland"] [--turns 3] OUTPUT...
//   battle_net_run --join PORT [--together] OUTPUT...
//   OUTPUT: --fingerprints FILE --results FILE [--data DIR]
//   battle_net_run --compare HOST_SOLDIERS JOIN_SOLDIERS
//   battle_net_run --compare-fingerprints HOST_FILE JOIN_FILE
//
// Each copy writes its turns' fingerprints to FILE and where each soldier
// stands at each pause to FILE.soldiers; --compare compares two such files,
// --compare-fingerprints two fingerprint files, part by part: a part known to
// differ between host and client (knownFingerprintDifferences) is reported as
// known, any other that differs fails.
//
// PORT 0 lets the host take a free port; it then writes "port N" as the first
// line of its standard output, and a joining copy given "-" reads that line
// from its standard input, so the two can be started as one pipe.
//
// The host loads the scenario and hands it to the joining copy with the
// game's set-up message; both end their deployment, exchange their states and
// go into the network battle, where the host computes and the joining copy
// plays the host's journal batches. At each minute the host asks for the pause
// and the joining copy agrees; both then write the battle's fingerprint, and
// step whole frames of the pause in which nothing may move. In the
// first pause each side orders its teams forward (the joining copy's orders
// travel to the host), each writes what its orders left, and the joining copy
// and then the host end the pause. After the last turn the joining copy agrees
// to end the battle, then the host; the host sends the results and both write
// them. The exit status is 0 when the game went through, 1 when it did not,
// 2 for a bad command line.
//
// The game clock moves only by the frames the copy steps (50 ms each), so the
// battle sees the same times whatever the machine's speed. Each turn's
// fingerprint line tells the game time of the pause, which must be the same on
// both: the host holds its clock from its question to the answer, and the
// joining copy stops where the host's clock stands.
#include <SDL.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battle/end/casualty_counts.h"
#include "battle/phase_table.h"
#include "battle/turns/state_fingerprint.h"
#include "core/io/stream.h"
#include "core/time/clock.h"
#include "engine/effects/particles.h"
#include "engine/render/graphics_caps.h"
#include "journal/event_journal.h"
#include "units/unit_environment.h"
#include "net/socket.h"
#include "scenario/game_files.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "support/gl_test_context.h"
#include "units/id_registry.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr uint64_t kFrameUs = 50'000;
// Frames each copy steps in a pause to see that nothing of the battle moves.
constexpr int kPausedFrames = 40;
// The order kind of a plain move, as the teams' own routes give it.
constexpr uint32_t kMoveOrderKind = 3;
// Ceilings on the wall-clock time the copy waits for its peer or for a stage
// of the game; a broken game ends with a failure rather than hanging.
constexpr uint32_t kConnectCeilingMs = 60'000;
constexpr uint32_t kStageCeilingMs = 240'000;

uint64_t runClockUs = 1'000'000;
uint64_t runClock() { return runClockUs; }

uint32_t wallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1'000'000u);
}

struct Options {
    bool host = false;
    std::string port;  // a number, or "-" to read it from standard input
    std::string scenario = "village farmland";
    int turns = 3;
    std::string dataFolder;
    std::string fingerprintsFile;
    std::string resultsFile;
    bool together = false;  // the joining copy ends its set-up without waiting for the host's
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "--host" || a == "--join") && hasValue) {
            o.host = a == "--host";
            o.port = argv[++i];
        } else if (a == "--scenario" && hasValue) {
            o.scenario = argv[++i];
        } else if (a == "--turns" && hasValue) {
            o.turns = std::atoi(argv[++i]);
        } else if (a == "--data" && hasValue) {
            o.dataFolder = argv[++i];
        } else if (a == "--fingerprints" && hasValue) {
            o.fingerprintsFile = argv[++i];
        } else if (a == "--results" && hasValue) {
            o.resultsFile = argv[++i];
        } else if (a == "--together") {
            o.together = true;
        } else {
            return false;
        }
    }
    if (o.dataFolder.empty()) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) o.dataFolder = self.parent_path().parent_path().string();
    }
    return !o.port.empty() && o.turns > 0 && o.turns <= 20 && !o.fingerprintsFile.empty() &&
           !o.resultsFile.empty() && !o.dataFolder.empty();
}

const char* roleName = "?";

void say(const char* format, const std::string& text = std::string()) {
    std::fprintf(stderr, "%s: ", roleName);
    std::fprintf(stderr, format, text.c_str());
    std::fprintf(stderr, "\n");
}

// One frame of the game, its clock moved on by the frame (or held).
void stepFrame(bool holdClock = false) {
    if (!holdClock) runClockUs += kFrameUs;
    frameStep();
}

// Steps frames until the condition holds; false when the game ends or the
// wall-clock ceiling passes first.
bool stepUntil(const char* what, const std::function<bool()>& condition, bool holdClock = false) {
    const uint32_t start = wallMs();
    while (!condition()) {
        if (wallMs() - start > kStageCeilingMs) {
            say("gave up waiting for %s", what);
            return false;
        }
        if (!gameApp->session.hasConnection() && std::strcmp(what, "the connection") != 0) {
            say("the connection was lost while waiting for %s", what);
            say("notice: %s", gameApp->session.networkNotice);
            return false;
        }
        stepFrame(holdClock);
        // A copy yields to its peer rather than spinning; at most a thousand
        // frames a second, so its messages never look like a flood.
        usleep(1000);
    }
    return true;
}

// The host's part of a frame while it waits for an answer: the messages only,
// so the battle neither moves nor asks again.
void receiveOnly() {
    coreSystem->socketSet.flush();
    gameApp->session.processNetMessages();
    coreSystem->socketSet.flush();
    usleep(1000);
}

Battle* battle() { return battleInstance; }

// The teams of a side, in list order.
std::vector<Team*> teamsOf(uint32_t side) {
    std::vector<Team*> out;
    if (!battle()) return out;
    for (Team* t : battle()->primaryTeams)
        if (t && t->tag.side == side && !t->parentSquad) out.push_back(t);
    return out;
}

Vec3 centreOfSide(uint32_t side) {
    Vec3 sum(0.0f, 0.0f, 0.0f);
    uint32_t n = 0;
    for (Soldier* s : battle()->primarySoldiers)
        if (s->tag.side == side) {
            sum = sum + s->WorldObject::position;
            ++n;
        }
    return n ? Vec3(sum.x / float(n), sum.y / float(n), sum.z / float(n)) : sum;
}

// Each team of the side is ordered a third of the way towards the enemy's
// centre; on the joining copy every order also travels to the host.
uint32_t orderTeamsForward(uint32_t side) {
    const Vec3 own = centreOfSide(side), enemy = centreOfSide(1u - side);
    uint32_t ordered = 0;
    for (Team* t : teamsOf(side)) {
        Soldier* lead = t->leaderSoldier();
        if (!lead) continue;
        const Vec3 from = lead->WorldObject::position;
        const Vec3 to(from.x + (enemy.x - own.x) / 3.0f, from.y + (enemy.y - own.y) / 3.0f, from.z);
        Waypoint w = Waypoint::toCell(kMoveOrderKind, unitEnv().cellAt(to.x, to.y));
        w.removable = 1;
        t->appendWaypoint(w);
        ++ordered;
    }
    return ordered;
}

// What a side's orders left: each team's waypoints and their destinations.
std::string describeOrders(uint32_t side) {
    std::string out;
    for (Team* t : teamsOf(side)) {
        out += "team " + std::to_string(idToWire(t->id)) + ":";
        for (const Waypoint& w : t->waypoints) out += " " + std::to_string(w.kind) + "@" + std::to_string(w.cell);
        out += "\n";
    }
    return out;
}

std::string describeCasualties() {
    CasualtyCounts sides[2];
    battle()->countCasualties(sides, true);
    std::string out;
    for (uint32_t s = 0; s < 2; ++s) {
        const CasualtyCounts& c = sides[s];
        char line[160];
        std::snprintf(line, sizeof line, "side %u: killed %u, badly wounded %u, routed %u, vehicles %u/%u/%u, unhurt %u\n",
                      s, c.killed, c.badlyWounded, c.routedOrSurrendered, c.vehiclesClass2, c.vehiclesClass3,
                      c.vehiclesClass4, c.unhurt);
        out += line;
    }
    MemoryStream block(4096);
    battle()->writeResults(block);
    out += "results block: " + std::to_string(block.size()) + " bytes,";
    char hex[4];
    for (uint32_t i = 0; i < block.size(); ++i) {
        std::snprintf(hex, sizeof hex, " %02x", block.data()[i]);
        out += hex;
    }
    return out + "\n";
}

bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

// The whole file, at most a few MiB (a runner's own output).
bool readText(const std::string& path, std::string& text) {
    constexpr uintmax_t kMostBytes = uintmax_t(8) << 20;
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error || bytes > kMostBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// ---- Connecting ----

bool hostConnect(const Options& o) {
    uint32_t loopback = 0;
    parseIpv4Address("127.0.0.1", &loopback);
    std::vector<std::string> addresses;
    uint32_t port = 0;
    auto* listener = new TcpListener(&addresses, std::atoi(o.port.c_str()), &port, loopback);
    if (!listener->isListening()) {
        say("cannot listen on port %s", o.port);
        return false;
    }
    std::printf("port %u\n", port);
    std::fflush(stdout);
    TcpConnection* peer = nullptr;
    const uint32_t start = wallMs();
    while (!(peer = listener->accept())) {
        if (wallMs() - start > kConnectCeilingMs) {
            say("nobody joined%s", "");
            releaseListener(listener);
            return false;
        }
        usleep(2000);
    }
    releaseListener(listener);
    gameApp->session.peerAccepted(peer);
    return gameApp->session.hostConnection != nullptr;
}

bool joinConnect(const Options& o) {
    std::string portText = o.port;
    if (portText == "-") {
        std::string line;
        if (!std::getline(std::cin, line) || line.rfind("port ", 0) != 0) {
            say("no port came on standard input%s", "");
            return false;
        }
        portText = line.substr(5);
    }
    const int port = std::atoi(portText.c_str());
    if (port <= 0 || port > 65535) return false;
    uint32_t loopback = 0;
    parseIpv4Address("127.0.0.1", &loopback);
    bool failed = false;
    auto* connection = new TcpConnection(loopback, port, &failed);
    const uint32_t start = wallMs();
    while (!connection->connect()) {
        if (failed || wallMs() - start > kConnectCeilingMs) {
            say("could not connect to port %s", portText);
            releaseConnection(connection);
            return false;
        }
        usleep(2000);
    }
    gameApp->session.connectedToHost(connection);
    return true;
}

// ---- The game ----

struct Play {
    const Options& o;
    std::string fingerprints;
    std::string soldierDetail;
    std::string smokeDetail;
    std::string damageDetail;
    std::string teamDetail;
    std::string ammunitionDetail;
    std::string vehicleDetail;  // vehicles, hatches, seats and crew-served pieces
    std::string results;
    uint32_t side() const { return gameApp->files.localSide & 1u; }
    bool hosting() const { return o.host; }
    uint32_t peer() const { return 1u - side(); }

    bool startBattle() {
        if (hosting()) {
            // Started as the host's "load scenario" starts it; the loader hands
            // the game to the joining copy.
            gameApp->session.startCommand = 325;
            gameApp->session.startState = 5;
        }
        if (!stepUntil("the battle", [] { return battle() && battle()->phaseRow().kind == 1; })) return false;
        say("in the deployment, row %s", std::to_string(battle()->phase));
        // The joining copy ends its set-up once the host's state has come (the
        // host's row 40 sends it as it ends, moving the joining copy to row 47),
        // as two players at their own pace mostly do; with --together both end
        // at once and either may be first.
        if (!hosting() && !o.together &&
            !stepUntil("the host's end of its set-up", [] { return battle() && battle()->phase == 47; }))
            return false;
        // This side ends its deployment; the states cross and both go into the battle.
        battle()->endPhase(false);
        const uint32_t battleRow = hosting() ? 49 : 50;
        if (!stepUntil("the network battle", [&] { return battle() && battle()->phase == battleRow; })) return false;
        say("in the network battle, row %s", std::to_string(battle()->phase));
        return true;
    }

    // The pause at the end of a minute: the host asks, the joining copy agrees.
    bool reachPause(int turn) {
        Battle* b = battle();
        if (hosting()) {
            if (!stepUntil("the minute's end", [&] { return b->handshakeState[0] == 3 && b->handshakeState[1] == 3; }))
                return false;
            // The battle holds its clock from its question on; until the
            // answer is in only the messages are taken, so that nothing the
            // battle does in the frames of the wait (its teams think with the
            // clock standing) comes after the joining copy took its fingerprint.
            const uint32_t start = wallMs();
            while (b->appliedPauseMode != 1) {
                if (wallMs() - start > kStageCeilingMs || !gameApp->session.hasConnection()) {
                    say("the pause was not agreed%s", "");
                    return false;
                }
                receiveOnly();
            }
        } else {
            if (!stepUntil("the agreed pause", [&] {
                    return b->appliedPauseMode == 1 && !coreSystem->gameClockRunning &&
                           coreSystem->gameTimeMs >= b->nextMinute;
                }))
                return false;
            // The host's last records come with its question and are played in
            // the frame after it, the clock standing.
            if (!stepUntil("the records that came with the pause", [] {
                    return currentEventQueue.empty() || currentEventQueue.front()->time > coreSystem->gameTimeMs;
                }))
                return false;
        }
        const BattleFingerprint f = battleStateFingerprint(*b);
        say("turn %s paused", std::to_string(turn) + " at " + std::to_string(coreSystem->gameTimeMs) + " ms");
        fingerprints += "turn " + std::to_string(turn) + " at " + std::to_string(coreSystem->gameTimeMs) +
                        " ms: " + f.describe() + "\n";
        // Written at once: a copy that fails later still leaves its turns.
        writeText(o.fingerprintsFile, fingerprints);
        // Beside it, where each soldier stands and what he does, to find what
        // differs when the fingerprints do.
        for (const auto* list : {&b->primarySoldiers, &b->secondarySoldiers})
            for (const Soldier* s : *list) {
                char line[160];
                const Vec3 p = s->WorldObject::position;
                std::snprintf(line, sizeof line, "turn %d soldier %u side %u state %u wound %u at %.3f %.3f %.3f\n", turn,
                              unsigned(idToWire(s->id)), s->tag.side, unsigned(s->state), unsigned(s->woundLevel),
                              double(p.x), double(p.y), double(p.z));
                soldierDetail += line;
            }
        writeText(o.fingerprintsFile + ".soldiers", soldierDetail);
        // And every puff of smoke: its kind, birth and life, where it is and
        // where it drifts.
        for (const PuffSprite* p : b->obscurants) {
            const auto* puff = dynamic_cast<const GrowingPuff*>(p);
            const int kind = dynamic_cast<const MovingPuff*>(p) ? 2 : dynamic_cast<const GraySmokePuff*>(p) ? 1 : 0;
            char line[240];
            std::snprintf(line, sizeof line, "turn %d puff kind %d sheet %u born %u life %u..%u at %.4f %.4f %.4f moving %.4f %.4f %.4f\n",
                          turn, kind, puff ? unsigned(puff->sheet) : 99u, unsigned(p->timeStamp), unsigned(p->lifeStart),
                          unsigned(p->lifeEnd), double(p->position.x), double(p->position.y), double(p->position.z),
                          double(p->velocity.x), double(p->velocity.y), double(p->velocity.z));
            smokeDetail += line;
        }
        writeText(o.fingerprintsFile + ".smoke", smokeDetail);
        // And what the damage part hashes, piece by piece.
        const std::string t = "turn " + std::to_string(turn);
        for (const Building* building : b->buildings) {
            damageDetail += t + " building state " + std::to_string(building->state) + " damage " +
                            std::to_string(building->damageTotal) + " upper " + std::to_string(building->upperDamage) +
                            " roof " + std::to_string(building->roofDamage) + "\n";
        }
        for (const Bridge* bridge : b->bridges)
            damageDetail += t + " bridge " + std::to_string(bridge ? int(bridge->destroyed) : -1) + "\n";
        for (const Minefield* m : b->minefields)
            damageDetail += t + " minefield known " + std::to_string(m->known) + " state " +
                            std::to_string(int(m->fieldState)) + "\n";
        for (const auto* list : {&b->primaryIeds, &b->secondaryIeds})
            for (const Ied* ied : *list) damageDetail += t + " ied detected " + std::to_string(ied->detected) + "\n";
        for (const Trench* trench : b->trenches)
            damageDetail += t + " trench spotted " + std::to_string(trench->spottedTime) + "\n";
        for (const auto& object : b->ownedFlavorObjects)
            damageDetail += t + " flavor revealed " + std::to_string(object->revealedAt) + "\n";
        writeText(o.fingerprintsFile + ".damage", damageDetail);
        // And what each team does.
        for (const auto* list : {&b->primaryTeams, &b->secondaryTeams})
            for (const Team* team : *list)
                teamDetail += t + " team " + std::to_string(idToWire(team->id)) + " side " +
                              std::to_string(team->tag.side) + " state " + std::to_string(team->state) + "\n";
        writeText(o.fingerprintsFile + ".teams", teamDetail);
        // And what the ammunition part hashes: each weapon's rounds, and whose it is.
        auto weaponLine = [&](const Weapon* w, const std::string& where) {
            if (!w) return;
            ammunitionDetail += t + " weapon " + std::to_string(w->id()) + " " + where + " loaded " +
                                std::to_string(w->loadedType) + " rounds " + std::to_string(w->roundsLoaded) +
                                (w->isDeployed() ? " set up" : "") + "\n";
        };
        for (const Item* item : b->items)
            if (const auto* w = dynamic_cast<const Weapon*>(item)) weaponLine(w, "item");
        for (const auto* list : {&b->primarySoldiers, &b->secondarySoldiers})
            for (const Soldier* s : *list) {
                const std::string held = "held by " + std::to_string(idToWire(s->id));
                for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon}) weaponLine(w, held);
                char load[96];
                std::snprintf(load, sizeof load, " soldier %u carries %.3f kg, %zu items\n", unsigned(idToWire(s->id)),
                              double(s->carriedLoad(false)), s->carriedItems.size());
                ammunitionDetail += t + load;
            }
        writeText(o.fingerprintsFile + ".ammunition", ammunitionDetail);
        // And what the vehicle, hatch, seat and crew-served weapon parts hash.
        for (const auto* list : {&b->primaryVehicles, &b->secondaryVehicles, &b->waitingVehicles})
            for (const Vehicle* v : *list) {
                vehicleDetail += t + " vehicle " + std::to_string(v->wireId()) + " condition " +
                                 std::to_string(v->condition) + " speed " + std::to_string(v->speedFactor) +
                                 " fires " + std::to_string(v->fireSpots.size()) + " blocks " +
                                 std::to_string(v->spentBlocks.size()) + " components";
                for (const VehicleComponentState& c : v->components) vehicleDetail += " " + std::to_string(c.damage);
                vehicleDetail += " hatches";
                for (const HatchState& h : v->hatches) vehicleDetail += " " + std::to_string(int(h.state));
                vehicleDetail += " stations";
                for (const CrewStation& st : v->stations)
                    vehicleDetail += " " + std::to_string(st.mode) + "/" +
                                     std::to_string(st.occupant ? idToWire(st.occupant->id) : 0);
                vehicleDetail += "\n";
            }
        for (const auto* list : {&b->primaryWeapons, &b->secondaryWeapons, &b->waitingWeapons})
            for (const DeployedWeapon* w : *list) {
                char line[240];
                const Vec3 p = w->WorldObject::position;
                const Soldier* owner = w->owner();
                std::snprintf(line, sizeof line,
                              " piece %llu state %u deployed %d owner %u at %.3f %.3f %.3f traverse %.4f elevation %.4f\n",
                              (unsigned long long)w->equipment().id(), unsigned(w->state()), w->isDeployed() ? 1 : 0,
                              owner ? unsigned(idToWire(owner->id)) : 0u, double(p.x), double(p.y), double(p.z),
                              double(w->traverse), double(w->elevation));
                vehicleDetail += t + line;
            }
        writeText(o.fingerprintsFile + ".vehicles", vehicleDetail);
        // In the first pause the joining copy's orders may reach the host at
        // any frame; in the others nothing comes until a copy ends the pause.
        if (turn > 1 || !hosting()) return stillWhilePaused(turn, f);
        return true;
    }

    // Whole frames of a held pause move nothing of the battle on either copy.
    static bool stillWhilePaused(int turn, const BattleFingerprint& atPause) {
        for (int frame = 0; frame < kPausedFrames; ++frame) {
            stepFrame();
            usleep(1000);
        }
        const BattleFingerprint after = battleStateFingerprint(*battle());
        if (after == atPause) return true;
        say("the battle moved while paused: %s",
            "turn " + std::to_string(turn) + " " + atPause.describe() + " became " + after.describe());
        return false;
    }

    // The pause ends: the joining copy first, then the host once it has heard.
    bool endPause() {
        Battle* b = battle();
        if (hosting()) {
            if (!stepUntil("the joining copy's end of the pause", [&] { return b->handshakeState[1] == 0; }))
                return false;
            b->handshakeState[0] = 0;
            b->resumeAfterPause(true);
            if (b->pauseMode == 0 && b->appliedPauseMode == 0 && !b->pauseState.waitingWindowOpen)
                b->restartTurnTimer();
        } else {
            gameApp->session.sendNetMessage(kNetPauseRefused, nullptr, true);
            b->handshakeState[0] = b->handshakeState[1] = 3;
            b->handshakeState[side()] = 0;
        }
        return stepUntil("the battle to go on", [&] { return coreSystem->gameClockRunning; });
    }

    bool giveOrders() {
        const uint32_t ordered = orderTeamsForward(side());
        say("ordered %s teams forward", std::to_string(ordered));
        if (!hosting()) {
            results += "orders given:\n" + describeOrders(side());
            return ordered > 0;
        }
        // The host waits until the joining copy's orders are in (they come
        // before its end of the pause).
        if (!stepUntil("the joining copy's end of the pause", [&] { return battle()->handshakeState[1] == 0; }))
            return false;
        results += "orders given:\n" + describeOrders(peer());
        return ordered > 0;
    }

    bool endByAgreement() {
        Battle* b = battle();
        if (hosting()) {
            if (!stepUntil("the joining copy's agreement", [&] { return b->handshakeState[1] == 1; })) return false;
            b->handshakeState[side()] = 1;
        } else {
            gameApp->session.sendNetMessage(kNetConfirmYes, nullptr, true);
            b->handshakeState[side()] = 1;
        }
        if (!stepUntil("the end of the battle", [&] { return battle() && battle()->endOfBattleWindow; })) return false;
        results += "ended at " + std::to_string(coreSystem->gameTimeMs) + " ms\n" + describeCasualties();
        return true;
    }

    bool run() {
        if (!startBattle()) return false;
        for (int turn = 1; turn <= o.turns; ++turn) {
            if (!reachPause(turn)) return false;
            if (turn == o.turns) break;
            if (turn == 1 && !giveOrders()) return false;
            if (!endPause()) return false;
        }
        return endByAgreement();
    }
};

}  // namespace

// --compare A B: the soldier files of the two copies. The same soldiers, in
// the same states and with the same wounds, each standing where the other copy
// has him within the step in which the journal carries positions.
int compareSoldierFiles(const char* hostFile, const char* joinFile) {
    constexpr double kPositionStep = 0.02;  // m
    FILE* a = std::fopen(hostFile, "r");
    FILE* b = std::fopen(joinFile, "r");
    if (!a || !b) {
        std::fprintf(stderr, "compare: cannot read %s or %s\n", hostFile, joinFile);
        if (a) std::fclose(a);
        if (b) std::fclose(b);
        return 2;
    }
    struct Line {
        int turn = 0;
        unsigned id = 0, side = 0, state = 0, wound = 0;
        double x = 0, y = 0, z = 0;
    };
    const auto readLine = [](FILE* f, Line& l) {
        return std::fscanf(f, "turn %d soldier %u side %u state %u wound %u at %lf %lf %lf ", &l.turn, &l.id, &l.side,
                           &l.state, &l.wound, &l.x, &l.y, &l.z) == 8;
    };
    Line p, q;
    int lines = 0, states = 0, wounds = 0, far = 0;
    double worst = 0.0;
    bool same = true;
    while (true) {
        const bool gotA = readLine(a, p), gotB = readLine(b, q);
        if (!gotA || !gotB) {
            same = same && gotA == gotB;
            break;
        }
        ++lines;
        if (p.turn != q.turn || p.id != q.id || p.side != q.side) {
            same = false;
            break;
        }
        if (p.state != q.state) {
            ++states;
            std::printf("turn %d soldier %u: state %u on the host, %u on the joining copy\n", p.turn, p.id, p.state,
                        q.state);
        }
        if (p.wound != q.wound) ++wounds;
        const double d = std::max({std::fabs(p.x - q.x), std::fabs(p.y - q.y), std::fabs(p.z - q.z)});
        worst = std::max(worst, d);
        if (d > kPositionStep) ++far;
    }
    std::fclose(a);
    std::fclose(b);
    std::printf("%d soldier lines: %s; %d in other states, %d with other wounds, %d further apart than %.2f m "
                "(at most %.3f m)\n",
                lines, same ? "the same soldiers" : "DIFFERENT soldiers", states, wounds, far, kPositionStep, worst);
    return same && lines > 0 && states == 0 && wounds == 0 && far == 0 ? 0 : 1;
}

// --compare-fingerprints A B: the fingerprint files of the two copies.
int compareFingerprintFiles(const char* hostFile, const char* joinFile) {
    std::string host, join;
    if (!readText(hostFile, host) || !readText(joinFile, join)) {
        std::fprintf(stderr, "compare: cannot read %s or %s\n", hostFile, joinFile);
        return 2;
    }
    std::string report;
    const bool held = compareFingerprintTexts(host, join, FingerprintCheck::HostClient, report);
    std::printf("%s", report.c_str());
    return held ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return compareSoldierFiles(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--compare-fingerprints") == 0) return compareFingerprintFiles(argv[2], argv[3]);
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: battle_net_run (--host PORT [--scenario NAME] [--turns N] | --join PORT|- [--together])"
                     " --fingerprints FILE --results FILE [--data DIR]\n");
        return 2;
    }
    roleName = o.host ? "host" : "join";
    const std::string scenarioPath = o.dataFolder + "/Data/maps/" + o.scenario + ".btt";
    if (o.host && !std::filesystem::exists(scenarioPath)) {
        say("no scenario %s", scenarioPath);
        return 2;
    }
    char userTemplate[] = "/tmp/brov-net-run-XXXXXX";
    const char* user = mkdtemp(userTemplate);
    if (!user) return 1;
    setenv("HOME", user, 1);
    setenv("XDG_DATA_HOME", (std::string(user) + "/data").c_str(), 1);

    driveMonotonicClock(runClock);
    gltest::GlWindow window;
    if (!window.open(kWindowWidth, kWindowHeight, o.host ? "brov net host" : "brov net join")) {
        say("no OpenGL window (%s)", SDL_GetError());
        return 1;
    }
    probeGraphicsCaps(graphicsCaps);
    baseFolder = FilePath(o.dataFolder, true);
    resetShellState();
    displayWidth = kWindowWidth;
    displayHeight = kWindowHeight;
    new CoreSystem();
    new GameApp();
    stepFrame();
    // Nobody looks: the frames step the game without drawing it.
    coreSystem->setActive(false);
    // Whether the peer is still there is a matter of real time: the two copies
    // step their game clocks at their own paces.
    coreSystem->socketSet.setClock(wallMs);

    // Continuous network play: the host keeps side 0 and offers the scenario.
    gameApp->options.playMode = 6;
    if (o.host) {
        gameApp->files.localSide = 0;
        gameApp->files.filePath = FilePath(scenarioPath);
    }
    bool ok = o.host ? hostConnect(o) : joinConnect(o);
    Play play{o, {}, {}, {}, {}, {}, {}};
    ok = ok && play.run();
    if (!ok) say("the game did not go through (notice: %s)", gameApp->session.networkNotice);
    writeText(o.fingerprintsFile, play.fingerprints);
    writeText(o.resultsFile, play.results);
    // The peer may still be reading what was sent last: a few frames more.
    for (int i = 0; i < 20 && gameApp->session.hasConnection(); ++i) receiveOnly();
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    say("%s", ok ? "the game went through" : "FAILED");
    return ok ? 0 : 1;
}
