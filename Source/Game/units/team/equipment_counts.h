// The sixteen equipment counts of a unit (Team::countEquipment): word k + 1
// counts row k of the special-equipment list. The men's own gear fills the
// first words; launchers and their rounds add to the words of their tally
// categories.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kEquipmentRadio = 1;
constexpr uint32_t kEquipmentDemolitionCharge = 2;
constexpr uint32_t kEquipmentBreachingKit = 3;
constexpr uint32_t kEquipmentBinoculars = 4;
constexpr size_t kEquipmentWords = 16;
