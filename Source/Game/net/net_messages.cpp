/*
 * Frames the messages between two copies of a network game and checks them as they arrive. Switch
 * tables give each message code its payload bounds, the direction and session states it is valid
 * in, and its decompression limit, so a new code needs an entry in each table that concerns it.
 * Sending puts a header in front of the payload. Receiving works in two stages, header then
 * payload, and keeps its place in the pending fields between calls, so one receiver serves one
 * connection until it is reset. Unpacking a compressed payload is a separate step on the finished
 * stream.
 */
#include "net/net_messages.h"

#include <algorithm>
#include <cstring>

#include "core/io/byte_order.h"
#include "core/io/codec.h"
#include "net/socket.h"

namespace {

// Upper bounds chosen well above what a legitimate copy sends; the exact sizes
// are those of fixed payloads.
constexpr uint32_t kMaxTextBytes = 2 + 65535;      // one string
constexpr uint32_t kMaxVersionBytes = 2 + 65535 + 4 + 2 + 255 + 2 + 510;
constexpr uint32_t kMaxBattleBytes = 32u << 20;    // state sync and journal batches
constexpr uint32_t kMaxResultBytes = 4u << 20;
constexpr uint32_t kMaxRosterBytes = 8u << 20;
constexpr uint32_t kMaxScheduleBytes = 4u * 65536;
constexpr uint32_t kMaxOrderBytes = 4096;
// Decompressed sizes: the lists a state sync, a journal batch, the results or a
// force roster hold are far below these.
constexpr uint32_t kMaxBattleDecodedBytes = 32u << 20;
constexpr uint32_t kMaxResultDecodedBytes = 4u << 20;
constexpr uint32_t kMaxRosterDecodedBytes = 4u << 20;

// One bit per state, so a rule can hold a set of them: handshake is 1, joining 2, lobby 4, battle
// 8. The sets below are therefore 15 for any state, 14 after the handshake and 12 for the
// purchase.
constexpr uint8_t stateBit(NetSessionState s) { return static_cast<uint8_t>(1u << static_cast<unsigned>(s)); }
constexpr uint8_t kAnyState = stateBit(NetSessionState::kHandshake) | stateBit(NetSessionState::kJoining) |
                              stateBit(NetSessionState::kLobby) | stateBit(NetSessionState::kBattle);
constexpr uint8_t kAfterHandshake = kAnyState & ~stateBit(NetSessionState::kHandshake);
constexpr uint8_t kInBattle = stateBit(NetSessionState::kBattle);
constexpr uint8_t kJoiningOnly = stateBit(NetSessionState::kJoining);
// The force purchase runs with the editor open or inside a battle's set-up.
constexpr uint8_t kPurchase = stateBit(NetSessionState::kLobby) | stateBit(NetSessionState::kBattle);

// Smallest payload of each unit order: the u16 identifier and the fixed
// arguments in front of any record.
uint32_t minimumOrderLength(uint16_t code) {
    // The leading 2 in each sum is the identifier, so code 23 needs at least 2 + 12 + 1 + 1 + 2 =
    // 18 bytes. The default also answers for codes that are not orders, so the caller has to test
    // isNetOrderCode first.
    switch (code) {
        case 20: return 2 + 2;           // waypoint index, then the waypoint record
        case 21: return 2 + 2 + 1;
        case 23: return 2 + 12 + 1 + 1 + 2;
        case 24: case 25: return 2 + 2 + 1 + 1 + 2;
        case 27: return 2 + 2;           // arc record, waypoint index
        case 28: case 31: case 36: case 45: return 2 + 2;
        case 29: return 2 + 12 + 2;
        case 33: case 41: return 2 + 1;
        case 34: return 2 + 2 + 1;
        case 37: return 2 + 8;
        case 38: return 2 + 6;
        case 39: return 2 + 2;
        case 56: return 2 + 4;
        default: return 2;               // 19, 22, 26, 30, 32, 35, 40, 42
    }
}

}  // namespace

// Written field by field because the struct in memory may hold padding between code and length,
// which must not reach the wire. Code 8 with length 300 becomes 08 00 2C 01 00 00.
void NetMessageHeader::encode(uint8_t out[kBytes]) const {
    putU16(out, code);
    putU32(out + 2, length);
}

// Reads the same offsets encode writes, so the two must change together. Nothing is validated
// here; receive checks the result against the tables.
NetMessageHeader NetMessageHeader::decode(const uint8_t in[kBytes]) {
    NetMessageHeader h;
    h.code = getU16(in);
    h.length = getU32(in + 2);
    return h;
}

// Codes 43 and 44 lie between the range and 45 but are confirmations without a payload, so they
// must stay outside. The bounds and rule tables ask this first, which is why order codes have no
// case of their own there.
bool isNetOrderCode(uint16_t code) {
    return (code >= kNetFirstOrder && code <= kNetLastOrder) || code == kNetOrderExtendTarget ||
           code == kNetOrderKindValue;
}

// The sender does not consult this itself; it takes the flag from its caller. Codes without a
// case, unknown ones included, count as urgent.
bool isNetMessageUrgent(uint16_t code) {
    switch (code) {
        case 8: case 12: case 13: case 14: case 38: case 39: case 44: return false;
        default: return true;
    }
}

// Both bounds are inclusive, and equal ones fix the size: a granted pause carries exactly 8 bytes.
// Code 0 and codes above 56 come back with known false, which the receiver tests before it looks
// at the lengths.
NetPayloadBounds netPayloadBounds(uint16_t code) {
    if (isNetOrderCode(code)) return {minimumOrderLength(code), kMaxOrderBytes, true};
    switch (code) {
        case kNetVersion: return {2, kMaxVersionBytes, true};
        case kNetChat: return {2, kMaxTextBytes, true};
        case kNetSetupScenario:
        case kNetSetupSavedBattle: return {12, kNetMaxSetupBytes, true};
        case kNetReinforcementTimes: return {0, kMaxScheduleBytes, true};
        case kNetStateSync: return {4, kMaxBattleBytes, true};
        case kNetJournalBatch: return {3, kMaxBattleBytes, true};
        case kNetJournalBatchCompressed: return {3 + 4, kMaxBattleBytes, true};
        case kNetResults: return {4, kMaxResultBytes, true};
        case kNetForceRoster: return {4, kMaxRosterBytes, true};
        case kNetPauseGranted: return {8, 8, true};
        case kNetLagReport: return {5, 5, true};
        case kNetLeave: case kNetKeepAlive: case kNetStateSyncEmpty: case kNetEndPhase:
        case kNetEndPhaseContinuous: case kNetForceRosterDone: case kNetBattleBuilt:
        case kNetAskReinforcementTimes: case kNetConfirmYes: case kNetConfirmNo:
        case kNetPausePlayable: case kNetPauseViewable: case kNetPauseLocked:
        case kNetPauseRefused: case kNetPauseConfirmed: case kNetResume: case kNetConfirmWait:
        case kNetLagResume: return {0, 0, true};
        default: return {0, 0, false};
    }
}

// An unlisted code gets no direction and no state, so isNetMessageAllowed refuses it from either
// side.
NetMessageRule netMessageRule(uint16_t code) {
    using D = NetDirection;
    if (isNetOrderCode(code)) return {D::kClientToHost, kInBattle};
    switch (code) {
        // Leaving, the version exchange and the keep-alive are valid at any time.
        case kNetLeave: case kNetVersion: case kNetKeepAlive: return {D::kBoth, kAnyState};
        case kNetChat: return {D::kBoth, kAfterHandshake};
        case kNetSetupScenario: case kNetSetupSavedBattle: return {D::kHostToClient, kJoiningOnly};
        case kNetReinforcementTimes: return {D::kHostToClient, kInBattle};
        case kNetStateSync: case kNetStateSyncEmpty: return {D::kBoth, kInBattle};
        // The host's start signal: the client leaves its waiting phase on it.
        case kNetEndPhase: case kNetEndPhaseContinuous: return {D::kHostToClient, kInBattle};
        case kNetJournalBatch: case kNetJournalBatchCompressed: case kNetResults:
            return {D::kHostToClient, kInBattle};
        case kNetForceRoster: return {D::kBoth, kPurchase};
        case kNetForceRosterDone: return {D::kHostToClient, kPurchase};
        // A copy announces its battle once built; the other may still be loading.
        case kNetBattleBuilt: return {D::kBoth, kAfterHandshake};
        case kNetAskReinforcementTimes: return {D::kClientToHost, kInBattle};
        case kNetConfirmYes: case kNetConfirmNo: case kNetConfirmWait: return {D::kClientToHost, kInBattle};
        case kNetPausePlayable: case kNetPauseViewable: case kNetPauseLocked: return {D::kClientToHost, kInBattle};
        case kNetPauseRefused: case kNetPauseGranted: case kNetResume: return {D::kBoth, kInBattle};
        case kNetPauseConfirmed: return {D::kHostToClient, kInBattle};
        case kNetLagReport: case kNetLagResume: return {D::kClientToHost, kInBattle};
        default: return {D::kNobody, 0};
    }
}

// Works as two bit tests, since kBoth (3) is the union of the two single directions (1 and 2).
// Chat from a client in the lobby gives 3 & 2 and 14 & 4, both non-zero, so it passes; during the
// handshake 14 & 1 is 0 and it is refused.
bool isNetMessageAllowed(uint16_t code, bool fromHost, NetSessionState state) {
    const NetMessageRule rule = netMessageRule(code);
    const auto direction = static_cast<uint8_t>(rule.direction);
    const auto needed = static_cast<uint8_t>(fromHost ? NetDirection::kHostToClient : NetDirection::kClientToHost);
    return (direction & needed) != 0 && (rule.states & stateBit(state)) != 0;
}

const char* netSessionStateText(NetSessionState state) {
    switch (state) {
        case NetSessionState::kHandshake: return "before the version check";
        case NetSessionState::kJoining: return "while joining";
        case NetSessionState::kLobby: return "outside a battle";
        case NetSessionState::kBattle: return "during a battle";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state lacks its text.
    return "in an unknown state";
}

std::string netMessageRefusal(uint16_t code, bool fromHost, NetSessionState state) {
    return "message " + std::to_string(code) + " is not valid from the " + (fromHost ? "host " : "client ") +
           netSessionStateText(state);
}

// The compressed size is bounded separately by netPayloadBounds; this limit is needed because a
// small payload can expand to a very large one. The plain journal batch, code 12, gets 0 because
// it is not compressed.
uint32_t netDecompressedLimit(uint16_t code) {
    switch (code) {
        case kNetStateSync: case kNetJournalBatchCompressed: return kMaxBattleDecodedBytes;
        case kNetResults: return kMaxResultDecodedBytes;
        case kNetForceRoster: return kMaxRosterDecodedBytes;
        default: return 0;
    }
}

// The output is cleared before anything can fail, so data from an earlier call does not survive a
// refusal. It is rewound only on success; after false its contents should not be used.
bool decompressNetPayload(uint16_t code, Stream& payload, MemoryStream& out) {
    const uint32_t limit = netDecompressedLimit(code);
    out.clear();
    if (limit == 0) return false;
    if (!decompressStream(out, payload, limit)) return false;
    out.seek(0, kSeekStart);
    return true;
}

void sendNetMessageOn(TcpConnection* connection, uint16_t code, MemoryStream* payload, bool urgent) {
    if (!connection) return;
    NetMessageHeader header;
    header.code = code;
    uint8_t bytes[NetMessageHeader::kBytes];
    if (payload && payload->size() > 0) {
        // The size is read before the payload is sent, because sending empties the stream. Header
        // and payload must follow each other directly: the receiver takes the next length bytes
        // after a header as its payload.
        header.length = payload->size();
        header.encode(bytes);
        // Short, so it waits in the queue and leaves in front of the payload.
        connection->send(bytes, NetMessageHeader::kBytes, false);
        connection->sendStream(*payload, urgent, true);
        return;
    }
    // An empty stream takes the same path as a null one, and it is cleared so the caller gets it
    // back empty in either case.
    if (payload) payload->clear();
    header.length = 0;
    header.encode(bytes);
    connection->send(bytes, NetMessageHeader::kBytes, urgent);
}

NetMessageReceiver::NetMessageReceiver() : receiveStream(256) {}

// Leaves faultText and lastCode alone, so fault() can still be read after a violation that has
// already reset the receiver.
void NetMessageReceiver::reset() {
    pendingMessageCode = 0;
    pendingMessageLength = 0;
    pendingReceived = 0;
    if (receiveStream.capacity() > kKeptBufferBytes)
        receiveStream.allocate(256, false);
    else
        receiveStream.clear();
}

// Passes no admission, so code and length are checked but direction and session state are not.
// What is left of the budget is dropped with the local variable.
NetMessageReceiver::Result NetMessageReceiver::receive(TcpConnection* connection) {
    uint32_t budget = kDefaultPieceBytes;
    return receive(connection, &budget, socketNowMs());
}

// A pendingMessageCode of 0 means the next bytes are a header. This holds because code 0 is never
// accepted with a payload, so it can't be a pending message.
NetMessageReceiver::Result NetMessageReceiver::receive(TcpConnection* connection, uint32_t* byteBudget,
                                                       uint32_t nowMs, const Admission* admission) {
    if (!connection) return kNothing;
    if (pendingMessageCode == 0) {
        bool complete = false;
        uint8_t bytes[NetMessageHeader::kBytes];
        if (!connection->receiveExact(bytes, NetMessageHeader::kBytes, &complete)) return kFailed;
        if (!complete) return kNothing;
        NetMessageHeader header = NetMessageHeader::decode(bytes);
        // An empty header carries nothing: consumed, and the caller goes on.
        if (header.code == 0 && header.length == 0) return kEmpty;
        // Code 0 with a non-zero length gets past the empty-header test and ends here as unknown.
        // After any of the violations below, the announced payload is still unread on the
        // connection, so a further receive would take payload bytes for a header; the caller has
        // to drop the peer.
        NetPayloadBounds bounds = netPayloadBounds(header.code);
        if (!bounds.known) {
            faultText = "unknown message code " + std::to_string(header.code);
            reset();
            return kViolation;
        }
        if (header.length < bounds.minLength || header.length > bounds.maxLength) {
            faultText = "message " + std::to_string(header.code) + " announces " +
                        std::to_string(header.length) + " bytes (allowed " +
                        std::to_string(bounds.minLength) + " to " + std::to_string(bounds.maxLength) + ")";
            reset();
            return kViolation;
        }
        // Refused by code, direction and state before a byte of its payload is read.
        if (admission && !isNetMessageAllowed(header.code, admission->fromHost, admission->state)) {
            faultText = netMessageRefusal(header.code, admission->fromHost, admission->state);
            reset();
            return kViolation;
        }
        // The last message's large buffer is not kept for the next one.
        if (receiveStream.capacity() > kKeptBufferBytes) receiveStream.allocate(256, false);
        receiveStream.clear();
        // A message without payload is complete at once, even when the byte budget is already used
        // up, and never becomes pending.
        if (header.length == 0) {
            lastCode = header.code;
            return kMessage;
        }
        pendingMessageCode = header.code;
        pendingMessageLength = header.length;
        pendingReceived = 0;
        lastProgressMs = nowMs;
    }
    // The payload, in pieces as far as the budget goes. The buffer grows with
    // what arrives, never to what a header merely announces.
    uint32_t budget = byteBudget ? *byteBudget : kDefaultPieceBytes;
    // With no budget the loop below does not run, so the missing progress says nothing about the
    // peer and must not count as a stall in this call.
    const bool tried = budget > 0;
    bool progressed = false;
    while (pendingReceived < pendingMessageLength && budget > 0) {
        // At most 64 KiB per read: a 100000-byte message with enough budget is taken as 65536 and
        // then 34464 bytes.
        const uint32_t want = std::min({pendingMessageLength - pendingReceived, budget, 64u << 10});
        const uint32_t need = pendingReceived + want;
        if (receiveStream.capacity() < need) {
            // Doubling keeps the number of reallocations low, and 64 bits keep it from
            // overflowing. For that 100000-byte message a 256-byte buffer first grows to the
            // needed 65536, then to 100000, as the doubled 131072 is cut to the message length.
            // The cut never goes below need, because want is limited to what remains.
            const uint64_t doubled = static_cast<uint64_t>(receiveStream.capacity()) * 2;
            receiveStream.reserve(static_cast<uint32_t>(
                std::min<uint64_t>(pendingMessageLength, std::max<uint64_t>(doubled, need))));
        }
        receiveStream.seek(static_cast<int32_t>(pendingReceived), kSeekStart);
        uint8_t* at = receiveStream.prepareWrite(want, true);
        uint32_t got = 0;
        const bool ok = connection->receiveSome(at, want, &got);
        // Fewer bytes than prepared may have arrived, so the position is set behind the real ones
        // before the commit.
        receiveStream.seek(static_cast<int32_t>(pendingReceived + got), kSeekStart);
        receiveStream.commit();
        pendingReceived += got;
        budget -= got;
        if (got > 0) progressed = true;
        // Tested after the counters are updated, so the caller's budget also accounts for bytes
        // that came with the failure. The pending header is kept here; reset has to run before the
        // receiver is used on a new connection.
        if (!ok) {
            if (byteBudget) *byteBudget = budget;
            return kFailed;
        }
        if (got < want) break;  // nothing more waiting
    }
    if (byteBudget) *byteBudget = budget;
    // Any byte received restarts the stall clock. The unsigned difference stays right when the
    // millisecond counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    if (pendingReceived < pendingMessageLength) {
        if (progressed) {
            lastProgressMs = nowMs;
        } else if (tried && nowMs - lastProgressMs >= kStalledMessageMs) {
            faultText = "message " + std::to_string(pendingMessageCode) + " stalled after " +
                        std::to_string(pendingReceived) + " of " + std::to_string(pendingMessageLength) + " bytes";
            reset();
            return kViolation;
        }
        return kNothing;
    }
    // The pending fields are cleared so the next call starts with a header, while the payload
    // stays in receiveStream. The caller must finish with it before receiving again, since the
    // next accepted header clears that buffer.
    lastCode = static_cast<uint16_t>(pendingMessageCode);
    pendingMessageCode = 0;
    pendingMessageLength = 0;
    pendingReceived = 0;
    receiveStream.seek(0, kSeekStart);
    return kMessage;
}
