#include "soldiers/object/soldier_world.h"

namespace {
SoldierWorld defaultSoldierWorld;
SoldierWorld* installedSoldierWorld = nullptr;
SoldierJournal* installedSoldierJournal = nullptr;
}  // namespace

void installSoldierWorld(SoldierWorld* world) { installedSoldierWorld = world; }
SoldierWorld& soldierWorld() { return installedSoldierWorld ? *installedSoldierWorld : defaultSoldierWorld; }

void installSoldierJournal(SoldierJournal* journal) { installedSoldierJournal = journal; }
SoldierJournal* soldierJournal() { return installedSoldierJournal; }
