#include "soldiers/object/soldier_world.h"

bool SoldierWorld::isKnownVariantTag(const std::string& tag) const {
    if (tag.empty() || tag.size() > 31) return false;
    for (char c : tag) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

namespace {
SoldierWorld defaultSoldierWorld;
SoldierWorld* installedSoldierWorld = nullptr;
SoldierJournal* installedSoldierJournal = nullptr;
}  // namespace

void installSoldierWorld(SoldierWorld* world) { installedSoldierWorld = world; }
SoldierWorld& soldierWorld() { return installedSoldierWorld ? *installedSoldierWorld : defaultSoldierWorld; }

void installSoldierJournal(SoldierJournal* journal) { installedSoldierJournal = journal; }
SoldierJournal* soldierJournal() { return installedSoldierJournal; }
