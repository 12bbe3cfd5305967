/*
 * Turns a kind byte and the record behind it back into an equipment item by looking the kind up in
 * a table of reader functions. The table starts with readers for five kinds. CrewServedSmallArms,
 * CrewServedLauncher and CrewServedMortar stay null until setEquipmentRecordReader fills them,
 * which must happen before a save holding such items is read.
 */
#include "weapons/items/equipment_reader.h"

#include <array>

#include "core/io/stream.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/small_arms.h"

namespace {
// A local static is built on first use, so a registration that runs during another file's static
// initialisation still finds a finished table.
std::array<EquipmentRecordReader, kEquipmentKinds>& equipmentReaders() {
    static std::array<EquipmentRecordReader, kEquipmentKinds> readers = [] {
        std::array<EquipmentRecordReader, kEquipmentKinds> r{};
        r[uint8_t(EquipmentKind::CarriedItem)] = [](Stream& s, uint32_t v) -> std::unique_ptr<Item> {
            return CarriedItem::read(s, v);
        };
        r[uint8_t(EquipmentKind::Grenade)] = [](Stream& s, uint32_t v) -> std::unique_ptr<Item> {
            return Grenade::read(s, v);
        };
        r[uint8_t(EquipmentKind::SmallArms)] = [](Stream& s, uint32_t v) -> std::unique_ptr<Item> {
            return SmallArms::read(s, v);
        };
        r[uint8_t(EquipmentKind::Launcher)] = [](Stream& s, uint32_t v) -> std::unique_ptr<Item> {
            return Launcher::read(s, v);
        };
        r[uint8_t(EquipmentKind::Mortar)] = [](Stream& s, uint32_t v) -> std::unique_ptr<Item> {
            return Mortar::read(s, v);
        };
        return r;
    }();
    return readers;
}
}  // namespace

void setEquipmentRecordReader(EquipmentKind kind, EquipmentRecordReader reader) {
    if (uint8_t(kind) < kEquipmentKinds) equipmentReaders()[uint8_t(kind)] = reader;
}

std::unique_ptr<Item> readEquipmentItem(Stream& stream, uint32_t dataVersion) {
    uint8_t kind = 0;
    // The bound is tested before the byte indexes the table: 7 is the last valid kind, 8 fails.
    if (!readU8(stream, kind) || kind >= kEquipmentKinds) return nullptr;
    const EquipmentRecordReader reader = equipmentReaders()[kind];
    return reader ? reader(stream, dataVersion) : nullptr;
}
