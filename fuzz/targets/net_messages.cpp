// Feeds arbitrary bytes from a peer through the message receiver and the
// dispatcher of a host and of a client (over a local socket pair), and straight
// into the dispatcher as one message of the code its first two bytes name. The
// host has accepted the peer's version; the client must receive one first. The
// socket clock leaps a second per frame, so the per-frame bounds, the flood
// count, the stall limit of a payload and the keep-alive watchdog all run.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/net_session.h"
#include "core/io/stream.h"
#include "net/socket.h"

namespace {

uint32_t fuzzClockMs = 1000;
uint32_t fuzzClock() { return fuzzClockMs; }

// The session with its files and both hosts in one object; the files ask the
// session about the connection.
class FuzzSession : public GameFileHost, public NetSessionHost, public GameFiles, public NetSession {
public:
    PauseHandshake pause;

    FuzzSession()
        : GameFiles(static_cast<GameFileHost&>(*this)),
          NetSession(static_cast<GameFiles&>(*this), static_cast<NetSessionHost&>(*this)) {}
    bool hasConnection() const override { return NetSession::hasConnection(); }
    bool isHost() const override { return NetSession::isHost(); }
    void sendSetupAsScenario() override { NetSession::sendSetupAsScenario(); }
    void sendSetupAsSavedBattle() override { NetSession::sendSetupAsSavedBattle(); }
    void showMainMenu() override { resetSessionState(); }
    void pauseAnswerOverdue() override {}

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 2; }
    bool battleHasGameScreen() const override { return true; }
    bool battleClockSyncPhase() const override { return true; }
    PauseHandshake* pauseHandshake() override { return &pause; }
    bool editorOpen() const override { return true; }
    int32_t orderTargetSide(uint16_t, uint16_t id) const override { return id % 3 == 0 ? -1 : id % 2; }
    void applyRemoteOrder(uint16_t, MemoryStream& payload) override {
        uint8_t b[64];
        payload.read(b, sizeof b);
    }
};

void throughSocket(const uint8_t* data, size_t size, bool asHost) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL, 0) | O_NONBLOCK);
    SocketSet set;
    fuzzClockMs = 1000;
    set.setClock(&fuzzClock);
    FuzzSession session;
    session.setStoredPlayMode(asHost ? 4 : 6);
    session.localSide = asHost ? 0 : 1;
    session.startState = 6;
    session.peerVersionAccepted = asHost ? 1 : 0;
    const uint32_t noAddress = 0;
    const uint16_t noPort = 0;
    auto* connection = new TcpConnection(fds[0], noAddress, noPort);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
    (asHost ? session.hostConnection : session.clientConnection) = connection;
    size_t sent = 0;
    for (int round = 0; round < 64 && session.activeConnection(); ++round) {
        if (sent < size) {
            ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        session.networkBeforeDraw();
        session.lagGuardStep();
        set.flush();
        fuzzClockMs += 1000;
        if (sent == size && round > 2) break;
    }
    // The host never asked for a pause here: no bytes of the client's put the
    // host's own side into one (an unasked answer, message 50, did).
    if (asHost && session.pause.handshakeState[0] == kHandshakePause) __builtin_trap();
    ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    throughSocket(data, size, true);
    throughSocket(data, size, false);

    if (size >= 2) {
        uint16_t code = static_cast<uint16_t>(data[0] | (data[1] << 8));
        NetPayloadBounds bounds = netPayloadBounds(code);
        uint32_t length = static_cast<uint32_t>(size - 2);
        if (bounds.known && length >= bounds.minLength && length <= bounds.maxLength) {
            SocketSet set;
            FuzzSession session;
            session.setStoredPlayMode(4);
            MemoryStream payload(length + 1);
            if (length) payload.write(data + 2, length);
            payload.seek(0, kSeekStart);
            session.dispatchNetMessage(code, payload);
        }
    }
    return 0;
}
