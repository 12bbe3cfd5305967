/*
 * Routes unitEnv() through one unowned global pointer, tested on each call, and scales
 * battleRand() into a fraction.
 */
#include "units/unit_environment.h"

#include <cstdlib>

#include "core/math/random.h"

namespace {
UnitEnvironment defaultUnitEnvironment;
UnitEnvironment* installedUnitEnvironment = nullptr;
}  // namespace

UnitEnvironment& unitEnv() {
    return installedUnitEnvironment ? *installedUnitEnvironment : defaultUnitEnvironment;
}

void installUnitEnvironment(UnitEnvironment* environment) { installedUnitEnvironment = environment; }

// The divisor is 2^31, so a battleRand() of 1073741824 gives 0.5.
double unitUniformDraw() { return double(battleRand()) / 2147483648.0; }
