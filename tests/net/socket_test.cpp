// The socket layer over real loopback connections: send queue timing (with a
// hand-set clock), whole-piece receives, the overflow for long messages,
// deferred closes and the listener's port fallback.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <numeric>
#include <vector>

#include "net/loopback_pair.h"
#include "core/io/stream.h"
#include "net/socket.h"

using loopback::fakeNow;
using loopback::waitFor;

namespace {

// The socket tests send known bytes from one end of a loopback pair and compare what the other end
// takes out, so loss, reordering and early delivery all show. Bytes that may wait stay in the
// sender's queue until a flush of the pair's set or an urgent send moves them, and tests of timing
// advance the shared clock by hand between flushes. The listener tests need no pair and check the
// port, address list and descriptor left by each constructor. The test bytes also step by one
// every 256 positions: with seed 1, index 0 gives 1 and index 256 gives 2, so a shift by a whole
// block is noticed.
std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock outlives each test, so it is set back here. It must stay well above the queue
        // delay: a released connection counts its wait from time 0, and 5000 ms makes that wait
        // long over.
        fakeNow() = 5000;
        ASSERT_TRUE(pair.ok());
    }
    // Bytes the host side can take at once (without consuming when fewer).
    bool hostHas(uint32_t n, std::vector<uint8_t>& out) {
        out.assign(n, 0);
        bool complete = false;
        // A true result with complete still false only means that bytes are missing, so both are
        // checked and the call is repeated.
        return waitFor([&] { return pair.host->receiveExact(out.data(), n, &complete) && complete; }, 200);
    }
    loopback::Pair pair;
};

TEST_F(SocketTest, SmallSendsWaitForTheQueueDelayOrFiveHundredBytes) {
    auto a = pattern(100), b = pattern(450, 9);
    ASSERT_TRUE(pair.client->send(a.data(), 100, false));
    EXPECT_EQ(pair.client->queuedBytes(), 100u);

    fakeNow() += TcpConnection::kQueueDelayMs - 1;
    pair.set.flush();
    EXPECT_EQ(pair.client->queuedBytes(), 100u) << "left before 250 ms";

    // Queued at 5000, the bytes stay at 5249 and leave at 5250.
    fakeNow() += 1;
    pair.set.flush();
    EXPECT_EQ(pair.client->queuedBytes(), 0u);
    std::vector<uint8_t> got;
    ASSERT_TRUE(hostHas(100, got));
    EXPECT_EQ(got, a);

    // A second small send joins a fresh queue; 550 bytes go on the next frame at once.
    ASSERT_TRUE(pair.client->send(a.data(), 100, false));
    // 450 bytes alone are under the limit, and the clock has not moved since the first send, so
    // only the sum of 550 can make this flush send.
    ASSERT_TRUE(pair.client->send(b.data(), 450, false));
    EXPECT_EQ(pair.client->queuedBytes(), 550u) << "450 bytes must not overtake the 100 queued";
    pair.set.flush();
    EXPECT_EQ(pair.client->queuedBytes(), 0u);
    ASSERT_TRUE(hostHas(550, got));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin() + 100));
}

TEST_F(SocketTest, LargeOrUrgentSendsNeverOvertakeQueuedBytes) {
    auto a = pattern(100), big = pattern(600, 3);
    ASSERT_TRUE(pair.client->send(a.data(), 100, false));
    // 600 bytes are over the limit by themselves, yet they line up behind the 100 already waiting.
    ASSERT_TRUE(pair.client->send(big.data(), 600, false));
    EXPECT_EQ(pair.client->queuedBytes(), 700u);

    // An urgent send flushes the queue with it, in order.
    uint8_t c = 0xEE;
    ASSERT_TRUE(pair.client->send(&c, 1, true));
    EXPECT_EQ(pair.client->queuedBytes(), 0u);
    std::vector<uint8_t> got;
    ASSERT_TRUE(hostHas(701, got));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin() + 100));
    EXPECT_EQ(got[700], 0xEE);
}

TEST_F(SocketTest, ReceiveExactConsumesNothingUntilAllBytesAreThere) {
    const uint8_t header[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(pair.client->send(header, 4, true));
    uint8_t buffer[6] = {};
    // Starts as true so that the test sees the call clear it.
    bool complete = true;
    usleep(20000);  // let the four bytes land; the result does not depend on it
    EXPECT_TRUE(pair.host->receiveExact(buffer, 6, &complete));
    EXPECT_FALSE(complete);

    ASSERT_TRUE(pair.client->send(header + 4, 2, true));
    // Had the first call consumed the four bytes, only two would be left and this wait could not
    // succeed.
    ASSERT_TRUE(waitFor([&] { return pair.host->receiveExact(buffer, 6, &complete) && complete; }));
    EXPECT_EQ(0, std::memcmp(buffer, header, 6));
}

TEST_F(SocketTest, MessageLargerThanTheSocketBufferArrivesWholeThroughTheOverflow) {
    const uint32_t n = 3u << 20;  // far beyond what the socket holds
    ASSERT_GT(n, pair.host->receiveBufferSize());
    auto data = pattern(n, 5);
    ASSERT_TRUE(pair.client->send(data.data(), n, true));

    MemoryStream received(16);
    bool complete = false;
    bool sawOverflow = false;
    ASSERT_TRUE(waitFor([&] {
        pair.set.flush();
        // A failed receive also ends the wait, which is why complete is asserted separately
        // afterwards.
        if (!pair.host->receiveExactInto(received, n, &complete)) return true;
        // The overflow is empty again at the end, so its use has to be noted while the message is
        // still arriving.
        sawOverflow = sawOverflow || pair.host->overflowBytes() > 0;
        return complete;
    }, 20000));
    ASSERT_TRUE(complete);
    EXPECT_TRUE(sawOverflow);
    EXPECT_EQ(pair.host->overflowBytes(), 0u);
    ASSERT_EQ(received.size(), n);
    EXPECT_EQ(received.position(), 0u);
    EXPECT_EQ(0, std::memcmp(received.data(), data.data(), n));
}

TEST_F(SocketTest, ReleaseWaitsForTheQueueToDrainThenDeletes) {
    auto a = pattern(100);
    ASSERT_TRUE(pair.client->send(a.data(), 100, false));
    const size_t before = pair.set.connectionCount();
    // Releasing nulls the pointer it is given; this copy takes that, and pair.client keeps the old
    // address until it is cleared below.
    TcpConnection* slot = pair.client;
    releaseConnection(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(pair.set.closingCount(), 1u);
    EXPECT_EQ(pair.set.connectionCount(), before) << "still alive until its bytes are out";

    pair.set.flush();  // release sets the first-unsent time to 0: the queue leaves now
    EXPECT_EQ(pair.set.closingCount(), 0u);
    EXPECT_EQ(pair.set.connectionCount(), before - 1);
    std::vector<uint8_t> got;
    ASSERT_TRUE(hostHas(100, got));
    EXPECT_EQ(got, a);

    // With nothing queued the connection goes at once.
    TcpConnection* host = pair.host;
    releaseConnection(host);
    EXPECT_EQ(pair.set.connectionCount(), before - 2);
    // Both connections are deleted by now, so the pair must not keep their addresses.
    pair.client = pair.host = nullptr;
}

TEST_F(SocketTest, ClosedConnectionsRefuseEverythingAndAPeerThatLeftNeverKillsTheProcess) {
    uint8_t b[4] = {1, 2, 3, 4};
    TcpConnection* host = pair.host;
    pair.host = nullptr;
    releaseConnection(host);
    // Writing into a connection the peer has closed must fail, not raise SIGPIPE.
    bool failed = !waitFor([&] {
        pair.client->send(b, 4, true);
        return !pair.client->isConnected();
    }, 400);
    EXPECT_FALSE(failed);
    bool complete = true;
    EXPECT_FALSE(pair.client->send(b, 4, true));
    EXPECT_FALSE(pair.client->receiveExact(b, 4, &complete));
    EXPECT_FALSE(complete);
    EXPECT_FALSE(pair.client->send(b, 0, true));
}

TEST(SocketListener, TakenPortFallsBackToARandomPortInRange) {
    SocketSet set;
    uint32_t loopbackAddress = 0;
    ASSERT_TRUE(parseIpv4Address("127.0.0.1", &loopbackAddress));
    std::vector<std::string> addresses;
    uint32_t first = 0, second = 0;
    TcpListener* a = new TcpListener(&addresses, 0, &first, loopbackAddress);
    ASSERT_TRUE(a->isListening());
    ASSERT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    // Asks for the very port the first listener holds.
    TcpListener* b = new TcpListener(&addresses, static_cast<int32_t>(first), &second, loopbackAddress);
    ASSERT_TRUE(b->isListening());
    EXPECT_NE(second, first);
    EXPECT_GE(second, 1024u);
    EXPECT_LE(second, 49151u);
    EXPECT_EQ(b->accept(), nullptr) << "nobody is connecting";
    releaseListener(a);
    releaseListener(b);
    EXPECT_EQ(a, nullptr);
}

TEST(SocketListener, OnEveryInterfaceItListsTheInterfacesWithTheLoopbackLast) {
    SocketSet set;
    std::vector<std::string> addresses;
    uint32_t port = 0;
    TcpListener* any = new TcpListener(&addresses, 0, &port, 0);
    ASSERT_TRUE(any->isListening()) << "the interfaces answer even where the host's name resolves to nothing";
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.back(), "127.0.0.1");
    // Being last is not enough: the loopback must not also appear among the other interfaces.
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 1);
    releaseListener(any);
}

TEST(SocketListener, AListenerThatCannotBindGivesItsSocketBack) {
    SocketSet set;
    // An address of the documentation range: never one of this machine's.
    uint32_t foreign = 0;
    ASSERT_TRUE(parseIpv4Address("203.0.113.7", &foreign));
    // Filled beforehand, so an empty list afterwards proves that the constructor cleared it.
    std::vector<std::string> addresses{"stale"};
    uint32_t port = 0;
    TcpListener* l = new TcpListener(&addresses, 7023, &port, foreign);
    EXPECT_FALSE(l->isListening());
    EXPECT_EQ(port, 0xFFFFFFFFu);
    EXPECT_TRUE(addresses.empty());
    EXPECT_EQ(l->descriptor(), -1) << "the socket is closed, not left open behind a failure";
    // The listener object still exists after the failed bind and has to be released like a working
    // one.
    releaseListener(l);
}

}  // namespace
