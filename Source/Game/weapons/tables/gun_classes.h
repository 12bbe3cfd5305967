// The weapon classes of guns. A gun is classed by what its best round
// pierces at 500 m, square on, in steps of kGunGradeMm; the class range table
// rates each class against the armour of the vehicle classes.
#pragma once

#include <cstdint>

constexpr float kGunGradeMm = 18.0f;
// The class of a gun that pierces `piercingMm` (negative reads 0; beyond the
// last grade, the last).
uint32_t gunWeaponClass(float piercingMm);
