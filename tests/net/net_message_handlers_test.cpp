// The handlers of the battle's network messages, row by row: which copy acts, in which
// play mode, with or without a battle, and what each leaves in the pause handshake and
// the session. Each case dispatches one message on a host or a client joined over
// loopback, so that the messages a handler sends back can be read at the other end.
// Then the session's paths: the shared set-up, the module check, a host file that
// cannot be read, a lost connection, the reset of the main menu and the start states
// in which messages are read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/loopback_pair.h"
#include "net/net_session.h"
#include "support/game_doubles.h"
#include "core/io/codec.h"
#include "core/math/random.h"
#include "core/io/stream.h"
#include "scenario/content_modules.h"

using loopback::waitFor;

namespace {

// A copy of the game whose battle and editor record what the messages ask of them.
class Recorder : public testsupport::SessionDouble {
public:
    bool battle = true;
    bool editor = false;
    int32_t phaseKind = 2;
    bool clockRunning = false;
    PauseHandshake pause;
    std::vector<std::string> calls;

    void setGameClockRunning(bool running) override { clockRunning = running; }

protected:
    bool battleExists() const override { return battle; }
    int32_t battlePhaseKind() const override { return phaseKind; }
    bool editorOpen() const override { return editor; }
    PauseHandshake* pauseHandshake() override { return &pause; }
    void endPhase(uint32_t how) override { calls.push_back("endPhase " + std::to_string(how)); }
    void restartTurnTimer() override { calls.push_back("restartTurnTimer"); }
    void acceptPauseRequest() override { calls.push_back("accept"); }
    void showPauseRequestStatus(uint32_t n) override { calls.push_back("status " + std::to_string(n)); }
    void resumeAfterPause(bool send) override { calls.push_back("resume " + std::to_string(send)); }
    void forceResumeAfterPause(bool send) override { calls.push_back("forceResume " + std::to_string(send)); }
    void editorRosterMessage(MemoryStream&) override { calls.push_back("rosterToEditor"); }
    void editorRosterExchangeEnded() override { calls.push_back("rosterExchangeEnded"); }
    void leaveAfterPeerLeft() override { calls.push_back("peerLeft"); }
    void deleteBattle() override {
        calls.push_back("deleteBattle");
        battle = false;
    }
    void showMainMenu() override {
        calls.push_back("mainMenu");
        SessionDouble::showMainMenu();
    }
};

enum Role { kHost, kClient };

struct Case {
    const char* what;
    uint16_t code;
    Role role;
    uint32_t playMode;
    bool battle;
    std::vector<std::string> calls;  // in order
    uint32_t playModeAfter;
    // The pause handshake afterwards: pause mode, the two sides' states, resume pending.
    uint32_t pauseMode, state0, state1;
    uint8_t confirmed;
};

class NetMessageHandlers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pair.ok()); }
    // The copies leave the connections to the pair, which owns them.
    void TearDown() override {
        releaseConnection(pair.host);
        releaseConnection(pair.client);
    }

    // A copy in the given role; the other end of the loopback stands for the peer.
    void join(Recorder& copy, Role role, uint32_t playMode) {
        copy.setStoredPlayMode(playMode);
        if (role == kHost) {
            copy.hostConnection = pair.host;
            copy.localSide = 0;
        } else {
            copy.clientConnection = pair.client;
            copy.localSide = 1;
        }
    }
    void leave(Recorder& copy) { copy.hostConnection = copy.clientConnection = nullptr; }
    TcpConnection* peerEnd(Role role) { return role == kHost ? pair.client : pair.host; }

    // The next message the peer's end holds: code and payload.
    bool peerReceives(Role role, uint16_t& code, std::vector<uint8_t>& payload) {
        uint8_t b[NetMessageHeader::kBytes];
        bool complete = false;
        TcpConnection* end = peerEnd(role);
        if (!waitFor([&] { return end->receiveExact(b, sizeof b, &complete) && complete; }, 400)) return false;
        NetMessageHeader h = NetMessageHeader::decode(b);
        code = h.code;
        payload.assign(h.length, 0);
        if (h.length == 0) return true;
        complete = false;
        return waitFor([&] { return end->receiveExact(payload.data(), h.length, &complete) && complete; }, 400);
    }
    // Whether the peer's end holds nothing more (within a short wait).
    bool peerGetsNothing(Role role) {
        uint8_t b[NetMessageHeader::kBytes];
        bool complete = false;
        return !waitFor([&] { return peerEnd(role)->receiveExact(b, sizeof b, &complete) && complete; }, 40);
    }

    loopback::Pair pair;
};

std::vector<uint8_t> pausePayload(uint32_t button, uint32_t mode) {
    MemoryStream m(8);
    writeU32(m, button);
    writeU32(m, mode);
    return std::vector<uint8_t>(m.data(), m.data() + m.size());
}

TEST_F(NetMessageHandlers, EachBattleMessageActsOnTheCopyAndModeOfItsRow) {
    // The other side of a host is 1, of a client 0.
    const Case cases[] = {
        // 11: a client in network play switches to continuous play first.
        {"11 on a client", kNetEndPhaseContinuous, kClient, 4, true, {"restartTurnTimer", "endPhase 1"}, 6, 0, 0, 0, 0},
        {"11 on the host", kNetEndPhaseContinuous, kHost, 4, true, {"endPhase 1"}, 4, 0, 0, 0, 0},
        {"11 without a battle", kNetEndPhaseContinuous, kClient, 4, false, {}, 4, 0, 0, 0, 0},
        {"10 ends the phase", kNetEndPhase, kHost, 4, true, {"endPhase 1"}, 4, 0, 0, 0, 0},
        // 43, 44, 53: the other side's handshake state.
        {"43 yes", kNetConfirmYes, kHost, 4, true, {}, 4, 0, 0, 1, 0},
        {"44 no", kNetConfirmNo, kHost, 4, true, {}, 4, 0, 0, 0, 0},
        {"53 wait", kNetConfirmWait, kHost, 4, true, {}, 4, 0, 0, 2, 0},
        {"43 without a battle", kNetConfirmYes, kHost, 4, false, {}, 4, 0, 0, 0, 0},
        // 46..48: the pause mode the peer asks for.
        {"46 playable", kNetPausePlayable, kHost, 4, true, {"status 0"}, 4, 1, 0, 3, 0},
        {"47 viewable", kNetPauseViewable, kHost, 4, true, {"status 0"}, 4, 2, 0, 3, 0},
        {"48 locked", kNetPauseLocked, kHost, 4, true, {"status 0"}, 4, 3, 0, 3, 0},
        {"48 without a battle", kNetPauseLocked, kHost, 4, false, {}, 4, 0, 0, 0, 0},
        // 49: refused; in play mode 6 with nothing paused the turn timer restarts.
        {"49 in mode 4", kNetPauseRefused, kHost, 4, true, {"resume 1"}, 4, 0, 0, 0, 0},
        {"49 in mode 6", kNetPauseRefused, kHost, 6, true, {"resume 1", "restartTurnTimer"}, 6, 0, 0, 0, 0},
        // 51: only a client in network play.
        {"51 on a client", kNetPauseConfirmed, kClient, 4, true, {"accept"}, 4, 0, 3, 0, 1},
        {"51 on the host", kNetPauseConfirmed, kHost, 4, true, {}, 4, 0, 0, 0, 0},
        {"51 outside network play", kNetPauseConfirmed, kClient, 2, true, {}, 2, 0, 0, 0, 0},
        // 52: resume; mode 6 also restarts the turn timer.
        {"52 in mode 4", kNetResume, kClient, 4, true, {"forceResume 0"}, 4, 0, 0, 0, 0},
        {"52 in mode 6", kNetResume, kClient, 6, true, {"forceResume 0", "restartTurnTimer"}, 6, 0, 0, 0, 0},
        {"52 without a battle", kNetResume, kClient, 6, false, {}, 6, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder copy;
        copy.battle = c.battle;
        copy.pause.resumePending = 0;  // as while a request's status line shows
        join(copy, c.role, c.playMode);
        MemoryStream payload(8);
        copy.dispatchNetMessage(c.code, payload);
        EXPECT_EQ(copy.calls, c.calls);
        EXPECT_EQ(copy.storedPlayMode(), c.playModeAfter);
        EXPECT_EQ(copy.pause.pauseMode, c.pauseMode);
        EXPECT_EQ(copy.pause.handshakeState[0], c.state0);
        EXPECT_EQ(copy.pause.handshakeState[1], c.state1);
        EXPECT_EQ(copy.pause.resumePending, c.confirmed);
        EXPECT_TRUE(peerGetsNothing(c.role)) << "these handlers answer nothing";
        leave(copy);
    }
}

// 49 restarts the turn timer of continuous play only when nothing else holds the pause.
TEST_F(NetMessageHandlers, ARefusedPauseRestartsTheTurnTimerOnlyWhenNothingElseIsPaused) {
    struct Row {
        uint32_t pauseMode, secondWord;
        uint8_t windowOpen;
        bool restarts;
    };
    for (const Row& r : {Row{0, 0, 0, true}, Row{2, 0, 0, false}, Row{0, 1, 0, false}, Row{0, 0, 1, false}}) {
        Recorder copy;
        join(copy, kHost, 6);
        copy.pause.pauseMode = r.pauseMode;
        copy.pause.appliedPauseMode = r.secondWord;
        copy.pause.waitingWindowOpen = r.windowOpen;
        copy.pause.handshakeState[1] = 3;
        MemoryStream payload(8);
        copy.dispatchNetMessage(kNetPauseRefused, payload);
        EXPECT_EQ(copy.pause.handshakeState[1], 0u);
        const std::vector<std::string> expected =
            r.restarts ? std::vector<std::string>{"resume 1", "restartTurnTimer"} : std::vector<std::string>{"resume 1"};
        EXPECT_EQ(copy.calls, expected) << r.pauseMode << " " << r.secondWord << " " << int(r.windowOpen);
        leave(copy);
    }
}

// 50 sets the mode from its second word on either copy; a client in mode 4 shows the
// request, a client in mode 6 echoes the same eight bytes and accepts, the host accepts
// the answer to its question.
TEST_F(NetMessageHandlers, AGrantedPauseIsShownEchoedOrAcceptedByCopyAndMode) {
    struct Row {
        const char* what;
        Role role;
        uint32_t playMode;
        const char* call;
        bool echoed;
    };
    for (const Row& r : {Row{"mode-4 client", kClient, 4, "status 0", false},
                         Row{"mode-6 client", kClient, 6, "accept", true},
                         Row{"host", kHost, 4, "accept", false},
                         Row{"host in mode 6", kHost, 6, "accept", false}}) {
        SCOPED_TRACE(r.what);
        Recorder copy;
        join(copy, r.role, r.playMode);
        // The host takes it only as the answer to its own question, in the mode asked.
        if (r.role == kHost) copy.askedForPause(2);
        const std::vector<uint8_t> bytes = pausePayload(49, 2);
        MemoryStream payload(8);
        payload.write(bytes.data(), 8);
        payload.seek(0, kSeekStart);
        copy.dispatchNetMessage(kNetPauseGranted, payload);
        EXPECT_EQ(copy.pause.pauseMode, 2u);
        EXPECT_EQ(copy.pause.handshakeState[0], 3u);
        EXPECT_EQ(copy.pause.handshakeState[1], 3u);
        EXPECT_EQ(copy.calls, std::vector<std::string>{r.call});
        if (r.echoed) {
            uint16_t code = 0;
            std::vector<uint8_t> back;
            ASSERT_TRUE(peerReceives(r.role, code, back));
            EXPECT_EQ(code, kNetPauseGranted);
            EXPECT_EQ(back, bytes);
        } else {
            EXPECT_TRUE(peerGetsNothing(r.role));
        }
        leave(copy);
    }
}

// 54 is kept only with a battle; 55 always lets the clock run again.
TEST_F(NetMessageHandlers, LagReportNeedsABattleAndLagResumeAlwaysRestartsTheClock) {
    for (bool battle : {true, false}) {
        SCOPED_TRACE(battle);
        Recorder copy;
        copy.battle = battle;
        join(copy, kHost, 6);
        MemoryStream report(8);
        writeU32(report, 123456);
        writeU8(report, 2);
        report.seek(0, kSeekStart);
        copy.dispatchNetMessage(kNetLagReport, report);
        EXPECT_EQ(copy.peerClock, battle ? 123456u : 0u);
        EXPECT_EQ(copy.lagState, battle ? 2 : 0);

        MemoryStream empty(8);
        copy.dispatchNetMessage(kNetLagResume, empty);
        EXPECT_TRUE(copy.clockRunning);
        EXPECT_EQ(copy.peerClock, 0u);
        EXPECT_EQ(copy.lagState, 0);
        leave(copy);
    }
}

// 15 goes to the purchase while the editor is open (the host answers 16); in a battle
// being set up or fought it is refused and counted (nothing builds a peer's forces into
// a battle); 16 ends the editor's exchange; 17 notes the peer's battle.
TEST_F(NetMessageHandlers, RosterMessagesReachTheEditorOrTheBattleAndTheHostAnswers) {
    MemoryStream raw(64);
    raw.writeString("roster");
    raw.seek(0, kSeekStart);
    MemoryStream compressed(64);
    compressStream(compressed, raw);
    struct Row {
        const char* what;
        Role role;
        bool editor, battle;
        int32_t phaseKind;
        std::vector<std::string> calls;
        bool answered;
        bool refused;
    };
    const Row rows[] = {
        {"host with the editor open", kHost, true, false, 0, {"rosterToEditor"}, true, false},
        {"client with the editor open", kClient, true, false, 0, {"rosterToEditor"}, false, false},
        {"host in a battle past its set-up", kHost, false, true, 1, {}, false, true},
        {"client in a battle past its set-up", kClient, false, true, 2, {}, false, true},
        {"host in a set-up phase without the editor", kHost, false, true, 0, {}, false, false},
        {"nothing open", kHost, false, false, 0, {}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Recorder copy;
        copy.editor = r.editor;
        copy.battle = r.battle;
        copy.phaseKind = r.phaseKind;
        join(copy, r.role, 4);
        compressed.seek(0, kSeekStart);
        MemoryStream payload(compressed, compressed.size());
        testing::internal::CaptureStderr();
        copy.dispatchNetMessage(kNetForceRoster, payload);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(copy.calls, r.calls);
        EXPECT_EQ(log.find("refused order 15") != std::string::npos, r.refused) << log;
        EXPECT_TRUE(copy.hasConnection()) << "a refused roster does not end the session";
        if (r.answered) {
            uint16_t code = 0;
            std::vector<uint8_t> back;
            ASSERT_TRUE(peerReceives(r.role, code, back));
            EXPECT_EQ(code, kNetForceRosterDone);
            EXPECT_TRUE(back.empty());
        } else {
            EXPECT_TRUE(peerGetsNothing(r.role));
        }
        leave(copy);
    }

    for (bool editor : {true, false}) {
        Recorder copy;
        copy.editor = editor;
        copy.battle = false;
        MemoryStream empty(8);
        copy.dispatchNetMessage(kNetForceRosterDone, empty);
        EXPECT_EQ(copy.calls, editor ? std::vector<std::string>{"rosterExchangeEnded"} : std::vector<std::string>{});
        copy.dispatchNetMessage(kNetBattleBuilt, empty);
        EXPECT_EQ(copy.peerBattleBuilt, 1);
    }
}

// ---------------------------------------------------------------- session paths

// A scenario file in a fresh folder, read whole.
std::vector<uint8_t> scenarioFile() {
    char pattern[] = "/tmp/brov-netpaths-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    class Writer : public GameFiles {};
    Writer w;
    w.userFolders.assign(6, FilePath(pattern, true));
    FilePath written;
    std::vector<uint8_t> bytes;
    if (w.saveGameFile("paths", kFileScenario, 3, true, &written)) {
        if (std::unique_ptr<Stream> in = openFile(written, false)) {
            MemoryStream file(16);
            file.appendRest(*in);
            bytes.assign(file.data(), file.data() + file.size());
        }
    }
    std::filesystem::remove_all(pattern);
    return bytes;
}

// The host offers its game; the client ends the set-up with the same shared random
// state, the other side, the host's skill level and its side-swap choice.
TEST_F(NetMessageHandlers, BothCopiesEndTheSetUpWithTheSameSeedsSideSkillAndSwap) {
    const std::vector<uint8_t> file = scenarioFile();
    ASSERT_FALSE(file.empty());
    for (uint32_t hostSide : {0u, 1u}) {
        SCOPED_TRACE(hostSide);
        Recorder host, client;
        host.battle = client.battle = false;
        join(host, kHost, 4);
        join(client, kClient, 4);
        host.localSide = hostSide;
        client.localSide = 7;
        host.setSkillLevel(5 + hostSide);
        host.setSideSwapSetting(uint8_t(1 + hostSide));
        host.setupData = std::make_unique<MemoryStream>(16);
        host.setupData->write(file.data(), static_cast<uint32_t>(file.size()));
        host.setupData->seek(0, kSeekStart);
        host.peerAccepted(pair.host);
        const uint32_t low = mwcLow, high = mwcHigh;
        host.sendSetupAsScenario();

        seedMwcRandom(0x1234, 0x5678);  // the client's own state before the set-up
        client.startState = 8;
        ASSERT_TRUE(waitFor([&] {
            client.processNetMessages();
            return client.setupData != nullptr;
        }, 400));
        EXPECT_EQ(mwcLow, low);
        EXPECT_EQ(mwcHigh, high);
        EXPECT_EQ(client.localSide, 1u - hostSide);
        EXPECT_EQ(client.skillLevel(), 5u + hostSide);
        EXPECT_EQ(client.sideSwapSetting(), 1 + hostSide);
        EXPECT_EQ(client.peerVersion, host.versionText) << "the version message comes first";
        EXPECT_EQ(client.startState, 4u);
        EXPECT_EQ(client.startCommand, 325u);
        leave(host);
        leave(client);
    }
}

// A client that lacks a module the host's file needs shows the notice, refuses the
// coming set-up and leaves: message 1 to the host and the main menu.
TEST_F(NetMessageHandlers, AMissingModuleMakesTheClientLeaveWithItsNotice) {
    initContentModules();
    struct Row {
        std::vector<uint8_t> codes;
        bool refused;
    };
    for (const Row& r : {Row{{6}, false}, Row{{9}, true}, Row{{0, 9}, true}, Row{{0x91}, false}}) {
        Recorder client;
        client.battle = false;
        join(client, kClient, 4);
        MemoryStream version(64);
        version.writeString(client.versionText);
        ModuleRequirements needs;
        for (uint8_t code : r.codes) needs.addCode(code);
        if (r.codes.size() == 2) needs.required = {0, 9};  // a list that names the base game first
        needs.write(version);
        version.seek(0, kSeekStart);
        client.dispatchNetMessage(kNetVersion, version);
        EXPECT_EQ(client.moduleMismatchNotice, r.refused ? 1 : 0) << int(r.codes.back());
        EXPECT_EQ(client.setupRefused, r.refused ? 1 : 0);
        if (r.refused) {
            EXPECT_EQ(client.calls, std::vector<std::string>{"mainMenu"});
            uint16_t code = 0;
            std::vector<uint8_t> payload;
            ASSERT_TRUE(peerReceives(kClient, code, payload));
            EXPECT_EQ(code, kNetLeave);
        } else {
            EXPECT_TRUE(client.calls.empty());
            EXPECT_TRUE(peerGetsNothing(kClient));
        }
        leave(client);
    }
}

// A host whose game file cannot be read tells the peer (message 1) and returns to the
// main menu instead of starting.
TEST_F(NetMessageHandlers, AHostThatCannotReadItsFileSendsLeaveAndShowsTheMainMenu) {
    Recorder host;
    host.battle = false;
    host.setStoredPlayMode(4);
    host.filePath = FilePath("/nonexistent/brov/missing.btt", false);
    host.peerAccepted(pair.host);
    EXPECT_NE(host.startState, 4u);
    EXPECT_FALSE(host.networkNotice.empty());
    EXPECT_EQ(host.calls, std::vector<std::string>{"mainMenu"});
    uint16_t code = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(peerReceives(kHost, code, payload));
    EXPECT_EQ(code, kNetLeave);
    leave(host);
}

// A connection lost during a network battle takes the peer-left path once; the main
// menu then puts the lag time-out back to its start value.
TEST_F(NetMessageHandlers, ALostConnectionLeavesTheBattleAndTheMainMenuResetsTheLagTimeOut) {
    Recorder host;
    join(host, kHost, 4);
    host.startState = 0;
    host.lagTimeout = 3429;
    host.peerClock = 77;
    pair.host->close();  // the socket layer found the connection broken
    host.networkBeforeDraw();
    EXPECT_EQ(host.calls, std::vector<std::string>{"peerLeft"});
    EXPECT_EQ(host.hostConnection, nullptr) << "released by the host";
    pair.host = nullptr;
    host.networkBeforeDraw();
    EXPECT_EQ(host.calls.size(), 1u) << "handled once";

    host.calls.clear();
    host.leaveNetworkGame();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"deleteBattle", "mainMenu"}));
    EXPECT_EQ(host.lagTimeout, NetSession::kInitialLagTimeoutMs);
    EXPECT_EQ(host.lagTimeout, 950u);
    EXPECT_EQ(host.peerClock, 0u);
}

// Messages are read before drawing only in start states 6 and 8, and in state 1 until
// the peer's battle is built. The probe is the version message, valid in every state.
TEST_F(NetMessageHandlers, MessagesAreReadOnlyInTheStartStatesThatWaitForThem) {
    struct Row {
        uint32_t startState;
        uint8_t peerBattleBuilt;
        bool read;
    };
    const Row rows[] = {{0, 0, false}, {1, 0, true},  {1, 1, false}, {2, 0, false}, {3, 0, false},
                        {4, 0, false}, {5, 0, false}, {6, 0, true},  {6, 1, true},  {7, 0, false},
                        {8, 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.startState) + " built " + std::to_string(r.peerBattleBuilt));
        Recorder client;
        client.battle = false;
        join(client, kClient, 4);
        client.startState = r.startState;
        client.peerBattleBuilt = r.peerBattleBuilt;
        MemoryStream version(64);
        version.writeString(client.versionText);
        ModuleRequirements().write(version);
        sendNetMessageOn(pair.host, kNetVersion, &version, true);
        // Give the message time to arrive, then run a few frames' worth of steps.
        usleep(5000);
        for (int i = 0; i < 20 && client.peerVersion.empty(); ++i) {
            client.networkBeforeDraw();
            usleep(500);
        }
        EXPECT_EQ(!client.peerVersion.empty(), r.read);
        // Empty the socket for the next row.
        client.startState = 6;
        ASSERT_TRUE(waitFor([&] {
            client.networkBeforeDraw();
            return !client.peerVersion.empty();
        }, 400));
        ASSERT_NE(client.clientConnection, nullptr) << client.networkNotice;
        leave(client);
    }
}

}  // namespace
