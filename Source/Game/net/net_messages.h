// The message layer between the two copies of a network game: the 6-byte
// header, the table of message codes with the payload bounds each may carry,
// the sender and the non-blocking receiver that hands out whole messages.
//
// A peer is untrusted: the receiver checks every announced length against the
// bounds of its code before anything is allocated, and reports a message that
// breaks them so that the session can drop the connection.
#pragma once

#include <cstdint>
#include <string>

#include "core/io/stream.h"

class TcpConnection;

// The header in front of every message: u16 code, u32 payload length,
// little-endian, no padding.
struct NetMessageHeader {
    static constexpr uint32_t kBytes = 6;
    uint16_t code = 0;
    uint32_t length = 0;

    void encode(uint8_t out[kBytes]) const;
    static NetMessageHeader decode(const uint8_t in[kBytes]);
};

// Message codes 0..56.
enum NetMessageCode : uint16_t {
    kNetNone = 0,
    kNetLeave = 1,
    kNetVersion = 2,
    kNetKeepAlive = 3,
    kNetChat = 4,
    kNetSetupScenario = 5,
    kNetSetupSavedBattle = 6,
    kNetReinforcementTimes = 7,
    kNetStateSync = 8,
    kNetStateSyncEmpty = 9,
    kNetEndPhase = 10,
    kNetEndPhaseContinuous = 11,
    kNetJournalBatch = 12,
    kNetJournalBatchCompressed = 13,
    kNetResults = 14,
    kNetForceRoster = 15,
    kNetForceRosterDone = 16,
    kNetBattleBuilt = 17,
    kNetAskReinforcementTimes = 18,
    kNetFirstOrder = 19,
    kNetLastOrder = 42,
    kNetConfirmYes = 43,
    kNetConfirmNo = 44,
    kNetOrderExtendTarget = 45,
    kNetPausePlayable = 46,
    kNetPauseViewable = 47,
    kNetPauseLocked = 48,
    kNetPauseRefused = 49,
    kNetPauseGranted = 50,
    kNetPauseConfirmed = 51,
    kNetResume = 52,
    kNetConfirmWait = 53,
    kNetLagReport = 54,
    kNetLagResume = 55,
    kNetOrderKindValue = 56,
    kNetHighestCode = 56,
};

// Payload bounds of one code: a message outside them is a broken or hostile peer.
struct NetPayloadBounds {
    uint32_t minLength;
    uint32_t maxLength;
    bool known;  // some copy sends this code
};

// Largest payload of any code: the set-up, which carries a whole game file.
constexpr uint32_t kNetMaxSetupBytes = 64u << 20;
// Most bytes queued for one peer: the largest message and room for the small
// traffic behind it. A peer that lets more pile up is not reading and is dropped.
constexpr uint32_t kNetMaxQueuedBytes = kNetMaxSetupBytes + (8u << 20);

// Which copy may send a code.
enum class NetDirection : uint8_t {
    kNobody = 0,
    kHostToClient = 1,
    kClientToHost = 2,
    kBoth = 3,
};

// Where a session stands, as far as which messages are valid goes.
enum class NetSessionState : uint8_t {
    kHandshake = 0,  // the peer's version message has not been accepted yet
    kJoining = 1,    // a client waiting for the host's set-up
    kLobby = 2,      // no battle: the force purchase, or between the set-up and the battle
    kBattle = 3,     // a battle exists
};

// The direction of a code and the states in which it is valid (bit 1 << state).
struct NetMessageRule {
    NetDirection direction;
    uint8_t states;
};
NetMessageRule netMessageRule(uint16_t code);
// Whether a message of this code from the peer is valid: the peer is the host
// when fromHost is set, the client otherwise.
bool isNetMessageAllowed(uint16_t code, bool fromHost, NetSessionState state);
// "while joining", "during a battle", ...: the state in a notice.
const char* netSessionStateText(NetSessionState state);
// The notice of a message refused by the table.
std::string netMessageRefusal(uint16_t code, bool fromHost, NetSessionState state);

// Largest decompressed size accepted from a compressed payload of the code
// (8, 13, 14, 15); 0 for codes that carry nothing compressed.
uint32_t netDecompressedLimit(uint16_t code);
// Decompresses a compressed payload of the code into out (positioned at 0),
// stopping at the code's limit. False on damaged input or a larger output.
bool decompressNetPayload(uint16_t code, Stream& payload, MemoryStream& out);

NetPayloadBounds netPayloadBounds(uint16_t code);
// The codes of unit orders a client forwards to the host (19..42, 45, 56).
bool isNetOrderCode(uint16_t code);
// Whether a message of this code goes out at once (all but 8, 12, 13, 14, 38, 39, 44).
bool isNetMessageUrgent(uint16_t code);

// Writes header and payload on a connection. With a payload the header is sent
// not urgent and the payload (then emptied) with the given flag; without, the
// header alone with the flag. Nothing happens without a connection.
void sendNetMessageOn(TcpConnection* connection, uint16_t code, MemoryStream* payload, bool urgent);

// Receives one message at a time without blocking. A header whose payload has
// not arrived completely stays pending across calls; its payload is taken in
// pieces as the bytes come, at most a given budget per call, so that a large
// message costs many frames a little each instead of one frame a lot.
class NetMessageReceiver {
public:
    enum Result : int {
        kNothing = 0,     // no message is complete
        kMessage = 1,     // a message is complete: code() and stream()
        kViolation = 2,   // the peer broke the protocol: drop it (see fault())
        kFailed = 3,      // the connection failed or the peer closed it
        kEmpty = 4,       // an empty code-0 header was consumed: nothing to handle
    };

    // Bytes of payload taken at most per receive call without a budget.
    static constexpr uint32_t kDefaultPieceBytes = 1u << 20;
    // A message whose payload makes no progress for this long is given up.
    static constexpr uint32_t kStalledMessageMs = 30000;
    // A payload buffer above this size is released before the next message.
    static constexpr uint32_t kKeptBufferBytes = 1u << 20;

    NetMessageReceiver();

    // Who the peer is and where the session stands: with it, a header the message
    // table refuses is a violation as soon as it is read, so a payload that would
    // be refused is never taken off the connection.
    struct Admission {
        bool fromHost;
        NetSessionState state;
    };

    // byteBudget (when given) is the payload bytes this frame may still take; it
    // is lowered by what the call takes. nowMs times a stalled payload.
    Result receive(TcpConnection* connection, uint32_t* byteBudget, uint32_t nowMs,
                   const Admission* admission = nullptr);
    Result receive(TcpConnection* connection);

    // Code of the message just returned.
    uint16_t code() const { return lastCode; }
    // Its payload, positioned at the start.
    MemoryStream& stream() { return receiveStream; }
    // Why the last kViolation was reported.
    const std::string& fault() const { return faultText; }

    // The header waiting for its payload (code 0: none).
    uint32_t pendingMessageCode = 0;
    uint32_t pendingMessageLength = 0;
    // Payload bytes of the pending message received so far.
    uint32_t pendingReceived = 0;

    // Forgets a pending header (a new connection starts clean).
    void reset();

private:
    MemoryStream receiveStream;
    uint16_t lastCode = 0;
    uint32_t lastProgressMs = 0;
    std::string faultText;
};
