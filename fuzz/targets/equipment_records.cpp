// Reads equipment items, weapon records and gear records from arbitrary bytes
// (the first byte picks the data version), then writes every item read in the
// newest form and reads it again: the second writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/items/gear_records.h"
#include "weapons/weapon/weapon.h"

namespace {
constexpr uint32_t kEquipmentFuzzVersions[4] = {118, 140, 141, 155};

// A weapon over nothing but its record, for the weapon kinds.
class RecordOnlyWeapon : public Weapon {
public:
    explicit RecordOnlyWeapon(const WeaponRecord& r) : Weapon(r, 155) {}
    void write(Stream& s, bool withKind) const override {
        if (withKind) writeU8(s, 2);
        writeWeaponRecord(s);
    }
    bool modelName(std::string& out) const override {
        out.clear();
        return true;
    }
    float weight(bool) const override { return 1.0f; }
    uint32_t tableRow() const override { return 1; }
    uint32_t tableId() const override { return 1; }
    WeaponFamily family() const override { return WeaponFamily::SmallArms; }
    uint32_t weaponClass() const override { return 1; }
    bool isCrewServed() const override { return false; }
    uint32_t defaultAmmunitionType() const override { return 2; }
    void collectAmmunitionTypes(std::set<uint32_t>& types) const override { types.insert(2); }
    const std::array<uint32_t, 2>& requiredPartTypes() const override { return parts_; }
    void fireSounds(uint32_t& a, uint32_t& b) const override { a = b = 0; }
    float minimumRange(uint32_t) const override { return 0.0f; }
    float maximumRange(uint32_t) const override { return 1.0f; }
    float dispersion(uint32_t, float) const override { return 0.0f; }
    float windSensitivity() const override { return 0.0f; }
    bool muzzleVelocity(uint32_t, float& out) const override {
        out = 1.0f;
        return true;
    }
    const RangeTable* rangeTable(uint32_t) const override { return nullptr; }
    uint32_t crewPositionCount() const override { return 1; }
    int32_t ammunitionIndex(uint32_t) const override { return -1; }

private:
    std::array<uint32_t, 2> parts_{};
};

std::unique_ptr<Item> readRecordOnlyWeapon(Stream& s, uint32_t version) {
    WeaponRecord r;
    if (!readWeaponRecord(r, s, version)) return nullptr;
    return std::make_unique<RecordOnlyWeapon>(r);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    setEquipmentRecordReader(EquipmentKind::SmallArms, readRecordOnlyWeapon);
    clearAllIdRegistries();
    const uint32_t version = kEquipmentFuzzVersions[data[0] & 3];
    const bool gear = (data[0] & 4) != 0;
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    if (gear) {
        GearRecord g;
        KitFlags k;
        while (readGearFlags(g, in, version) && readKitFlags(k, in)) {
            MemoryStream out(8);
            writeGearFlags(g, out);
            writeKitFlags(k, out);
            out.rewind();
            GearRecord g2;
            KitFlags k2;
            if (!readGearFlags(g2, out, 155) || !readKitFlags(k2, out)) std::abort();
            if (g2.itemA != g.itemA || g2.count4 != (g.count4 & 15u) || g2.pairs != (g.pairs & 31)) std::abort();
        }
        return 0;
    }
    std::vector<std::unique_ptr<Item>> items;
    while (in.remaining() > 0 && items.size() < 64) {
        std::unique_ptr<Item> item = readEquipmentItem(in, version);
        if (!item) break;
        items.push_back(std::move(item));
    }
    MemoryStream first(256);
    for (const auto& item : items) item->write(first, true);
    clearAllIdRegistries();
    first.rewind();
    std::vector<std::unique_ptr<Item>> again;
    for (size_t i = 0; i < items.size(); ++i) {
        std::unique_ptr<Item> item = readEquipmentItem(first, 155);
        if (!item) std::abort();
        again.push_back(std::move(item));
    }
    MemoryStream second(256);
    for (const auto& item : again) item->write(second, true);
    if (!holdsBytes(second, first.data(), first.size())) std::abort();
    again.clear();
    items.clear();
    clearAllIdRegistries();
    return 0;
}
