/*
 * Runs one network game connection from the moment it stands until it is lost, left or dropped.
 * peerAccepted and connectedToHost place the connection in the host or the client slot, and which
 * slot is filled decides the role in the rest of the code. Each frame networkBeforeDraw lets
 * processNetMessages take what has arrived, passes complete messages to dispatchNetMessage, and
 * then looks after keep-alives, silence and open pause questions. The set-up is built when a peer
 * is accepted and sent later, right behind the version message, so that the client has judged the
 * version before it reads the game. Protocol violations and broken connections both end in
 * endSession, which writes the notice and returns to the menu or out of the battle.
 */
#include "net/net_session.h"

#include <cstdio>
#include <cstring>

#include "core/time/clock.h"
#include "core/io/codec.h"
#include "core/math/random.h"
#include "journal/battle_environment.h"
#include "net/socket.h"


namespace {

// A body larger than the set-up message carries is not unpacked to the end:
// the file could not be handed over anyway.
constexpr uint32_t kSetupBodyLimit = kNetMaxSetupBytes - 12;

// Gives the game time of the next keep-alive. At rate 1 it is plain integer addition; otherwise
// the period is divided by the rate and cut to whole milliseconds, so 10000 at rate 2 falls due
// after 5000 and at rate 3 after 3333. The sum may wrap past 32 bits, which is why
// networkBeforeDraw compares it by signed difference.
uint32_t keepAliveDue(uint32_t start, uint32_t period, float rate) {
    if (rate == 1.0f) return start + period;
    return start + static_cast<uint32_t>(static_cast<double>(static_cast<float>(period) / rate) + 0.0001);
}

}  // namespace

bool readCompressedRoster(MemoryStream& payload, MemoryStream& out) {
    out.reserve(16384);
    // Decoding stops at the roster's limit: a small hostile block never grows
    // into a large allocation.
    return decompressNetPayload(kNetForceRoster, payload, out);
}

// Both references are kept, so the game files and the host must outlive the session. The
// one-millisecond timer holds only until startKeepAlive sets the real period.
NetSession::NetSession(GameFiles& gameFiles, NetSessionHost& sessionHost) : files(gameFiles), host(sessionHost) {
    keepAliveTimer.enabled = 1;
    keepAliveTimer.periodMs = 1;
    keepAliveTimer.startMs = 0;
    keepAliveTimer.dueMs = 1;
    keepAliveTimer.rate = 1.0f;
}

NetSession::~NetSession() { releaseConnections(); }

// The host slot wins when both are set, which agrees with isHost() and with the client tests
// elsewhere that require an empty host slot.
TcpConnection* NetSession::activeConnection() const { return hostConnection ? hostConnection : clientConnection; }

// Clearing watchStarted makes networkBeforeDraw start a fresh watch if it later finds a connection
// that nobody has started one for.
void NetSession::releaseConnections() {
    watchStarted = 0;
    releaseConnection(hostConnection);
    releaseConnection(clientConnection);
}

// Empties both slots but spares the given connection, which afterwards sits in neither: the caller
// must store it in the slot for its role. With the connection in the client slot and an older one
// in the host slot, the older one is released and the given one survives.
void NetSession::keepOnly(TcpConnection* connection) {
    // The new connection may already sit in a slot: never release it.
    if (hostConnection == connection) hostConnection = nullptr;
    if (clientConnection == connection) clientConnection = nullptr;
    releaseConnections();
}

uint32_t NetSessionHost::gameTimeMs() const { return periodicTimerNow(); }

void NetSessionHost::setGameClockRunning(bool running) {
    coreClock.gameClockRunning = running ? 1 : 0;
}

// ---------------------------------------------------------------- messages

void NetSession::sendNetMessage(uint16_t code, MemoryStream* payload, bool urgent) {
    // The pause questions this copy asks (the host's message 50, with the mode
    // in its second word; the client's requests 46..48) await the other's
    // answer; a refusal or a resume sent closes them.
    if (code == kNetPauseGranted && isHost() && payload && payload->size() >= 8) {
        // The mode is copied straight from the buffer, so the payload's read position stays where
        // the sender left it.
        uint32_t mode = 0;
        std::memcpy(&mode, payload->data() + 4, 4);
        askedForPause(mode);
    } else if (code >= kNetPausePlayable && code <= kNetPauseLocked && !isHost()) {
        // The three request codes follow one another, so the distance from the first gives the
        // mode: 46 is mode 1, 47 is mode 2 and 48 is mode 3.
        askedForPause(code - kNetPausePlayable + 1);
    } else if (code == kNetPauseRefused || code == kNetResume) {
        pauseAsked = 0;
    }
    // The bookkeeping above happens only for messages sent through this method; calls that go
    // directly to sendNetMessageOn leave the open pause question as it is.
    sendNetMessageOn(activeConnection(), code, payload, urgent);
}

// A new question replaces an open one, its mode included. The wait is not timed from here:
// watchPauseAnswer starts it in the next frame that sees the question.
void NetSession::askedForPause(uint32_t mode) {
    pauseAsked = 1;
    pauseAskedMode = mode;
    pauseWaitStarted = 0;
}

// Takes one message without the byte budget, the time slice and the state check that
// processNetMessages applies. A result of 0 can mean that nothing is complete yet or that the
// session has just ended; hasConnection() tells the two apart.
uint16_t NetSession::receiveNetMessage() {
    TcpConnection* connection = activeConnection();
    if (!connection) return 0;
    for (;;) {
        switch (receiver.receive(connection)) {
            case NetMessageReceiver::kMessage: return receiver.code();
            case NetMessageReceiver::kEmpty: continue;
            case NetMessageReceiver::kViolation: dropPeer(receiver.fault()); return 0;
            case NetMessageReceiver::kFailed: peerLost("the other player closed the connection"); return 0;
            default: return 0;
        }
    }
}

// The order of the tests matters. Until the peer's version is accepted the answer is the
// handshake, even if a battle exists. Joining lasts from that acceptance until receiveSetup moves
// startState from 8 to 4.
NetSessionState NetSession::sessionState() const {
    if (!peerVersionAccepted) return NetSessionState::kHandshake;
    if (host.battleExists()) return NetSessionState::kBattle;
    if (clientConnection && !hostConnection && startState == 8) return NetSessionState::kJoining;
    return NetSessionState::kLobby;
}

// Adds up messages until at least a second has passed, then judges the window by its average rate.
// With 5000 messages in 2000 ms the rate is 2500, above the limit, and two seconds are added;
// another such window of 1000 ms makes three and reports a flood. A window at or below 2000 a
// second sets the row back to zero.
bool NetSession::countTowardsFlood(uint32_t messages, uint32_t nowMs) {
    // Zero stands for no open window, which is how startWatch leaves it for a new connection.
    if (floodWindowStartMs == 0) floodWindowStartMs = nowMs;
    floodWindowCount += messages;
    const uint32_t elapsed = nowMs - floodWindowStartMs;
    if (elapsed < 1000) return false;
    // The product is taken in 64 bits because a count above about 4.29 million times 1000 no
    // longer fits in 32.
    const uint64_t perSecond = static_cast<uint64_t>(floodWindowCount) * 1000u / elapsed;
    floodSecondsInRow = perSecond > kFloodMessagesPerSecond ? floodSecondsInRow + elapsed / 1000 : 0;
    floodWindowStartMs = nowMs;
    floodWindowCount = 0;
    return floodSecondsInRow >= kFloodSeconds;
}

void NetSession::processNetMessages() {
    const uint64_t startUs = socketNowUs();
    const uint32_t nowMs = socketNowMs();
    uint32_t budget = kPayloadBytesPerFrame;
    uint32_t handled = 0;
    bool stop = false;
    // Within a frame only a dispatched message moves the session's state.
    NetMessageReceiver::Admission admission{!isHost(), sessionState()};
    while (!stop && handled < kMaxMessagesPerFrame) {
        // Looked up again on each pass, since the message just dispatched may have released the
        // connection.
        TcpConnection* connection = activeConnection();
        if (!connection) break;
        // The receiver draws payload bytes from the budget, and the admission lets it judge a
        // message by its header before the whole payload has come.
        const NetMessageReceiver::Result result = receiver.receive(connection, &budget, nowMs, &admission);
        if (result == NetMessageReceiver::kViolation) {
            dropPeer(receiver.fault());
            return;
        }
        if (result == NetMessageReceiver::kFailed) {
            peerLost("the other player closed the connection");
            return;
        }
        if (result == NetMessageReceiver::kNothing) break;
        // Empty messages count as well, both towards the frame's limit and towards the flood test.
        ++handled;
        if (result == NetMessageReceiver::kMessage) {
            // Copied before dispatching, because a handler that ends the session resets the
            // receiver, and the code is still needed afterwards.
            const uint16_t code = receiver.code();
            const bool fromHost = !isHost();
            const NetSessionState state = sessionState();
            // The header was checked as it came; the state may have moved since.
            if (!isNetMessageAllowed(code, fromHost, state)) return dropPeer(netMessageRefusal(code, fromHost, state));
            dispatchNetMessage(code, receiveStream());
            // Without this refresh the next header would be judged by the old state: a message
            // right behind an accepted version would still be tested as part of the handshake.
            admission = {!isHost(), sessionState()};
            // A set-up starts the loading: later messages wait until it is done.
            if (code == kNetSetupScenario || code == kNetSetupSavedBattle) stop = true;
        }
        // Tested after a message has been handled, so each frame makes progress even when a single
        // message takes longer than the slice.
        if (socketNowUs() - startUs >= kFrameSliceUs) break;
    }
    // A handler may have ended the session; going on could drop the peer a second time for
    // flooding.
    if (!activeConnection()) return;
    // A budget that has shrunk means part of a large payload arrived, so a slow transfer counts as
    // a sign of life before its message is complete.
    if (handled > 0 || budget < kPayloadBytesPerFrame) lastHeardMs = nowMs;
    if (countTowardsFlood(handled, nowMs))
        dropPeer("more than " + std::to_string(kFloodMessagesPerSecond) + " messages a second for " +
                 std::to_string(kFloodSeconds) + " seconds");
}

void NetSession::peerLost(const std::string& reason) { endSession("lost: " + reason, false); }

void NetSession::startWatch(TcpConnection* connection) {
    if (connection) connection->setMaxQueuedBytes(kNetMaxQueuedBytes);
    const uint32_t now = socketNowMs();
    // Both times start at now, so a new peer has the full 30 seconds (three periods of 10000 ms)
    // before its silence counts as a loss.
    lastHeardMs = now;
    lastKeepAliveSentMs = now;
    watchStarted = 1;
    floodWindowStartMs = 0;
    floodWindowCount = 0;
    floodSecondsInRow = 0;
    pauseWaitStarted = 0;
}

void NetSession::dropPeer(const std::string& reason) { endSession("dropped: " + reason, true); }

void NetSession::endSession(const std::string& why, bool tellPeer) {
    networkNotice = "Network: the connection to the other player was " + why;
    std::fprintf(stderr, "%s\n", networkNotice.c_str());
    // The farewell has to go out before the connections are released below. It is left out when
    // the connection itself has failed.
    if (TcpConnection* c = activeConnection(); c && tellPeer) sendNetMessageOn(c, kNetLeave, nullptr, true);
    // Discards a half-received message, so that its remainder is not joined to the first bytes of
    // a later connection.
    receiver.reset();
    // Released so that the end is handled once, as message 1 is.
    if (host.battleExists()) {
        // In a battle the host leaves while the connection slots are still filled; without a
        // battle the slots are released before the menu is shown. A host implementation that looks
        // at the session sees this difference.
        host.leaveAfterPeerLeft();
        releaseConnections();
    } else {
        releaseConnections();
        host.showMainMenu();
    }
}

// Writes refusals 1 to 8, then 1000, 2000 and so on. Refused force rosters share the counter, so
// the logged number is not one of orders alone.
void NetSession::noteRefusedOrder(const char* why, uint16_t code, uint16_t id) {
    constexpr uint32_t kRefusalsLoggedInFull = 8, kRefusalLogStride = 1000;
    ++refusedOrders;
    if (refusedOrders <= kRefusalsLoggedInFull || refusedOrders % kRefusalLogStride == 0)
        std::fprintf(stderr, "Network: refused order %u (object %u) %s; %u refused so far\n", code, id, why,
                     refusedOrders);
}

// Acts on one complete message. Payload values are checked before they are used, and a broken one
// drops the peer. After dropPeer or a message that leaves the game the connection may be gone, so
// callers must look it up again.
void NetSession::dispatchNetMessage(uint16_t code, MemoryStream& payload) {
    const bool battle = host.battleExists();
    const bool client = clientConnection != nullptr && hostConnection == nullptr;
    // The peer's side is the opposite of ours: with localSide 0 it is 1. It selects the peer's
    // entry in handshakeState and is the only side whose objects a remote order may move.
    const uint32_t other = 1u - (files.localSide & 1u);
    PauseHandshake* pause = battle ? host.pauseHandshake() : nullptr;

    if (isNetOrderCode(code)) {
        if (!battle) return;
        uint16_t id = 0;
        if (!readU16(payload, id)) return dropPeer("order message without an identifier");
        // Orders come from the client and may only move the client's own objects.
        if (!isHost()) return;
        // Identifier 0 names nothing: counted with the other refusals, so that
        // a flood of them shows in the log as one does of foreign objects.
        if (id == 0) {
            noteRefusedOrder("naming no object", code, id);
            return;
        }
        // A client forwards orders only while the battle runs; one sent in a
        // set-up row is not a copy of ours and is passed over.
        if (host.battlePhaseKind() != 2) {
            noteRefusedOrder("outside the battle rows", code, id);
            return;
        }
        int32_t side = host.orderTargetSide(code, id);
        if (side < 0) {
            noteRefusedOrder("for an object no registry knows", code, id);
            return;
        }
        if (static_cast<uint32_t>(side) != other) {
            noteRefusedOrder("for an object the other player does not command", code, id);
            return;
        }
        // Reading the identifier moved the position, while applyRemoteOrder expects the whole
        // order from its start.
        payload.seek(0, kSeekStart);
        host.applyRemoteOrder(code, payload);
        return;
    }

    switch (code) {
        case kNetLeave:
            if (battle) {
                host.leaveAfterPeerLeft();
                releaseConnections();
            } else if (!(isHost() && files.host().isNetworkPlay() && startState == 0)) {
                // Not reached by a network host with no battle and startState 0: it stays where it
                // is when a peer leaves.
                host.showMainMenu();
            }
            return;
        case kNetVersion: checkPeerVersion(payload); return;
        // Nothing to do here: processNetMessages has already counted the message as a sign of
        // life.
        case kNetKeepAlive: return;
        case kNetChat: {
            std::string text;
            // Read before the screen is tested, so a text cut short drops the peer even when there
            // is nowhere to show it.
            if (!payload.readString(text)) return dropPeer("chat message cut short");
            if (battle && host.battleHasGameScreen()) host.showChatLine(text);
            return;
        }
        case kNetSetupScenario:
        case kNetSetupSavedBattle: receiveSetup(code, payload); return;
        case kNetReinforcementTimes:
            // The payload is a row of four-byte values: 8 bytes pass, 6 bytes drop the peer, and
            // an empty one passes.
            if (payload.size() % 4 != 0) return dropPeer("reinforcement times of a broken length");
            if (battle) host.receiveReinforcementTimes(payload);
            return;
        case kNetStateSync:
            if (battle) host.receiveStateSync(&payload);
            return;
        // Shares a handler with the full state sync; the null pointer tells it that no data came.
        case kNetStateSyncEmpty:
            if (battle) host.receiveStateSync(nullptr);
            return;
        case kNetEndPhase:
            if (battle) host.endPhase(1);
            return;
        case kNetEndPhaseContinuous:
            if (!battle) return;
            if (clientConnection && files.host().isNetworkPlay()) {
                // Only a client switches to play mode 6 here, and it does so before the phase
                // ends; a host just ends the phase.
                files.host().setStoredPlayMode(6);
                host.restartTurnTimer();
            }
            host.endPhase(1);
            return;
        case kNetJournalBatch:
        case kNetJournalBatchCompressed:
            if (battle) host.receiveJournalBatch(payload, code == kNetJournalBatchCompressed);
            return;
        case kNetResults:
            if (battle) host.endBattleWithResults(payload);
            return;
        case kNetForceRoster: receiveForceRoster(payload); return;
        case kNetForceRosterDone:
            if (host.editorOpen()) host.editorRosterExchangeEnded();
            return;
        // Also stops networkBeforeDraw from reading messages while startState is 1.
        case kNetBattleBuilt: peerBattleBuilt = 1; return;
        case kNetAskReinforcementTimes:
            if (battle) host.sendReinforcementTimes();
            return;
        case kNetConfirmYes:
        case kNetConfirmNo:
        case kNetConfirmWait:
            // The peer's answer is stored as 1 for yes, 0 for no and 2 for wait; the pause
            // requests below store 3.
            if (pause) pause->handshakeState[other] = code == kNetConfirmYes ? 1 : code == kNetConfirmNo ? 0 : 2;
            return;
        case kNetPausePlayable:
        case kNetPauseViewable:
        case kNetPauseLocked:
            if (!pause) return;
            pause->handshakeState[other] = 3;
            pause->pauseMode = static_cast<uint32_t>(code - kNetPausePlayable + 1);
            host.showPauseRequestStatus(0);
            return;
        case kNetPauseRefused:
            if (!pause) return;
            pause->handshakeState[other] = 0;
            pauseAsked = 0;
            host.resumeAfterPause(true);
            // Tested after resumeAfterPause, so it sees the pause modes that call left behind. The
            // turn timer restarts only when no pause is wanted or applied and no waiting window is
            // open.
            if (files.host().storedPlayMode() == 6 && pause->pauseMode == 0 && pause->appliedPauseMode == 0 &&
                !pause->waitingWindowOpen)
                host.restartTurnTimer();
            return;
        case kNetPauseGranted: {
            uint32_t button = 0, mode = 0;
            readU32(payload, button);
            readU32(payload, mode);
            // The range is checked before the battle is looked for, so a bad mode drops the peer
            // even when there is nothing to pause.
            if (mode < 1 || mode > 3) return dropPeer("pause message with pause mode " + std::to_string(mode));
            if (!pause) return;
            // From the client it is only the answer to the host's own question,
            // in the mode asked: taken unasked it would put the host into any
            // pause the client likes, a locked one among them.
            if (isHost() && (!pauseAsked || mode != pauseAskedMode)) {
                ++refusedPauseAnswers;
                std::fprintf(stderr, "Network: a pause answer nobody asked for (mode %u) was refused; %u so far\n",
                             mode, refusedPauseAnswers);
                return;
            }
            // An answer serves once: with the question closed, a repeated one is refused by the
            // host's check above.
            pauseAsked = 0;
            pause->pauseMode = mode;
            pause->handshakeState[0] = pause->handshakeState[1] = 3;
            if (client && files.host().isNetworkPlay()) {
                if (files.host().storedPlayMode() == 6) {
                    // Echo the identical payload back, then accept.
                    payload.seek(0, kSeekStart);
                    // The two words go back unchanged, so the host finds the mode it asked for and
                    // its own check accepts the answer.
                    MemoryStream echo(payload, 8);
                    sendNetMessageOn(clientConnection, kNetPauseGranted, &echo, true);
                    host.acceptPauseRequest();
                } else {
                    host.showPauseRequestStatus(0);
                }
            } else {
                host.acceptPauseRequest();
            }
            return;
        }
        case kNetPauseConfirmed:
            if (!pause || !client || !files.host().isNetworkPlay()) return;
            pauseAsked = 0;
            pause->handshakeState[other] = 3;
            pause->resumePending = 1;
            host.acceptPauseRequest();
            return;
        case kNetResume:
            // Closed even without a battle, so that no stale question stays open.
            pauseAsked = 0;
            if (!battle) return;
            host.forceResumeAfterPause(false);
            if (files.host().storedPlayMode() == 6) host.restartTurnTimer();
            return;
        case kNetLagReport: {
            uint32_t clock = 0;
            uint8_t state = 0;
            readU32(payload, clock);
            readU8(payload, state);
            if (state < 1 || state > 2) return dropPeer("lag report with state " + std::to_string(state));
            if (!battle) return;
            peerClock = clock;
            lagState = state;
            return;
        }
        // The clock restarts when there is no pause record, or when no pause is wanted and the
        // applied mode is 0 or 2. With applied mode 1 or 3, or with any mode still wanted, it
        // stays stopped and only the lag report is cleared.
        case kNetLagResume:
            // The client caught up; a pause both agreed, or one asked for and
            // not yet answered, keeps the clock stopped.
            if (!pause || ((pause->appliedPauseMode == 0 || pause->appliedPauseMode == 2) && pause->pauseMode == 0))
                host.setGameClockRunning(true);
            lagState = 0;
            // A zero clock disarms lagGuardStep until the next report.
            peerClock = 0;
            return;
        default: return;
    }
}

// ---------------------------------------------------------------- session set-up

void NetSession::startKeepAlive() {
    // Timed on the game clock; the rate already in the timer is kept and shortens or stretches the
    // first wait too.
    keepAliveTimer.periodMs = kKeepAlivePeriodMs;
    keepAliveTimer.startMs = host.gameTimeMs();
    keepAliveTimer.dueMs = keepAliveDue(keepAliveTimer.startMs, kKeepAlivePeriodMs, keepAliveTimer.rate);
}

// Lays out two seeds of four bytes, then one byte each for side, skill, side swap and source, then
// the game file. These 12 bytes are what the size limits subtract, and receiveSetup reads them in
// the same order, so both must change together. On failure the stream is left empty.
bool NetSession::buildSetupStream() {
    const uint32_t seedA = timeMixedSeed();
    const uint32_t seedB = timeMixedSeed();
    setupStream.clear();
    writeU32(setupStream, seedA);
    writeU32(setupStream, seedB);
    // The side sent is the one the receiver will play: a host on side 0 sends 1.
    writeU8(setupStream, static_cast<uint8_t>(1u - (files.localSide & 1u)));
    writeU8(setupStream, static_cast<uint8_t>(files.host().skillLevel()));
    writeU8(setupStream, host.sideSwapSetting());
    // The game file goes to the other player without this side's password digest.
    MemoryStream file(1 << 16);
    bool ok = false;
    if (files.setupData) {
        writeU8(setupStream, 1);
        // Only what lies behind the current position is taken. Nothing left there means ok stays
        // false and the set-up fails.
        const uint32_t n = files.setupData->remaining();
        if (n > 0) {
            MemoryStream rest(*files.setupData, n);
            ok = copyWithoutPasswordDigest(rest, files.localSide & 1u, file, kSetupBodyLimit);
        }
        // Rewound so that the next reader of the set-up data starts at its beginning.
        files.setupData->seek(0, kSeekStart);
    } else {
        writeU8(setupStream, 0);
        if (std::unique_ptr<Stream> in = openFile(files.filePath, false)) {
            uint32_t size = in->size();
            // Checked before the buffer is made, so an oversized file is refused without being
            // read into memory.
            if (size <= kNetMaxSetupBytes - 12) {
                MemoryStream whole(size ? size : 1);
                if (size) whole.copyFrom(*in, size);
                // The size is compared again because a read that stops early would otherwise send
                // a truncated game.
                ok = whole.size() == size &&
                     copyWithoutPasswordDigest(whole, files.localSide & 1u, file, kSetupBodyLimit);
            }
        }
    }
    if (!ok || file.size() > kNetMaxSetupBytes - 12) {
        setupStream.clear();
        return false;
    }
    file.seek(0, kSeekStart);
    setupStream.appendRest(file);
    // The client seeds its generator with the same pair in receiveSetup, so both copies start from
    // the same random state. A failed build leaves this side's generator alone.
    seedMwcRandom(seedA, seedB);
    return true;
}

void NetSession::peerAccepted(TcpConnection* connection) {
    keepOnly(connection);
    hostConnection = connection;
    receiver.reset();
    // Puts sessionState back to the handshake, so a version accepted from an earlier peer does not
    // count for this one.
    peerVersionAccepted = 0;
    pauseAsked = 0;
    startWatch(connection);
    if (!buildSetupStream()) {
        networkNotice = "Network: the game file offered to the other player cannot be read";
        std::fprintf(stderr, "%s\n", networkNotice.c_str());
        sendNetMessageOn(hostConnection, kNetLeave, nullptr, true);
        host.showMainMenu();
        return;
    }
    startKeepAlive();
    GameFiles::versionOverride = kCurrentDataVersion;
    GameFiles::fileVersion = kCurrentDataVersion;
    // Nothing has been sent yet: the prepared stream waits for sendSetup, and networkBeforeDraw
    // reads no messages in this state.
    startState = 4;
}

void NetSession::sendSetup(uint16_t code) {
    if (!hostConnection || !files.host().isNetworkPlay() || setupStream.size() == 0) return;
    // The version must go first, since the client leaves the handshake only by accepting it and
    // judges the set-up afterwards.
    sendVersionMessage();
    sendNetMessageOn(hostConnection, code, &setupStream, true);
    // An empty stream marks the set-up as sent, so a second call returns at once.
    setupStream.clear();
}

void NetSession::sendSetupAsScenario() { sendSetup(kNetSetupScenario); }
void NetSession::sendSetupAsSavedBattle() { sendSetup(kNetSetupSavedBattle); }

void NetSession::connectedToHost(TcpConnection* connection) {
    setupRefused = 0;
    files.host().setStoredPlayMode(4);
    keepOnly(connection);
    clientConnection = connection;
    receiver.reset();
    peerVersionAccepted = 0;
    pauseAsked = 0;
    startWatch(connection);
    sendVersionMessage();
    // State 8 makes networkBeforeDraw read messages and, once the version is accepted, makes
    // sessionState report joining.
    startState = 8;
    startKeepAlive();
}

void NetSession::sendVersionMessage() {
    MemoryStream payload(16384);
    payload.writeString(versionText);
    // Only a host appends its module requirements, and only a client reads them in
    // checkPeerVersion; both sides of this rule must stay matched.
    if (hostConnection && files.host().isNetworkPlay()) files.moduleRequirements.write(payload);
    sendNetMessage(kNetVersion, &payload, true);
}

void NetSession::checkPeerVersion(MemoryStream& payload) {
    if (!payload.readString(peerVersion)) return dropPeer("version message cut short");
    if (peerVersion != versionText) {
        versionMismatchNotice = 1;
        // The host sends the set-up directly behind its version, so one may still arrive; this
        // flag makes receiveSetup pass over it once.
        setupRefused = 1;
        leaveNetworkGame();
        return;
    }
    if (clientConnection && !hostConnection && files.host().isNetworkPlay()) {
        // Read into a local object, so a broken message leaves the stored requirements untouched.
        ModuleRequirements modules;
        if (!modules.read(payload)) return dropPeer("version message without module requirements");
        files.moduleRequirements = modules;
        if (files.moduleRequirements.firstMissing() != 0) {
            moduleMismatchNotice = 1;
            setupRefused = 1;
            leaveNetworkGame();
            return;
        }
    }
    // Reached only when the version text is identical and, on a client, no required module is
    // missing.
    peerVersionAccepted = 1;
}

void NetSession::receiveSetup(uint16_t code, MemoryStream& payload) {
    // Only the host sets a game up: a copy that hosts never takes its side,
    // skill or game from the peer, whoever calls this.
    if (isHost()) return dropPeer("set-up message from the client");
    if (setupRefused) {
        setupRefused = 0;
        return;
    }
    uint32_t seedA = 0, seedB = 0;
    uint8_t side = 0, skill = 0, swap = 0, fromMemory = 0;
    readU32(payload, seedA);
    readU32(payload, seedB);
    readU8(payload, side);
    readU8(payload, skill);
    readU8(payload, swap);
    readU8(payload, fromMemory);
    // Side and skill are checked before anything is stored, so a refused set-up changes neither
    // the game files nor the settings.
    if (side > 1) return dropPeer("set-up for side " + std::to_string(side));
    if (skill > 7) return dropPeer("set-up with skill level " + std::to_string(skill));
    files.localSide = side;
    files.host().setSkillLevel(skill);
    host.setSideSwapSetting(swap);
    files.setupFromMemory = fromMemory != 0 ? 1 : 0;
    // The extra byte keeps the requested capacity above zero when no game data follows the header.
    auto data = std::make_unique<MemoryStream>(payload.remaining() + 1);
    data->appendRest(payload);
    data->seek(0, kSeekStart);
    files.setupData = std::move(data);
    startCommand = 325;
    startState = 4;
    if (code == kNetSetupSavedBattle) files.host().setStoredPlayMode(6);
    seedMwcRandom(seedA, seedB);
}

// While no battle exists, or its phase kind is 0, a roster goes to the open editor, and without an
// editor it is ignored. In other phases it is unpacked merely as a test, and the result is thrown
// away.
void NetSession::receiveForceRoster(MemoryStream& payload) {
    if (host.battleExists() && host.battlePhaseKind() != 0) {
        // Nothing builds a peer's forces into a battle once it is set up or
        // fought: a roster that is no roster (a decompression bomb) ends the
        // session as before; a sound one is refused and counted with the other
        // refusals, so that a flood of them shows.
        MemoryStream roster(16384);
        if (!readCompressedRoster(payload, roster)) return dropPeer("force roster that does not decompress");
        noteRefusedOrder("(a force roster for a battle already set up)", kNetForceRoster, 0);
        return;
    }
    if (host.editorOpen()) {
        if (hostConnection && files.host().isNetworkPlay())
            sendNetMessageOn(hostConnection, kNetForceRosterDone, nullptr, true);
        // The editor receives the payload still compressed and from its start.
        payload.seek(0, kSeekStart);
        host.editorRosterMessage(payload);
    }
}

bool NetSession::isPauseHandshakeAvailable() const {
    return clientConnection != nullptr && host.battleExists() && host.battlePhaseKind() == 2 &&
           files.host().isNetworkPlay();
}

// Ends the game from this side. Unlike endSession it writes no notice and does not itself release
// the connections; it deletes the battle before showing the menu.
void NetSession::leaveNetworkGame() {
    if (files.host().isNetworkPlay()) {
        if (hostConnection)
            sendNetMessageOn(hostConnection, kNetLeave, nullptr, true);
        else if (clientConnection)
            sendNetMessageOn(clientConnection, kNetLeave, nullptr, true);
    }
    if (host.battleExists()) host.deleteBattle();
    host.showMainMenu();
}

void NetSession::requestReinforcementTimes() {
    if (!host.battleExists() || !clientConnection || !files.host().isNetworkPlay()) return;
    sendNetMessageOn(hostConnection ? hostConnection : clientConnection, kNetAskReinforcementTimes, nullptr, true);
}

// Returns the start state, lag values and game files to their initial condition. The connections,
// setupRefused, the two mismatch notices and networkNotice are not touched, so what they say
// outlasts the reset.
void NetSession::resetSessionState() {
    startState = 0;
    pauseAsked = 0;
    peerVersionAccepted = 0;
    files.turnState = 0;
    files.moduleRequirements.clear();
    peerClock = 0;
    lagState = 0;
    lagTimeout = kInitialLagTimeoutMs;
    files.createSideOneFirst = 0;
    peerBattleBuilt = 0;
    files.briefingVersion = 0;
    files.briefingBlock.reset();
    files.preparedState.reset();
    GameFiles::versionOverride = -1;
    files.scenarioHeaderBlock.reset();
    files.setupData.reset();
    files.setupFromMemory = 0;
    files.passwordDigest[0].clear();
    files.passwordDigest[1].clear();
    files.passwordDigestVersion = kCurrentDataVersion;
    files.sideSettings[0] = SideSettings();
    files.sideSettings[1] = SideSettings();
}

// ---------------------------------------------------------------- per frame

void NetSession::networkBeforeDraw() {
    if (files.host().isNetworkPlay() && activeConnection() &&
        (startState == 6 || startState == 8 || (startState == 1 && !peerBattleBuilt)))
        processNetMessages();

    // Fetched after the messages are handled, because one of them may have ended the session.
    TcpConnection* connection = activeConnection();
    // In every state of network play: a broken or silent connection is lost at
    // once, and keep-alives go out so the peer can tell the same of us.
    if (!files.host().isNetworkPlay() || !connection) return;
    if (!connection->isConnected() || !connection->checkOpen()) return peerLost("the connection broke");
    const uint32_t wall = socketNowMs();
    if (!watchStarted) startWatch(connection);
    // Bytes waiting that this frame did not read still show the peer is there.
    if (connection->pendingBytes() > 0) lastHeardMs = wall;
    // The unsigned difference stays right when the wall clock wraps. The limit is 30000 ms without
    // any bytes.
    if (wall - lastHeardMs >= kKeepAlivePeriodMs * kKeepAliveMargin)
        return peerLost("nothing arrived for " + std::to_string(kKeepAlivePeriodMs * kKeepAliveMargin / 1000) +
                        " seconds");
    const uint32_t now = host.gameTimeMs();
    bool due = false;
    // The signed difference also works across a wrap: now 5 against a due time of 0xFFFFFFF0 gives
    // 21, which is due.
    if (host.battleExists() && keepAliveTimer.enabled && keepAliveTimer.periodMs != 0 &&
        static_cast<int32_t>(now - keepAliveTimer.dueMs) >= 0) {
        due = true;
        keepAliveTimer.startMs = now;
        keepAliveTimer.dueMs = keepAliveDue(now, keepAliveTimer.periodMs, keepAliveTimer.rate);
    }
    // The game clock stands in a pause and outside a battle: the wall clock
    // keeps the keep-alives going there.
    if (wall - lastKeepAliveSentMs >= kKeepAlivePeriodMs) due = true;
    if (due) {
        sendNetMessageOn(connection, kNetKeepAlive, nullptr, false);
        // Set whichever clock asked for the message, so one sent by game time also puts off the
        // next one by wall time.
        lastKeepAliveSentMs = wall;
    }
    watchPauseAnswer(wall);
}

void NetSession::watchPauseAnswer(uint32_t wallMs) {
    // The game clock stands while a pause is asked for: the wait is timed on
    // the wall clock, which the keep-alives keep going anyway.
    PauseHandshake* pause = host.battleExists() ? host.pauseHandshake() : nullptr;
    // Losing the battle or closing the question stops the wait, and a later question is timed from
    // zero.
    if (!pause || !pauseAsked) {
        pauseWaitStarted = 0;
        return;
    }
    if (!pauseWaitStarted) {
        pauseWaitStarted = 1;
        pauseWaitSinceMs = wallMs;
        return;
    }
    // With the wait begun at 5000 the host is told at about 65000, and again at about 125000 if
    // the question is still open.
    if (wallMs - pauseWaitSinceMs < kPauseAnswerTimeoutMs) return;
    // Told again after each further time-out while the player chooses to wait.
    pauseWaitSinceMs = wallMs;
    ++pauseAnswersOverdue;
    networkNotice = "Network: the other player has not answered the pause for " +
                    std::to_string(kPauseAnswerTimeoutMs / 1000) + " seconds";
    std::fprintf(stderr, "%s\n", networkNotice.c_str());
    host.pauseAnswerOverdue();
}

// Stops a host that has run too far ahead of the clock its client last reported. It needs such a
// report, a battle with a game screen and a phase that synchronises the clocks.
void NetSession::lagGuardStep() {
    if (peerClock == 0 || !host.battleExists() || !host.battleHasGameScreen() || !host.battleClockSyncPhase() ||
        !hostConnection || !files.host().isNetworkPlay())
        return;
    // With a timeout of 950 and a reported clock of 20000 the limit is 1045 later, at 21045.
    // Doubles keep the sum from wrapping at 32 bits.
    const double limit = static_cast<double>(lagTimeout) * 1.1 + static_cast<double>(peerClock);
    if (static_cast<double>(host.gameTimeMs()) > limit) {
        host.setPaused(false);
        lagTimeout = grownLagAllowance(lagTimeout);
        // The report is used up, so the guard acts once for each one; the clock it stopped is
        // started again by kNetLagResume.
        peerClock = 0;
    }
}
