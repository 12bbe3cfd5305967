// The pause handshake of a battle played by two people: the pause mode asked
// for and the one in force, each side's handshake state (also the end by
// agreement or concession), and the flags of the status line that shows a
// request. The battle keeps it; the network session sets it from the peer's
// messages.
#pragma once

#include <cstdint>

// The pause modes a player may ask for.
enum : uint32_t { kPauseNone = 0, kPausePlayable = 1, kPauseViewable = 2, kPauseLocked = 3 };
// A side's handshake state that asks for, or holds, a pause.
constexpr uint32_t kHandshakePause = 3;

struct PauseHandshake {
    uint32_t pauseMode = kPauseNone;         // requested or active
    uint32_t appliedPauseMode = kPauseNone;  // in force once a request is accepted
    // 0 none, 1 agrees to end, 2 concedes, 3 pause; 4 and 5 are 1 and 2 given
    // in a turn-file orders phase, in force from the next one.
    uint32_t handshakeState[2] = {0, 0};
    uint8_t resumePending = 1;  // cleared while a request's status line shows
    uint8_t awaitingPeer = 0;   // the request shown is the player's own
    uint8_t pauseAnswer = 0;    // the answer given to the opponent's request: 1 respond, 0 refuse
    uint8_t waitingWindowOpen = 0;
    // A network client's: the game time at which the host's clock stands for
    // the pause in force (its last batch's), once the pause is accepted.
    uint8_t hostPauseKnown = 0;
    uint32_t hostPauseTime = 0;
};
