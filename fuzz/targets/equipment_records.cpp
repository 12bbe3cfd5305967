// Reads equipment items (small arms with their rows among them), weapon records
// and gear records from arbitrary bytes (the first byte picks the data version),
// then writes every item read in the newest form and reads it again: the second
// writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/items/gear_records.h"

namespace {
constexpr uint32_t kEquipmentFuzzVersions[4] = {118, 140, 141, 155};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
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
