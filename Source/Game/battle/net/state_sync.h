// The state sync of a network battle: at the end of the network deployment
// each side sends the state of its own objects, and the other copy takes it
// over. The body holds fourteen sections in a fixed order (IEDs, formations,
// squads, teams, soldiers, vehicles, batteries, aircraft, minefields,
// fortifications, crew-served weapons); each object section is a u16 count
// and that many records, the fortification section a list of 1-based list
// positions ended by a 0.
//
// Every record travels behind its u32 byte length. The object records have no
// length of their own, so without it one record that cannot be applied (an
// object that is not the sender's, an identifier the receiver does not know)
// would leave the rest of the message unreadable; with it the receiver skips
// that record and reads on. A record is applied only to an object of the
// sender's side, and a section only when all of its records are framed
// soundly: one that breaks off applies none of them, nor anything after it.
#pragma once

#include <cstdint>

class Battle;
class Stream;

// Largest state sync body a receiver decompresses; the village's is a few KiB.
constexpr uint32_t kStateSyncDecodedLimit = 16u << 20;
// Largest single record: the largest record the journal carries.
constexpr uint32_t kStateSyncRecordLimit = 1u << 16;
// Most records one section holds on the wire (its count is a u16 read as signed).
constexpr uint32_t kStateSyncSectionLimit = 32767;

enum class StateSyncSection : uint8_t {
    Ieds = 1,
    Formations = 2,
    PrimarySquads = 3,
    SecondarySquads = 4,
    PrimaryTeams = 5,
    SecondaryTeams = 6,
    Soldiers = 7,
    Vehicles = 8,
    Batteries = 9,
    Aircraft = 10,
    Minefields = 11,
    Fortifications = 12,
    PrimaryWeapons = 13,
    SecondaryWeapons = 14,
};

// What a receiver made of a body.
struct StateSyncApplied {
    // The body was read to its last section; false when it broke off (cut
    // short, a length beyond the bytes left, a count above the section limit).
    bool complete = false;
    uint32_t applied = 0;
    // Records of objects that are not the sender's or that no list holds.
    uint32_t foreign = 0;
    // Records of the sender's objects that their reader refused (cut short,
    // or holding values out of range).
    uint32_t unread = 0;
};

// Writes the body for the objects of `side`.
void writeStateSyncBody(const Battle& battle, uint32_t side, Stream& out);
// Reads a body written by the copy playing `senderSide` and applies its records
// to that side's objects only.
StateSyncApplied applyStateSyncBody(Battle& battle, Stream& body, uint32_t senderSide);
