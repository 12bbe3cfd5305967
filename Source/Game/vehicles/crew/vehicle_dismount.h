// Ordering a vehicle's occupants out: the dismount itself and the network
// message that carries it to the other machine.
#pragma once

#include <cstdint>
#include <set>

class Stream;
class Unit;
class Vehicle;

// Message 33's body: the vehicle's u16 identifier (0 unassigned) and whether everyone leaves.
struct DismountMessage {
    uint16_t vehicleId = 0;
    uint8_t all = 0;
};
constexpr uint16_t kDismountMessageCode = 33;
void writeDismountMessage(const DismountMessage& m, Stream& s);
// False when the body ends early or its flag is neither 0 nor 1.
bool readDismountMessage(DismountMessage& m, Stream& s);

// Whether a received message 33 may act: only during an execution phase, on a
// vehicle that exists and belongs to the sender's side.
enum class DismountMessageResult { Applied, NoVehicle, WrongSide, NotExecution };
DismountMessageResult applyDismountMessage(const DismountMessage& m, uint32_t senderSide, bool executionPhase);

// The occupants leave: with `all` the owner's own members too (else they stay
// when the vehicle keeps its controller in command), the crew with crewToo
// (else the crew's unit stays aboard whole). During an execution phase their
// teams dismount (a bail-out noted with bailOut); otherwise they climb out at
// once and stand at their seats' exits. The leaving units go into outUnits.
void dismountCrew(Vehicle& v, bool all, bool crewToo, std::set<Unit*>* outUnits, bool bailOut);
