// The network screens: the host screen listens and shows the addresses and the
// port to tell the other player; the join screen takes the host's address and
// port; the connecting screen waits for the connection. All poll from their
// widget timers on the frame thread.
#pragma once

#include <cstdint>
#include <memory>

#include "frontend/front_end_host.h"
#include "ui/widget.h"

class TextField;
class TextLabel;

class NetworkHostScreen : public Widget {
public:
    static constexpr int kCancel = 367;

    explicit NetworkHostScreen(Widget* parent);
    void onTimer() override;
    void draw() override;
    bool handleCommand(int command) override;

    std::unique_ptr<PeerListener> listener;
    bool announced = false;
};

class NetworkJoinScreen : public Widget {
public:
    static constexpr int kJoin = 369, kCancel = 370;

    explicit NetworkJoinScreen(Widget* parent);
    void draw() override;
    bool handleCommand(int command) override;

    TextField* addressFields[4] = {nullptr, nullptr, nullptr, nullptr};
    TextField* portField = nullptr;
    TextLabel* refusalLabel = nullptr;
    bool announced = false;
};

class NetworkConnectingScreen : public Widget {
public:
    static constexpr int kCancel = 371;

    NetworkConnectingScreen(NetworkJoinScreen* joinScreen, uint32_t address, uint16_t port);
    void onTimer() override;
    void draw() override;
    bool handleCommand(int command) override;

    NetworkJoinScreen* joinScreen = nullptr;
    TextLabel* connectingLabel = nullptr;
    TextLabel* connectedLabel = nullptr;
    std::unique_ptr<HostConnection> connection;
    bool connected = false;
    bool announced = false;
};
