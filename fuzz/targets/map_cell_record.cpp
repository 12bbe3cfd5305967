// Reads saved map cell records from arbitrary bytes (the first byte picks the data
// version and the grid size, hence the narrow or wide cell number form), asks each
// good cell the usual questions on a small map, writes it back and reads the copy
// again: it must read the same. A bad record must fail without a partial cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"

namespace {
constexpr uint32_t kVersions[8] = {9, 10, 48, 49, 126, 133, 143, 155};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static BattleMap* map = new BattleMap(1, 1, nullptr);
    const uint8_t mode = data[0];
    const uint32_t version = kVersions[mode & 7];
    const uint32_t count = (mode & 8) ? 70000u : (mode & 16) ? 4u : 300u;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    for (int i = 0; i < 64; ++i) {
        MapCell c;
        if (c.read(s, version, count) != CellReadResult::Ok) break;
        if (c.linkCount() > kMaxCellLinks || c.number >= count) std::abort();
        c.resolveBuilding();
        volatile float sink = c.coverFactor(*map);
        sink = sink + (c.isPassable(*map, mode % 10) ? 1.0f : 0.0f);
        sink = sink + (c.hasEdgeCoverToward(*map, 1.0f) ? 1.0f : 0.0f);
        Vec3 p;
        c.position(*map, p);
        sink = sink + p.z + static_cast<float>(c.terrainRow(*map));
        (void)sink;
        if (c.number < map->cellGrid.size() && c.alternate < 0) {
            MapCell& slot = map->cellGrid[c.number];
            const MapCell keep = slot;
            slot = c;
            // Links to cells the small grid lacks are left alone by the unlinking.
            map->cellGrid.unlinkAll(slot);
            slot = keep;
        }
        MemoryStream out(256);
        c.write(out, count);
        out.rewind();
        MapCell back;
        if (back.read(out, 155, count) != CellReadResult::Ok) std::abort();
        if (back.number != c.number || back.linkCount() != c.linkCount() || back.terrain != c.terrain ||
            back.alternate != c.alternate || back.cellX != c.cellX || back.cellY != c.cellY)
            std::abort();
        for (uint32_t k = 0; k < c.linkCount(); ++k)
            if (back.links[k].neighbour != c.links[k].neighbour || back.links[k].cost != c.links[k].cost) std::abort();
    }
    return 0;
}
