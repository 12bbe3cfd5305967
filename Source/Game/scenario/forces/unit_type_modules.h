// The content modules a team type or squad type needs: the union of what the
// soldier types of its slots need, in slot order (team types in order for a
// squad type); nothing for row 0.
#pragma once

#include <cstdint>

#include "scenario/content_modules.h"

ModuleRequirements teamTypeModuleRequirements(uint32_t row);
ModuleRequirements squadTypeModuleRequirements(uint32_t row);
