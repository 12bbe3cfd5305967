// Objects with identifiers for the tests of contact sets and their copies:
// the battle's order (kind, then identifier) is not the order of addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "units/team/team_test_support.h"

namespace contacttest {

class NumberedCombatant : public teamtest::FakeCombatant {
public:
    NumberedCombatant(CombatantKind k, uint64_t number) : FakeCombatant(k, 1, Vec3()), number(number) {}
    uint64_t contactOrderId() const override { return number; }
    uint64_t number;
};

struct NumberedObjects {
    std::vector<std::unique_ptr<NumberedCombatant>> all;
    NumberedObjects() {
        // Identifiers fall as the addresses are handed out, kinds are mixed,
        // and two share an identifier (then the address decides).
        const uint64_t numbers[] = {90, 80, 70, 60, 50, 40, 40, 30, 20, 10};
        uint32_t i = 0;
        for (uint64_t n : numbers)
            all.push_back(std::make_unique<NumberedCombatant>(CombatantKind(i++ % 3), n));
    }
    Combatant* operator[](size_t i) const { return all[i].get(); }
};

}  // namespace contacttest
