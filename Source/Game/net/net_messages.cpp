#include "net/net_messages.h"

#include <cstring>

#include "core/byte_order.h"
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

// Smallest payload of each unit order: the u16 identifier and the fixed
// arguments in front of any record.
uint32_t minimumOrderLength(uint16_t code) {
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

void NetMessageHeader::encode(uint8_t out[kBytes]) const {
    putU16(out, code);
    putU32(out + 2, length);
}

NetMessageHeader NetMessageHeader::decode(const uint8_t in[kBytes]) {
    NetMessageHeader h;
    h.code = getU16(in);
    h.length = getU32(in + 2);
    return h;
}

bool isNetOrderCode(uint16_t code) {
    return (code >= kNetFirstOrder && code <= kNetLastOrder) || code == kNetOrderExtendTarget ||
           code == kNetOrderKindValue;
}

bool isNetMessageUrgent(uint16_t code) {
    switch (code) {
        case 8: case 12: case 13: case 14: case 38: case 39: case 44: return false;
        default: return true;
    }
}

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

void sendNetMessageOn(TcpConnection* connection, uint16_t code, MemoryStream* payload, bool urgent) {
    if (!connection) return;
    NetMessageHeader header;
    header.code = code;
    uint8_t bytes[NetMessageHeader::kBytes];
    if (payload && payload->size() > 0) {
        header.length = payload->size();
        header.encode(bytes);
        // Short, so it waits in the queue and leaves in front of the payload.
        connection->send(bytes, NetMessageHeader::kBytes, false);
        connection->sendStream(*payload, urgent, true);
        return;
    }
    if (payload) payload->clear();
    header.length = 0;
    header.encode(bytes);
    connection->send(bytes, NetMessageHeader::kBytes, urgent);
}

NetMessageReceiver::NetMessageReceiver() : receiveStream(256) {}

void NetMessageReceiver::reset() {
    pendingMessageCode = 0;
    pendingMessageLength = 0;
    receiveStream.clear();
}

NetMessageReceiver::Result NetMessageReceiver::receive(TcpConnection* connection) {
    if (!connection) return kNothing;
    bool complete = false;
    if (pendingMessageCode == 0) {
        uint8_t bytes[NetMessageHeader::kBytes];
        if (!connection->receiveExact(bytes, NetMessageHeader::kBytes, &complete)) return kFailed;
        if (!complete) return kNothing;
        NetMessageHeader header = NetMessageHeader::decode(bytes);
        if (header.code == 0 && header.length == 0) return kNothing;  // consumed; ends the loop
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
        if (header.length == 0) {
            receiveStream.clear();
            lastCode = header.code;
            return kMessage;
        }
        pendingMessageCode = header.code;
        pendingMessageLength = header.length;
    }
    if (!connection->receiveExactInto(receiveStream, pendingMessageLength, &complete)) return kFailed;
    if (!complete) return kNothing;
    lastCode = static_cast<uint16_t>(pendingMessageCode);
    pendingMessageCode = 0;
    pendingMessageLength = 0;
    receiveStream.seek(0, 0);
    return kMessage;
}
