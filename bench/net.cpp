// Network messages over loopback between two sessions in one process: 10000
// small messages sent and dispatched, and the round trip of one message that
// the other side answers (the pause grant a continuous client echoes), without
// the 1/65 s frame in between.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "net/net_session.h"
#include "core/stream.h"
#include "net/socket.h"

namespace {

class BenchSession : public NetSession {
public:
    PauseHandshake pause;
    uint64_t accepted = 0;

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 2; }
    PauseHandshake* pauseHandshake() override { return &pause; }
    void acceptPauseRequest() override { ++accepted; }
    void setPaused(bool) override {}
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

}  // namespace
