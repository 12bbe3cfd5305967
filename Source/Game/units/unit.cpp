#include "units/unit.h"

EntityLists* entityLists = nullptr;

void GameEntity::setActive(bool activeNow) {
    active = activeNow ? 1 : 0;
    if (entityLists) entityLists->placeUnitInList(activeNow, this);
}
