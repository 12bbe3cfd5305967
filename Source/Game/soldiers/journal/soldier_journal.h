// The soldier's side of the event journal: one call per record kind a soldier
// posts, carrying the record's fields. The journal floor owns the record
// classes, their framing and their replay; it installs an implementation while
// the battle records (see installSoldierJournal), and a soldier posts nothing
// while none is installed.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class AmmoTally;
class MemoryStream;
class Soldier;
class Team;
class Vehicle;
struct AnimationRequest;

class SoldierJournal {
public:
    virtual ~SoldierJournal() = default;
    // The recording condition: a battle exists and its current phase records
    // (or a host plays the execution phase of a network game).
    virtual bool recording() const { return true; }

    // Every record carries the soldier id as written (0 for none) and is stamped
    // with the current game time unless it says otherwise.
    virtual void position(uint16_t /*soldierId*/, const Vec3&) {}                        // 14
    virtual void heading(uint16_t /*soldierId*/, float /*radians*/) {}                   // 15
    // 16: the request and the soldier's posture; stamp adds 1 ms unless the time is a whole minute.
    virtual void animationRequest(uint16_t /*soldierId*/, const AnimationRequest&, uint32_t /*posture*/,
                                  bool /*stamp*/) {}
    // 18: prone 1 on going prone, 0 on rising from prone; the transition's length.
    virtual void postureChange(uint16_t /*soldierId*/, uint8_t /*prone*/, uint32_t /*transitionMs*/) {}
    // 19: a soldier left play (deactivated).
    virtual void soldierRemoved(uint16_t /*soldierId*/) {}
    virtual void heldItem(uint16_t /*soldierId*/, uint16_t /*grenadeId*/) {}             // 21
    virtual void state(uint16_t /*soldierId*/, uint32_t /*state*/) {}                   // 22
    virtual void posture(uint16_t /*soldierId*/, uint32_t /*posture*/) {}               // 23
    virtual void wound(uint16_t /*soldierId*/, uint32_t /*woundLevel*/, uint32_t /*timeOutOfAction*/) {}  // 24
    virtual void carrier(uint16_t /*soldierId*/, Vehicle*) {}                           // 25
    virtual void team(uint16_t /*soldierId*/, Team*) {}                                 // 26
    // 28: the replicated state record, rewound to its start.
    virtual void fullState(uint16_t /*soldierId*/, MemoryStream&) {}
    virtual void ammunition(uint16_t /*soldierId*/, const AmmoTally&) {}                // 84
    // 86: the three weapon ids and the record's time.
    virtual void weapons(uint16_t /*soldierId*/, const uint16_t /*weaponIds*/[3], uint32_t /*timeMs*/) {}
};
