// Support assets and off-map support units live under weapons/support/.
#pragma once

#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"
