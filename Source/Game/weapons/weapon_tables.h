#pragma once

// The support range tables' pacing lives with the support code.
#include "weapons/support/support_ammunition.h"

// Derived values of the weapon table, filled once at start-up.
void prepareWeaponTable();
// One increment of the shared ballistic and support range tables (per frame).
void precomputeRangeTables(bool force);
