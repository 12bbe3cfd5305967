// The weapons' own random draws (spread, deflection, fuse scatter): a private
// seeded generator, so that no draw here moves the system library's sequence
// and a test or a replay can set the seed.
#pragma once

#include <cstdint>

class MapRandom;

MapRandom& weaponRandom();
void seedWeaponRandom(uint32_t seed);
// A draw in [0, 1).
float weaponDraw01();
// ((2.699 r - 3.551) r + 1.852) r for a fresh draw r: small deviations weigh most.
float weaponCubicDraw();
