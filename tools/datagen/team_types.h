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
// Rows of our generated teams and squads, for the tables that name them: a team of
// a nation block ("usa", "british", "german", "soviet" ...), arm and size, and a
// squad of a nation block and squad kind (0 rifle, 1 small rifle, 2 assault, 3
// headquarters, 4 machine gun, 5 mortar, 6 anti-tank, 7 engineer). Row 1 when unknown.
uint32_t ourTeamTypeRow(const std::string& nation, const std::string& arm, int32_t size);
uint32_t ourSquadTypeRow(const std::string& nation, uint32_t squadKind);
}  // namespace datagen
