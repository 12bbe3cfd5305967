#include "weapons/weapon_tables.h"

// The weapon tables come with the weapons subsystem; nothing to derive yet.
void prepareWeaponTable() {}
void precomputeRangeTables(bool) {}
void precomputeSupportRangeTables(bool) {}
