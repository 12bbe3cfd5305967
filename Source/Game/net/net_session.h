// The network session: how the host and the client of a network game agree
// before and while they play. Connection set-up, the version and module check,
// the set-up message with the shared random seeds and the whole game file, the
// sender, receiver and dispatcher of messages 0..56, the keep-alive and the lost
// connection, the host's lag guard, the pause handshake states, the force
// rosters of a network purchase and the test that forwards orders to the host.
//
// The session works on the game files it is made with, and everything the
// messages drive in other subsystems (the battle, the game screen, the scenario
// editor, the main menu) is reached through its NetSessionHost, which the game
// application implements; the host's defaults do nothing, so a message whose
// subsystem is absent is dropped.
//
// The peer is untrusted: lengths are bounded per code before anything is
// allocated, short or malformed payloads and unknown codes drop the connection
// with a notice, the host applies a client's orders only to the client's own
// objects, and the set-up never carries the host's password digest.
#pragma once

#include <cstdint>
#include <string>

#include "battle/battle_pause.h"
#include "scenario/game_files.h"
#include "core/time/periodic_timer.h"
#include "net/net_messages.h"

class TcpConnection;

// What the session asks of the program around it: the battle and its screens,
// the scenario editor, the main menu and the game clock. Every answer but the
// main menu and the unanswered pause defaults to "absent" (the side-swap
// setting is kept here).
class NetSessionHost {
public:
    NetSessionHost() = default;
    NetSessionHost(const NetSessionHost&) = delete;
    NetSessionHost& operator=(const NetSessionHost&) = delete;
    virtual ~NetSessionHost() = default;

    // ---- Fields of other records ----
    virtual uint8_t sideSwapSetting() const { return sideSwapValue; }
    virtual void setSideSwapSetting(uint8_t value) { sideSwapValue = value; }
    // The core system's game clock and its running flag.
    virtual uint32_t gameTimeMs() const;
    virtual void setGameClockRunning(bool running);

    // ---- The battle, the editor and the screens ----
    virtual bool battleExists() const { return false; }
    // Phase kind of the battle's current phase (0 set-up, 1 orders, 2 execution).
    virtual int32_t battlePhaseKind() const { return -1; }
    virtual bool editorOpen() const { return false; }
    virtual bool battleHasGameScreen() const { return false; }
    // The current phase row synchronises the clocks (the lag guard runs).
    virtual bool battleClockSyncPhase() const { return false; }
    virtual PauseHandshake* pauseHandshake() { return nullptr; }
    virtual void deleteBattle() {}
    // Leaves whatever runs for the main menu; the host resets the session there
    // (NetSession::resetSessionState).
    virtual void showMainMenu() = 0;
    virtual void leaveAfterPeerLeft() {}
    virtual void receiveReinforcementTimes(MemoryStream&) {}
    virtual void sendReinforcementTimes() {}
    virtual void receiveStateSync(MemoryStream*) {}
    virtual void endPhase(uint32_t) {}
    virtual void restartTurnTimer() {}
    virtual void receiveJournalBatch(MemoryStream&, bool /*compressed*/) {}
    virtual void endBattleWithResults(MemoryStream&) {}
    // The side (0 or 1) of the object an order names, -1 when no registry knows it.
    virtual int32_t orderTargetSide(uint16_t /*code*/, uint16_t /*identifier*/) const { return -1; }
    // Applies a remote order; the payload is positioned at its start.
    virtual void applyRemoteOrder(uint16_t, MemoryStream&) {}
    virtual void setPaused(bool /*clockRuns*/) {}
    virtual void acceptPauseRequest() {}
    virtual void showPauseRequestStatus(uint32_t) {}
    virtual void resumeAfterPause(bool /*send*/) {}
    virtual void forceResumeAfterPause(bool /*send*/) {}
    virtual void showChatLine(const std::string&) {}
    // The peer has not answered the pause this copy asked for within the
    // session's time-out: the player is told and may leave the battle.
    virtual void pauseAnswerOverdue() = 0;
    virtual void editorRosterMessage(MemoryStream&) {}
    virtual void editorRosterExchangeEnded() {}

private:
    uint8_t sideSwapValue = 0;
};

class NetSession {
public:
    static constexpr uint32_t kKeepAlivePeriodMs = 10000;
    static constexpr uint32_t kInitialLagTimeoutMs = 950;
    // A peer from which nothing has come for this many keep-alive periods is lost.
    static constexpr uint32_t kKeepAliveMargin = 3;
    // Per frame at most this many messages and this much time go to receiving;
    // the rest waits for the next frame.
    static constexpr uint32_t kMaxMessagesPerFrame = 256;
    static constexpr uint32_t kFrameSliceUs = 1000;
    // Payload bytes taken per frame: a large message arrives over several frames.
    static constexpr uint32_t kPayloadBytesPerFrame = 2u << 20;
    // A peer that sends more messages a second than this, for this many seconds
    // in a row, is flooding: the game itself sends a few dozen at most.
    static constexpr uint32_t kFloodMessagesPerSecond = 2000;
    static constexpr uint32_t kFloodSeconds = 3;
    // A pause asked for and not answered within this time is the player's to
    // end: the peer may be gone while its keep-alives still come.
    static constexpr uint32_t kPauseAnswerTimeoutMs = 60000;

    NetSession(GameFiles& files, NetSessionHost& host);
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;
    ~NetSession();

    // ---- Connections ----
    TcpConnection* hostConnection = nullptr;    // accepted while hosting
    TcpConnection* clientConnection = nullptr;  // made while joining
    // hostConnection when set, else clientConnection.
    TcpConnection* activeConnection() const;
    void releaseConnections();

    // ---- Messages ----
    void sendNetMessage(uint16_t code, MemoryStream* payload, bool urgent);
    // Code of the next complete message (payload in receiveStream()), 0 for none.
    // A peer that breaks the protocol is dropped here.
    uint16_t receiveNetMessage();
    // Receives and dispatches the complete messages in arrival order, within the
    // frame's bounds. A message the peer may not send in the session's state
    // drops the peer.
    void processNetMessages();
    // The state the session is in for the message table.
    NetSessionState sessionState() const;
    // The handler of one complete message.
    void dispatchNetMessage(uint16_t code, MemoryStream& payload);
    MemoryStream& receiveStream() { return receiver.stream(); }
    NetMessageReceiver receiver;
    MemoryStream outgoingStream{256};
    MemoryStream setupStream{4096};

    // ---- Session ----
    void peerAccepted(TcpConnection* connection);     // host: a peer connected
    void connectedToHost(TcpConnection* connection);  // client: the connection stands
    void sendVersionMessage();
    void checkPeerVersion(MemoryStream& payload);
    void sendSetupAsScenario();
    void sendSetupAsSavedBattle();
    void receiveForceRoster(MemoryStream& payload);
    // A client connection, a battle in an execution phase, and network play.
    bool isPauseHandshakeAvailable() const;
    // Sends message 1 in network play, deletes the battle and shows the main menu.
    void leaveNetworkGame();
    // The network half of the step before drawing: messages while the start state
    // wants them, then the keep-alive and the lost-connection check.
    void networkBeforeDraw();
    // The host's lag guard, run after drawing.
    void lagGuardStep();
    // The last step of a game start: a client whose battle is loaded asks the host
    // for the reinforcement times (message 18); the host sends nothing.
    void requestReinforcementTimes();
    // The session part of the main menu's reset.
    void resetSessionState();

    std::string versionText = "v2.20";
    std::string peerVersion;
    uint8_t setupRefused = 0;
    uint8_t versionMismatchNotice = 0;
    uint8_t moduleMismatchNotice = 0;
    PeriodicTimer keepAliveTimer;
    uint32_t peerClock = 0;
    uint8_t lagState = 0;
    uint32_t lagTimeout = kInitialLagTimeoutMs;
    uint8_t peerBattleBuilt = 0;
    uint32_t startState = 0;
    uint32_t startCommand = 0;
    // The peer's version message has been accepted (set again for each connection).
    uint8_t peerVersionAccepted = 0;
    // Why the connection to the peer was last dropped (empty when it never was).
    std::string networkNotice;

    bool hasConnection() const { return activeConnection() != nullptr; }
    // This copy asked the other for a pause in the mode (the host's message 50,
    // the client's request): only then does the host take the other's answer
    // (message 50, in that mode), and the wait for it is timed so that a silent
    // peer cannot hold the battle for ever. Sending 50 or 46..48 calls it.
    void askedForPause(uint32_t mode);
    bool pauseQuestionOpen() const { return pauseAsked != 0; }
    // Pause answers (message 50) that came unasked or in another mode, refused.
    uint32_t refusedPauseAnswerCount() const { return refusedPauseAnswers; }
    // Times the player was told that the peer leaves a pause unanswered.
    uint32_t pauseAnswersOverdueCount() const { return pauseAnswersOverdue; }
    // Orders from the peer refused so far (foreign, unknown or no object, or
    // outside the battle rows).
    uint32_t refusedOrderCount() const { return refusedOrders; }
    bool isHost() const { return hostConnection != nullptr; }

    // Drops the peer after a protocol violation: notice, message 1, connections
    // released, and the battle left or the main menu shown.
    void dropPeer(const std::string& reason);

private:
    void receiveSetup(uint16_t code, MemoryStream& payload);
    void sendSetup(uint16_t code);
    void startKeepAlive();
    void keepOnly(TcpConnection* connection);
    bool buildSetupStream();
    // A new connection: limits, watchdog and flood counters start afresh.
    void startWatch(TcpConnection* connection);
    // The connection broke or went silent: notice, then the battle is left or
    // the main menu shown. Nothing is sent.
    void peerLost(const std::string& reason);
    // Notice, message 1 when the peer is told, connections released, and the
    // battle left or the main menu shown.
    void endSession(const std::string& why, bool tellPeer);
    // Counts the messages of one frame; true when the peer floods.
    bool countTowardsFlood(uint32_t messages, uint32_t nowMs);
    // Logs a refused order: the first few, then one line in a thousand with the
    // count, so that a flood of them cannot flood the log too.
    void noteRefusedOrder(const char* why, uint16_t code, uint16_t id);
    // Times the wait for the peer's answer to a pause asked for; past the
    // time-out the host is told (and again after each further time-out).
    void watchPauseAnswer(uint32_t wallMs);

    uint32_t lastHeardMs = 0;         // wall clock of the last bytes from the peer
    uint32_t lastKeepAliveSentMs = 0; // wall clock of the last keep-alive sent
    uint8_t watchStarted = 0;
    uint32_t floodWindowStartMs = 0;
    uint32_t floodWindowCount = 0;
    uint32_t floodSecondsInRow = 0;
    uint32_t refusedOrders = 0;
    uint32_t refusedPauseAnswers = 0;
    uint8_t pauseAsked = 0;
    uint32_t pauseAskedMode = 0;
    uint8_t pauseWaitStarted = 0;
    uint32_t pauseWaitSinceMs = 0;
    uint32_t pauseAnswersOverdue = 0;

    GameFiles& files;
    NetSessionHost& host;
};

// Decompresses a roster payload (message 15) into `out`, bounded.
bool readCompressedRoster(MemoryStream& payload, MemoryStream& out);
