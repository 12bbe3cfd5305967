/*
 * Drives the dialogs for hosting and joining a network game. The host screen listens and polls on
 * a timer until a peer arrives, then closes. The join screen checks the typed address, hides
 * itself and opens the connecting screen, which polls its connection on a timer of its own.
 * Cancelling or failing there brings the join screen back, while cancelling either of the first
 * two sends command 330 to the parent.
 */
#include "frontend/network/network_screens.h"

#include <string>

#include "frontend/common/screen_parts.h"
#include "frontend/network/join_address.h"
#include "ui/text_widgets.h"

// ---- Host ----

NetworkHostScreen::NetworkHostScreen(Widget* parent) : Widget(parent, -1, -1, 592, 338, false, true, true) {
    setBackground("network host screen background");
    addScreenLabel(this, 0, 268, width, 50, frontEndText("network host screen", 0), 0, 27);
    // Added before the listening test, so the player can leave even when listening failed.
    addScreenButton(this, ButtonKind::Medium, 504, 11, kCancel, frontEndText("confirmations", 3));
    if (frontEndHost) listener = frontEndHost->listenForPeer();
    // Without a working listener the screen shows only the failure text and starts no timer.
    if (!listener || !listener->isListening()) {
        addScreenLabel(this, 0, 169, width, 20, frontEndText("network host screen", 5), 0, 28);
        return;
    }
    setTimer(400);
    announceScreen(("network host listening on port " + std::to_string(listener->port())).c_str());
    addScreenLabel(this, 0, 250, width, 17, frontEndText("network host screen", 1), 0, 28);
    addScreenLabel(this, 0, 215, 291, 17, frontEndText("network host screen", 2), 1, 28);
    const auto& addresses = listener->addresses();
    int y = 215;
    for (const std::string& address : addresses) {
        addScreenLabel(this, 301, y, 291, 17, address, -1, 28);
        y -= 17;
    }
    // Leaves a gap of 8 below the last address row: with two addresses at 215 and 198, the port
    // line is at 173 instead of 181.
    const int portY = 207 - 17 * static_cast<int>(addresses.size());
    addScreenLabel(this, 0, portY, 291, 17, frontEndText("network host screen", 3), 1, 28);
    addScreenLabel(this, 301, portY, 291, 17, std::to_string(listener->port()), -1, 28);
    addScreenLabel(this, 0, 95, width, 17, frontEndText("network host screen", 4), 0, 28);
}

void NetworkHostScreen::onTimer() {
    if (!listener || !listener->isListening()) return;
    // False means that no peer is waiting yet, and the next tick asks again.
    if (!listener->takePendingPeer()) return;
    announceScreen("network peer accepted");
    close();
}

bool NetworkHostScreen::handleCommand(int command) {
    if (command != kCancel) return false;
    close();
    // Drops the listener on cancel; onTimer, which closes the screen for an accepted peer, does
    // not reset it.
    listener.reset();
    if (parent) parent->sendCommand(330);
    return true;
}

// ---- Join ----

NetworkJoinScreen::NetworkJoinScreen(Widget* parent) : Widget(parent, -1, -1, 592, 338, false, true, true) {
    setBackground("network join screen background");
    addScreenLabel(this, 0, 268, width, 50, frontEndText("network join screen", 0), 0, 27);
    addScreenLabel(this, 0, 175, 220, 15, frontEndText("network join screen", 2), 1, 28);
    static const float kBlack[3] = {0.0f, 0.0f, 0.0f};
    static const float kCyan[3] = {0.0f, 1.0f, 1.0f};
    const JoinAddress remembered = frontEndHost ? frontEndHost->rememberedJoin() : JoinAddress();
    const int xs[4] = {234, 283, 332, 381};
    for (int i = 0; i < 4; ++i) {
        // Port 0 means that nothing is remembered, and the fields start blank instead of showing
        // zeros.
        const std::string text = remembered.port != 0 ? std::to_string(remembered.parts[i]) : std::string();
        addressFields[i] = new TextField(this, xs[i], 175, 41, 24, text, 3, frontEndFont(30), kBlack, kCyan);
        addressFields[i]->setFillBackground(true);
        addressFields[i]->setBackgroundColor(0.85f, 0.85f, 0.8f);
    }
    addScreenLabel(this, 0, 134, 220, 15, frontEndText("network join screen", 3), 1, 28);
    portField = new TextField(this, 234, 134, 59, 24, remembered.port != 0 ? std::to_string(remembered.port) : "", 5,
                              frontEndFont(30), kBlack, kCyan);
    portField->setFillBackground(true);
    portField->setBackgroundColor(0.85f, 0.85f, 0.8f);
    refusalLabel = addScreenLabel(this, 0, 100, width, 16, frontEndText("network join screen", 6), 0, 20);
    // Built hidden; handleCommand shows it for a refused address and hides it again once one
    // parses.
    refusalLabel->setVisible(false);
    addScreenButton(this, ButtonKind::LargeOrange, 126, 20, kCancel, frontEndText("confirmations", 3));
    addScreenButton(this, ButtonKind::LargeOrange, 346, 20, kJoin, frontEndText("network join screen", 1), true);
}

bool NetworkJoinScreen::handleCommand(int command) {
    if (command == kCancel) {
        close();
        if (parent) parent->sendCommand(330);
        return true;
    }
    if (command != kJoin) return false;
    std::string parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = addressFields[i]->text;
    const ParsedJoinAddress parsed = parseJoinAddress(parts, portField->text);
    if (!parsed.ok) {
        // A part above 255 or a port outside 1..65535 would reach some other
        // host: the fields stay for the player to correct.
        refusalLabel->setVisible(true);
        return true;
    }
    refusalLabel->setVisible(false);
    if (frontEndHost) {
        // Stored before the connection is tried, so an address that fails to connect is offered
        // again too. A parsed port is at least 1, which keeps 0 free to mean nothing remembered.
        JoinAddress remembered;
        for (int i = 0; i < 4; ++i) remembered.parts[i] = parsed.parts[i];
        remembered.port = parsed.port;
        frontEndHost->rememberJoin(remembered);
    }
    // Must come before the new screen is built: if no connection can be made, that constructor
    // cancels at once and shows this screen again. Hiding it afterwards would undo that.
    setVisible(false);
    new NetworkConnectingScreen(this, parsed.address, parsed.port);
    return true;
}

// ---- Connecting ----

NetworkConnectingScreen::NetworkConnectingScreen(NetworkJoinScreen* join, uint32_t address, uint16_t port)
    : Widget(nullptr, -1, -1, 592, 338, false, true, true), joinScreen(join) {
    setBackground("network join connecting screen background");
    setTimer(200);
    // Both labels share one place, and only one of them is visible at a time.
    connectingLabel = addScreenLabel(this, 0, 268, width, 50, frontEndText("network join screen", 4), 0, 27);
    connectedLabel = addScreenLabel(this, 0, 268, width, 50, frontEndText("network join screen", 5), 0, 27);
    connectedLabel->setVisible(false);
    addScreenButton(this, ButtonKind::LargeOrange, 236, 10, kCancel, frontEndText("confirmations", 3));
    if (frontEndHost) connection = frontEndHost->connectToHost(address, port);
    // No host or no connection object ends the attempt through the same path as the Cancel button.
    if (!connection) {
        handleCommand(kCancel);
        return;
    }
    // A connection on the same machine may stand at once.
    onTimer();
}

void NetworkConnectingScreen::onTimer() {
    // Ticks that arrive after success or after a cancel do nothing, as the connection is polled
    // only while the attempt is open.
    if (connected || !connection) return;
    const HostConnection::State state = connection->poll();
    if (state == HostConnection::State::Failed) {
        handleCommand(kCancel);
        return;
    }
    // Any other state is still in progress and waits for the next tick.
    if (state != HostConnection::State::Connected) return;
    connected = true;
    announceScreen("network connected");
    connectingLabel->setVisible(false);
    connectedLabel->setVisible(true);
}

// Serves the button, a failed attempt and a missing connection alike. leave is called while the
// connection still exists, before reset releases it, and the join screen returns with its fields
// as typed.
bool NetworkConnectingScreen::handleCommand(int command) {
    if (command != kCancel) return false;
    close();
    if (connection) connection->leave();
    connection.reset();
    if (joinScreen) joinScreen->setVisible(true);
    return true;
}

void NetworkHostScreen::draw() {
    Widget::draw();
    // The announced flag is kept per screen, as draw runs many times but the announcement is meant
    // to be made once.
    announceScreenOnce(announced, "network host");
}

void NetworkJoinScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "network join");
}

void NetworkConnectingScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "network connecting");
}
