// Two connected endpoints on 127.0.0.1 for tests of the network code, with a
// send-queue clock the test sets by hand.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/socket.h"

namespace loopback {

inline uint32_t& fakeNow() {
    static uint32_t now = 1000;
    return now;
}
inline uint32_t fakeClock() { return fakeNow(); }

// Polls until the condition holds; bounded, so a broken socket fails the test
// instead of hanging it.
inline bool waitFor(const std::function<bool()>& condition, int attempts = 4000) {
    for (int i = 0; i < attempts; ++i) {
        if (condition()) return true;
        usleep(500);
    }
    return condition();
}

struct Pair {
    SocketSet set;
    TcpListener* listener = nullptr;
    TcpConnection* host = nullptr;    // accepted side
    TcpConnection* client = nullptr;  // connecting side

    Pair() {
        set.setClock(&fakeClock);
        uint32_t loopbackAddress = 0;
        parseIpv4Address("127.0.0.1", &loopbackAddress);
        std::vector<std::string> addresses;
        uint32_t port = 0;
        listener = new TcpListener(&addresses, 0, &port, loopbackAddress);
        if (!listener->isListening()) return;
        bool failed = false;
        client = new TcpConnection(loopbackAddress, static_cast<int32_t>(port), &failed);
        waitFor([&] {
            client->connect();
            if (!host) host = listener->accept();
            return host && client->isConnected();
        });
    }
    ~Pair() { releaseListener(listener); }

    bool ok() const { return host && client && client->isConnected(); }
};

}  // namespace loopback
