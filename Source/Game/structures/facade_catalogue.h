#pragma once
#include <cstdint>
// The facade styles buildings can be drawn in (stone, brick, plaster); a
// building's facade number picks one of them.
extern int32_t buildingFacadeCount;
// Enumerates the building facades once at start-up.
void buildFacadeCatalogue();
