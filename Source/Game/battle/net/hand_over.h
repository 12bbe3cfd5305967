// Equipment handed from a vehicle to a soldier: a weapon out of its stowage
// (message 37), rounds out of what it carries (38), or the rounds of a stowed
// weapon (39). Each is carried out here and, on a network client, forwarded to
// the host, which carries it out again on its copy. The host takes a message
// only when the soldier, the vehicle and the item are the sender's, the item
// is stowed in that vehicle and the payload is exactly as long as its fields.
#pragma once

#include <cstdint>

class Battle;
class Soldier;
class Stream;
class Vehicle;
class Weapon;

constexpr uint16_t kHandOverWeaponCode = 37;
constexpr uint16_t kHandOverAmmunitionCode = 38;
constexpr uint16_t kHandOverItemCode = 39;

enum class HandOverResult : uint8_t {
    Applied = 0,
    BadPayload = 1,     // cut short, too long, or an ammunition type or count that cannot be
    UnknownObject = 2,  // an identifier no object has
    WrongSide = 3,      // the soldier or the vehicle is not the sender's
    Refused = 4,        // the item is not stowed in the vehicle, nothing to take, the soldier cannot carry it
};

// The weapon goes from the vehicle's stowage to the soldier.
HandOverResult takeWeaponFromSource(Battle& battle, Soldier& soldier, Vehicle& source, Weapon& item);
// Up to `rounds` rounds of the type go from what the vehicle carries to the
// soldier; he gets only what the vehicle had.
HandOverResult takeAmmunitionFromSource(Battle& battle, Soldier& soldier, Vehicle& source, uint32_t type,
                                        int32_t rounds);
// A weapon stowed in a vehicle is unloaded and its rounds go to the soldier.
HandOverResult takeItemFromSource(Battle& battle, Soldier& soldier, Weapon& item);

// The host's side of messages 37 to 39: reads the payload (positioned at its
// start) and carries the hand-over out for the copy playing senderSide.
HandOverResult applyHandOverMessage(uint16_t code, Stream& payload, uint32_t senderSide);
