// The units' journal records in a battle: what the units report goes to the
// journal as its record, and the records read back (a replay, a network
// host's batches) reach the battle's squads and teams through the links the
// battle installs while it exists.
#pragma once

#include <cstdint>

class MemoryStream;
class Unit;

// Makes the unit's report of the type into its record, stamped with the game
// time, and posts it under the journal's posting rule; a report that makes
// no record of its type is dropped.
void postBattleUnitRecord(uint8_t type, const Unit& unit, MemoryStream& payload);

// The readers and setters of the squads' and teams' records. Removing takes
// away only those still ours.
void installBattleUnitRecordLinks();
void removeBattleUnitRecordLinks();
