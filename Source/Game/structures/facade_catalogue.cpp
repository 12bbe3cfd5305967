#include "structures/facade_catalogue.h"

int32_t buildingFacadeCount = 3;

// The facades are drawn from the buildings' own shapes in three styles; there
// is nothing in the data to count yet.
void buildFacadeCatalogue() { buildingFacadeCount = 3; }
