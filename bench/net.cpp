// Network messages over loopback between two sessions in one process: 10000
// small messages sent and dispatched, the round trip of one message that the
// other side answers (the pause grant a continuous client echoes), without the
// 1/65 s frame in between, and the host's frame while a peer floods it.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/net_session.h"
#include "scenario/game_files.h"
#include "core/io/stream.h"
#include "net/socket.h"

namespace {

// A session with the game files and the host answers it asks, in one object.
class BenchSession : public GameFileHost, public NetSessionHost, public GameFiles, public NetSession {
public:
    BenchSession()
        : GameFiles(static_cast<GameFileHost&>(*this)),
          NetSession(static_cast<GameFiles&>(*this), static_cast<NetSessionHost&>(*this)) {}
    PauseHandshake pause;
    uint64_t accepted = 0;

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 2; }
    PauseHandshake* pauseHandshake() override { return &pause; }
    void acceptPauseRequest() override { ++accepted; }
    void setPaused(bool) override {}
    void showMainMenu() override { resetSessionState(); }
    void pauseAnswerOverdue() override {}
};

struct Link {
    SocketSet set;
    TcpListener* listener = nullptr;
    TcpConnection* host = nullptr;
    TcpConnection* client = nullptr;
    Link() {
        uint32_t lo = 0;
        parseIpv4Address("127.0.0.1", &lo);
        std::vector<std::string> addresses;
        uint32_t port = 0;
        listener = new TcpListener(&addresses, 0, &port, lo);
        bool failed = false;
        client = new TcpConnection(lo, static_cast<int32_t>(port), &failed);
        for (int i = 0; i < 10000 && !(host && client->isConnected()); ++i) {
            client->connect();
            if (!host) host = listener->accept();
            if (!host) usleep(100);
        }
    }
    ~Link() { releaseListener(listener); }
};

void BM_TenThousandSmallMessages(benchmark::State& st) {
    Link link;
    BenchSession sender, receiver;
    sender.setStoredPlayMode(4);
    receiver.setStoredPlayMode(4);
    sender.clientConnection = link.client;
    receiver.hostConnection = link.host;
    receiver.startState = 6;
    MemoryStream payload(8);
    for (auto _ : st) {
        uint32_t got = 0;
        uint32_t sent = 0;
        while (got < 10000) {
            for (int burst = 0; burst < 256 && sent < 10000; ++burst, ++sent) {
                const uint32_t clock = sent + 1;
                payload.write(&clock, 4);
                const uint8_t state = 1;
                payload.write(&state, 1);
                sender.sendNetMessage(kNetLagReport, &payload, true);
            }
            for (;;) {
                uint16_t code = receiver.receiveNetMessage();
                if (code == 0) break;
                receiver.dispatchNetMessage(code, receiver.receiveStream());
                ++got;
            }
            link.set.flush();
        }
        benchmark::DoNotOptimize(receiver.peerClock);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 10000);
}
BENCHMARK(BM_TenThousandSmallMessages)->Unit(benchmark::kMillisecond);

void BM_PauseGrantRoundTrip(benchmark::State& st) {
    Link link;
    BenchSession host, client;
    host.setStoredPlayMode(6);
    client.setStoredPlayMode(6);
    host.hostConnection = link.host;
    client.clientConnection = link.client;
    client.startState = host.startState = 6;
    host.peerVersionAccepted = client.peerVersionAccepted = 1;
    MemoryStream payload(8);
    for (auto _ : st) {
        const uint32_t words[2] = {49, 2};
        payload.write(words, 8);
        const uint64_t before = host.accepted;
        host.sendNetMessage(kNetPauseGranted, &payload, true);
        while (client.accepted == before) client.processNetMessages();
        while (host.accepted == before) host.processNetMessages();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
BENCHMARK(BM_PauseGrantRoundTrip)->Unit(benchmark::kMicrosecond);

uint32_t standingClock() { return 5000; }

// A peer sends 200,000 messages a second (keep-alives and short chats, a
// 60 Hz frame's worth before each host frame, as much as the socket takes);
// the host's frame reads as its per-frame bounds allow. Time is the host's
// frame alone. The socket clock stands still, so the flood never ends in the
// peer being dropped and every frame meets a full socket. The counters show
// the worst frame and that the memory held for the peer stays bounded.
void BM_HostFrameUnderFlood(benchmark::State& st) {
    Link link;
    link.set.setClock(&standingClock);
    BenchSession host;
    host.setStoredPlayMode(4);
    host.hostConnection = link.host;
    host.startState = 6;
    host.peerVersionAccepted = 1;
    constexpr int kPerFrame = 200000 / 60;
    std::vector<uint8_t> wire;
    for (int i = 0; i < kPerFrame; ++i) {
        NetMessageHeader h;
        uint8_t bytes[NetMessageHeader::kBytes];
        if (i % 2) {
            h.code = kNetKeepAlive;
            h.encode(bytes);
            wire.insert(wire.end(), bytes, bytes + sizeof bytes);
        } else {
            static const char kText[] = "flood";
            h.code = kNetChat;
            h.length = 2 + 5;
            h.encode(bytes);
            wire.insert(wire.end(), bytes, bytes + sizeof bytes);
            wire.push_back(5);
            wire.push_back(0);
            wire.insert(wire.end(), kText, kText + 5);
        }
    }
    const int peer = link.client->descriptor();
    double worstMs = 0.0;
    int64_t overTwoMs = 0;
    size_t heldBytes = 0;
    size_t at = 0;  // where in the endless cycle of the wire the peer is
    for (auto _ : st) {
        // A frame's worth, as much of it as the socket takes; the stream stays
        // whole messages because the peer goes on where the socket stopped it.
        size_t left = wire.size();
        while (left > 0) {
            const size_t piece = std::min(left, wire.size() - at);
            const ssize_t n = ::send(peer, wire.data() + at, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) break;
            at = (at + static_cast<size_t>(n)) % wire.size();
            left -= static_cast<size_t>(n);
        }
        const auto start = std::chrono::steady_clock::now();
        host.processNetMessages();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        st.SetIterationTime(seconds);
        worstMs = std::max(worstMs, seconds * 1000.0);
        if (seconds > 0.002) ++overTwoMs;
        heldBytes = std::max<size_t>(heldBytes, host.receiveStream().capacity() + link.host->overflowBytes() +
                                                    link.host->queuedBytes());
        if (!host.hostConnection) {
            st.SkipWithError("the host dropped the peer");
            break;
        }
    }
    // On a shared machine a frame may be preempted: the count tells such rare
    // frames from a receive path that is slow.
    st.counters["worst_frame_ms"] = worstMs;
    st.counters["frames_over_2ms"] = static_cast<double>(overTwoMs);
    st.counters["held_bytes"] = static_cast<double>(heldBytes);
}
BENCHMARK(BM_HostFrameUnderFlood)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
