#pragma once
// Derived values of the weapon table, filled once at start-up.
void prepareWeaponTable();
// One increment of the shared ballistic and support range tables (per frame).
void precomputeRangeTables(bool force);
void precomputeSupportRangeTables(bool all);
