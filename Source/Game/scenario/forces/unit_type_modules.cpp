/*
 * Collects the module codes of one team or squad type row into a list and merges them, in list
 * order, into a ModuleRequirements; a row without codes gives a default-constructed one.
 */
#include "scenario/forces/unit_type_modules.h"

#include <vector>

#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

ModuleRequirements requirementsOfCodes(const std::vector<uint8_t>& codes) {
    ModuleRequirements r;
    for (uint8_t code : codes) r.addCode(code);
    return r;
}

}  // namespace

ModuleRequirements teamTypeModuleRequirements(uint32_t row) {
    std::vector<uint8_t> codes;
    teamTypeModuleCodes(row, codes);
    return requirementsOfCodes(codes);
}

ModuleRequirements squadTypeModuleRequirements(uint32_t row) {
    std::vector<uint8_t> codes;
    squadTypeModuleCodes(row, codes);
    return requirementsOfCodes(codes);
}
