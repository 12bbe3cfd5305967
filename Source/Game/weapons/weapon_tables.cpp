#include "weapons/weapon_tables.h"

#include "weapons/ammunition_table.h"

// The range tables are built by precomputeRangeTables (ballistics/range_table.cpp).
void prepareWeaponTable() { prepareAmmunitionDragLoads(); }
