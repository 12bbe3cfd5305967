// The orders a network client forwards to the host (messages 19 to 42, 45 and
// 56): which side the object an order names belongs to, and the order applied
// on the host. An order acts only on objects of the sender's side: its unit,
// IED, vehicle or soldier, and for the equipment hand-overs the vehicle the
// equipment comes from as well.
#pragma once

#include <cstdint>

class Stream;

enum class RemoteOrderResult : uint8_t {
    Applied = 0,
    UnknownCode = 1,    // no remote order has the code
    UnknownObject = 2,  // identifier 0, or no object has it
    WrongSide = 3,      // an object it names is not the sender's
    BadPayload = 4,     // cut short, too long, or a value that cannot be
    Refused = 5,        // the operation refused it (a spent IED, a row without orders, no handler)
};

// The fire-mission request of message 42 goes to the support assets, which own
// its record and checks; until something is installed every request is refused.
class FireMissionRequests {
public:
    virtual ~FireMissionRequests() = default;
    // The side of the asset the address word names, -1 when none.
    virtual int32_t addressedSide(uint16_t /*address*/) const { return -1; }
    // Applies the request (the payload positioned at the address word); false
    // when refused.
    virtual bool applyRequest(Stream& /*payload*/, uint32_t /*senderSide*/) { return false; }
};
// Installs the handler (null restores the refusing default); the caller keeps it alive.
void installFireMissionRequests(FireMissionRequests* handler);
FireMissionRequests& fireMissionRequests();

constexpr uint16_t kFireMissionRequestCode = 42;

// Whether the code is one of the remote orders.
bool isRemoteOrderCode(uint16_t code);
// The side of the object an order names by its leading u16, -1 when none has it.
int32_t remoteOrderTargetSide(uint16_t code, uint16_t identifier);
// Reads the payload (positioned at its start) and applies the order when every
// object it names is of the sender's side. executionRow: the battle is in a
// row where the game runs (vehicle dismounts wait for it).
RemoteOrderResult applyRemoteOrderMessage(uint16_t code, Stream& payload, uint32_t senderSide, bool executionRow);
