// A game application for the network tests: a battle (or none) whose
// operations record what the messages asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/net_session.h"
#include "support/game_doubles.h"
#include "core/io/stream.h"

namespace netfake {

// Stands in for the game behind a network session: the public fields are the answers a test sets
// up, and the protected overrides hand them to the session or log what it asked for. Phase, pause
// and menu calls land in `calls` in order, while chat lines and orders have lists of their own.
class FakeGame : public testsupport::SessionDouble {
public:
    bool battle = true;
    bool gameScreen = true;
    bool syncPhase = true;
    int32_t phaseKind = 2;
    uint32_t now = 0;
    bool clockRunning = false;
    PauseHandshake pause;
    std::vector<std::string> chat;
    std::vector<std::string> calls;
    // Grows only with "endPhase" and "status" entries, so its indexes don't line up with `calls`
    // once another call is logged.
    std::vector<uint32_t> zeroLengthSizes;
    std::map<uint16_t, int32_t> sides;  // identifier -> side
    std::vector<std::pair<uint16_t, uint16_t>> applied;

    uint32_t gameTimeMs() const override { return now; }
    void setGameClockRunning(bool running) override { clockRunning = running; }

protected:
    bool battleExists() const override { return battle; }
    int32_t battlePhaseKind() const override { return phaseKind; }
    bool battleHasGameScreen() const override { return gameScreen; }
    bool battleClockSyncPhase() const override { return syncPhase; }
    // Hands out the member itself, even when `battle` is false, so a test sees the session's
    // writes in `pause`.
    PauseHandshake* pauseHandshake() override { return &pause; }
    void showChatLine(const std::string& text) override { chat.push_back(text); }
    void endPhase(uint32_t) override {
        calls.push_back("endPhase");
        zeroLengthSizes.push_back(receiveStream().size());
    }
    void acceptPauseRequest() override { calls.push_back("accept"); }
    void showPauseRequestStatus(uint32_t) override {
        calls.push_back("status");
        zeroLengthSizes.push_back(receiveStream().size());
    }
    void setPaused(bool runs) override { calls.push_back(runs ? "run" : "stop"); }
    void leaveAfterPeerLeft() override { calls.push_back("peerLeft"); }
    void showMainMenu() override {
        calls.push_back("mainMenu");
        SessionDouble::showMainMenu();
    }
    int32_t orderTargetSide(uint16_t, uint16_t id) const override {
        auto it = sides.find(id);
        // An identifier missing from `sides` gives -1, which is neither side 0 nor side 1.
        return it == sides.end() ? -1 : it->second;
    }
    void applyRemoteOrder(uint16_t code, MemoryStream& payload) override {
        uint16_t id = 0;
        // Takes just the leading identifier and leaves the rest unread: code 32 with body {6, 0}
        // is logged as {32, 6}.
        payload.read(&id, 2);
        applied.emplace_back(code, id);
    }
};

// Builds the six header bytes alone; `length` is merely announced, so a test can claim a size its
// body doesn't have.
inline std::vector<uint8_t> header(uint16_t code, uint32_t length) {
    NetMessageHeader h;
    h.code = code;
    h.length = length;
    std::vector<uint8_t> b(6);
    h.encode(b.data());
    return b;
}

}  // namespace netfake
