// The team type table and the unit name texts it refers to.
#pragma once

#include <string>
#include <vector>

#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace datagen {
// The 1796 rows: the telling rows as given, every other row ours, made from a
// compact description by nation, arm and size.
std::vector<TeamTypeRow> generateTeamTypes();
// The 320 squad types: rows 1, 3 and 319 as given, every other row ours, each
// naming two or three teams of one nation block.
std::vector<SquadTypeRow> generateSquadTypes();
// The "name" and "ordinalnumbers" keys of the strings table: team, squad and
// kind-word names at the indexes the team and squad types use.
std::string unitNameTexts();
}  // namespace datagen
