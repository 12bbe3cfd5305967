// A team or squad type needs the modules its soldier types need.
#include <gtest/gtest.h>

#include "scenario/forces/unit_type_modules.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Supplies module codes by soldier type: 7 needs code 2, 8 needs 0x43, and other types add
// nothing.
void unitTypeModulesTestCodes(uint32_t soldierType, std::vector<uint8_t>& out) {
    if (soldierType == 7) out.push_back(2);
    if (soldierType == 8) out.push_back(0x43);
}

TEST(UnitTypeModules, TeamAndSquadTypesNeedTheirSoldierTypesModules) {
    std::vector<TeamTypeRow> teams(3);
    for (uint32_t i = 1; i < 3; ++i) {
        teams[i].c[0] = int32_t(i);
        teams[i].c[1] = int32_t(i) * 10;
        teams[i].c[7] = int32_t(6 + i);  // row 1: type 7, row 2: type 8
        teams[i].c[8] = 3;
    }
    installTeamTypeTable(teams);
    std::vector<SquadTypeRow> squads(2);
    squads[1].index = 1;
    squads[1].typeId = 1;
    squads[1].teamTypes[0] = 1;
    squads[1].teamTypes[1] = 2;
    installSquadTypeTable(squads);
    // Set through a shared function pointer, so it must be cleared again at the end.
    soldierTypeFacts.moduleCodes = unitTypeModulesTestCodes;

    ModuleRequirements one;
    one.addCode(2);
    EXPECT_EQ(teamTypeModuleRequirements(1), one);
    // Row 0 has no soldier type set and must need nothing.
    EXPECT_EQ(teamTypeModuleRequirements(0), ModuleRequirements{});
    ModuleRequirements both = one;
    both.addCode(0x43);
    // The squad joins teams 1 and 2, so it needs the codes of both soldier types.
    EXPECT_EQ(squadTypeModuleRequirements(1), both);
    // Just one of the two codes becomes an either-or entry.
    EXPECT_EQ(squadTypeModuleRequirements(1).eitherOr.size(), 1u);

    // The hook and both tables outlive this test, so they are emptied for the tests that follow.
    soldierTypeFacts.moduleCodes = nullptr;
    installSquadTypeTable({});
    installTeamTypeTable({});
}

}  // namespace
