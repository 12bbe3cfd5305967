#include "map/build/map_object_table.h"

// The map object table comes with the map subsystem; nothing to derive yet.
void prepareMapObjectTable() {}
