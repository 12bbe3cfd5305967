// The soldier's side of the event journal: one call per record kind a soldier
// posts, carrying the record's fields. The journal floor owns the record
// classes, their framing and their replay; it installs an implementation while
// the battle records (see installSoldierJournal), and a soldier posts nothing
// while none is installed.
#pragma once

#include <cstdint>

class Soldier;

class SoldierJournal {
public:
    virtual ~SoldierJournal() = default;
    // Record 19: a soldier left play (deactivated); the id as written (0 for none).
    virtual void soldierRemoved(uint16_t /*soldierId*/) {}
};
