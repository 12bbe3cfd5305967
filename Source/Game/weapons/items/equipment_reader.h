// Recreates any equipment item from a saved game: a kind byte, then the item's
// record. Weapons register their readers by kind when their classes exist.
#pragma once

#include <cstdint>
#include <memory>

#include "weapons/item.h"

// Kinds of the equipment records.
enum class EquipmentKind : uint8_t {
    CarriedItem = 0,
    Grenade = 1,
    SmallArms = 2,
    CrewServedSmallArms = 3,
    Launcher = 4,
    CrewServedLauncher = 5,
    Mortar = 6,
    CrewServedMortar = 7,
};
constexpr uint8_t kEquipmentKinds = 8;

// Reads the record of one weapon kind after its kind byte; null when the record
// is cut short or names what no table has.
using EquipmentRecordReader = std::unique_ptr<Item> (*)(Stream& stream, uint32_t dataVersion);
void setEquipmentRecordReader(EquipmentKind kind, EquipmentRecordReader reader);

// Null when the kind is not one of the eight, has no reader, or its record is
// bad: the load must then fail, for the stream can no longer be trusted to be
// at the next record.
std::unique_ptr<Item> readEquipmentItem(Stream& stream, uint32_t dataVersion);
