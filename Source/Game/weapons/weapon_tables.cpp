#include "weapons/weapon_tables.h"

#include "weapons/ammunition_table.h"

// The range tables are built by precomputeRangeTables (ballistics/range_table.cpp).
void prepareWeaponTable() { prepareAmmunitionDragLoads(); }
// Support fire's tables come with the support code.
void precomputeSupportRangeTables(bool) {}
