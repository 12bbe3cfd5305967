// The battle's effect sounds, synthesised from their names: weapons by calibre
// and rate of fire, impacts by surface, explosions by size, launchers, aircraft,
// footsteps and collapses. Each is mono at kEffectRate.
#pragma once

#include <cstdint>
#include <string>

#include "synth.h"

namespace soundgen {

// How many numbered variants ("name 0", "name 1", ...) a name gets; 0 for the
// plain name alone.
uint32_t effectVariantCount(const std::string& name);
// Makes variant `variant` of the effect; false for a name no recipe knows.
bool makeEffect(const std::string& name, uint32_t variant, Signal& out);

}  // namespace soundgen
