// IEDs, minefields, fortifications and trenches as the battle's lists hold them,
// with the interface through which they reach the battle.
#pragma once

#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
